/*
 * Turns a file into a row of the table, and a row's edits into the request that saves them.
 * ReadLibraryRow merges the ID3v2 frames with the ID3v1 block into values; SaveRequestFor later
 * compares the edits with those same values and names only the frames that differ. It also passes
 * on the stamp taken at reading, which ties the save to the file as it was read. The functions
 * share no state and write to no file.
 */
#include "library_rows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "texts.h"

namespace {

// A frame with the values "A" and "B" reads "A; B". Edits are compared with this joined text.
QString Joined(const mdlID3::Frame& frame) {
    QStringList parts;
    for (const mdlID3::Text& value : frame.Values) parts << ToQString(value);
    return parts.join(QStringLiteral("; "));
}

// The value of the ID3v1 block a field falls back to; "" where the block has none.
QString V1Value(const mdlID3::ID3v1Tag& v1, LibraryField field) {
    switch (field) {
    case LibraryField::Title: return ToQString(v1.Title);
    case LibraryField::Artist: return ToQString(v1.Artist);
    case LibraryField::Album: return ToQString(v1.Album);
    case LibraryField::Track: return ToQString(v1.Track);
    case LibraryField::Year: return ToQString(v1.Year);
    case LibraryField::Genre: return ToQString(v1.Genre);
    case LibraryField::Comment: return ToQString(v1.Comment);
    // Album artist, disc and composer have no place in an ID3v1 block.
    default: return {};
    }
}

QString NotAudioReason(const mdlID3::FileTags& tags) {
    return tags.LooksLike.empty() ? QStringLiteral("no MPEG audio was found in it")
                                  : QStringLiteral("it looks like %1").arg(QString::fromStdString(tags.LooksLike));
}

}  // namespace

// An edit typed back to the value read is no change, and an empty edit is one only where there was
// a value. A new cover counts without any comparison.
bool LibraryRow::changed() const {
    if (newCover) return true;
    for (size_t i = 0; i < kFieldCount; ++i)
        if (edits[i] && *edits[i] != values[i]) return true;
    return false;
}

LibraryRow ReadLibraryRow(const QString& path, const QString& name) {
    LibraryRow row;
    row.path = path;
    row.name = name;
    const std::filesystem::path file = ModulePath(path);
    row.stamped = mdlID3::StampFile(file, row.stamp);
    mdlID3::FileTags tags;
    mdlID3::Report report;
    bool read = false;
    // An exception must not leave this function: the library's save calls it on a pool thread,
    // outside its own try block. The file becomes an Unreadable row instead.
    try {
        read = mdlID3::ReadFileTagsEx(file, tags, report);
    } catch (const std::exception&) {
        report.status = mdlID3::Status::Fault;
    }
    if (!read) {
        row.state = LibraryRow::State::Unreadable;
        row.reason = QString::fromStdString(mdlID3::Describe(report));
        return row;
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
        const LibraryFieldInfo& info = kLibraryFields[i];
        const mdlID3::Frame* frame = mdlID3::FindFrame(tags.Tag, info.key);
        // For the year, TDRC is tried first, then TYER. The ID3v1 block is asked only when neither
        // frame exists; a frame that is there but empty still wins.
        if (!frame && info.v23Key) frame = mdlID3::FindFrame(tags.Tag, info.v23Key);
        if (frame)
            row.values[i] = Joined(*frame);
        else if (tags.HasV1)
            row.values[i] = V1Value(tags.V1, info.field);
    }
    // A genre stored by its number ("(17)") reads as its name.
    const size_t genre = size_t(LibraryField::Genre);
    // Done after the merge, so it covers a genre from either tag. The decoded name becomes the
    // value edits are compared with, so a genre nobody touched is not rewritten.
    row.values[genre] = ToQString(mdlID3::DecodeGenre(ToText(row.values[genre])));
    for (const mdlID3::Frame& frame : tags.Tag.Frames)
        if (frame.Kind == mdlID3::FrameKind::Picture && frame.Image.Type == 3) row.hasCover = true;
    row.tagVersion = tags.Tag.Version;
    QStringList versions;
    if (tags.HasV1) versions << QStringLiteral("ID3v1");
    if (tags.Tag.Version) versions << QStringLiteral("ID3v2.%1").arg(tags.Tag.Version);
    row.versions = versions.join(QStringLiteral(", "));
    // Tested after the fields are filled, so such a file still shows its tags, though editable()
    // is false for it.
    if (!tags.IsMpegAudio) {
        row.state = LibraryRow::State::NotAudio;
        row.reason = QStringLiteral("not MP3 audio: ") + NotAudioReason(tags);
        return row;
    }
    // The -1 makes LengthText return an empty text.
    row.seconds = tags.HasAudio ? tags.Audio.Duration : -1;
    row.state = LibraryRow::State::Ready;
    return row;
}

QList<std::pair<QString, QString>> ListMp3Files(const QString& folder, bool recursive) {
    QList<std::pair<QString, QString>> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        // The name alone decides here; whether the content is MPEG audio shows when the row is
        // read.
        if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) continue;
        files.push_back({path, root.relativeFilePath(path)});
    }
    // QString compares by character code, so "B.mp3" sorts before "a.mp3".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return files;
}

mdlID3::SaveRequest SaveRequestFor(const LibraryRow& row) {
    mdlID3::SaveRequest request;
    request.V2 = mdlID3::TagAction::Write;
    // The file keeps its own version; ID3v2.2, which no save writes, and a new tag become 2.3.
    request.Version = row.tagVersion == 4 ? 1 : 0;
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (!row.edits[i] || *row.edits[i] == row.values[i]) continue;
        // A change without values asks for the frame's removal, which is what an empty edit means.
        mdlID3::FrameChange change{kLibraryFields[i].key, {}};
        if (!row.edits[i]->isEmpty()) change.Values.push_back(ToText(*row.edits[i]));
        request.Frames.push_back(std::move(change));
    }
    if (row.newCover) request.SetPictures.push_back(*row.newCover);
    request.RefuseReadOnly = true;
    // Without a stamp from the read there is nothing to compare, so the check is left off.
    request.CheckStamp = row.stamped;
    request.Expected = row.stamp;
    return request;
}

QString LengthText(int32_t seconds) {
    if (seconds < 0) return {};
    // 187 seconds give 3 and 7, padded to "3:07". Minutes are not split into hours: 3725 seconds
    // read "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
