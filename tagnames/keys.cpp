/*
 * Turns what a user typed into frame keys and picture types, and picture types back into words.
 * The key functions hold no rules of their own: they convert between Key and the module's FieldKey
 * and pass the work to mdlID3. ResolveKey comes first, since CheckValues and Normalised take the
 * Key it returns. Picture types are handled here, through one table whose index is the type
 * number.
 */
#include "keys.h"

#include <algorithm>
#include <cwctype>

#include "text.h"

namespace tavrintag {
namespace {

// ID3v2.3 picture types, 4.15 of the frame list.
constexpr const char* kPictureTypes[] = {
    "other",           "file icon",         "other file icon",   "front cover",     "back cover",
    "leaflet",         "media",             "lead artist",       "artist",          "conductor",
    "band",            "composer",          "lyricist",          "recording location", "during recording",
    "during performance", "screen capture", "bright coloured fish", "illustration", "band logo",
    "publisher logo",
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::span<const NamedKey> EverydayNames() { return mdlID3::NamedFields(); }

Text NormalKey(const Text& key) { return mdlID3::NormalFrameKey(key); }

namespace {

// The reverse of the copy in ResolveKey: a field added to Key has to be carried in both places, or
// the module's checks run without it.
mdlID3::FieldKey ModuleKey(const Key& key) {
    mdlID3::FieldKey k{key.key, key.given};
    k.LooseDescription = key.looseDescription;
    k.YearOnly = key.yearOnly;
    return k;
}

}  // namespace

std::optional<Key> ResolveKey(const std::string& given, std::string& why) {
    mdlID3::FieldKey k;
    if (!mdlID3::ResolveFieldKey(given, k, why)) return std::nullopt;
    return Key{k.Key, k.Given, k.LooseDescription, k.YearOnly};
}

std::string CheckValues(const Key& key, const std::vector<Text>& values) {
    return mdlID3::CheckFieldValues(ModuleKey(key), values);
}

std::vector<Text> Normalised(const Key& key, std::vector<Text> values) {
    return mdlID3::NormaliseFieldValues(ModuleKey(key), std::move(values));
}

std::vector<Text> ForVersion(const Text& key, const std::vector<Text>& values, int version) {
    return mdlID3::ValuesForVersion(key, values, version);
}

std::optional<int> PictureType(const std::string& given) {
    const std::string lower = Lower(given);
    // At most two digits, so stoi cannot overflow: "07" gives 7, "21" gives nothing, and "003" is
    // looked up as a name and fails.
    if (!lower.empty() && lower.size() <= 2 && std::all_of(lower.begin(), lower.end(), ::isdigit)) {
        const int n = std::stoi(lower);
        if (n <= 20) return n;
        return std::nullopt;
    }
    // The table holds only "front cover" and "back cover", so the loop below would miss these
    // short forms.
    if (lower == "front") return 3;
    if (lower == "back") return 4;
    for (int i = 0; i <= 20; ++i) {
        std::string name = kPictureTypes[i];
        // Every space becomes a dash, so "other-file-icon" gives 2, while a mix such as
        // "other-file icon" matches neither form.
        std::string dashed = name;
        std::replace(dashed.begin(), dashed.end(), ' ', '-');
        if (lower == name || lower == dashed) return i;
    }
    return std::nullopt;
}

std::string PictureTypeName(int type) {
    // The range test guards the table index; 25 gives "type 25", which PictureType does not read
    // back.
    return type >= 0 && type <= 20 ? kPictureTypes[type] : "type " + std::to_string(type);
}

void AppendPictureTypeName(std::string& out, int type) {
    if (type >= 0 && type <= 20) out += kPictureTypes[type];
    else out += PictureTypeName(type);
}

// Two pictures of one type get the same stem.
std::string PictureFileStem(int type) {
    if (type == 3) return "cover";
    if (type == 4) return "back";
    return "picture-" + std::to_string(type);
}

}  // namespace tavrintag
