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

}  // namespace mdlID3
