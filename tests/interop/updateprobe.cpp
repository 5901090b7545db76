// updateprobe: what the window does to a file on "Update tags", without the window.
//
//   updateprobe FILE 3|4 [FIELD=VALUE]...
//
// Reads both tags as opening the file does, puts the window's encoder and link into empty
// boxes, sets the named fields (Title, Comment, ... as UTF-8), then saves, in one request, the
// ID3v1 tag back when the file had one (removes none otherwise) and the ID3v2 tag in version
// 2.3 or 2.4, keeping the old frames. A shown field that held a value and is set empty loses its frame,
// as when the user empties its box. Prints {"v1": bool, "v2": bool, "emptied": {FIELD:
// "value as read", ...}} (ASCII, \u escapes), or a fault on stderr with exit 2.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "json_text.h"
#include "mdlID3/mdlID3.h"

namespace {

using mdlID3::Text;

bool Blank(const Text& text) { return text.find_first_not_of(L' ') == Text::npos; }

struct Field {
    const char* name;
    Text mdlID3::ID3v2Tag::*text;
    std::vector<Text> frames;  // what an emptied field removes, as WriteOptions names them
};

// The twelve fields the window shows, the ones a user can edit.
const Field kShown[] = {
    {"Artist", &mdlID3::ID3v2Tag::Artist, {L"TPE1"}},
    {"Album", &mdlID3::ID3v2Tag::Album, {L"TALB"}},
    {"Title", &mdlID3::ID3v2Tag::Title, {L"TIT2"}},
    {"Track", &mdlID3::ID3v2Tag::Track, {L"TRCK"}},
    {"Year", &mdlID3::ID3v2Tag::Year, {L"TYER", L"TDRC"}},
    {"Genre", &mdlID3::ID3v2Tag::Genre, {L"TCON"}},
    {"Comment", &mdlID3::ID3v2Tag::Comment, {L"COMM"}},
    {"Composer", &mdlID3::ID3v2Tag::Composer, {L"TCOM"}},
    {"OrigArtist", &mdlID3::ID3v2Tag::OrigArtist, {L"TOPE"}},
    {"Copyright", &mdlID3::ID3v2Tag::Copyright, {L"TCOP"}},
    {"Link", &mdlID3::ID3v2Tag::Link, {L"WXXX"}},
    {"Encoder", &mdlID3::ID3v2Tag::Encoder, {L"TENC"}},
};

using probejson::FromUtf8;
using probejson::Quote;

int Usage() {
    std::fputs("usage: updateprobe FILE 3|4 [FIELD=VALUE]...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::filesystem::path path = argv[1];
    const std::string version = argv[2];
    if (version != "3" && version != "4") return Usage();
    try {
        mdlID3::FileTags tags;
        mdlID3::Report read;
        if (!mdlID3::ReadFileTagsEx(path, tags, read)) throw std::runtime_error(mdlID3::Describe(read));
        const bool hadV1 = tags.HasV1;
        mdlID3::ID3v2Tag& v2 = tags.V2;
        if (Blank(v2.Link)) v2.Link = L"https://tavrin-tagger.example/";
        if (Blank(v2.Encoder)) v2.Encoder = L"Tavrin MP3 Tagger";
        mdlID3::SaveRequest request;
        std::string emptied;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            const Field* field = nullptr;
            for (const auto& f : kShown)
                if (eq != std::string::npos && arg.compare(0, eq, f.name) == 0 &&
                    std::char_traits<char>::length(f.name) == eq)
                    field = &f;
            if (!field) return Usage();
            const Text value = FromUtf8(arg.substr(eq + 1));
            if (value.empty() && !(v2.*field->text).empty()) {
                emptied += std::string(emptied.empty() ? "" : ", ") + Quote(Text(field->name, field->name + eq)) +
                           ": " + Quote(v2.*field->text);
                request.RemovedFields.insert(request.RemovedFields.end(), field->frames.begin(), field->frames.end());
            }
            v2.*field->text = value;
        }
        request.V1 = hadV1 ? mdlID3::TagAction::Write : mdlID3::TagAction::Remove;
        request.V1Tag = tags.V1;
        request.V2 = mdlID3::TagAction::Write;
        request.Version = version == "3" ? 0 : 1;
        request.Record = v2;
        request.MakeWritable = true;
        mdlID3::Report report;
        const bool done = mdlID3::SaveFile(path, request, report);
        std::printf("{\"v1\": %s, \"v2\": %s, \"emptied\": {%s}}\n", done ? "true" : "false", done ? "true" : "false",
                    emptied.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "updateprobe: %s\n", e.what());
        return 2;
    }
    return 0;
}
