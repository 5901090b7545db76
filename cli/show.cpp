// show: every frame of the tag by its key and value, the ID3v1 block and the audio, as text
// or as one JSON object a line.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

#include "command.h"
#include "commands.h"
#include "images.h"
#include "mdlID3/mdlID3.h"
#include "tagnames/keys.h"
#include "tagnames/text.h"

namespace tavrintag {
namespace {

using mdlID3::Frame;
using mdlID3::FrameKind;

// The most of a compressed frame that show inflates. What it shows of one is a text or a
// URL, whole; a stream that gives more (a few kilobytes can claim hundreds of megabytes) is
// shown by its stored size, as a frame it cannot decode.
constexpr size_t kMostShownPlain = size_t{4} << 20;

// A compressed frame's content: zlib's stream (4.1.3 of ID3v2.3, 4.1.2 of ID3v2.4), false
// for one that is no stream or gives more than limit bytes.
bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int result = Z_OK;
    uint8_t block[16384];
    while (result == Z_OK) {
        z.next_out = block;
        z.avail_out = sizeof block;
        result = inflate(&z, Z_NO_FLUSH);
        const size_t n = sizeof block - z.avail_out;
        if (n > limit - out.size()) {
            result = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), block, block + n);
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// The strings of a text frame's content: the encoding byte, then strings ended by NULs
// (ISO-8859-1, UTF-16 with a byte-order mark, UTF-16BE, UTF-8).
std::vector<Text> Strings(const std::vector<uint8_t>& content) {
    std::vector<Text> out;
    if (content.empty()) return out;
    // Values 1 and 2 are read as two-byte units and 3 as UTF-8; 0 and any other value fall through
    // to one character a byte.
    const uint8_t encoding = content[0];
    const bool wide = encoding == 1 || encoding == 2;
    Text current;
    std::string utf8;
    bool bigEndian = encoding == 2;
    bool atStart = true;
    // Closes the string being built, even an empty one. UTF-8 is gathered as bytes and converted
    // here in one go, because a character may span several bytes.
    const auto finish = [&] {
        if (encoding == 3) current = FromUtf8(utf8);
        out.push_back(current);
        current.clear();
        utf8.clear();
        atStart = true;
    };
    if (!wide) {
        for (size_t i = 1; i < content.size(); ++i) {
            if (content[i] == 0) finish();
            else if (encoding == 3) utf8 += static_cast<char>(content[i]);
            else current += static_cast<wchar_t>(content[i]);
        }
    } else {
        // The bound leaves out an odd byte at the end, which cannot form a unit.
        for (size_t i = 1; i + 1 < content.size(); i += 2) {
            uint32_t unit = bigEndian ? (content[i] << 8 | content[i + 1]) : (content[i + 1] << 8 | content[i]);
            // The mark is read in the order assumed so far. With encoding 1 that is little-endian:
            // bytes FF FE give 0xFEFF and the order stands, bytes FE FF give 0xFFFE and it is
            // swapped. Past the start of a string the same unit is kept as a character.
            if (atStart && encoding == 1 && (unit == 0xFEFF || unit == 0xFFFE)) {
                if (unit == 0xFFFE) bigEndian = !bigEndian;
                atStart = false;
                continue;
            }
            atStart = false;
            if (unit == 0) {
                finish();
                // Each string of encoding 1 can bring its own mark, and the mark is judged against
                // the starting order, so that order has to be restored here.
                bigEndian = encoding == 2;
                continue;
            }
            // Joins a surrogate pair into one code point: D83D DE00 becomes 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600. A half without its partner is kept as a unit of its own.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < content.size()) {
                const uint32_t low = bigEndian ? (content[i + 2] << 8 | content[i + 3]) : (content[i + 3] << 8 | content[i + 2]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    // Together with the loop's own step this passes over both halves.
                    i += 2;
                }
            }
            current += static_cast<wchar_t>(unit);
        }
    }
    // Takes a last string that has no closing NUL. "A" NUL therefore gives one string, not a
    // second empty one, while "A" NUL NUL "B" gives three, the middle one empty.
    if (!current.empty() || !utf8.empty()) finish();
    return out;
}

// What a frame stored compressed holds, where it is text or a link. Other kinds (a picture
// among them) are shown by their stored size and never inflated.
std::optional<std::vector<Text>> Decompressed(const Frame& f) {
    if (!f.Compressed || f.Encrypted || f.ID.empty()) return std::nullopt;
    const bool text = f.ID[0] == L'T' && f.ID != L"TXXX";
    const bool url = f.ID[0] == L'W' && f.ID != L"WXXX";
    std::vector<uint8_t> content;
    if ((!text && !url) || !Inflate(f.Data, content, kMostShownPlain)) return std::nullopt;
    if (text) return Strings(content);
    Text link;
    for (uint8_t b : content)
        if (b != 0) link += static_cast<wchar_t>(b);
    return std::vector<Text>{link};
}

// A rating (POPM, 4.17 of ID3v2.3): the rater's e-mail in ISO-8859-1 ended by a NUL, the
// rating 1 (worst) to 255 (best), 0 for none, then a play count of four bytes or more, big
// endian, which may be left out. A play count (PCNT, 4.16) is that counter alone.
struct Rating {
    std::string email;  // UTF-8
    int rating = -1;    // -1: a PCNT, which holds no rating
    std::optional<uint64_t> count;
};

// The counter in the bytes from at on; nothing for none, or one past 64 bits.
std::optional<uint64_t> Counter(const std::vector<uint8_t>& data, size_t at) {
    if (at >= data.size()) return std::nullopt;
    uint64_t n = 0;
    for (size_t i = at; i < data.size(); ++i) {
        if (n >> 56) return std::nullopt;
        n = n << 8 | data[i];
    }
    return n;
}

std::optional<Rating> RatingOf(const Frame& f) {
    if (f.Compressed || f.Encrypted || (f.ID != L"POPM" && f.ID != L"PCNT")) return std::nullopt;
    Rating r;
    if (f.ID == L"PCNT") {
        r.count = Counter(f.Data, 0);
        if (!r.count) return std::nullopt;
        return r;
    }
    size_t end = 0;
    while (end < f.Data.size() && f.Data[end] != 0) ++end;
    if (end + 1 >= f.Data.size()) return std::nullopt;  // no NUL, or no rating behind it
    Text email;
    for (size_t i = 0; i < end; ++i) email += static_cast<wchar_t>(f.Data[i]);
    r.email = ToUtf8(email);
    r.rating = f.Data[end + 1];
    r.count = Counter(f.Data, end + 2);
    if (!r.count && end + 2 < f.Data.size()) return std::nullopt;  // a counter past 64 bits
    return r;
}

// One value is written bare, several as an array, and an empty list as []; a reader of the JSON
// has to accept both a string and an array.
void AppendValues(std::string& out, const std::vector<Text>& values) {
    if (values.size() == 1) {
        AppendJson(out, values[0]);
        return;
    }
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        AppendJson(out, values[i]);
    }
    out += ']';
}

