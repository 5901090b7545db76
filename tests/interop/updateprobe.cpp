// updateprobe: what the window does to a file on "Update tags", without the window.
//
//   updateprobe FILE 3|4 [FIELD=VALUE]...
//
// Reads both tags as opening the file does, puts the window's encoder and link into empty
// boxes, sets the named fields (Title, Comment, ... as UTF-8), then writes the ID3v1 tag back
// when the file had one (removes none otherwise) and the ID3v2 tag in version 2.3 or 2.4,
// keeping the old frames. Prints {"v1": bool, "v2": bool}, or a fault on stderr with exit 2.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mdlID3/mdlID3.h"

namespace {

using mdlID3::Text;

Text FromUtf8(const std::string& in) {
    Text out;
    for (size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + extra >= in.size()) throw std::runtime_error("argument is not UTF-8");
        uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

bool Blank(const Text& text) { return text.find_first_not_of(L' ') == Text::npos; }

struct Field {
    const char* name;
    Text mdlID3::ID3v2Tag::*text;
};

// The twelve fields the window shows, the ones a user can edit.
const Field kShown[] = {
    {"Artist", &mdlID3::ID3v2Tag::Artist},
    {"Album", &mdlID3::ID3v2Tag::Album},
    {"Title", &mdlID3::ID3v2Tag::Title},
    {"Track", &mdlID3::ID3v2Tag::Track},
    {"Year", &mdlID3::ID3v2Tag::Year},
    {"Genre", &mdlID3::ID3v2Tag::Genre},
    {"Comment", &mdlID3::ID3v2Tag::Comment},
    {"Composer", &mdlID3::ID3v2Tag::Composer},
    {"OrigArtist", &mdlID3::ID3v2Tag::OrigArtist},
    {"Copyright", &mdlID3::ID3v2Tag::Copyright},
    {"Link", &mdlID3::ID3v2Tag::Link},
    {"Encoder", &mdlID3::ID3v2Tag::Encoder},
};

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
        mdlID3::ID3v1Tag v1;
        const bool hadV1 = mdlID3::ReadID3v1(path, v1);
        mdlID3::ID3v2Tag v2;
        mdlID3::ReadID3v2(path, v2);
        if (Blank(v2.Link)) v2.Link = L"https://tavrin-tagger.example/";
        if (Blank(v2.Encoder)) v2.Encoder = L"Tavrin MP3 Tagger";
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            const Field* field = nullptr;
            for (const auto& f : kShown)
                if (eq != std::string::npos && arg.compare(0, eq, f.name) == 0 &&
                    std::char_traits<char>::length(f.name) == eq)
                    field = &f;
            if (!field) return Usage();
            v2.*field->text = FromUtf8(arg.substr(eq + 1));
        }
        const bool v1Done = hadV1 ? mdlID3::WriteID3v1(path, v1, true) : mdlID3::RemoveID3v1(path, true);
        const bool v2Done = mdlID3::WriteID3v2(path, v2, version == "3" ? 0 : 1, false, true, nullptr, 0);
        std::printf("{\"v1\": %s, \"v2\": %s}\n", v1Done ? "true" : "false", v2Done ? "true" : "false");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "updateprobe: %s\n", e.what());
        return 2;
    }
    return 0;
}
