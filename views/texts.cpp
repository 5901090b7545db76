#include "texts.h"

QString LinesForDisplay(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

QString LinesForRecord(const QString& text) {
    // The document holds its breaks as paragraph and line separators.
    QString lines;
    lines.reserve(text.size());
    for (QChar c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            lines += QStringLiteral("\r\n");
        else
            lines += c;
    }
    return lines;
}
