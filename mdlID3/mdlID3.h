// mdlID3: reading and writing the ID3 tags of an MP3 file, and describing its audio.
//
// Plain functions over plain records. Every operation that takes a path opens the file,
// does its work and closes it before it returns. Operations that can fail return false
// (or 0); a fault (an arithmetic overflow on a size, or running out of memory) leaves the
// operation as an exception derived from std::exception, after the file has been closed.
//
// The stable interface, kept through every release of one SONAME (libmdlid3.so.N: calls
// may be added, none is changed or removed, no record changes its members): the pinned
// calls (ReadID3v1 to ReadMpegInfo, the genres) and their "Ex" companions, the reads
// (ReadID3v2Frames, ReadPictures, ReadFileTagsEx, the frames and keys they give), the save
// (SaveFile) and the tag document. The two sections marked "Internal" serve this project's
// programs: exported like the rest (a change of them, too, bumps the SONAME), they may change
// or go in any major release without notice, so other programs do not rely on them. The
// module's other headers are internal as a whole: none of their types appears here, and this
// header includes nothing but the standard library and the export mark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mdlID3_export.h"

namespace mdlID3 {

using Text = std::wstring;  // one element per character (a Unicode code point on Linux)

// ---- ID3v1 -------------------------------------------------------------------------------

struct ID3v1Tag {
    Text Artist, Album, Title, Year, Genre, Comment, Track;
};

MDLID3_API bool ReadID3v1(const std::filesystem::path& path, ID3v1Tag& tag);
MDLID3_API bool WriteID3v1(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable);
MDLID3_API bool RemoveID3v1(const std::filesystem::path& path, bool makeWritable);

// Sets the owner's write permission when it is clear; changes no other bit, reports nothing.
MDLID3_API void MakeWritable(const std::filesystem::path& path);

// ---- Genres ------------------------------------------------------------------------------

MDLID3_API Text GenreName(int32_t index);          // "" outside 0..147
MDLID3_API int32_t GenreIndex(const Text& text);   // 255 when no listed name matches
MDLID3_API Text DecodeGenre(const Text& text);     // "(17)" -> "Rock"
MDLID3_API Text EncodeGenre(const Text& text);     // "rock" -> "(17)Rock"

// ---- ID3v2 -------------------------------------------------------------------------------

struct ID3v2Tag {  // one field per modelled frame kind, in the frame table's order
    Text Artist, Album, Title, Year, Genre, Comment, Track, BPM, EncodingTime, Encoder, Link,
         Copyright, Composer, PlaylistDelay, OrigReleaseTime, ReleaseTime, TaggingTime, Lyricist,
         FileType, InvolvedPeople, ContentGroup, Subtitle, InitialKey, Language, Length,
         MusicianCredits, MediaType, Mood, OrigAlbum, OrigFilename, OrigLyricist, OrigArtist,
         FileOwner, Band, Conductor, RemixedBy, PartOfSet, ProducedNotice, Publisher, RadioStation,
         RadioStationOwner, AlbumSortOrder, PerformerSortOrder, TitleSortOrder, ISRC,
         EncodingSettings, SetSubtitle, UserText, CommercialURL, CopyrightURL, AudioFileURL,
         ArtistURL, AudioSourceURL, RadioStationURL, PaymentURL, PublisherURL, Lyrics;
};

// Enumerates the fields for writing: index 0..57 gives a frame identifier and the field's
// value (Year twice, as "TYER" and "TDRC"); any other index gives two empty texts.
MDLID3_API void GetV2Field(int32_t index, const ID3v2Tag& record, Text& outID, Text& outValue);

// Maps an ID3v2.2 identifier (and "TDOR", "TIPL", "COM ") to the name used throughout.
MDLID3_API Text UpgradeFrameID(const Text& id);

MDLID3_API bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& record);

// version: 0 writes ID3v2.3, 1 writes ID3v2.4. scratch, when given, is the block buffer
// used to copy the audio when it has to move.
MDLID3_API bool WriteID3v2(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version,
                bool clearOld, bool makeWritable, uint8_t* scratch = nullptr, int32_t scratchSize = 0);
