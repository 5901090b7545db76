// Texts between the module's records (one wchar_t per code point) and Qt's controls (UTF-16).
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

#include "mdlID3/mdlID3.h"

// What a box or a list shows for a field whose values differ between the files edited together.
inline const QString kDifferentValues = QStringLiteral("(different values)");

inline QString ToQString(const mdlID3::Text& text) { return QString::fromStdWString(text); }
inline mdlID3::Text ToText(const QString& text) { return text.toStdWString(); }

// A tag's line breaks reach the records as CR LF pairs, while a Qt text document takes
// each of CR and LF for a break of its own; the multi-line box therefore shows CR LF as one
// break and gives each of its breaks back as CR LF.
QString LinesForDisplay(const QString& text);
QString LinesForRecord(const QString& text);

// The path that names the file whose name Qt shows as text, whatever characters it holds.
inline std::filesystem::path ModulePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
}
