#include "fields.h"

#include <algorithm>
#include <array>
#include <map>

#include "text.h"

namespace tavrintag {
namespace {

using mdlID3::ID3v1Tag;
using mdlID3::ID3v2Tag;
using mdlID3::Text;
using V2Member = Text ID3v2Tag::*;

// Every field of ID3v2Tag, in the order the record declares them. The identifier of each
// is not written here: it is asked of the module's own frame table (GetV2Field).
constexpr std::array<V2Member, 57> kV2Members = {
    &ID3v2Tag::Artist, &ID3v2Tag::Album, &ID3v2Tag::Title, &ID3v2Tag::Year, &ID3v2Tag::Genre,
    &ID3v2Tag::Comment, &ID3v2Tag::Track, &ID3v2Tag::BPM, &ID3v2Tag::EncodingTime, &ID3v2Tag::Encoder,
    &ID3v2Tag::Link, &ID3v2Tag::Copyright, &ID3v2Tag::Composer, &ID3v2Tag::PlaylistDelay,
    &ID3v2Tag::OrigReleaseTime, &ID3v2Tag::ReleaseTime, &ID3v2Tag::TaggingTime, &ID3v2Tag::Lyricist,
    &ID3v2Tag::FileType, &ID3v2Tag::InvolvedPeople, &ID3v2Tag::ContentGroup, &ID3v2Tag::Subtitle,
    &ID3v2Tag::InitialKey, &ID3v2Tag::Language, &ID3v2Tag::Length, &ID3v2Tag::MusicianCredits,
    &ID3v2Tag::MediaType, &ID3v2Tag::Mood, &ID3v2Tag::OrigAlbum, &ID3v2Tag::OrigFilename,
    &ID3v2Tag::OrigLyricist, &ID3v2Tag::OrigArtist, &ID3v2Tag::FileOwner, &ID3v2Tag::Band,
    &ID3v2Tag::Conductor, &ID3v2Tag::RemixedBy, &ID3v2Tag::PartOfSet, &ID3v2Tag::ProducedNotice,
    &ID3v2Tag::Publisher, &ID3v2Tag::RadioStation, &ID3v2Tag::RadioStationOwner,
    &ID3v2Tag::AlbumSortOrder, &ID3v2Tag::PerformerSortOrder, &ID3v2Tag::TitleSortOrder, &ID3v2Tag::ISRC,
    &ID3v2Tag::EncodingSettings, &ID3v2Tag::SetSubtitle, &ID3v2Tag::UserText, &ID3v2Tag::CommercialURL,
    &ID3v2Tag::CopyrightURL, &ID3v2Tag::AudioFileURL, &ID3v2Tag::ArtistURL, &ID3v2Tag::AudioSourceURL,
    &ID3v2Tag::RadioStationURL, &ID3v2Tag::PaymentURL, &ID3v2Tag::PublisherURL, &ID3v2Tag::Lyrics,
};

// The names people use in other taggers, each for one modelled frame.
struct Alias {
    const char* name;
    const wchar_t* id;
};
constexpr Alias kAliases[] = {
    {"title", L"TIT2"},          {"artist", L"TPE1"},        {"album", L"TALB"},
    {"year", L"TYER"},           {"date", L"TYER"},          {"track", L"TRCK"},
    {"genre", L"TCON"},          {"comment", L"COMM"},       {"composer", L"TCOM"},
    {"albumartist", L"TPE2"},    {"disc", L"TPOS"},          {"bpm", L"TBPM"},
    {"encoder", L"TENC"},        {"copyright", L"TCOP"},     {"lyricist", L"TEXT"},
    {"publisher", L"TPUB"},      {"grouping", L"TIT1"},      {"subtitle", L"TIT3"},
    {"key", L"TKEY"},            {"language", L"TLAN"},      {"conductor", L"TPE3"},
    {"remixer", L"TPE4"},        {"isrc", L"TSRC"},          {"lyrics", L"USLT"},
    {"url", L"WXXX"},            {"originalartist", L"TOPE"}, {"originalalbum", L"TOAL"},
    {"mood", L"TMOO"},           {"media", L"TMED"},         {"albumsort", L"TSOA"},
    {"artistsort", L"TSOP"},     {"titlesort", L"TSOT"},     {"encodersettings", L"TSSE"},
};

// The ID3v1 block's fields, by the ID3v2 frame that carries the same value.
struct V1Link {
    const wchar_t* id;
    Text ID3v1Tag::*v1;
};
constexpr V1Link kV1Links[] = {
    {L"TIT2", &ID3v1Tag::Title}, {L"TPE1", &ID3v1Tag::Artist},  {L"TALB", &ID3v1Tag::Album},
    {L"TYER", &ID3v1Tag::Year},  {L"COMM", &ID3v1Tag::Comment}, {L"TRCK", &ID3v1Tag::Track},
    {L"TCON", &ID3v1Tag::Genre},
};

// Identifier -> field, found by marking one field at a time and asking the module which
// identifiers carry it.
struct Table {
    std::map<std::wstring, V2Member> byId;
    std::vector<ShownField> shown23, shown24;
};

const Table& TheTable() {
    static const Table table = [] {
        Table t;
        for (const V2Member member : kV2Members) {
            ID3v2Tag probe;
            probe.*member = L"x";
            for (int32_t index = 0;; ++index) {
                Text id, value;
                mdlID3::GetV2Field(index, probe, id, value);
                if (id.empty()) break;
                if (!value.empty()) t.byId[id] = member;
            }
        }
        for (int32_t index = 0;; ++index) {
            Text id, value;
            mdlID3::GetV2Field(index, ID3v2Tag{}, id, value);
            if (id.empty()) break;
            const V2Member member = t.byId.at(id);
            if (id != L"TDRC") t.shown23.push_back({id, member});
            if (id != L"TYER") t.shown24.push_back({id, member});
        }
        return t;
    }();
    return table;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::optional<FieldRef> FindField(const std::string& name) {
    const Table& table = TheTable();
    std::wstring id;
    for (const Alias& alias : kAliases)
        if (Lower(name) == alias.name) id = alias.id;
    if (id.empty()) id = FromUtf8(name);
    const auto found = table.byId.find(id);
    if (found == table.byId.end()) return std::nullopt;
    FieldRef ref{found->first == L"TDRC" ? L"TYER" : found->first, found->second, nullptr};
    for (const V1Link& link : kV1Links)
        if (ref.id == link.id) ref.v1 = link.v1;
    return ref;
}

std::vector<std::pair<std::string, std::string>> FieldNames() {
    std::vector<std::pair<std::string, std::string>> names;
    for (const Alias& alias : kAliases) names.emplace_back(alias.name, ToUtf8(alias.id));
    return names;
}

const std::vector<ShownField>& ShownFields(int tagMajorVersion) {
    return tagMajorVersion == 4 ? TheTable().shown24 : TheTable().shown23;
}

}  // namespace tavrintag
