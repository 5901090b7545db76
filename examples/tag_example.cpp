// tag_example FILE DESCRIPTION VALUE: prints the title and the front cover of an MP3 file and
// stores VALUE in the TXXX frame of DESCRIPTION, through the tag document of mdlID3.h.
//
//   c++ -std=c++20 tag_example.cpp $(pkg-config --cflags --libs mdlid3) -o tag_example
#include <mdlID3/mdlID3.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The command line and the terminal speak the locale's encoding (UTF-8, mostly); a Text holds
// one character per element.
mdlID3::Text Wide(const std::string& text) {
    std::mbstate_t state{};
    const char* from = text.c_str();
    const size_t n = std::mbsrtowcs(nullptr, &from, 0, &state);
    if (n == static_cast<size_t>(-1)) return {};
    mdlID3::Text wide(n, L'\0');
    from = text.c_str();
    state = {};
    std::mbsrtowcs(wide.data(), &from, n, &state);
    return wide;
}

std::string Narrow(const mdlID3::Text& text) {
    std::mbstate_t state{};
    const wchar_t* from = text.c_str();
    const size_t n = std::wcsrtombs(nullptr, &from, 0, &state);
    if (n == static_cast<size_t>(-1)) return "?";
    std::string narrow(n, '\0');
    from = text.c_str();
    state = {};
    std::wcsrtombs(narrow.data(), &from, n, &state);
    return narrow;
}

// The front cover is the picture of type 3; a tag may hold pictures of other types beside it.
const mdlID3::Picture* FrontCover(const mdlID3::TagDocument& document) {
    for (const mdlID3::Frame& frame : document.Read.Tag.Frames)
        if (frame.Kind == mdlID3::FrameKind::Picture && frame.Image.Type == 3) return &frame.Image;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE DESCRIPTION VALUE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];

    // One read gives everything; the pictures' bytes only when asked for.
    mdlID3::TagDocument document;
    mdlID3::Report report;
    mdlID3::ReadOptions options;
    options.Pictures = true;
    if (!mdlID3::ReadDocument(path, document, report, options)) {
        std::fprintf(stderr, "%s cannot be read: %s\n", path.c_str(), mdlID3::Describe(report).c_str());
        return 1;
    }

    // Fields by their everyday names ("title", "artist", "albumartist" ...) or by frame key.
    const std::vector<mdlID3::Text> title = mdlID3::FieldValues(document, "title");
    std::printf("title: %s\n", title.empty() ? "(none)" : Narrow(title.front()).c_str());
    if (const mdlID3::Picture* cover = FrontCover(document))
        std::printf("cover: %s, %zu bytes\n", cover->MimeType.c_str(), cover->Data.size());
    else
        std::printf("cover: (none)\n");

    // An edit is checked when it is made; the save writes it and keeps every other frame.
    std::string why;
    const mdlID3::FrameChange change{L"TXXX:" + Wide(argv[2]), {Wide(argv[3])}};
    if (!mdlID3::SetFrame(document, change, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (!mdlID3::SaveDocument(document, report)) {
        std::fprintf(stderr, "%s could not be written: %s\n", path.c_str(), mdlID3::Describe(report).c_str());
        return 1;
    }
    std::printf("set: %s\n", Narrow(change.Key).c_str());
    return 0;
}
