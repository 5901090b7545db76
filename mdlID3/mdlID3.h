// mdlID3: reading and writing the ID3 tags of an MP3 file, and describing its audio.
//
// Plain functions over plain records. Every operation that takes a path opens the file,
// does its work and closes it before it returns. Operations that can fail return false
// (or 0); a fault (an arithmetic overflow on a size, or running out of memory) leaves the
// operation as an exception derived from std::exception, after the file has been closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mdlID3 {

using Text = std::wstring;  // one element per character (a Unicode code point on Linux)

// ---- ID3v1 -------------------------------------------------------------------------------

struct ID3v1Tag {
    Text Artist, Album, Title, Year, Genre, Comment, Track;
};

bool ReadID3v1(const std::filesystem::path& path, ID3v1Tag& tag);
bool WriteID3v1(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable);
bool RemoveID3v1(const std::filesystem::path& path, bool makeWritable);

// Sets the owner's write permission when it is clear; changes no other bit, reports nothing.
void MakeWritable(const std::filesystem::path& path);

// ---- Genres ------------------------------------------------------------------------------

Text GenreName(int32_t index);          // "" outside 0..147
int32_t GenreIndex(const Text& text);   // 255 when no listed name matches
Text DecodeGenre(const Text& text);     // "(17)" -> "Rock"
Text EncodeGenre(const Text& text);     // "rock" -> "(17)Rock"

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
void GetV2Field(int32_t index, const ID3v2Tag& record, Text& outID, Text& outValue);

// Maps an ID3v2.2 identifier (and "TDOR", "TIPL", "COM ") to the name used throughout.
Text UpgradeFrameID(const Text& id);

bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& record);

// version: 0 writes ID3v2.3, 1 writes ID3v2.4. scratch, when given, is the block buffer
// used to copy the audio when it has to move.
bool WriteID3v2(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version,
                bool clearOld, bool makeWritable, uint8_t* scratch = nullptr, int32_t scratchSize = 0);
bool RemoveID3v2(const std::filesystem::path& path, bool makeWritable,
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

bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info);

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
    NotMpegAudio,     // reading the audio: no MPEG audio frame was found
    Fault,            // an arithmetic overflow on a size, or out of memory
};

struct Report {
    Status status = Status::Done;
    int32_t error = 0;  // the system's errno where there is one, else 0
};

// True for Done and DoneNotFlushed: the file holds what was asked.
bool Succeeded(const Report& report);
// The outcome in words, for a sentence such as "could not be written to X: <words>.";
// lower case, no full stop. "" for Done.
std::string Describe(const Report& report);

// What identifies a file's content on disk: a save given one refuses (ChangedByOther) when
// the file no longer matches it.
struct FileStamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;  // modification time, nanoseconds since the epoch
    bool operator==(const FileStamp&) const = default;
};
// false when the file cannot be examined.
bool StampFile(const std::filesystem::path& path, FileStamp& stamp);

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

bool ReadID3v1Ex(const std::filesystem::path& path, ID3v1Tag& tag, Report& report);
bool WriteID3v1Ex(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report);
bool RemoveID3v1Ex(const std::filesystem::path& path, bool makeWritable, Report& report);
bool ReadID3v2Ex(const std::filesystem::path& path, ID3v2Tag& record, Report& report);
bool WriteID3v2Ex(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                  bool makeWritable, const WriteOptions& options, Report& report);
bool RemoveID3v2Ex(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options,
                   Report& report);
bool ReadMpegInfoEx(const std::filesystem::path& path, MpegInfo& info, Report& report);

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
bool ReadID3v2Frames(const std::filesystem::path& path, std::vector<ID3v2Frame>& frames);

struct Picture {
    std::string MimeType;  // as stored, e.g. "image/jpeg"; a v2.2 "JPG" given as "image/jpeg"
    int32_t Type = 0;      // 3: front cover
    Text Description;
    std::vector<uint8_t> Data;
};
// The APIC (v2.2 PIC) frames of the file's ID3v2 tags in the order they stand; false when the
// file holds no ID3v2 tag. A picture given by URL ("-->") is left out.
bool ReadPictures(const std::filesystem::path& path, std::vector<Picture>& pictures);

// ---- Everything a listing shows, from one open of the file ---------------------------------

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
};
// The four reads over one open. True when the file was opened and read through, whatever it
// holds (a file without tags or audio gives true, every Has false; a caller that wants audio
// asks HasAudio). False when it cannot be opened or a read failed: report says why
// (CannotOpen, NotRegularFile, TooLarge, IOError) and tags is left as it was. A fault (an
// overflow, out of memory) leaves as an exception with report set to Fault.
bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report);

}  // namespace mdlID3
