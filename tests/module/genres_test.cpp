/*
 * Checks the numbered genre list and the conversions built on it. GenreName turns an index into a
 * name and GenreIndex turns a name back, with 255 for no match. EncodeGenre writes a matched name
 * as "(number)name", and DecodeGenre resolves such a reference to plain text. The list is pinned
 * first, because the later cases rely on its order, and the last test sends each name through all
 * four functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "mdlID3/genres.h"
#include "mdlID3/mdlID3.h"

using namespace mdlID3;

namespace {

// An index and the name GenreName must give for it, empty when the index is off the list.
struct NameCase {
    int32_t index;
    Text name;
};
struct IndexCase {
    Text text;
    // 255 stands for a text that matches no listed name.
    int32_t index;
};
// Input and expected output, shared by the encoding and the decoding cases.
struct TextCase {
    Text in, out;
};

}  // namespace

TEST(GenreName, GivesTheListedNameAndNothingOffTheList) {
    // The spellings are the list's own, so 67 stays "Psychadelic" beside "Psychedelic Rock" at 93.
    // 148 is the first index past the end, and 255 must give an empty name so that a failed
    // GenreIndex lookup does not turn into a genre.
    const NameCase cases[] = {
        {0, L"Blues"},         {17, L"Rock"},     {67, L"Psychadelic"}, {93, L"Psychedelic Rock"},
        {140, L"Contemporary C"}, {147, L"SynthPop"}, {-1, L""},           {148, L""},
        {255, L""},            {INT32_MIN, L""},  {INT32_MAX, L""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(GenreName(c.index), c.name) << "index " << c.index;
}

// The list is one constant text of the 148 names joined by '#'. Each name is pinned where
// it stands, so a same-length typo or two swapped names fail as well as a dropped one.
TEST(GenreName, ListIsTheExactConstantText) {
    // The literals join into one text. Each row holds five names and the last holds three: 29 * 5
    // + 3 = 148. The number after a row is the index of its first name. Moving a name would change
    // what references already stored in files mean.
    const Text expected =
        L"Blues#Classic Rock#Country#Dance#Disco#"  // 0
        L"Funk#Grunge#Hip-Hop#Jazz#Metal#"  // 5
        L"New Age#Oldies#Other#Pop#R&B#"  // 10
        L"Rap#Reggae#Rock#Techno#Industrial#"  // 15
        L"Alternative#Ska#Death Metal#Pranks#Soundtrack#"  // 20
        L"Euro-Techno#Ambient#Trip-Hop#Vocal#Jazz+Funk#"  // 25
        L"Fusion#Trance#Classical#Instrumental#Acid#"  // 30
        L"House#Game#Sound Clip#Gospel#Noise#"  // 35
        L"Alt. Rock#Bass#Soul#Punk#Space#"  // 40
        L"Meditative#Instrumental Pop#Instrumental Rock#Ethnic#Gothic#"  // 45
        L"Darkwave#Techno-Industrial#Electronic#Pop-Folk#Eurodance#"  // 50
        L"Dream#Southern Rock#Comedy#Cult#Gangsta#"  // 55
        L"Top 40#Christian Rap#Pop/Funk#Jungle#Native American#"  // 60
        L"Cabaret#New Wave#Psychadelic#Rave#Showtunes#"  // 65
        L"Trailer#Lo-Fi#Tribal#Acid Punk#Acid Jazz#"  // 70
        L"Polka#Retro#Musical#Rock & Roll#Hard Rock#"  // 75
        L"Folk#Folk-Rock#National Folk#Swing#Fast Fusion#"  // 80
        L"Bebob#Latin#Revival#Celtic#Bluegrass#"  // 85
        L"Avantgarde#Gothic Rock#Progressive Rock#Psychedelic Rock#Symphonic Rock#"  // 90
        L"Slow Rock#Big Band#Chorus#Easy Listening#Acoustic#"  // 95
        L"Humour#Speech#Chanson#Opera#Chamber Music#"  // 100
        L"Sonata#Symphony#Booty Bass#Primus#Porn Groove#"  // 105
        L"Satire#Slow Jam#Club#Tango#Samba#"  // 110
        L"Folklore#Ballad#Power Ballad#Rhythmic Soul#Freestyle#"  // 115
        L"Duet#Punk Rock#Drum Solo#A capella#Euro-House#"  // 120
        L"Dance Hall#Goa#Drum & Bass#Club-House#Hardcore#"  // 125
        L"Terror#Indie#BritPop#Negerpunk#Polsk Punk#"  // 130
        L"Beat#Christian Gangsta#Heavy Metal#Black Metal#Crossover#"  // 135
        L"Contemporary C#Christian Rock#Merengue#Salsa#Thrash Metal#"  // 140
        L"Anime#JPop#SynthPop";  // 145
    Text joined;
    for (int32_t i = 0; i < kGenreCount; ++i) {
        const Text name = GenreName(i);
        EXPECT_FALSE(name.empty()) << "index " << i;
        // A '#' inside a name would make the joined text ambiguous, as two different lists could
        // then give the same result.
        EXPECT_EQ(name.find(L'#'), Text::npos) << "index " << i;
        joined += (i > 0 ? L"#" : L"") + name;
    }
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(joined.size(), 1318u);
}

TEST(GenreIndex, MatchesIgnoringCaseAndOuterSpacesOnly) {
    // The whole name has to match, so "Contemporary Christian" fails where the listed
    // "Contemporary C" succeeds. "  ROCK  " loses its outer spaces and matches Rock at 17.
    const IndexCase cases[] = {
        {L"Rock", 17},
        {L"rock", 17},
        {L"  ROCK  ", 17},
        {L"r&b", 14},
        {L"hard rock", 79},
        {L"Hard  Rock", 255},  // inner spaces count
        {L"", 255},
        {L"   ", 255},
        {L"Contemporary Christian", 255},
        {L"contemporary c", 140},
        {L"\tRock", 255},       // only U+0020 is stripped
        {L"Rock\u00A0", 255},   // no-break space is not a space here
        {L"ROC\u212A", 255},    // KELVIN SIGN folds to 'k' only under Unicode rules
        {L"Blues#Rock", 255},
    };
    // PrintToString escapes unusual characters, so a tab or a no-break space can be told from a
    // plain space in the failure message.
    for (const IndexCase& c : cases) EXPECT_EQ(GenreIndex(c.text), c.index) << ::testing::PrintToString(c.text);
}

TEST(EncodeGenre, WritesTheReferenceAndTheListedName) {
    // A match is replaced by the list's spelling: "  jazz+funk " is found at 29 and written as
    // "(29)Jazz+Funk". A text without a match comes back as it was, with no number.
    const TextCase cases[] = {
        {L"  jazz+funk ", L"(29)Jazz+Funk"},
        {L"BLUES", L"(0)Blues"},
        {L"synthpop", L"(147)SynthPop"},
        {L"My own genre", L"My own genre"},
        {L"", L""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(EncodeGenre(c.in), c.out);
}

TEST(DecodeGenre, ReadsTheFirstReference) {
    // The number alone decides, so "(17)Anything" is Rock. It may have spaces around it, a sign, a
    // fraction or an exponent: 2.5 rounds to 2, 3.5 to 4, and 1e1 is 10. RX and CR must match
    // exactly, without spaces. A number off the list gives an empty text, while parentheses
    // holding no number, or not closed, leave the whole text as it is.
    const TextCase cases[] = {
        {L"(17)", L"Rock"},
        {L"(17)Rock", L"Rock"},
        {L"(17)Anything", L"Rock"},
        {L"Foo (17)", L"Rock"},
        {L"( 17 )", L"Rock"},
        {L"(17)(6)", L"Rock"},
        {L"(2.5)", L"Country"},  // halves go to the even number
        {L"(3.5)", L"Disco"},
        {L"(1e1)", L"New Age"},
        {L"(+0)", L"Blues"},
        {L"(RX)", L"Remix"},
        {L"(CR)", L"Cover"},
        {L"x(RX)y", L"Remix"},
        {L"(rx)", L"(rx)"},
        {L"(Cr)", L"(Cr)"},
        {L"( RX)", L"( RX)"},
        {L"(200)", L""},
        {L"(-1)", L""},
        {L"(99999999999)", L""},  // numeric, but no index that large
        {L"(1e400)", L""},
        {L"Rock", L"Rock"},
        {L"17", L"17"},
        {L"()", L"()"},
        {L"(Rock)", L"(Rock)"},
        {L") (17", L") (17"},
        {L"(17", L"(17"},
        {L"17)", L"17)"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(DecodeGenre(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(Genres, EveryNameRoundTripsThroughItsReference) {
    for (int32_t i = 0; i < kGenreCount; ++i) {
        const Text name = GenreName(i);
        // Also shows that no name is listed twice, since a lookup by name could return only one of
        // the two indices.
        EXPECT_EQ(GenreIndex(name), i) << "index " << i;
        const Text encoded = EncodeGenre(name);
        EXPECT_EQ(encoded, L"(" + std::to_wstring(i) + L")" + name);
        // For index 17 the path is "Rock", then "(17)Rock", then "Rock" again.
        EXPECT_EQ(DecodeGenre(encoded), name) << "index " << i;
    }
}
