/*
 * Turns files on disk into LibraryRow values and derives what the table shows of them.
 * ListMp3Files gives path and name pairs in the form ReadLibraryRow takes; that reads the document
 * and leaves the rest to RowOfDocument, which ends in refresh. The shown texts, hasCover and
 * unsaved are a cache of the document and go stale until refresh runs again.
 */
#include "library_rows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "views/pictures.h"
#include "views/texts.h"

namespace {

QString NotAudioReason(const mdlID3::FileTags& tags) {
    return tags.LooksLike.empty() ? QStringLiteral("no MPEG audio was found in it")
                                  : QStringLiteral("it looks like %1").arg(QString::fromStdString(tags.LooksLike));
}

}  // namespace

std::vector<mdlID3::Text> ShownValues(const mdlID3::TagDocument& document, const LibraryFieldInfo& field) {
    // Where the ID3v2 tag lacks the field, the ID3v1 block's value, as other readers merge the two.
    std::vector<mdlID3::Text> values = mdlID3::MergedValues(document, field.name);
    // A genre stored by its number ("(17)") reads as its name.
    if (field.field == LibraryField::Genre)
        for (mdlID3::Text& v : values) v = mdlID3::DecodeGenre(v);
    return values;
}

QString ShownValue(const mdlID3::TagDocument& document, const LibraryFieldInfo& field) {
    return ToQString(mdlID3::JoinValues(ShownValues(document, field)));
}

// Built from an empty document, not by clearing a copy, so an edit member added later is dropped
// without a change here. A new member that the read fills must be copied here too.
mdlID3::TagDocument AsRead(const mdlID3::TagDocument& document) {
    // What ReadDocument fills; every edit member keeps its default.
    mdlID3::TagDocument read;
    read.Path = document.Path;
    read.Read = document.Read;
    read.Stamped = document.Stamped;
    read.Stamp = document.Stamp;
    read.Stored = document.Stored;
    return read;
}

// The pointer leads into the row's own SetPictures and is good only until that list changes or the
// row is destroyed.
const mdlID3::Picture* LibraryRow::newCover() const {
    for (const mdlID3::Picture& p : document.SetPictures)
        if (p.Type == kFrontCover) return &p;
    return nullptr;
}

void LibraryRow::refresh() {
    for (size_t i = 0; i < kFieldCount; ++i) shown[i] = ShownValue(document, kLibraryFields[i]);
    hasCover = false;
    const auto& removed = document.RemovePictures;
    // Either the front cover's type or -1 in the removal list means that no cover read from the
    // file counts as kept.
    if (std::find(removed.begin(), removed.end(), kFrontCover) == removed.end() &&
        std::find(removed.begin(), removed.end(), -1) == removed.end())
        for (const mdlID3::Frame& frame : document.Read.Tag.Frames)
            if (frame.Kind == mdlID3::FrameKind::Picture && frame.Image.Type == kFrontCover) hasCover = true;
    // Depends on state, so state must be set before this runs; a row that is not Ready never
    // counts as unsaved.
    unsaved = editable() && mdlID3::HasEdits(document);
}

LibraryRow RowOfDocument(const QString& path, const QString& name, mdlID3::TagDocument document) {
    LibraryRow row;
    row.path = path;
    row.name = name;
    row.document = std::move(document);
    const mdlID3::FileTags& tags = row.document.Read;
    row.tagVersion = tags.Tag.Version;
    QStringList versions;
    if (tags.HasV1) versions << QStringLiteral("ID3v1");
    // Version 0 adds nothing: an ID3v1 block with version 3 gives "ID3v1, ID3v2.3", and a file
    // with neither gives an empty text.
    if (tags.Tag.Version) versions << QStringLiteral("ID3v2.%1").arg(tags.Tag.Version);
    row.versions = versions.join(QStringLiteral(", "));
    if (!tags.IsMpegAudio) {
        row.state = LibraryRow::State::NotAudio;
        row.reason = QStringLiteral("not MP3 audio: ") + NotAudioReason(tags);
    } else {
        row.seconds = tags.HasAudio ? tags.Audio.Duration : -1;
        row.state = LibraryRow::State::Ready;
    }
    // Comes last because it reads both the document and the state set above.
    row.refresh();
    return row;
}

LibraryRow ReadLibraryRow(const QString& path, const QString& name) {
    mdlID3::TagDocument document;
    mdlID3::Report report;
    bool read = false;
    try {
        read = mdlID3::ReadDocument(ModulePath(path), document, report);
    } catch (const std::exception&) {
        // A throw becomes a failed row. saveJobs calls this from pool tasks, and an exception
        // leaving one would skip the latch count it waits for.
        report.status = mdlID3::Status::Fault;
    }
    if (read) return RowOfDocument(path, name, std::move(document));
    // A fresh row, so nothing of a partly filled document is kept; its shown texts stay empty and
    // its length unknown.
    LibraryRow row;
    row.path = path;
    row.name = name;
    row.state = LibraryRow::State::Unreadable;
    row.reason = QString::fromStdString(mdlID3::Describe(report));
    return row;
}

QList<std::pair<QString, QString>> ListMp3Files(const QString& folder, bool recursive) {
    QList<std::pair<QString, QString>> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) continue;
        files.push_back({path, root.relativeFilePath(path)});
    }
    // The iterator promises no order. This one compares character codes, so "B.mp3" comes before
    // "a.mp3" and "10.mp3" before "2.mp3".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return files;
}

QString LengthText(int32_t seconds) {
    if (seconds < 0) return {};
    // 187 gives 3 and 7, padded to "3:07"; minutes are not split into hours, so 3725 gives
    // "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
