// frameprobe: the tag as frames, through the module's public header, for the interop tests.
//
//   frameprobe frames FILE                     ReadFileTagsEx with the pictures' bytes:
//       {"version": N, "mpeg": bool, "frames": [{"key", "id", "kind", "status", "description",
//        "language", "values": [...], "data": "hex", "picture": {"type", "mime", "description",
//        "size", "data": "hex"}}, ...]}  ("data" for the owner and binary kinds, "picture" for
//        pictures)
//   frameprobe set FILE 3|4 KEY=VALUE...       SaveFile with one FrameChange per key, in the
//       order each key first appears: a key given twice is a list, "KEY=" alone removes it.
//       The key ends at the first "=".
//   frameprobe cover FILE 3|4 set IMAGE        SaveFile setting the front cover (type 3, no
//                                              description; PNG or JPEG, told by its bytes)
//   frameprobe cover FILE 3|4 remove           SaveFile removing the front covers
//
// Arguments are UTF-8. A save prints {"ok": true, "status": "Done"}; any call that fails
// prints {"ok": false, "status": "NotMpegAudio", "describe": "..."} and exits 1. A fault (an
// exception out of the module) goes to stderr with exit 2, as does a usage error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "json_text.h"
#include "mdlID3/mdlID3.h"

namespace {

using mdlID3::Text;
using probejson::FromUtf8;
using probejson::Quote;

std::string Ascii(const std::string& text) { return Quote(Text(text.begin(), text.end())); }

const char* StatusName(mdlID3::Status s) {
    // In the order of the enumeration.
    static const char* const names[] = {"Done",       "DoneNotFlushed", "CannotOpen",   "NotRegularFile", "TooLarge",
                                        "NoSpace",    "IOError",        "ChangedByOther", "DamagedTag",   "NoTag",
                                        "NotMpegAudio", "Fault",        "TagPastEnd",   "BadRequest",     "ReadOnly"};
    static_assert(std::size(names) == static_cast<size_t>(mdlID3::Status::ReadOnly) + 1);
    const auto i = static_cast<size_t>(s);
    return i < std::size(names) ? names[i] : "?";
}

const char* KindName(mdlID3::FrameKind k) {
    switch (k) {
        case mdlID3::FrameKind::Text: return "text";
        case mdlID3::FrameKind::Url: return "url";
        case mdlID3::FrameKind::Picture: return "picture";
        case mdlID3::FrameKind::Owner: return "owner";
        case mdlID3::FrameKind::Binary: return "binary";
    }
    return "?";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "\"";
}

std::string FrameJson(const mdlID3::Frame& f) {
    std::string out = "{\"key\": " + Quote(f.Key) + ", \"id\": " + Quote(f.ID) + ", \"kind\": \"" + KindName(f.Kind) +
                      "\", \"status\": " + std::to_string(f.Status) + ", \"description\": " + Quote(f.Description) +
                      ", \"language\": " + Quote(f.Language) + ", \"values\": [";
    for (size_t i = 0; i < f.Values.size(); ++i) out += (i ? ", " : "") + Quote(f.Values[i]);
    out += "]";
    if (f.Kind == mdlID3::FrameKind::Owner || f.Kind == mdlID3::FrameKind::Binary) out += ", \"data\": " + Hex(f.Data);
    if (f.Kind == mdlID3::FrameKind::Picture)
        out += ", \"picture\": {\"type\": " + std::to_string(f.Image.Type) + ", \"mime\": " + Ascii(f.Image.MimeType) +
               ", \"description\": " + Quote(f.Image.Description) +
               ", \"size\": " + std::to_string(f.Image.Data.size()) + ", \"data\": " + Hex(f.Image.Data) + "}";
    return out + "}";
}

// Prints the outcome of a call as the header says; the exit status.
int Outcome(bool ok, const mdlID3::Report& report, const std::string& more = {}) {
    std::string out = "{\"ok\": " + std::string(ok ? "true" : "false") + ", \"status\": \"" +
                      StatusName(report.status) + "\"";
    if (!ok) out += ", \"describe\": " + Ascii(mdlID3::Describe(report));
    std::cout << out << more << "}\n";
    return ok ? 0 : 1;
}

int Frames(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true})) return Outcome(false, report);
    std::string more = ", \"version\": " + std::to_string(tags.Tag.Version) +
                       ", \"mpeg\": " + (tags.IsMpegAudio ? "true" : "false") + ", \"frames\": [";
    for (size_t i = 0; i < tags.Tag.Frames.size(); ++i) more += (i ? ",\n  " : "\n  ") + FrameJson(tags.Tag.Frames[i]);
    return Outcome(true, report, more + "]");
}

mdlID3::SaveRequest Request(int32_t version) {
    mdlID3::SaveRequest request;
    request.V2 = mdlID3::TagAction::Write;
    request.Version = version;
    return request;
}

int Save(const std::filesystem::path& path, const mdlID3::SaveRequest& request) {
    mdlID3::Report report;
    const bool ok = mdlID3::SaveFile(path, request, report);
    return Outcome(ok, report);
}

// The MIME type of a picture by its signature; "" for anything but PNG and JPEG.
std::string MimeOf(const std::vector<uint8_t>& data) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 8 && std::equal(std::begin(png), std::end(png), data.begin())) return "image/png";
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "image/jpeg";
    return {};
}

int Usage() {
    std::cerr << "usage: frameprobe frames FILE | set FILE 3|4 KEY=VALUE... | cover FILE 3|4 set IMAGE |"
                 " cover FILE 3|4 remove\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const std::filesystem::path path = argv[2];
    try {
        if (command == "frames" && argc == 3) return Frames(path);
        if (argc < 4 || (std::string(argv[3]) != "3" && std::string(argv[3]) != "4")) return Usage();
        mdlID3::SaveRequest request = Request(std::string(argv[3]) == "4" ? 1 : 0);
        if (command == "set" && argc > 4) {
            for (int i = 4; i < argc; ++i) {
                const std::string arg = argv[i];
                const size_t eq = arg.find('=');
                if (eq == std::string::npos) return Usage();
                const Text key = FromUtf8(arg.substr(0, eq)), value = FromUtf8(arg.substr(eq + 1));
                auto it = std::find_if(request.Frames.begin(), request.Frames.end(),
                                       [&](const mdlID3::FrameChange& c) { return c.Key == key; });
                if (it == request.Frames.end()) it = request.Frames.insert(request.Frames.end(), {key, {}});
                if (!value.empty()) it->Values.push_back(value);
            }
            return Save(path, request);
        }
        if (command == "cover" && argc == 6 && std::string(argv[4]) == "set") {
            std::ifstream in(argv[5], std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string mime = MimeOf(data);
            if (!in || mime.empty()) {
                std::cerr << "frameprobe: " << argv[5] << " is no PNG or JPEG image\n";
                return 2;
            }
            mdlID3::Picture front;
            front.MimeType = mime;
            front.Type = 3;
            front.Data = std::move(data);
            request.SetPictures = {std::move(front)};
            return Save(path, request);
        }
        if (command == "cover" && argc == 5 && std::string(argv[4]) == "remove") {
            request.RemovePictures = {3};
            return Save(path, request);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "frameprobe: " << e.what() << "\n";
        return 2;
    }
}