MDLID3_API bool RemoveID3v2(const std::filesystem::path& path, bool makeWritable,
                 uint8_t* scratch = nullptr, int32_t scratchSize = 0);

// ---- MPEG audio --------------------------------------------------------------------------

struct MpegInfo {
    Text Version;
    bool UsesCRC = false;
    int32_t Bitrate = 0;
    int32_t Frequency = 0;
    bool IsVBR = false;
    Text ChannelMode;
    bool Copyrighted = false;
    bool Original = false;
    bool Emphasis = false;
    int32_t Duration = 0;
    int32_t V1Version = 0;
    int32_t V2Version = 0;
    int32_t FileSize = 0;
};

MDLID3_API bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info);

// ---- Companions: why an operation failed, and what a caller may ask for beyond the above --
//
// Each pinned operation above has a companion named with "Ex" that does the same work and
// also fills a Report; its bool is the pinned operation's result.

enum class Status : int32_t {
    Done,             // the file is as asked
    DoneNotFlushed,   // the file is as asked, but the last flush to the disk failed
    CannotOpen,       // missing, or no permission (error says which)
    NotRegularFile,   // a folder, a device, a FIFO ...
    TooLarge,         // 2 GiB or more: the module's offsets are signed 32-bit
    NoSpace,          // the disk (or quota) is full; nothing was changed
    IOError,          // the system failed a read or a write (error says which)
    ChangedByOther,   // the file changed on disk since it was read; nothing was changed
    DamagedTag,       // the old tag holds bytes but no readable frame; nothing was changed
    NoTag,            // reading: the file holds no tag of the kind asked for
    NotMpegAudio,     // reading the audio: no MPEG audio frame was found; saving: the file is
                      // not MP3 audio and was left alone
    Fault,            // an arithmetic overflow on a size, or out of memory
    TagPastEnd,       // the ID3v2 tag claims more bytes than the file holds; nothing was changed
    BadRequest,       // a save asked for something that cannot be written (a key that names no
                      // frame, a value the frame cannot hold); nothing was changed
    ReadOnly,         // the file lacks its owner's write permission and the save was asked to
                      // honour that; nothing was changed
    IdentityNotKept,  // the save would take from the file what this user cannot give back (a
                      // set-user-id or set-group-id bit, file capabilities; detail says
                      // which); nothing was changed
};

struct Report {
    Status status = Status::Done;
    int32_t error = 0;  // the system's errno where there is one, else 0
    // TagPastEnd: the size the tag claims and the size of the file.
    int64_t claimed = 0, available = 0;
    // BadRequest, IdentityNotKept, NotMpegAudio (what the file looks like): in words.
    std::string detail = {};
};

// True for Done and DoneNotFlushed: the file holds what was asked.
MDLID3_API bool Succeeded(const Report& report);
// The outcome in words, for a sentence such as "could not be written to X: <words>.";
// lower case, no full stop. "" for Done.
MDLID3_API std::string Describe(const Report& report);

// What identifies a file's content on disk: a save given one refuses (ChangedByOther) when
// the file no longer matches it.
struct FileStamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;  // modification time, nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
};
// false when the file cannot be examined.
MDLID3_API bool StampFile(const std::filesystem::path& path, FileStamp& stamp);

struct WriteOptions {
    // Fields to remove: identifiers as GetV2Field gives them ("COMM", "TIT2", Year as
    // "TYER" or "TDRC"). The frame the field was read from is left out of the new tag
    // (only that frame: a COMM with another description stays); an empty field that is
    // not listed here carries its old frame over, as WriteID3v2 always does.
    std::vector<Text> RemovedFields;
    // When set, the save goes ahead only while the file still has this stamp.
    bool CheckStamp = false;
    FileStamp Expected;
    uint8_t* Scratch = nullptr;  // as WriteID3v2's scratch
    int32_t ScratchSize = 0;
};

MDLID3_API bool ReadID3v1Ex(const std::filesystem::path& path, ID3v1Tag& tag, Report& report);
MDLID3_API bool WriteID3v1Ex(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report);
MDLID3_API bool RemoveID3v1Ex(const std::filesystem::path& path, bool makeWritable, Report& report);
MDLID3_API bool ReadID3v2Ex(const std::filesystem::path& path, ID3v2Tag& record, Report& report);
MDLID3_API bool WriteID3v2Ex(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                  bool makeWritable, const WriteOptions& options, Report& report);
MDLID3_API bool RemoveID3v2Ex(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options,
                   Report& report);
