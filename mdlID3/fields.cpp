// The fields of the two records as callers name and show them: the record's members with
// the frames that carry them, read from the frame table, and labels for people.
#include <array>

#include "frame_table.h"
#include "mdlID3.h"

namespace mdlID3 {

namespace {

// One row per record field, joined by V2Fields() with the frame ids that RowId() finds. The table
// below states its size: a row too many does not compile, while a row too few leaves a last entry
// with a null member pointer and a null label, so the count changes together with the rows.
struct Labelled {
    // A pointer to member belongs to no particular record: tag.*member reaches the same field in
    // whichever ID3v2Tag it is applied to.
    Text ID3v2Tag::*member;
    const char* label;
};

// In the order the record declares its fields.
constexpr std::array<Labelled, 57> kV2Labels = {{
    {&ID3v2Tag::Artist, "Artist"},
    {&ID3v2Tag::Album, "Album"},
    {&ID3v2Tag::Title, "Title"},
    {&ID3v2Tag::Year, "Year"},
    {&ID3v2Tag::Genre, "Genre"},
    {&ID3v2Tag::Comment, "Comment"},
    {&ID3v2Tag::Track, "Track"},
    {&ID3v2Tag::BPM, "BPM"},
    {&ID3v2Tag::EncodingTime, "Encoding time"},
    {&ID3v2Tag::Encoder, "Encoded by"},
    {&ID3v2Tag::Link, "URL"},
    {&ID3v2Tag::Copyright, "Copyright"},
    {&ID3v2Tag::Composer, "Composer"},
    {&ID3v2Tag::PlaylistDelay, "Playlist delay"},
    {&ID3v2Tag::OrigReleaseTime, "Original release time"},
    {&ID3v2Tag::ReleaseTime, "Release time"},
    {&ID3v2Tag::TaggingTime, "Tagging time"},
    {&ID3v2Tag::Lyricist, "Lyricist"},
    {&ID3v2Tag::FileType, "File type"},
    {&ID3v2Tag::InvolvedPeople, "Involved people"},
    {&ID3v2Tag::ContentGroup, "Grouping"},
    {&ID3v2Tag::Subtitle, "Subtitle"},
    {&ID3v2Tag::InitialKey, "Initial key"},
    {&ID3v2Tag::Language, "Language"},
    {&ID3v2Tag::Length, "Length"},
    {&ID3v2Tag::MusicianCredits, "Musician credits"},
    {&ID3v2Tag::MediaType, "Media type"},
    {&ID3v2Tag::Mood, "Mood"},
    {&ID3v2Tag::OrigAlbum, "Original album"},
    {&ID3v2Tag::OrigFilename, "Original file name"},
    {&ID3v2Tag::OrigLyricist, "Original lyricist"},
    {&ID3v2Tag::OrigArtist, "Original artist"},
    {&ID3v2Tag::FileOwner, "File owner"},
    {&ID3v2Tag::Band, "Album artist"},
    {&ID3v2Tag::Conductor, "Conductor"},
    {&ID3v2Tag::RemixedBy, "Remixed by"},
    {&ID3v2Tag::PartOfSet, "Disc"},
    {&ID3v2Tag::ProducedNotice, "Produced notice"},
    {&ID3v2Tag::Publisher, "Publisher"},
    {&ID3v2Tag::RadioStation, "Radio station"},
    {&ID3v2Tag::RadioStationOwner, "Radio station owner"},
    {&ID3v2Tag::AlbumSortOrder, "Album sort order"},
    {&ID3v2Tag::PerformerSortOrder, "Performer sort order"},
    {&ID3v2Tag::TitleSortOrder, "Title sort order"},
    {&ID3v2Tag::ISRC, "ISRC"},
    {&ID3v2Tag::EncodingSettings, "Encoder settings"},
    {&ID3v2Tag::SetSubtitle, "Set subtitle"},
    {&ID3v2Tag::UserText, "User text"},
    {&ID3v2Tag::CommercialURL, "Commercial URL"},
    {&ID3v2Tag::CopyrightURL, "Copyright URL"},
    {&ID3v2Tag::AudioFileURL, "Audio file URL"},
    {&ID3v2Tag::ArtistURL, "Artist URL"},
    {&ID3v2Tag::AudioSourceURL, "Audio source URL"},
    {&ID3v2Tag::RadioStationURL, "Radio station URL"},
    {&ID3v2Tag::PaymentURL, "Payment URL"},
    {&ID3v2Tag::PublisherURL, "Publisher URL"},
    {&ID3v2Tag::Lyrics, "Lyrics"},
}};

// The frame a field is written as in each version: the rows of the frame table that carry it.
const wchar_t* RowId(Text ID3v2Tag::*member, bool v24) {
    // Stays null when no row of the table carries the member, and V2Fields() passes that null on.
    const wchar_t* found = nullptr;
    for (const FieldRow& row : kFrameTable) {
        if (row.field != member) continue;
        // TYER and TDRC are the only ids told apart by version; a row with another id serves both.
        // Were one member carried by TYER and then TDRC, v24 would take TYER for the moment and
        // replace it with TDRC, while v23 would stop at TYER.
        const bool otherVersion = Text(row.id) == (v24 ? L"TYER" : L"TDRC");
        if (!otherVersion || found == nullptr) found = row.id;
        // The first row that suits the version wins, so the order of the frame table matters where
        // a member has several.
        if (!otherVersion) break;
    }
    return found;
}

}  // namespace

std::span<const V2Field> V2Fields() {
    // Built on the first call and kept until the program ends, so the returned span stays valid
    // for callers.
    static const std::array<V2Field, kV2Labels.size()> fields = [] {
        std::array<V2Field, kV2Labels.size()> out{};
        for (size_t i = 0; i < kV2Labels.size(); ++i)
            out[i] = {kV2Labels[i].member, RowId(kV2Labels[i].member, false), RowId(kV2Labels[i].member, true),
                      kV2Labels[i].label};
        return out;
    }();
    return fields;
}

}  // namespace mdlID3
