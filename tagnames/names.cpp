// File names from tags by a pattern, and tags from file names.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "tagnames/names.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

// Parse makes one piece of each run of text and one of each field, in the pattern's order. A piece
// is a field exactly when names is not empty: "%{track:02} - %{title}" becomes a field of width 2,
// the text " - " and a field of width 0.
struct Piece {
    std::string literal;             // a piece of text, or
    std::vector<std::string> names;  // a field: the names to try in turn
    int width = 0;                   // %{track:02}: at least this many digits
};

// Resolves each name while reading, so that work on a checked pattern can count on ResolveKey to
// succeed. On false, why is set and pieces may hold what was read before the mistake.
bool Parse(const std::string& pattern, std::vector<Piece>& pieces, std::string& why) {
    std::string literal;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            literal += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            literal += '%';
            ++i;
            continue;
        }
        const size_t close = pattern.find('}', i);
        if (i + 1 >= pattern.size() || pattern[i + 1] != '{' || close == std::string::npos) {
            why = "a % starts %{NAME} or %%";
            return false;
        }
        if (!literal.empty()) pieces.push_back({literal, {}, 0});
        literal.clear();
        std::string inner = pattern.substr(i + 2, close - i - 2);
        Piece field;
        // A width is the last part after a colon that is all digits: "%{track:02}". Keys have
        // colons of their own ("%{TXXX:ASIN}").
        const size_t colon = inner.rfind(':');
        // At most two digits count as a width: in "track:02" the colon is at 5 of 8 characters, 8
        // - 5 = 3, and the width is 2. The digits of "TXXX:2000" are too many (9 - 4 = 5) and stay
        // in the key. The width follows the last name and holds for the whole field, as in
        // "%{TRCK|TPOS:02}".
        if (colon != std::string::npos && colon + 1 < inner.size() &&
            std::all_of(inner.begin() + static_cast<std::ptrdiff_t>(colon + 1), inner.end(), ::isdigit) &&
            inner.size() - colon <= 3) {
            field.width = std::stoi(inner.substr(colon + 1));
            inner.resize(colon);
        }
        size_t start = 0;
        for (;;) {
            const size_t bar = inner.find('|', start);
            const std::string name = inner.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            std::string keyWhy;
            // An empty name, as in "%{title|}", is refused before ResolveKey is asked, so keyWhy
            // is still empty and tells the two failures apart.
            if (name.empty() || !ResolveKey(name, keyWhy)) {
                why = "%{" + inner + "}: " + (keyWhy.empty() ? "an empty name" : keyWhy);
                return false;
            }
            field.names.push_back(name);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        pieces.push_back(field);
        i = close;
    }
    if (!literal.empty()) pieces.push_back({literal, {}, 0});
    return true;
}

// Works on the pattern as typed, before any field is filled in. Only a part that is exactly "." or
// ".." counts as leaving the folder; "..a" passes.
std::string CheckLayout(const std::string& pattern) {
    if (pattern.empty()) return "an empty pattern";
    if (pattern[0] == '/') return "the pattern names a place within the folder, not from the root: no leading /";
    if (pattern.back() == '/') return "the pattern ends with a file name, not a /";
    size_t start = 0;
    for (;;) {
        const size_t slash = pattern.find('/', start);
        const std::string part = pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty()) return "an empty folder name (//) in the pattern";
        if (part == "." || part == "..") return "the pattern leaves the folder (" + part + ")";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return {};
}