MDLID3_API bool ReadMpegInfoEx(const std::filesystem::path& path, MpegInfo& info, Report& report);

// ---- Every frame of the tag, and its pictures ----------------------------------------------

struct ID3v2Frame {
    Text ID;           // the v2.3/v2.4 identifier (a v2.2 name upgraded)
    Text Description;  // TXXX, WXXX, COMM, USLT, APIC, GEOB: the description; UFID, PRIV: the owner
    Text Language;     // COMM, USLT: the three-letter language
    int32_t Size = 0;  // the content bytes as stored
    bool Modelled = false;  // true when this frame fills a field of ID3v2Tag
};
// The frames of the file's ID3v2 tags in the order they stand; false (and none) when the file
// holds no ID3v2 tag.
MDLID3_API bool ReadID3v2Frames(const std::filesystem::path& path, std::vector<ID3v2Frame>& frames);

struct Picture {
    std::string MimeType;  // as stored, e.g. "image/jpeg"; a v2.2 "JPG" given as "image/jpeg"
    int32_t Type = 0;      // 3: front cover
    Text Description;
    std::vector<uint8_t> Data;
    // Given by a read, taken by nothing (a picture to set is its Data): the picture's size as
    // stored, and its first bytes (at most 1 KiB), which the reads give whether or not they
    // give Data, so that a listing can tell the image's kind and often its dimensions (a PNG
    // header always, a JPEG's where its frame header lies that early) without its bytes.
    int32_t StoredSize = 0;
    std::vector<uint8_t> Head;
};
// The APIC (v2.2 PIC) frames of the file's ID3v2 tags in the order they stand; false when the
// file holds no ID3v2 tag. A picture given by URL ("-->") is left out.
MDLID3_API bool ReadPictures(const std::filesystem::path& path, std::vector<Picture>& pictures);

// ---- The tag as frames ----------------------------------------------------------------------
//
// Every frame of a tag is addressed by its key, in the convention the tools of the field share
// (mutagen, Picard, beets): the identifier, and for the kinds of which a tag holds several the
// parts that tell them apart:
//   TIT2, TPE1, TDRC, WOAR ...        text and URL frames: the identifier alone
//   TXXX:MusicBrainz Album Id         TXXX, WXXX, APIC, GEOB: identifier and description
//   COMM:iTunNORM:eng, COMM::deu      COMM, USLT: identifier, description and language
//   UFID:http://musicbrainz.org       UFID, PRIV: identifier and owner
//   POPM:rater@example.org            POPM (a rating): identifier and the rater's e-mail
// A key names its identifier as the tag's version does (TDOR and TIPL in ID3v2.4, TORY and
// IPLS in ID3v2.3); in a change either name of such a pair means the same frame.

enum class FrameKind : int32_t {
    Text,     // T... frames, TXXX, COMM, USLT, IPLS/TIPL/TMCL: Values
    Url,      // W... frames, WXXX: Values holds the URL
    Picture,  // APIC: Image
    Owner,    // UFID, PRIV: Description is the owner, Data the bytes
    Binary,   // every other kind, and frames stored compressed or encrypted: Data as stored
              // (POPM and PCNT give their numbers in Values too)
};

struct Frame {
    Text ID;    // as the tag's version names it; a v2.2 name upgraded
    Text Key;
    uint8_t Status = 0;  // status flags: 4 discard when the tag is altered, 2 when the file is, 1 read only
    FrameKind Kind = FrameKind::Binary;
    Text Description;          // TXXX, WXXX, COMM, USLT, APIC, GEOB; the owner of UFID and PRIV;
                               // the rater's e-mail of POPM
    Text Language;             // COMM, USLT: three letters
    std::vector<Text> Values;  // the strings as stored, line ends included; a list has several.
                               // POPM: the rating 0..255 and, where it holds one, the play
                               // count, in decimal; PCNT: the count
    Picture Image;             // APIC: its bytes only when asked for (ReadOptions::Pictures),
                               // its size and first bytes always
    std::vector<uint8_t> Data; // Owner and Binary kinds
    bool Compressed = false;   // stored compressed or encrypted: Data holds it as stored
    bool Encrypted = false;
    int32_t Size = 0;          // the content bytes as stored
};

