// show: every frame of the tag by its key and value, the ID3v1 block and the audio, as text
// or as one JSON object a line.
#include <zlib.h>

#include <cctype>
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

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Clock(int32_t seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", seconds / 60, seconds % 60);
    return buffer;
}

// A compressed frame's content: zlib's stream (4.1.3 of ID3v2.3, 4.1.2 of ID3v2.4).
bool Inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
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
        out.insert(out.end(), block, block + (sizeof block - z.avail_out));
        // A frame holds little; a stream that unpacks to more than a tag can hold is not one.
        if (out.size() > (256u << 20)) result = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

// The strings of a text frame's content: the encoding byte, then strings ended by NULs
// (ISO-8859-1, UTF-16 with a byte-order mark, UTF-16BE, UTF-8).
std::vector<Text> Strings(const std::vector<uint8_t>& content) {
    std::vector<Text> out;
    if (content.empty()) return out;
    const uint8_t encoding = content[0];
    const bool wide = encoding == 1 || encoding == 2;
    Text current;
    std::string utf8;
    bool bigEndian = encoding == 2;
    bool atStart = true;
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
        for (size_t i = 1; i + 1 < content.size(); i += 2) {
            uint32_t unit = bigEndian ? (content[i] << 8 | content[i + 1]) : (content[i + 1] << 8 | content[i]);
            if (atStart && encoding == 1 && (unit == 0xFEFF || unit == 0xFFFE)) {
                if (unit == 0xFFFE) bigEndian = !bigEndian;
                atStart = false;
                continue;
            }
            atStart = false;
            if (unit == 0) {
                finish();
                bigEndian = encoding == 2;
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < content.size()) {
                const uint32_t low = bigEndian ? (content[i + 2] << 8 | content[i + 3]) : (content[i + 3] << 8 | content[i + 2]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            current += static_cast<wchar_t>(unit);
        }
    }
    if (!current.empty() || !utf8.empty()) finish();
    return out;
}

// What a frame stored compressed holds, where it is text or a link.
std::optional<std::vector<Text>> Decompressed(const Frame& f) {
    if (!f.Compressed || f.Encrypted || f.ID.empty()) return std::nullopt;
    std::vector<uint8_t> content;
    if (!Inflate(f.Data, content)) return std::nullopt;
    if (f.ID[0] == L'T' && f.ID != L"TXXX") return Strings(content);
    if (f.ID[0] == L'W' && f.ID != L"WXXX") {
        Text url;
        for (uint8_t b : content)
            if (b != 0) url += static_cast<wchar_t>(b);
        return std::vector<Text>{url};
    }
    return std::nullopt;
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

// The 0 to 5 stars most players show for a rating: 1 and 255 the ends, 64, 128 and 196 the
// steps between, as Windows Media Player writes them.
int Stars(int rating) {
    constexpr int kFrom[] = {1, 64, 128, 196, 255};  // the least rating of 1 .. 5 stars
    int stars = 0;
    for (const int from : kFrom) stars += rating >= from ? 1 : 0;
    return stars;
}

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

// An owner's data shown as text when it is UTF-8 text (a MusicBrainz identifier).
bool OwnerText(const Frame& f, Text& text) {
    const std::string bytes(f.Data.begin(), f.Data.end());
    if (bytes.empty() || !IsValidUtf8(bytes)) return false;
    for (unsigned char c : bytes)
        if (c < 0x20) return false;
    text = FromUtf8(bytes);
    return true;
}

void TextFrame(std::string& out, const Frame& f) {
    out += "    ";
    out += ToUtf8(f.Key);
    out += " = ";
    switch (f.Kind) {
        case FrameKind::Text:
        case FrameKind::Url:
            AppendValues(out, f.Values);
            break;
        case FrameKind::Picture: {
            out += PictureTypeName(f.Image.Type) + ", " + f.Image.MimeType + ", " + std::to_string(f.Image.Data.size()) + " bytes";
            int w = 0, h = 0;
            if (ImageSize(f.Image.Data, w, h)) out += ", " + std::to_string(w) + "x" + std::to_string(h);
            break;
        }
        case FrameKind::Owner: {
            Text text;
            if (OwnerText(f, text)) {
                AppendJson(out, text);
                out += " (" + std::to_string(f.Data.size()) + " bytes)";
            } else {
                out += std::to_string(f.Data.size()) + " bytes";
            }
            break;
        }
        case FrameKind::Binary:
            if (const std::optional<Rating> r = RatingOf(f)) {
                if (r->rating >= 0) {
                    AppendJson(out, r->email);
                    out += ", rating " + std::to_string(r->rating) + " (" + std::to_string(Stars(r->rating)) + "/5 stars)";
                    if (r->count) out += ", ";
                }
                if (r->count) out += "played " + std::to_string(*r->count) + (*r->count == 1 ? " time" : " times");
            } else if (const auto values = Decompressed(f)) {
                AppendValues(out, *values);
                out += " (stored compressed)";
            } else {
                out += std::to_string(f.Data.size()) + " bytes";
                if (f.Encrypted) out += ", encrypted";
                else if (f.Compressed) out += ", compressed";
            }
            break;
    }
    out += '\n';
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
        case FrameKind::Picture: {
            out += ", \"picture\": {\"type\": " + std::to_string(f.Image.Type) + ", \"type_name\": \"" +
                   PictureTypeName(f.Image.Type) + "\", \"mime\": ";
            AppendJson(out, f.Image.MimeType);
            out += ", \"description\": ";
            AppendJson(out, f.Image.Description);
            out += ", \"size\": " + std::to_string(f.Image.Data.size());
            int w = 0, h = 0;
            if (ImageSize(f.Image.Data, w, h)) out += ", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h);
            out += '}';
            break;
        }
        case FrameKind::Owner: {
            Text text;
            if (OwnerText(f, text)) {
                out += ", \"value\": ";
                AppendJson(out, text);
            }
            out += ", \"data\": \"" + Base64(f.Data) + "\"";
            break;
        }
        case FrameKind::Binary:
            if (const std::optional<Rating> r = RatingOf(f)) {
                if (r->rating >= 0) {
                    out += ", \"rating\": {\"email\": ";
                    AppendJson(out, r->email);
                    out += ", \"rating\": " + std::to_string(r->rating) + ", \"stars\": " + std::to_string(Stars(r->rating));
                    out += r->count ? ", \"count\": " + std::to_string(*r->count) + "}" : std::string(", \"count\": null}");
                } else {
                    out += ", \"count\": " + std::to_string(*r->count);
                }
            } else if (const auto values = Decompressed(f)) {
                out += ", \"value\": ";
                AppendValues(out, *values);
            }
            out += ", \"data\": \"" + Base64(f.Data) + "\"";
            if (f.Compressed) out += ", \"compressed\": true";
            if (f.Encrypted) out += ", \"encrypted\": true";
            break;
    }
    out += '}';
}

}  // namespace

