// The frame table: which frames fill each field of ID3v2Tag, the identifier upgrade, and
// the look-up of a stored identifier that the reading walk runs once a frame.
#pragma once

#include <array>
#include <cstddef>

#include "bytes.h"
#include "mdlID3.h"

namespace mdlID3 {

struct FrameLayout;

enum class Rule {
    Whole,      // stored as decoded
    FirstFour,  // a timestamp cut to its year
    Genre,      // "(17)" notation turned into the name
};

struct FieldRow {
    const wchar_t* id;        // what GetV2Field gives for this row's index
    Text ID3v2Tag::*field;
    const wchar_t* readID;    // the upgraded identifier whose frames fill the field, or none
    Rule rule;
};

// Row i is enumeration index i. Year has two rows, one per version's frame. TDOR and TIPL
// fill nothing: the upgrade renames them TORY and IPLS before the look-up, so such frames
// reach a new tag only as kept frames.
inline constexpr std::array<FieldRow, 58> kFrameTable = {{
    {L"TALB", &ID3v2Tag::Album, L"TALB", Rule::Whole},
    {L"TBPM", &ID3v2Tag::BPM, L"TBPM", Rule::Whole},
    {L"TCOM", &ID3v2Tag::Composer, L"TCOM", Rule::Whole},
    {L"TCON", &ID3v2Tag::Genre, L"TCON", Rule::Genre},
    {L"TCOP", &ID3v2Tag::Copyright, L"TCOP", Rule::Whole},
    {L"TDEN", &ID3v2Tag::EncodingTime, L"TDEN", Rule::Whole},
    {L"TDLY", &ID3v2Tag::PlaylistDelay, L"TDLY", Rule::Whole},
    {L"TDOR", &ID3v2Tag::OrigReleaseTime, nullptr, Rule::Whole},
    {L"TYER", &ID3v2Tag::Year, L"TYER", Rule::Whole},
    {L"TDRC", &ID3v2Tag::Year, L"TDRC", Rule::FirstFour},
    {L"TDRL", &ID3v2Tag::ReleaseTime, L"TDRL", Rule::FirstFour},
    {L"TDTG", &ID3v2Tag::TaggingTime, L"TDTG", Rule::Whole},
    {L"TENC", &ID3v2Tag::Encoder, L"TENC", Rule::Whole},
    {L"TEXT", &ID3v2Tag::Lyricist, L"TEXT", Rule::Whole},
    {L"TFLT", &ID3v2Tag::FileType, L"TFLT", Rule::Whole},
    {L"TIPL", &ID3v2Tag::InvolvedPeople, nullptr, Rule::Whole},
    {L"TIT1", &ID3v2Tag::ContentGroup, L"TIT1", Rule::Whole},
    {L"TIT2", &ID3v2Tag::Title, L"TIT2", Rule::Whole},
    {L"TIT3", &ID3v2Tag::Subtitle, L"TIT3", Rule::Whole},
    {L"TKEY", &ID3v2Tag::InitialKey, L"TKEY", Rule::Whole},
    {L"TLAN", &ID3v2Tag::Language, L"TLAN", Rule::Whole},
    {L"TLEN", &ID3v2Tag::Length, L"TLEN", Rule::Whole},
    {L"TMCL", &ID3v2Tag::MusicianCredits, L"TMCL", Rule::Whole},
    {L"TMED", &ID3v2Tag::MediaType, L"TMED", Rule::Whole},
    {L"TMOO", &ID3v2Tag::Mood, L"TMOO", Rule::Whole},
    {L"TOAL", &ID3v2Tag::OrigAlbum, L"TOAL", Rule::Whole},
    {L"TOFN", &ID3v2Tag::OrigFilename, L"TOFN", Rule::Whole},
    {L"TOLY", &ID3v2Tag::OrigLyricist, L"TOLY", Rule::Whole},
    {L"TOPE", &ID3v2Tag::OrigArtist, L"TOPE", Rule::Whole},
    {L"TOWN", &ID3v2Tag::FileOwner, L"TOWN", Rule::Whole},
    {L"TPE1", &ID3v2Tag::Artist, L"TPE1", Rule::Whole},
    {L"TPE2", &ID3v2Tag::Band, L"TPE2", Rule::Whole},
    {L"TPE3", &ID3v2Tag::Conductor, L"TPE3", Rule::Whole},
    {L"TPE4", &ID3v2Tag::RemixedBy, L"TPE4", Rule::Whole},
    {L"TPOS", &ID3v2Tag::PartOfSet, L"TPOS", Rule::Whole},
    {L"TPRO", &ID3v2Tag::ProducedNotice, L"TPRO", Rule::Whole},
    {L"TPUB", &ID3v2Tag::Publisher, L"TPUB", Rule::Whole},
    {L"TRCK", &ID3v2Tag::Track, L"TRCK", Rule::Whole},
    {L"TRSN", &ID3v2Tag::RadioStation, L"TRSN", Rule::Whole},
    {L"TRSO", &ID3v2Tag::RadioStationOwner, L"TRSO", Rule::Whole},
    {L"TSOA", &ID3v2Tag::AlbumSortOrder, L"TSOA", Rule::Whole},
    {L"TSOP", &ID3v2Tag::PerformerSortOrder, L"TSOP", Rule::Whole},
    {L"TSOT", &ID3v2Tag::TitleSortOrder, L"TSOT", Rule::Whole},
    {L"TSRC", &ID3v2Tag::ISRC, L"TSRC", Rule::Whole},
    {L"TSSE", &ID3v2Tag::EncodingSettings, L"TSSE", Rule::Whole},
    {L"TSST", &ID3v2Tag::SetSubtitle, L"TSST", Rule::Whole},
    {L"TXXX", &ID3v2Tag::UserText, L"TXXX", Rule::Whole},
    {L"COMM", &ID3v2Tag::Comment, L"COMM", Rule::Whole},
    {L"WCOM", &ID3v2Tag::CommercialURL, L"WCOM", Rule::Whole},
    {L"WCOP", &ID3v2Tag::CopyrightURL, L"WCOP", Rule::Whole},
    {L"WOAF", &ID3v2Tag::AudioFileURL, L"WOAF", Rule::Whole},
    {L"WOAR", &ID3v2Tag::ArtistURL, L"WOAR", Rule::Whole},
    {L"WOAS", &ID3v2Tag::AudioSourceURL, L"WOAS", Rule::Whole},
    {L"WORS", &ID3v2Tag::RadioStationURL, L"WORS", Rule::Whole},
    {L"WPAY", &ID3v2Tag::PaymentURL, L"WPAY", Rule::Whole},
    {L"WPUB", &ID3v2Tag::PublisherURL, L"WPUB", Rule::Whole},
    {L"WXXX", &ID3v2Tag::Link, L"WXXX", Rule::Whole},
    {L"USLT", &ID3v2Tag::Lyrics, L"USLT", Rule::Whole},
}};

// UpgradeFrameID, and iTunes' v2.2 names TCP, TST, TSA, TSP, TS2, TSC in their v2.3/v2.4
// forms: the name a frame is kept, and looked up, under.
Text KeptFrameID(const Text& id);
// The same, taking the identifier's own string when the name stays (the common case).
Text KeptFrameID(Text&& id);

// The row whose frames fill the field of key (an upgraded identifier), or nullptr.
const FieldRow* FieldFilledBy(const Text& key);
Text ApplyRule(Rule rule, Text value);
inline size_t RowIndex(const FieldRow& row) { return static_cast<size_t>(&row - kFrameTable.data()); }
// Each row's field slot, the first row of its field, worked out once: Year's two rows share
// the TYER row.
inline constexpr std::array<size_t, kFrameTable.size()> kFieldSlots = [] {
    std::array<size_t, kFrameTable.size()> slots{};
    for (size_t row = 0; row < kFrameTable.size(); ++row)
        while (kFrameTable[slots[row]].field != kFrameTable[row].field) ++slots[row];
    return slots;
}();
// The first row of a row's field.
inline size_t FieldSlot(const FieldRow& row) { return kFieldSlots[RowIndex(row)]; }

// What a frame identifier, as stored, means to the reading walk: the field it fills once
// upgraded, or the seek frame.
struct IdMeaning {
    const FieldRow* row = nullptr;
    size_t slot = 0;  // one per record field; Year has two rows
    bool seek = false;
    // The kind's frames are told apart by description: layout, else nullptr.
    const FrameLayout* keyed = nullptr;
    size_t descriptionAt = 0;  // where a keyed frame's description starts
};
// nullptr for an identifier that fills no field and is no seek frame.
const IdMeaning* MeaningOf(ByteView rawId);

}  // namespace mdlID3