struct FrameTag {
    int32_t Version = 0;        // major version of the first tag: 2, 3 or 4; 0 when there is none
    std::vector<Frame> Frames;  // in the order they stand
};

// The first frame of the key, or nullptr. A text frame the tag's version lacks is found in
// the TXXX a save carries it in ("TMOO" finds TXXX:MOOD in an ID3v2.3 tag, "TDRL" TXXX:TDRL).
MDLID3_API const Frame* FindFrame(const FrameTag& tag, const Text& key);

// A key taken apart. False, with the reason in why, for a key that names no frame a tag can
// carry: an identifier that is not four characters A-Z/0-9, a description on a kind that has
// none ("TIT2:x"), a language that is not three characters.
struct FrameKey {
    Text ID;  // as the key names it
    Text Description;
    Text Language;
    bool operator==(const FrameKey&) const = default;
};
MDLID3_API bool ParseFrameKey(const Text& key, FrameKey& parsed, std::string& why);

// Sets the frame of a key: text kinds take their strings (several make a list), URL kinds one
// URL; POPM a rating (0 to 255, or stars "4/5") and a play count where a second value gives
// one (without it the frame keeps the count it held), PCNT a count. No values: the frame goes. The frame is changed in its place, or added behind the others.
struct FrameChange {
    Text Key;
    std::vector<Text> Values;
};

// ---- The fields of the two records, for callers that show or name them ----------------------
//
// Internal: the tables the project's programs lay their fields out by.

struct V2Field {
    Text ID3v2Tag::*Member;
    const wchar_t* ID;    // the frame the field is written as in ID3v2.3 ("TYER" for the year)
    const wchar_t* ID24;  // ... and in ID3v2.4 ("TDRC")
    const char* Label;    // "Original artist"
};
// The 57 fields in the record's order.
MDLID3_API std::span<const V2Field> V2Fields();

struct V1Field {
    Text ID3v1Tag::*Member;
    const char* Label;    // "Title"
    int32_t Width;        // characters the block holds (Track and Genre: one byte)
};
MDLID3_API std::span<const V1Field> V1Fields();

// ---- Everything a program shows, from one open of the file ---------------------------------

// What ReadID3v1, ReadID3v2, ReadID3v2Frames and ReadMpegInfo give for one file; each Has
// is that call's result and each record what it filled (left as constructed where the call
// fills nothing). Audio is filled as far as the analysis went even when HasAudio is false
// (the tag versions and the file size as ReadMpegInfo leaves them).
struct FileTags {
    bool HasV1 = false;
    ID3v1Tag V1;
    bool HasV2 = false;
    ID3v2Tag V2;
    std::vector<ID3v2Frame> Frames;  // ReadID3v2Frames: the frames of the tags at the start
    bool HasAudio = false;
    MpegInfo Audio;
    // The ID3v2 tag as frames: the tags at the start, or the one appended at the end.
    FrameTag Tag;
    // A run of valid MPEG audio frames stands behind the tags; a save refuses a file without.
    bool IsMpegAudio = false;
    // What the file looks like instead, when its signature tells: "a PNG image", "a WAV file",
    // "an empty file" ...; "" when nothing is recognised.
    std::string LooksLike;
};

struct ReadOptions {
    bool Pictures = false;  // read the bytes of the pictures too (Frame::Image::Data); without,
                            // a picture's size and its first bytes (Image::StoredSize, Head)
};

// Everything over one open. True when the file was opened and read through, whatever it
// holds (a file without tags or audio gives true, every Has false). False when it cannot be
// opened or a read failed: report says why, from the call that failed (CannotOpen with its
// errno, NotRegularFile, TooLarge, IOError with its errno) and tags is left as it was. A
// fault (an overflow, out of memory) leaves as an exception with report set to Fault.
MDLID3_API bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report);
MDLID3_API bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report, const ReadOptions& options);