Outcome ShowFile(const std::filesystem::path& path, const ShowOptions& options) {
    Outcome outcome;
    // One open for everything shown: over a library the opens, not the parsing, take most
    // of the time.
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true})) {
        outcome.failure = mdlID3::Describe(report);
        return outcome;
    }
    const bool hasV2 = tags.Tag.Version != 0;
    // A file without audio is shown for the tags it holds; one without either is not one.
    if (!tags.IsMpegAudio && !hasV2 && !tags.HasV1) {
        mdlID3::Report notAudio{mdlID3::Status::NotMpegAudio, 0};
        notAudio.detail = tags.LooksLike;
        outcome.failure = "not MP3 audio: " + mdlID3::Describe(notAudio);
        return outcome;
    }
    const bool audio = tags.IsMpegAudio && tags.HasAudio;
    const mdlID3::MpegInfo& info = tags.Audio;
    const std::string name = path.string();
    std::string& out = outcome.out;

    if (options.json) {
        out += "{\"file\": ";
        AppendJson(out, name);
        if (!IsValidUtf8(name)) out += ", \"file_bytes\": \"" + Base64(name) + "\"";
        if (audio) {
            out += ", \"audio\": {\"mpeg\": ";
            AppendJson(out, info.Version);
            out += ", \"bitrate\": " + std::to_string(info.Bitrate) + ", \"sample_rate\": " + std::to_string(info.Frequency) +
                   ", \"channel_mode\": ";
            AppendJson(out, info.ChannelMode);
            const auto flag = [](bool b) { return b ? "true" : "false"; };
            out += std::string(", \"vbr\": ") + flag(info.IsVBR) + ", \"crc\": " + flag(info.UsesCRC) +
                   ", \"copyrighted\": " + flag(info.Copyrighted) + ", \"original\": " + flag(info.Original) +
                   ", \"emphasis\": " + flag(info.Emphasis) + ", \"duration\": " + std::to_string(info.Duration) +
                   ", \"file_size\": " + std::to_string(info.FileSize) + "}";
        } else {
            out += ", \"audio\": null, \"not_mp3\": ";
            mdlID3::Report notAudio{mdlID3::Status::NotMpegAudio, 0};
            notAudio.detail = tags.LooksLike;
            AppendJson(out, mdlID3::Describe(notAudio));
        }
        if (tags.HasV1) {
            out += std::string(", \"id3v1\": {\"version\": \"") + (info.V1Version == 1 ? "1.1" : "1.0") + "\"";
            for (const mdlID3::V1Field& f : mdlID3::V1Fields()) {
                out += ", \"" + Lower(f.Label) + "\": ";
                AppendJson(out, tags.V1.*f.Member);
            }
            out += '}';
        } else {
            out += ", \"id3v1\": null";
        }
        if (hasV2) {
            out += ", \"id3v2\": {\"version\": \"2." + std::to_string(tags.Tag.Version) + "\", \"keys\": [";
            for (size_t i = 0; i < tags.Tag.Frames.size(); ++i) {
                if (i) out += ", ";
                JsonFrame(out, tags.Tag.Frames[i]);
            }
            // The record's fields and the frames by identifier, as earlier versions gave them.
            out += "], \"fields\": {";
            bool first = true;
            for (const mdlID3::V2Field& f : mdlID3::V2Fields()) {
                const Text& value = tags.V2.*f.Member;
                if (value.empty()) continue;
                out += first ? "" : ", ";
                first = false;
                AppendJson(out, Text(tags.Tag.Version == 4 ? f.ID24 : f.ID));
                out += ": ";
                AppendJson(out, value);
            }
            out += "}, \"frames\": [";
            const bool aligned = tags.Frames.size() == tags.Tag.Frames.size();
            for (size_t i = 0; i < tags.Frames.size(); ++i) {
                const mdlID3::ID3v2Frame& f = tags.Frames[i];
                out += i ? ", {\"id\": " : "{\"id\": ";
                // The name the tag's version gives the frame (TDOR, not the TORY it stands for).
                const Text& own = aligned && tags.Tag.Frames[i].ID != f.ID && mdlID3::UpgradeFrameID(tags.Tag.Frames[i].ID) == f.ID
                                      ? tags.Tag.Frames[i].ID : f.ID;
                AppendJson(out, own);
                out += ", \"size\": " + std::to_string(f.Size) + ", \"modelled\": " + (f.Modelled ? "true" : "false");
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
            out += "]}";
        } else {
            out += ", \"id3v2\": null";
        }
        out += "}\n";
        return outcome;
    }

    out += name + "\n";
    if (audio) {
        out += "  audio: MPEG " + ToUtf8(info.Version) + ", " + std::to_string(info.Bitrate) + " kbit/s" +
               (info.IsVBR ? " (VBR)" : "") + ", " + std::to_string(info.Frequency) + " Hz, " + ToUtf8(info.ChannelMode) +
               ", " + Clock(info.Duration) + ", " + std::to_string(info.FileSize) + " bytes\n";
    } else {
        mdlID3::Report notAudio{mdlID3::Status::NotMpegAudio, 0};
        notAudio.detail = tags.LooksLike;
        out += "  audio: none, not MP3 audio: " + mdlID3::Describe(notAudio) + "\n";
    }
    if (tags.HasV1) {
        out += std::string("  ID3v1") + (info.V1Version == 1 ? ".1" : ".0") + ":\n";
        for (const mdlID3::V1Field& f : mdlID3::V1Fields()) {
            const Text& value = tags.V1.*f.Member;
            if (value.empty()) continue;
            out += "    " + Lower(f.Label) + " = ";
            AppendJson(out, value);
            out += '\n';
        }
    } else {
        out += "  ID3v1: none\n";
    }
    if (hasV2) {
        out += "  ID3v2." + std::to_string(tags.Tag.Version) + ":\n";
        for (const Frame& f : tags.Tag.Frames) TextFrame(out, f);
    } else {
        out += "  ID3v2: none\n";
    }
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