// Numbers and pieces of text appended where they go: the printing makes no string of its own
// for a frame.
void Put(std::string& out, int64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}
void Put(std::string& out, uint64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}
void Put(std::string& out, int32_t n) { Put(out, int64_t{n}); }
void Put(std::string& out, const char* text) { out += text; }
void Put(std::string& out, const std::string& text) { out += text; }
template <typename... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
    (Put(out, pieces), ...);
}

// Bytes as a JSON string: ASCII text as it stands (escaped), anything else decoded as UTF-8.
void AppendJsonBytes(std::string& out, const uint8_t* bytes, size_t size) {
    if (std::any_of(bytes, bytes + size, [](uint8_t b) { return b >= 0x80 || b < 0x20 || b == '"' || b == '\\'; })) {
        AppendJson(out, std::string(reinterpret_cast<const char*>(bytes), size));
        return;
    }
    out += '"';
    out.append(reinterpret_cast<const char*>(bytes), size);
    out += '"';
}

// An owner's data is shown as text when it is UTF-8 text (a MusicBrainz identifier).
bool IsOwnerText(const Frame& f) {
    if (f.Data.empty() || std::any_of(f.Data.begin(), f.Data.end(), [](uint8_t b) { return b < 0x20; })) return false;
    if (std::all_of(f.Data.begin(), f.Data.end(), [](uint8_t b) { return b < 0x80; })) return true;
    return IsValidUtf8(std::string(f.Data.begin(), f.Data.end()));
}

void AppendBase64(std::string& out, const std::vector<uint8_t>& data) {
    out += '"';
    out += Base64(data);
    out += '"';
}

// The image's dimensions from its header: in the first bytes the read gives, or in the whole
// picture where the file was read again for it.
bool Dimensions(const mdlID3::Picture& p, int& w, int& h) { return ImageSize(p.Data.empty() ? p.Head : p.Data, w, h); }