// ---- One save of both tag kinds ----------------------------------------------------------------

enum class TagAction : int32_t { Keep, Write, Remove };

struct SaveRequest {
    TagAction V1 = TagAction::Keep;
    ID3v1Tag V1Tag;  // Write: the block to write
    TagAction V2 = TagAction::Keep;
    int32_t Version = 0;    // Write: 0 ID3v2.3, 1 ID3v2.4
    bool ClearOld = false;  // Write: only the frames the record and the changes give are written
    // Write: the fields of the record as WriteID3v2 writes them (an empty field keeps its
    // frame unless listed in RemovedFields, as WriteOptions::RemovedFields).
    std::optional<ID3v2Tag> Record;
    std::vector<Text> RemovedFields;
    // Write: frames set or removed by key, applied after the record, in order.
    std::vector<FrameChange> Frames;
    // Write: pictures that replace the pictures of their type (3, the front cover): those of
    // one type together, in the place of the first old one, or behind the other pictures; and
    // picture types whose pictures go (-1: every picture). Removals come first.
    std::vector<Picture> SetPictures;
    std::vector<int32_t> RemovePictures;
    bool MakeWritable = false;  // as the pinned operations' makeWritable
    // A file without its owner's write permission is refused (ReadOnly), whoever saves it:
    // root may write any file, but a read-only file is one its owner asked to keep.
    bool RefuseReadOnly = false;
    // A change written over the file where it stands (one write of a few bytes, an ID3v1
    // block) is not flushed: the caller flushes the file system once for many files
    // (syncfs) and reports success only after that. A new file, or data moved inside the
    // file, is flushed all the same, since the steps after it rely on it.
    bool DeferFlush = false;
    // The save goes ahead only while the file still has this stamp.
    bool CheckStamp = false;
    FileStamp Expected;
    // A file that is not MPEG audio is refused (NotMpegAudio) unless asked for: a file that
    // holds nothing but a tag (a .tag or .id3 dump) is such a case.
    bool AllowNotAudio = false;
    uint8_t* Scratch = nullptr;  // as WriteID3v2's scratch
    int32_t ScratchSize = 0;
};

// Both tag kinds under one open, one lock and one stamp check: when the file is replaced by a
// new one, both tags land in it together. A request that changes nothing writes nothing.
// True when the file holds what was asked (Succeeded(report)); false with the file unchanged
// otherwise (for a failure in the middle of an in-file move, see the README).
MDLID3_API bool SaveFile(const std::filesystem::path& path, const SaveRequest& request, Report& report);


// ---- The everyday names of fields, and the rules of their values ------------------------------
//
// The names people and other taggers (mutagen's EasyID3, Picard, beets) give frames: "title",
// "albumartist", "musicbrainz_albumid" ... One table, which every program lists and takes.
//
// Internal, but for FieldKey (which DocumentKey fills): the table and the rules the project's
// programs check what a user typed with; the tag document applies the same rules to every
// change (SetField, SetFrame).

struct NamedField {
    const char* Name;    // "title"
    const wchar_t* Key;  // "TIT2", "TXXX:MusicBrainz Album Id", "COMM::eng"
};
MDLID3_API std::span<const NamedField> NamedFields();

// A field a user named: an everyday name (case ignored) or a frame key, resolved.
struct FieldKey {
    Text Key;           // the frame key in its normal form ("COMM" given is "COMM::eng")
    std::string Given;  // as the user wrote it, UTF-8, for messages
    // An everyday name of a TXXX frame matches a description of another case in a file
    // ("replaygain_track_gain" and "REPLAYGAIN_TRACK_GAIN" are one frame to every player).
    bool LooseDescription = false;
    bool YearOnly = false;  // "year": four digits
};
// False, with why, for a name that is neither an everyday name nor a key of a frame that can
// be set from text.
MDLID3_API bool ResolveFieldKey(const std::string& given, FieldKey& resolved, std::string& why);
// The key's normal form: "TXXX" is "TXXX:", "COMM:x" is "COMM:x:eng"; a key that does not
// parse is given back as it is.
MDLID3_API Text NormalFrameKey(const Text& key);
// The reason values of the key cannot be stored, naming the field and the value; "" when they
// can. Dates and years, track and disc ("3", "3/12"), BPM and length, genre, compilation, URLs.
MDLID3_API std::string CheckFieldValues(const FieldKey& key, const std::vector<Text>& values);
// Values as typed brought to the form they are checked in ("2021-05-03 10:00" becomes
// "2021-05-03T10:00").
MDLID3_API std::vector<Text> NormaliseFieldValues(const FieldKey& key, std::vector<Text> values);
// The values as a tag of the version stores them (0: ID3v2.3, 1: ID3v2.4): a genre by its
// number "(17)Rock" in 2.3, by its name in 2.4; every other key as given.
MDLID3_API std::vector<Text> ValuesForVersion(const Text& key, const std::vector<Text>& values, int32_t version);

