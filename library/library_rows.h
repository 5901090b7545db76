// The library view's rows: one file's tag document, read by the module in one open and
// edited in memory, with what the table shows of it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

#include "mdlID3/mdlID3.h"

// The fields the edit panel shows for the selected files, by the module's everyday names:
// which frame a name means in a file, and how its values are checked and stored, is the
// document's. The box labelled "Year" is the date: it shows a full date where the file has
// one, and takes a year or a full date.
enum class LibraryField { Title, Artist, AlbumArtist, Album, Track, Disc, Year, Genre, Comment, Composer };
struct LibraryFieldInfo {
    LibraryField field;
    const char* control;  // the edit panel's box
    const char* label;
    const char* mnemonic;  // the label with its Alt key marked
    const char* name;      // the module's everyday name of the field
};
inline constexpr std::array<LibraryFieldInfo, 10> kLibraryFields = {{
    {LibraryField::Title, "libTitle", "Title", "&Title", "title"},
    {LibraryField::Artist, "libArtist", "Artist", "&Artist", "artist"},
    {LibraryField::AlbumArtist, "libAlbumArtist", "Album artist", "A&lbum artist", "albumartist"},
    {LibraryField::Album, "libAlbum", "Album", "Al&bum", "album"},
    {LibraryField::Track, "libTrack", "Track", "T&rack", "track"},
    {LibraryField::Disc, "libDisc", "Disc", "&Disc", "disc"},
    {LibraryField::Year, "libYear", "Year", "&Year", "date"},
    {LibraryField::Genre, "libGenre", "Genre", "&Genre", "genre"},
    {LibraryField::Comment, "libComment", "Comment", "C&omment", "comment"},
    {LibraryField::Composer, "libComposer", "Composer", "Co&mposer", "composer"},
}};
inline constexpr size_t kFieldCount = kLibraryFields.size();

struct LibraryRow {
    QString path;
    QString name;  // the path below the folder that was opened
    enum class State { Reading, Ready, NotAudio, Unreadable };
    State state = State::Reading;
    QString reason;  // NotAudio, Unreadable: why the file cannot be edited, in words
    // The file's tags as read, with the user's edits that the next save writes.
    mdlID3::TagDocument document;

    // What the table shows of the document, brought up to date by Refresh after each edit.
    std::array<QString, kFieldCount> shown;  // in kLibraryFields' order, lists joined
    bool hasCover = false;                   // the file holds a front cover the save keeps
    bool unsaved = false;                    // a save would change the file
    int32_t tagVersion = 0;  // the ID3v2 tag's major version; 0 without one
    QString versions;  // "ID3v1, ID3v2.3"
    int32_t seconds = -1;

    bool editable() const { return state == State::Ready; }
    bool changed() const { return unsaved; }
    // The front cover the next save sets, or nullptr.
    const mdlID3::Picture* newCover() const;
    void refresh();
};

// Reads a file's row. Safe on any thread.
LibraryRow ReadLibraryRow(const QString& path, const QString& name);
// The row of a document read or saved already.
LibraryRow RowOfDocument(const QString& path, const QString& name, mdlID3::TagDocument document);

// A field as the panel shows it: a list joined with "; ", a genre by its name.
QString ShownValue(const mdlID3::TagDocument& document, const LibraryFieldInfo& field);
// ... its values one by one (the ID3v1 block's where the ID3v2 tag lacks the field).
std::vector<mdlID3::Text> ShownValues(const mdlID3::TagDocument& document, const LibraryFieldInfo& field);

// The document as its read gave it, without the edits made since.
mdlID3::TagDocument AsRead(const mdlID3::TagDocument& document);

// The MP3 files of a folder (by their ".mp3" name, in any case), below it too when recursive,
// sorted by their path; names given below the folder.
QList<std::pair<QString, QString>> ListMp3Files(const QString& folder, bool recursive);

// "3:07", or "" when unknown.
QString LengthText(int32_t seconds);