// The value a name stands for in this tag: the first of a list; a track or disc as its
// number; "year" as the year of the date.
Text ValueFor(const std::string& name, const mdlID3::FileTags& tags) {
    std::string why;
    const std::optional<Key> key = ResolveKey(name, why);
    if (!key) return {};
    const mdlID3::Frame* f = nullptr;
    for (const mdlID3::Frame& frame : tags.Tag.Frames) {
        // Both sides are compared in normal form, and the first frame that matches wins even if it
        // turns out to hold no value. The loose match compares sizes first, because this form of
        // std::equal does not know where the second text ends.
        if (NormalKey(frame.Key) == key->key ||
            (key->looseDescription && frame.ID == L"TXXX" && NormalKey(frame.Key).size() == key->key.size() &&
             std::equal(frame.Key.begin(), frame.Key.end(), key->key.begin(),
                        [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))) {
            f = &frame;
            break;
        }
    }
    const Text id = IdOf(key->key);
    if (!f && id == L"TDRC") f = mdlID3::FindFrame(tags.Tag, L"TYER");  // ID3v2.3's year
    if (!f) return {};
    Text value;
    // Only the first value of a list is used. A frame of a kind not named here leaves the value
    // empty, which NameFor treats like a missing frame.
    if ((f->Kind == mdlID3::FrameKind::Text || f->Kind == mdlID3::FrameKind::Url) && !f->Values.empty()) value = f->Values[0];
    else if (f->Kind == mdlID3::FrameKind::Owner) value = FromUtf8(std::string(f->Data.begin(), f->Data.end()));
    // The total has to go before ForName sees the value: "3/12" gives "3" here, but would become
    // "3_12" there. Without a / the find gives npos and the whole value stays.
    if (id == L"TRCK" || id == L"TPOS") value = value.substr(0, value.find(L'/'));
    if (key->yearOnly) value = value.substr(0, 4);
    if (id == L"TCON") value = mdlID3::DecodeGenre(value);
    return value;
}

// Cut to 255 bytes, the longest name most file systems take, without splitting a character.
std::string Bounded(std::string name, const std::string& extension) {
    const size_t room = 255 - extension.size();
    if (name.size() <= room) return name + extension;
    // The byte at cut is the first one dropped. While it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back to that character's first byte: with ".mp3"
    // room is 251, and a two-byte character starting at 250 is dropped whole.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + extension;
}

// The system's message for an errno value, with a small first letter because it follows a colon in
// the callers' messages.
std::string Lowered(int error) {
    std::string s = std::error_code(error, std::generic_category()).message();
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// The values of the fields where text fits the pieces, or nothing. A field is one character
// or more, none of them "/"; of the ways to fit, each field takes the fewest characters the
// fields before it leave it. One pass from the end marks, for each piece and position,
// whether the pieces from there on fit the rest of the text; the walk forward then ends each
// field at the first position from which the rest fits. The time grows with the text's
// length times the pattern's, the memory with pieces times length, one bit each, whatever
// the name holds.
std::optional<std::vector<std::string>> Match(const std::vector<Piece>& pieces, const std::string& text) {
    const size_t n = text.size();
    // Each piece takes one byte at least: more pieces than bytes fit nowhere.
    if (pieces.size() > n) return std::nullopt;
    std::vector<size_t> slash(n + 1, n);  // slash[p]: the first "/" at p or after, or n
    for (size_t p = n; p-- > 0;) slash[p] = text[p] == '/' ? p : slash[p + 1];
    // fits[i][p]: pieces i... fit text from p to its end.
    std::vector<std::vector<bool>> fits(pieces.size() + 1, std::vector<bool>(n + 1, false));
    fits[pieces.size()][n] = true;
    std::vector<size_t> nearest(n + 2);  // the least e >= p where the next piece's row fits, or n + 1
    for (size_t i = pieces.size(); i-- > 0;) {
        const std::vector<bool>& next = fits[i + 1];
        nearest[n + 1] = n + 1;
        for (size_t p = n + 1; p-- > 0;) nearest[p] = next[p] ? p : nearest[p + 1];
        const std::string& literal = pieces[i].literal;
        for (size_t p = 0; p <= n; ++p) {
            if (!pieces[i].names.empty()) fits[i][p] = p < n && nearest[p + 1] <= slash[p];
            else fits[i][p] = literal.size() <= n - p && next[p + literal.size()] &&
                              std::memcmp(text.data() + p, literal.data(), literal.size()) == 0;
        }
    }
    if (!fits[0][0]) return std::nullopt;
    std::vector<std::string> values;
    size_t p = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].names.empty()) {
            p += pieces[i].literal.size();
            continue;
        }
        size_t end = p + 1;
        while (!fits[i + 1][end]) ++end;
        values.push_back(text.substr(p, end - p));
        p = end;
    }
    return values;
}

// The path's folder names and file name (without its extension), the last depth of them.
// "." and ".." name no folder: where the pattern reaches one ("./song.mp3" from a walk of
// ".", "../Album/song.mp3"), or reaches above the first folder of a relative path, the folder
// is taken by its real name, the path resolved. false, with why, when it cannot be.
bool NamesOf(const fs::path& path, size_t depth, std::vector<std::string>& parts, std::string& why) {
    const auto split = [&](const fs::path& p) {
        parts.clear();
        for (const fs::path& part : p.relative_path()) parts.push_back(part.string());
        if (!parts.empty()) parts.back() = p.stem().string();
    };
    split(path);
    const size_t from = parts.size() > depth ? parts.size() - depth : 0;
    const bool dots = std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end() - (parts.empty() ? 0 : 1),
                                  [](const std::string& p) { return p == "." || p == ".."; });
    if (dots || (parts.size() < depth && path.is_relative())) {
        const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (ec) {
            why = "the name of the folder " + folder.string() + " cannot be found: " + Lowered(ec.value());
            return false;
        }
        split(real / path.filename());
    }
    if (parts.size() < depth) {
        why = "the name does not fit the pattern: it has fewer folders";
        return false;
    }
    parts.erase(parts.begin(), parts.end() - static_cast<std::ptrdiff_t>(depth));
    return true;
}

}  // namespace