// A list shown in one box: its values joined with "; ", and split on it again.
inline constexpr const wchar_t* kListSeparator = L"; ";
MDLID3_API Text JoinValues(const std::vector<Text>& values);
MDLID3_API std::vector<Text> SplitValues(const Text& shown);
// Whether a field's frame holds a list. One text holds a comment, lyrics, a link, owner data or
// a rating; one value a number or a date (track, disc, BPM, length, compilation, years and
// timestamps); every other text frame a list.
MDLID3_API bool HoldsList(const FieldKey& key);
// The values a box's text gives a field: split on "; " where it holds a list, else the one
// value; none for an empty text.
MDLID3_API std::vector<Text> TypedValues(const FieldKey& key, const Text& typed);

// ---- The tag document: a file's tags in memory, edited, previewed and saved -----------------
//
// One read gives the document; callers edit it in memory, by frame key or by everyday name,
// ask what a save would store, and save it. The rules of every field live here: the window,
// the library view and the command line are views of the same frames.

struct DocumentFrames;  // the frames as the read found them, for the save and the preview

struct TagDocument {
    std::filesystem::path Path;
    FileTags Read;              // everything the read gave, as it stands in the file
    bool Stamped = false;
    FileStamp Stamp;            // the file as read; the save refuses one changed since

    // The edits, as the save will make them.
    std::vector<FrameChange> Changes;  // by key in normal form, in order; values as given
    std::vector<Picture> SetPictures;  // as SaveRequest::SetPictures
    std::vector<int32_t> RemovePictures;
    int32_t Version = -1;       // 0 ID3v2.3, 1 ID3v2.4; -1 the tag's own (2.3 for none and 2.2)
    bool RemoveV2 = false;
    bool ClearOld = false;      // only the edits are written, every other frame goes
    TagAction V1 = TagAction::Keep;  // Write: V1Tag as it stands; Remove: the block goes
    ID3v1Tag V1Tag;
    // Keep: where the file has an ID3v1 block, the fields it holds follow the edits (within
    // its limits). A new ID3v2 tag on a file with only ID3v1 starts from the block's values.
    bool V1InStep = true;
    bool V2FromV1 = true;

    std::shared_ptr<const DocumentFrames> Stored;
};

// Reads the file into a document (one open); as ReadFileTagsEx otherwise.
MDLID3_API bool ReadDocument(const std::filesystem::path& path, TagDocument& document, Report& report,
                  const ReadOptions& options = {});

// The ID3v2 version a save writes: 0 for ID3v2.3, 1 for ID3v2.4.
MDLID3_API int32_t OutputVersion(const TagDocument& document);

// The key a field means in this document: an everyday name or a key as ResolveFieldKey
// takes it; "comment" is the comment without description in the file's own language where
// it holds one (COMM::deu), else in English; an everyday TXXX name takes the description as
// the file spells it. False with why for a name that means no frame.
MDLID3_API bool DocumentKey(const TagDocument& document, const std::string& given, FieldKey& key, std::string& why);

// The values a key holds once the edits are made (none: no such frame). The year (TDRC)
// reads a version 2.3 tag's TYER, TDAT and TIME as one date.
MDLID3_API std::vector<Text> ValuesOf(const TagDocument& document, const Text& key);
// ... by everyday name or key; none for a name that means no frame.
MDLID3_API std::vector<Text> FieldValues(const TagDocument& document, const std::string& given);

