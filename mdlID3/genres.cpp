#include "genres.h"

#include <vector>

#include "mdlID3.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// The ID3v1 genre list in index order, as the tag format numbers it. Index 67 keeps its
// historical spelling "Psychadelic" and index 140 is cut to "Contemporary C": files and
// other tools index this exact list, so the names must not be corrected.
constexpr const wchar_t* kGenreText =
    L"Blues#Classic Rock#Country#Dance#Disco#Funk#Grunge#Hip-Hop#Jazz#Metal#New Age#Oldies#"
    L"Other#Pop#R&B#Rap#Reggae#Rock#Techno#Industrial#Alternative#Ska#Death Metal#Pranks#"
    L"Soundtrack#Euro-Techno#Ambient#Trip-Hop#Vocal#Jazz+Funk#Fusion#Trance#Classical#"
    L"Instrumental#Acid#House#Game#Sound Clip#Gospel#Noise#Alt. Rock#Bass#Soul#Punk#Space#"
    L"Meditative#Instrumental Pop#Instrumental Rock#Ethnic#Gothic#Darkwave#Techno-Industrial#"
    L"Electronic#Pop-Folk#Eurodance#Dream#Southern Rock#Comedy#Cult#Gangsta#Top 40#"
    L"Christian Rap#Pop/Funk#Jungle#Native American#Cabaret#New Wave#Psychadelic#Rave#"
    L"Showtunes#Trailer#Lo-Fi#Tribal#Acid Punk#Acid Jazz#Polka#Retro#Musical#Rock & Roll#"
    L"Hard Rock#Folk#Folk-Rock#National Folk#Swing#Fast Fusion#Bebob#Latin#Revival#Celtic#"
    L"Bluegrass#Avantgarde#Gothic Rock#Progressive Rock#Psychedelic Rock#Symphonic Rock#"
    L"Slow Rock#Big Band#Chorus#Easy Listening#Acoustic#Humour#Speech#Chanson#Opera#"
    L"Chamber Music#Sonata#Symphony#Booty Bass#Primus#Porn Groove#Satire#Slow Jam#Club#Tango#"
    L"Samba#Folklore#Ballad#Power Ballad#Rhythmic Soul#Freestyle#Duet#Punk Rock#Drum Solo#"
    L"A capella#Euro-House#Dance Hall#Goa#Drum & Bass#Club-House#Hardcore#Terror#Indie#"
    L"BritPop#Negerpunk#Polsk Punk#Beat#Christian Gangsta#Heavy Metal#Black Metal#Crossover#"
    L"Contemporary C#Christian Rock#Merengue#Salsa#Thrash Metal#Anime#JPop#SynthPop";

// Built from the constant text on first use and never changed afterwards.
const std::vector<Text>& GenreNames() {
    static const std::vector<Text> names = [] {
        std::vector<Text> list;
        list.reserve(kGenreCount);
        const Text all = kGenreText;
        size_t start = 0;
        for (;;) {
            const size_t sep = all.find(L'#', start);
            list.push_back(all.substr(start, sep == Text::npos ? Text::npos : sep - start));
            if (sep == Text::npos) break;
            start = sep + 1;
        }
        return list;
    }();
    return names;
}

// Every listed name is ASCII, and no character outside ASCII lower-cases to an ASCII
// letter in the single-byte code page, so folding A-Z alone matches exactly what a full
// lower-casing would. It also keeps the match independent of the process locale (under
// a Unicode locale U+212A KELVIN SIGN would otherwise fold to 'k').
Text AsciiLower(Text text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

}  // namespace

Text GenreName(int32_t index) {
    if (index < 0 || index >= kGenreCount) return {};
    return GenreNames()[static_cast<size_t>(index)];
}

int32_t GenreIndex(const Text& text) {
    const std::vector<Text>& names = GenreNames();
    const Text key = AsciiLower(TrimSpaces(text));
    for (size_t i = 0; i < names.size(); ++i)
        if (AsciiLower(names[i]) == key) return static_cast<int32_t>(i);
    return kNoGenre;
}

// ID3v2 content type: "(17)" refers to the list, "(RX)" means remix and "(CR)" cover.
// Only the first "(" and the first ")" are looked at.
Text DecodeGenre(const Text& text) {
    const size_t open = text.find(L'(');
    const size_t close = text.find(L')');
    if (open == Text::npos || close == Text::npos || close < open) return text;
    const Text inner = text.substr(open + 1, close - open - 1);
    if (const auto value = ParseNumericText(inner)) {
        // A number too large for any index names no genre, like any other index off the list.
        const auto index = RoundHalfEven(*value);
        return index ? GenreName(*index) : Text{};
    }
    if (inner == L"RX") return L"Remix";
    if (inner == L"CR") return L"Cover";
    return text;
}

Text EncodeGenre(const Text& text) {
    const int32_t index = GenreIndex(text);
    if (index == kNoGenre) return text;
    return L"(" + std::to_wstring(index) + L")" + GenreName(index);
}

}  // namespace mdlID3