std::string CheckRenamePattern(const std::string& pattern) {
    // The layout goes first, so Parse never sees an empty pattern.
    if (std::string why = CheckLayout(pattern); !why.empty()) return why;
    std::vector<Piece> pieces;
    std::string why;
    if (!Parse(pattern, pieces, why)) return why;
    if (std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return !p.names.empty(); }))
        return "the pattern names no key: every file would get one name";
    return {};
}

NameFromTags NameFor(const mdlID3::FileTags& tags, const fs::path& path, const fs::path& root, const std::string& pattern) {
    NameFromTags result;
    std::vector<Piece> pieces;
    std::string why;
    Parse(pattern, pieces, why);
    std::string relative;
    for (const Piece& p : pieces) {
        if (p.names.empty()) {
            relative += p.literal;
            continue;
        }
        Text value;
        for (const std::string& name : p.names)
            if (value = ValueFor(name, tags); !value.empty()) break;
        if (value.empty()) {
            std::string names;
            for (const std::string& n : p.names) names += (names.empty() ? "" : " or ") + n;
            result.failure = "not renamed: the tag holds no " + names;
            return result;
        }
        std::string shown = ForName(value);
        if (p.width > 0 && std::all_of(shown.begin(), shown.end(), ::isdigit) && shown.size() < static_cast<size_t>(p.width))
            shown.insert(0, static_cast<size_t>(p.width) - shown.size(), '0');
        relative += shown == "." || shown == ".." ? std::string(shown.size(), '_') : shown;
    }
    // Each folder name and the file name within the bounds of a name; the extension stays.
    fs::path target;
    size_t start = 0;
    const std::string extension = path.extension().string();
    for (;;) {
        const size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos) {
            target /= Bounded(part, extension);
            break;
        }
        target /= Bounded(part, "");
        start = slash + 1;
    }
    result.relative = target;
    result.target = root / target;
    return result;
}

// Replaces one character by one and drops none, so a value that is not empty never becomes an
// empty name: "Etc..." becomes "Etc___".
std::string ForName(const Text& value) {
    Text cleaned;
    for (const wchar_t c : value) {
        const bool forbidden = c < 0x20 || c == 0x7F || wcschr(L"/\\:*?\"<>|", c) != nullptr;
        cleaned += forbidden ? L'_' : c;
    }
    while (!cleaned.empty() && (cleaned.back() == L'.' || cleaned.back() == L' ')) cleaned.back() = L'_';
    return ToUtf8(cleaned);
}

std::string CheckNamePattern(const std::string& pattern) {
    if (std::string why = CheckLayout(pattern); !why.empty()) return why;
    std::vector<Piece> pieces;
    std::string why;
    if (!Parse(pattern, pieces, why)) return why;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].names.size() > 1) return "%{a|b} names a field to name files by, not one to set";
        // Parse adds no empty text pieces, so two fields side by side in the list stand side by
        // side in the pattern, as in "%{track}%{title}".
        if (i > 0 && !pieces[i].names.empty() && !pieces[i - 1].names.empty())
            return "two keys without text between them cannot be told apart";
    }
    return {};
}

KeysFound FindKeys(const fs::path& path, const std::string& pattern) {
    KeysFound plan;
    std::vector<Piece> pieces;
    std::string why;
    Parse(pattern, pieces, why);
    // The pattern matches the last folders and the file name, without its extension.
    const size_t depth = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '/')) + 1;
    std::vector<std::string> parts;
    if (!NamesOf(path, depth, parts, plan.failure)) return plan;
    std::string tail;
    for (const std::string& part : parts) tail += (tail.empty() ? "" : "/") + part;
    const std::optional<std::vector<std::string>> values = Match(pieces, tail);
    if (!values) {
        plan.failure = "the name does not fit the pattern";
        return plan;
    }
    size_t group = 0;
    for (const Piece& p : pieces) {
        if (p.names.empty()) continue;
        const Text value = FromUtf8((*values)[group++]);
        std::string keyWhy;
        const Key key = *ResolveKey(p.names[0], keyWhy);
        const auto same = std::find_if(plan.keys.begin(), plan.keys.end(), [&](const FoundKey& k) { return k.key.key == key.key; });
        if (same != plan.keys.end()) {
            if (same->value != value) {
                plan.failure = "the name gives two values for " + p.names[0] + ": " + Json(same->value) + " and " + Json(value);
                return plan;
            }
            continue;
        }
        plan.keys.push_back({key, value});
    }
    return plan;
}

}  // namespace tavrintag
