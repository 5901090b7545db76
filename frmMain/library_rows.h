// The library view's rows: what one file shows in the table, read by the module in one open,
// the edits the user made to it, and the save request that writes them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "mdlID3/mdlID3.h"

// The fields the edit panel shows for the selected files, each written as one ID3v2 frame by
// its key. The comment is the one in English without a description, as players show it.
enum class LibraryField { Title, Artist, AlbumArtist, Album, Track, Disc, Year, Genre, Comment, Composer };
struct LibraryFieldInfo {
    LibraryField field;
    const char* control;  // the edit panel's box
    const char* label;
    const char* mnemonic;  // the label with its Alt key marked
    const wchar_t* key;   // the frame the field is written as
    const wchar_t* v23Key;  // a version 2.3 tag's own frame where the key names the 2.4 one
};
inline constexpr std::array<LibraryFieldInfo, 10> kLibraryFields = {{
    {LibraryField::Title, "libTitle", "Title", "&Title", L"TIT2", nullptr},
    {LibraryField::Artist, "libArtist", "Artist", "&Artist", L"TPE1", nullptr},
    {LibraryField::AlbumArtist, "libAlbumArtist", "Album artist", "A&lbum artist", L"TPE2", nullptr},
    {LibraryField::Album, "libAlbum", "Album", "Al&bum", L"TALB", nullptr},
    {LibraryField::Track, "libTrack", "Track", "T&rack", L"TRCK", nullptr},
    {LibraryField::Disc, "libDisc", "Disc", "&Disc", L"TPOS", nullptr},
    {LibraryField::Year, "libYear", "Year", "&Year", L"TDRC", L"TYER"},
    {LibraryField::Genre, "libGenre", "Genre", "&Genre", L"TCON", nullptr},
    {LibraryField::Comment, "libComment", "Comment", "C&omment", L"COMM::eng", nullptr},
    {LibraryField::Composer, "libComposer", "Composer", "Co&mposer", L"TCOM", nullptr},
}};
inline constexpr size_t kFieldCount = kLibraryFields.size();

struct LibraryRow {
    QString path;
    QString name;  // the path below the folder that was opened
    enum class State { Reading, Ready, NotAudio, Unreadable };
    State state = State::Reading;
    QString reason;  // NotAudio, Unreadable: why the file cannot be edited, in words
    std::array<QString, kFieldCount> values;  // as read, in kLibraryFields' order
    bool hasCover = false;
    int32_t tagVersion = 0;  // the ID3v2 tag's major version; 0 without one
    QString versions;  // "ID3v1, ID3v2.3"
    int32_t seconds = -1;
    bool stamped = false;
    mdlID3::FileStamp stamp;  // taken before the read, for the save to tell a change made since

    // What the user changed and the next save writes: a field's new text (empty removes
    // the frame), a new front cover.
    std::array<std::optional<QString>, kFieldCount> edits;
    std::optional<mdlID3::Picture> newCover;

    bool editable() const { return state == State::Ready; }
    bool changed() const;
    QString shown(size_t field) const { return edits[field] ? *edits[field] : values[field]; }
};

// Reads a file's row: its fields from the ID3v2 tag, each missing one from the ID3v1 block
// as other readers merge them. Safe on any thread.
LibraryRow ReadLibraryRow(const QString& path, const QString& name);

// The MP3 files of a folder (by their ".mp3" name, in any case), below it too when recursive,
// sorted by their path; names given below the folder.
QList<std::pair<QString, QString>> ListMp3Files(const QString& folder, bool recursive);

// The one save of a row's edits; only the frames edited are named, every other frame stays.
mdlID3::SaveRequest SaveRequestFor(const LibraryRow& row);

// "3:07", or "" when unknown.
QString LengthText(int32_t seconds);
