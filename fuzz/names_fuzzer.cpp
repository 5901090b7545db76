// The pattern language of file names (rename, tag-from-name, the library view) on any pattern
// and any name. The input is three parts separated by NUL bytes: a pattern, a name, and the
// values of the tag, separated by 0x01 (title, artist, album, track, genre, album artist,
// composer, disc in turn).
//
// The pattern is used twice. As it stands: a pattern rename accepts names every file within
// the folder (no part empty, "." or "..", none over 255 bytes, the path relative); a pattern
// tag-from-name accepts finds values of one character or more, none holding "/". And read as
// pieces (a byte below 8 is the field of the key of that number, any other byte literal text,
// "%" written as "%%"): where it has at most four fields of distinct keys and the name is
// short, the keys found are those of a lazy regular expression built from the same pieces, the
// matching the language has always had. Time is bounded by libFuzzer's -timeout.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "tagnames/names.h"
#include "tagnames/text.h"

namespace {

namespace fs = std::filesystem;

const char* const kKeys[] = {"title", "artist", "album", "track", "genre", "albumartist", "composer", "disc"};
const wchar_t* const kIds[] = {L"TIT2", L"TPE1", L"TALB", L"TRCK", L"TCON", L"TPE2", L"TCOM", L"TPOS"};

std::vector<std::string> Split(const std::string& text, char separator, size_t most) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator && parts.size() < most) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

void NamesStayWithin(const std::string& pattern, const std::vector<std::string>& values) {
    if (!tavrintag::CheckRenamePattern(pattern).empty()) return;
    mdlID3::FileTags tags;
    for (size_t i = 0; i < values.size() && i < std::size(kIds); ++i) {
        mdlID3::Frame frame;
        frame.ID = frame.Key = kIds[i];
        frame.Kind = mdlID3::FrameKind::Text;
        frame.Values = {tavrintag::FromUtf8(values[i])};
        tags.Tag.Frames.push_back(std::move(frame));
    }
    const tavrintag::NameFromTags name = tavrintag::NameFor(tags, "/root/song.mp3", "/root", pattern);
    if (!name.failure.empty()) return;
    if (name.relative.empty() || !name.relative.is_relative()) fuzzutil::Finding("a name outside the folder: " + name.relative.string());
    if (name.target != fs::path("/root") / name.relative) fuzzutil::Finding("target and relative name disagree");
    for (const fs::path& part : name.relative) {
        const std::string s = part.string();
        if (s.empty() || s == "." || s == ".." || s.size() > 255 || s.find('/') != std::string::npos)
            fuzzutil::Finding("a part of the name leaves the folder or no file system takes it: " + s);
    }
}

void FoundValuesArePlain(const std::string& pattern, const std::string& name) {
    if (!tavrintag::CheckNamePattern(pattern).empty()) return;
    const tavrintag::KeysFound found = tavrintag::FindKeys("/" + name + ".mp3", pattern);
    if (!found.failure.empty()) return;
    for (const tavrintag::FoundKey& k : found.keys)
        if (k.value.empty() || k.value.find(L'/') != mdlID3::Text::npos) fuzzutil::Finding("a value empty or with a /");
}

struct Pieces {
    std::string pattern, expression = "^";
    std::vector<int> fields;
};

Pieces Read(const std::string& written) {
    Pieces p;
    for (const char c : written) {
        const auto b = static_cast<unsigned char>(c);
        if (b < std::size(kKeys)) {
            p.pattern += std::string("%{") + kKeys[b] + "}";
            p.expression += "([^/]+?)";
            p.fields.push_back(b);
            continue;
        }
        p.pattern += c == '%' ? std::string("%%") : std::string(1, c);
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) p.expression += '\\';
        p.expression += c;
    }
    p.expression += "$";
    return p;
}

// The name's last folders and file name, as a path names them; false for a name whose parts a
// path would not keep as they are (empty, "." or "..").
bool Tail(const std::string& name, size_t depth, std::string& tail) {
    const std::vector<std::string> parts = Split(name, '/', std::string::npos);
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..") return false;
    if (parts.size() < depth) return false;
    for (size_t i = parts.size() - depth; i < parts.size(); ++i) tail += (tail.empty() ? "" : "/") + parts[i];
    return true;
}

void MatchesAsTheLazyExpression(const std::string& written, const std::string& name) {
    const Pieces p = Read(written);
    if (p.fields.size() > 4 || name.size() > 32 || !tavrintag::CheckNamePattern(p.pattern).empty()) return;
    for (size_t i = 0; i < p.fields.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (p.fields[i] == p.fields[j]) return;
    std::string tail;
    if (!Tail(name, static_cast<size_t>(std::count(p.pattern.begin(), p.pattern.end(), '/')) + 1, tail)) return;
    std::smatch match;
    const bool fits = std::regex_match(tail, match, std::regex(p.expression));
    const tavrintag::KeysFound found = tavrintag::FindKeys("/" + name + ".mp3", p.pattern);
    if (fits != found.failure.empty()) fuzzutil::Finding("fits or not unlike the expression: " + found.failure);
    if (!fits) return;
    if (found.keys.size() != p.fields.size()) fuzzutil::Finding("a key missing");
    for (size_t i = 0; i < p.fields.size(); ++i)
        if (tavrintag::ToUtf8(found.keys[i].value) != tavrintag::ToUtf8(tavrintag::FromUtf8(match[int(i) + 1].str())))
            fuzzutil::Finding("a value unlike the expression's for " + std::string(kKeys[p.fields[i]]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size), '\0', 3);
    const std::string& pattern = parts[0];
    const std::string name = parts.size() > 1 ? parts[1] : "";
    const std::vector<std::string> values = Split(parts.size() > 2 ? parts[2] : "", '\x01', std::size(kIds));
    NamesStayWithin(pattern, values);
    FoundValuesArePlain(pattern, name);
    MatchesAsTheLazyExpression(pattern, name);
    return 0;
}