// A JPEG's frame header may stand behind large blocks (EXIF with a thumbnail, an ICC
// profile), past the first bytes of the picture that a read without pictures gives: the
// dimensions of such a file are then read from its whole pictures.
bool DimensionsPastHead(const mdlID3::FileTags& tags) {
    int w = 0, h = 0;
    return std::any_of(tags.Tag.Frames.begin(), tags.Tag.Frames.end(), [&](const Frame& f) {
        const mdlID3::Picture& p = f.Image;
        return f.Kind == FrameKind::Picture && p.Data.empty() && p.Head.size() < static_cast<size_t>(p.StoredSize) &&
               ImageMime(p.Head) == "image/jpeg" && !ImageSize(p.Head, w, h);
    });
}

void TextPicture(std::string& out, const mdlID3::Picture& p) {
    AppendPictureTypeName(out, p.Type);
    Append(out, ", ", p.MimeType, ", ", p.StoredSize, " bytes");
    int w = 0, h = 0;
    if (Dimensions(p, w, h)) Append(out, ", ", w, "x", h);
}

// The rater's e-mail is in the key (POPM:EMAIL).
void TextRating(std::string& out, const Rating& r) {
    if (r.rating >= 0) {
        Append(out, "rating ", r.rating, " (", mdlID3::StarsOfRating(r.rating), "/5 stars)");
        if (r.count) out += ", ";
    }
    if (r.count) Append(out, "played ", *r.count, *r.count == 1 ? " time" : " times");
}

void TextFrame(std::string& out, const Frame& f) {
    out += "    ";
    AppendUtf8(out, f.Key);
    out += " = ";
    switch (f.Kind) {
        case FrameKind::Text:
        case FrameKind::Url:
            AppendValues(out, f.Values);
            break;
        case FrameKind::Picture:
            TextPicture(out, f.Image);
            break;
        case FrameKind::Owner:
            if (IsOwnerText(f)) {
                AppendJsonBytes(out, f.Data.data(), f.Data.size());
                Append(out, " (", f.Data.size(), " bytes)");
            } else {
                Append(out, f.Data.size(), " bytes");
            }
            break;
        case FrameKind::Binary:
            if (const std::optional<Rating> r = RatingOf(f)) {
                TextRating(out, *r);
            } else if (const auto values = Decompressed(f)) {
                AppendValues(out, *values);
                out += " (stored compressed)";
            } else {
                Append(out, f.Data.size(), " bytes", f.Encrypted ? ", encrypted" : f.Compressed ? ", compressed" : "");
            }
            break;
    }
    out += '\n';
}

void JsonPicture(std::string& out, const mdlID3::Picture& p) {
    Append(out, ", \"picture\": {\"type\": ", p.Type, ", \"type_name\": \"");
    AppendPictureTypeName(out, p.Type);
    out += "\", \"mime\": ";
    AppendJson(out, p.MimeType);
    out += ", \"description\": ";
    AppendJson(out, p.Description);
    Append(out, ", \"size\": ", p.StoredSize);
    int w = 0, h = 0;
    if (Dimensions(p, w, h)) Append(out, ", \"width\": ", w, ", \"height\": ", h);
    out += '}';
}

void JsonRating(std::string& out, const Rating& r) {
    if (r.rating < 0) {
        Append(out, ", \"count\": ", *r.count);
        return;
    }
    out += ", \"rating\": {\"email\": ";
    AppendJson(out, r.email);
    Append(out, ", \"rating\": ", r.rating, ", \"stars\": ", mdlID3::StarsOfRating(r.rating), ", \"count\": ");
    if (r.count) Append(out, *r.count, "}");
    else out += "null}";
}

void JsonFrame(std::string& out, const Frame& f) {
    out += "{\"key\": ";
    AppendJson(out, f.Key);
    switch (f.Kind) {
        case FrameKind::Text:
        case FrameKind::Url:
            out += ", \"value\": ";
            AppendValues(out, f.Values);
            break;
        case FrameKind::Picture:
            JsonPicture(out, f.Image);
            break;
        case FrameKind::Owner:
            if (IsOwnerText(f)) {
                out += ", \"value\": ";
                AppendJsonBytes(out, f.Data.data(), f.Data.size());
            }
            out += ", \"data\": ";
            AppendBase64(out, f.Data);
            break;
        case FrameKind::Binary:
            if (const std::optional<Rating> r = RatingOf(f)) {
                JsonRating(out, *r);
            } else if (const auto values = Decompressed(f)) {
                out += ", \"value\": ";
                AppendValues(out, *values);
            }
            out += ", \"data\": ";
            AppendBase64(out, f.Data);
            if (f.Compressed) out += ", \"compressed\": true";
            if (f.Encrypted) out += ", \"encrypted\": true";
            break;
    }
    out += '}';
}