// Sets the frame of a field (an everyday name or a key) to values (several: a list; none:
// the frame goes). The values are checked as CheckFieldValues checks them; false with the
// reason in why (naming the field and the value), and the document unchanged, for values the
// field cannot hold. A value equal to what the frame holds changes nothing.
MDLID3_API bool SetField(TagDocument& document, const std::string& given, std::vector<Text> values, std::string& why);
// By frame key, checked the same way.
MDLID3_API bool SetFrame(TagDocument& document, const FrameChange& change, std::string& why);
// The picture replaces those of its type; RemovePicturesOf drops those of a type (-1: all).
MDLID3_API void SetPicture(TagDocument& document, const Picture& picture);
MDLID3_API void RemovePicturesOf(TagDocument& document, int32_t type);

// The frames the fields of an ID3v1 block give, in the block's order (title, artist, album,
// year as TDRC, track, genre by name, the comment as COMM::eng), its empty fields left out: what
// a new ID3v2 tag starts from, and what a reader that merges the two shows where the ID3v2 tag
// lacks a field.
MDLID3_API std::vector<FrameChange> FramesFromV1(const ID3v1Tag& block);
// The values of a field as FieldValues gives them, or, where the ID3v2 tag has none and the
// file an ID3v1 block, the block's value of that field.
MDLID3_API std::vector<Text> MergedValues(const TagDocument& document, const std::string& given);

// The 0 to 5 stars most players show for a rating (POPM) of 0 to 255: N stars from the Nth of
// the steps 1, 64, 128, 196 and 255 on, the ratings Windows Media Player writes for them.
MDLID3_API int32_t StarsOfRating(int32_t rating);

// True when a save would change the file.
MDLID3_API bool HasEdits(const TagDocument& document);

// What a save of the document stores, frame by frame, worked out by the code the save runs.
struct FrameDiff {
    enum class Kind : int32_t { Added, Changed, Removed };
    Kind Change = Kind::Changed;
    Text Key;                   // as the written tag names it (as the old one for a removal)
    // A picture's bytes stand in Before only when the document was read with them
    // (ReadOptions::Pictures); After always holds a new picture's bytes.
    std::optional<Frame> Before, After;
};
struct V1Diff {
    const char* Label;          // "Title"
    std::optional<Text> Before; // none: the file has no ID3v1 block
    std::optional<Text> After;  // none: the block goes
};
struct SavePreview {
    bool Changes = false;       // a save would write anything
    int32_t VersionBefore = 0;  // the tag's major version, 0 for none
    int32_t VersionAfter = 0;   // 0 when the save leaves no ID3v2 tag
    std::vector<FrameDiff> Frames;
    std::vector<V1Diff> V1;
};
// False with the report's reason for edits a save would refuse (BadRequest, and the rest as a
// save reports them).
MDLID3_API bool PreviewSave(const TagDocument& document, SavePreview& preview, Report& report);

// The save request the document's edits make (for callers that add options of their own).
MDLID3_API SaveRequest RequestOf(const TagDocument& document);
// What a save of a document asks beyond its edits, as SaveRequest's fields of those names.
struct DocumentSaveOptions {
    bool RefuseReadOnly = false, MakeWritable = false, DeferFlush = false, AllowNotAudio = false;
};
// Saves the edits: one open, one lock, the stamp of the read checked. On success the document
// is read again from the file, so that it shows what the file now holds.
MDLID3_API bool SaveDocument(TagDocument& document, Report& report, const DocumentSaveOptions& options = {});

// Reads and saves under one open and one lock, for a caller that edits as soon as it has read:
// edit receives the document as read and makes its edits; the save follows unless it returns
// false (then nothing is written and the call is true). The file is opened for writing from
// the start, so a file this user cannot write fails the open (CannotOpen) before it is read.
MDLID3_API bool EditDocument(const std::filesystem::path& path, const std::function<bool(TagDocument&)>& edit,
                  Report& report, const DocumentSaveOptions& options = {}, const ReadOptions& readOptions = {});

}  // namespace mdlID3
