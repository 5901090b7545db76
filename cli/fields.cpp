/*
 * Resolves a field name typed by a user to the members that hold its value in the ID3v2 and ID3v1
 * records, and gives the order in which modelled fields are shown. Both services rest on one
 * table, built from the module's own field lists at the first call and only read after that. A
 * lookup goes from alias to frame identifier, from identifier to ID3v2 member, and last to the
 * ID3v1 member where one is linked.
 */
#include "fields.h"

#include <algorithm>
#include <map>

#include "text.h"

namespace tavrintag {
namespace {

using mdlID3::ID3v1Tag;
using mdlID3::ID3v2Tag;
using mdlID3::Text;
using V2Member = Text ID3v2Tag::*;

// The names people use in other taggers, each for one modelled frame.
struct Alias {
    // Has to be lower case: FindField lowers the typed name but compares it with this text as it
    // stands.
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

// Identifier -> field, from the module's field table; and the fields in the order the writer
// enumerates them (the frame table's), which is the order show lists them in.
struct Table {
    std::map<std::wstring, V2Member> byId;
    std::vector<ShownField> shown23, shown24;
};

// The lambda runs at the first call only; C++ makes other threads that arrive meanwhile wait for
// it to end.
const Table& TheTable() {
    static const Table table = [] {
        Table t;
        for (const mdlID3::V2Field& f : mdlID3::V2Fields()) {
            // Both identifiers of a field lead to one member, so TYER and TDRC find the same year.
            t.byId[f.ID] = f.Member;
            t.byId[f.ID24] = f.Member;
        }
        for (int32_t index = 0;; ++index) {
            Text id, value;
            // Only the identifiers matter here, so an empty record will do and the value is
            // dropped. An empty identifier marks the end of the enumeration.
            mdlID3::GetV2Field(index, ID3v2Tag{}, id, value);
            if (id.empty()) break;
            // at() throws for an identifier missing from byId, so what GetV2Field enumerates has
            // to be covered by V2Fields.
            const V2Member member = t.byId.at(id);
            if (id != L"TDRC") t.shown23.push_back({id, member});
            if (id != L"TYER") t.shown24.push_back({id, member});
        }
        return t;
    }();
    return table;
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // UTF-8 bytes can have as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::optional<FieldRef> FindField(const std::string& name) {
    const Table& table = TheTable();
    std::wstring id;
    for (const Alias& alias : kAliases)
        if (Lower(name) == alias.name) id = alias.id;
    // No alias matched, so the name is tried as a frame identifier exactly as typed: "Title" is
    // found in spite of its capital, but an identifier has to be in capitals.
    if (id.empty()) id = FromUtf8(name);
    const auto found = table.byId.find(id);
    if (found == table.byId.end()) return std::nullopt;
    // TDRC is folded into TYER before the ID3v1 search, because kV1Links knows the year only as
    // TYER. Asking for "TDRC" thus still yields the ID3v1 Year.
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
    // Any version but 4, so 2 as well, gets the 2.3 list. The reference stays valid until the
    // program ends.
    return tagMajorVersion == 4 ? TheTable().shown24 : TheTable().shown23;
}

}  // namespace tavrintag