// A frame's identifier, ASCII, as a JSON string.
void AppendId(std::string& out, const wchar_t* id) {
    out += '"';
    for (; *id; ++id) out += static_cast<char>(*id);
    out += '"';
}

// A field's label in lower case ("Title" is "title").
void AppendLower(std::string& out, const char* label) {
    for (; *label; ++label) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*label)));
}

std::string NotAudio(const mdlID3::FileTags& tags) {
    mdlID3::Report notAudio{mdlID3::Status::NotMpegAudio, 0};
    notAudio.detail = tags.LooksLike;
    return mdlID3::Describe(notAudio);
}

const char* Flag(bool b) { return b ? "true" : "false"; }

void JsonAudio(std::string& out, const mdlID3::FileTags& tags, bool audio) {
    const mdlID3::MpegInfo& info = tags.Audio;
    if (!audio) {
        out += ", \"audio\": null, \"not_mp3\": ";
        AppendJson(out, NotAudio(tags));
        return;
    }
    out += ", \"audio\": {\"mpeg\": ";
    AppendJson(out, info.Version);
    Append(out, ", \"bitrate\": ", info.Bitrate, ", \"sample_rate\": ", info.Frequency, ", \"channel_mode\": ");
    AppendJson(out, info.ChannelMode);
    Append(out, ", \"vbr\": ", Flag(info.IsVBR), ", \"crc\": ", Flag(info.UsesCRC), ", \"copyrighted\": ", Flag(info.Copyrighted),
           ", \"original\": ", Flag(info.Original), ", \"emphasis\": ", Flag(info.Emphasis), ", \"duration\": ", info.Duration,
           ", \"file_size\": ", info.FileSize, "}");
}

void JsonV1(std::string& out, const mdlID3::FileTags& tags) {
    if (!tags.HasV1) {
        out += ", \"id3v1\": null";
        return;
    }
    Append(out, ", \"id3v1\": {\"version\": \"", tags.Audio.V1Version == 1 ? "1.1" : "1.0", "\"");
    for (const mdlID3::V1Field& f : mdlID3::V1Fields()) {
        out += ", \"";
        AppendLower(out, f.Label);
        out += "\": ";
        AppendJson(out, tags.V1.*f.Member);
    }
    out += '}';
}

// The frames by identifier, as earlier versions gave them, each named as the tag's version
// names it (TDOR, not the TORY the module files it under).
void JsonOldFrames(std::string& out, const mdlID3::FileTags& tags) {
    out += "\"frames\": [";
    const bool aligned = tags.Frames.size() == tags.Tag.Frames.size();
    for (size_t i = 0; i < tags.Frames.size(); ++i) {
        const mdlID3::ID3v2Frame& f = tags.Frames[i];
        out += i ? ", {\"id\": " : "{\"id\": ";
        const Text& own = aligned && tags.Tag.Frames[i].ID != f.ID && mdlID3::UpgradeFrameID(tags.Tag.Frames[i].ID) == f.ID
                              ? tags.Tag.Frames[i].ID : f.ID;
        AppendJson(out, own);
        Append(out, ", \"size\": ", f.Size, ", \"modelled\": ", Flag(f.Modelled));
        if (!f.Description.empty()) {
            out += ", \"description\": ";
            AppendJson(out, f.Description);
        }
        if (!f.Language.empty()) {
            out += ", \"language\": ";
            AppendJson(out, f.Language);
        }
        out += '}';
    }
    out += ']';
}

void JsonV2(std::string& out, const mdlID3::FileTags& tags) {
    if (tags.Tag.Version == 0) {
        out += ", \"id3v2\": null";
        return;
    }
    Append(out, ", \"id3v2\": {\"version\": \"2.", tags.Tag.Version, "\", \"keys\": [");
    for (size_t i = 0; i < tags.Tag.Frames.size(); ++i) {
        if (i) out += ", ";
        JsonFrame(out, tags.Tag.Frames[i]);
    }
    // The record's fields, as earlier versions gave them.
    out += "], \"fields\": {";
    bool first = true;
    for (const mdlID3::V2Field& f : mdlID3::V2Fields()) {
        const Text& value = tags.V2.*f.Member;
        if (value.empty()) continue;
        out += first ? "" : ", ";
        first = false;
        AppendId(out, tags.Tag.Version == 4 ? f.ID24 : f.ID);
        out += ": ";
        AppendJson(out, value);
    }
    out += "}, ";
    JsonOldFrames(out, tags);
    out += '}';
}

void JsonFile(std::string& out, const std::string& name, const mdlID3::FileTags& tags, bool audio) {
    out += "{\"file\": ";
    AppendJsonBytes(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (!IsValidUtf8(name)) Append(out, ", \"file_bytes\": \"", Base64(name), "\"");
    JsonAudio(out, tags, audio);
    JsonV1(out, tags);
    JsonV2(out, tags);
    out += "}\n";
}

void TextFile(std::string& out, const std::string& name, const mdlID3::FileTags& tags, bool audio) {
    const mdlID3::MpegInfo& info = tags.Audio;
    Append(out, name, "\n");
    if (audio) {
        out += "  audio: MPEG ";
        AppendUtf8(out, info.Version);
        Append(out, ", ", info.Bitrate, " kbit/s", info.IsVBR ? " (VBR)" : "", ", ", info.Frequency, " Hz, ");
        AppendUtf8(out, info.ChannelMode);
        Append(out, ", ", info.Duration / 60, ":", info.Duration % 60 < 10 ? "0" : "", info.Duration % 60, ", ", info.FileSize,
               " bytes\n");
    } else {
        Append(out, "  audio: none, not MP3 audio: ", NotAudio(tags), "\n");
    }
    if (tags.HasV1) {
        Append(out, "  ID3v1", info.V1Version == 1 ? ".1" : ".0", ":\n");
        for (const mdlID3::V1Field& f : mdlID3::V1Fields()) {
            const Text& value = tags.V1.*f.Member;
            if (value.empty()) continue;
            out += "    ";
            AppendLower(out, f.Label);
            out += " = ";
            AppendJson(out, value);
            out += '\n';
        }
    } else {
        out += "  ID3v1: none\n";
    }
    if (tags.Tag.Version == 0) {
        out += "  ID3v2: none\n";
        return;
    }
    Append(out, "  ID3v2.", tags.Tag.Version, ":\n");
    for (const Frame& f : tags.Tag.Frames) TextFrame(out, f);
}

}  // namespace

Outcome ShowFile(const std::filesystem::path& path, const ShowOptions& options) {
    Outcome outcome;
    // One open for everything shown: over a library the opens, not the parsing, take most
    // of the time. A picture is shown by its size and header, not copied.
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report) ||
        (DimensionsPastHead(tags) && !mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true}))) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    // A file without audio is shown for the tags it holds; one without either is not one.
    if (!tags.IsMpegAudio && tags.Tag.Version == 0 && !tags.HasV1) {
        outcome.failure = "not MP3 audio: " + NotAudio(tags);
        return outcome;
    }
    const bool audio = tags.IsMpegAudio && tags.HasAudio;
    outcome.out.reserve(2048);
    if (options.json) JsonFile(outcome.out, path.native(), tags, audio);
    else TextFile(outcome.out, path.native(), tags, audio);
    return outcome;
}

}  // namespace tavrintag

namespace tavrintag {

constexpr const char* kShowHelp = R"(
show --json:
  One JSON object a line per file: "file" (the name; "file_bytes" too, base64, when it
  is not UTF-8), "audio" (null for a file that is not MP3 audio, marked by "not_mp3"),
  "id3v1" and "id3v2" ("version", "keys": every frame in order, each {"key", "value"}
  with a string or, for a list, an array; pictures as {"key", "picture": {"type",
  "type_name", "mime", "description", "size", "width", "height"}}; a rating as {"key",
  "rating": {"email", "rating", "stars", "count"}}, a play count as {"key", "count"};
  other frames as {"key", "data"} in base64; see cli/README.md).
)";

Command ShowCommand(CLI::App& program) {
    Command command{"show", "show [--json] FILE|DIR...", "show every frame of the tags by its key, and the audio", kShowHelp};
    CLI::App& app = *AddCommand(program, command);
    struct Options {
        FileOptions files;
        ShowOptions show;
    };
    const auto o = std::make_shared<Options>();
    AddFileOptions(app, o->files);
    app.add_flag("--json", o->show.json, "one JSON object a line per file");
    command.run = [o](const Command& self) {
        RunStart start;
        StartFiles(self, o->files, 0, DefaultJobs(), start);
        if (!start.ok) return start.status;
        const size_t failed = BeginRun(start.gathered);
        const std::vector<std::filesystem::path>& files = start.gathered.files;
        return FinishRun(files, start.jobs, [&](size_t i) { return ShowFile(files[i], o->show); }, failed);
    };
    return command;
}

}  // namespace tavrintag
