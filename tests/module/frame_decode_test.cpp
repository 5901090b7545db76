/*
 * Feeds raw frame contents to DecodeFrameText and compares the text it returns. The identifier
 * chooses the layout, and in the kinds that carry an encoding byte, that first byte chooses how
 * the strings are read. Two tables of cases run through the same kind of loop; the second holds
 * descriptions that are easy to step over wrongly. Content too short for its layout gives an empty
 * string, while a seek offset that is too large throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "mdlID3/id3v2_read.h"
#include "support.h"

using namespace mdlID3;

namespace {

// The content is the frame's body without its header, starting with the encoding byte where the
// kind has one.
struct DecodeCase {
    const char* name;
    std::wstring id;
    Bytes content;
    std::wstring expected;
};

// Language code that stands between the encoding byte and the description in comments and lyrics.
const Bytes kEng = {'e', 'n', 'g'};

}  // namespace

TEST(FrameDecode, ReadsEachFrameKindsLayout) {
    // Encoding byte 0 is read as Windows-1252, so 0x80 gives the euro sign; 1 is UTF-16 with a
    // mark, 2 UTF-16BE, 3 UTF-8. Zeros between the strings of a list become a slash, but a comment
    // stops at its first string. In 'a' 0A 'b' 0D the line feed grows to CR LF and the lone CR at
    // the end is dropped. SEEK holds a four-byte big-endian number: 00 00 04 00 is 4 * 256 = 1024.
    const DecodeCase cases[] = {
        {"text, terminated", L"TIT2", {0x00, 0x48, 0x69, 0x00}, L"Hi"},
        {"text, unterminated", L"TIT2", {0x00, 0x48, 0x69}, L"Hi"},
        {"text, UTF-16 little-endian", L"TIT2", {0x01, 0xFF, 0xFE, 0x48, 0x00, 0x69, 0x00, 0x00, 0x00}, L"Hi"},
        {"text, UTF-16 big-endian by its mark", L"TIT2", {0x01, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, L"AB"},
        {"text, UTF-16BE", L"TIT2", {0x02, 0x00, 0x48, 0x00, 0x69}, L"Hi"},
        {"text, UTF-8", L"TIT2", {0x03, 0xCE, 0x95, 0xCE, 0xBB}, L"\u0395\u03bb"},
        {"text, Windows-1252", L"TIT2", {0x00, 0x80, 0xE9}, L"\u20ac\u00e9"},
        {"text, unknown encoding", L"TIT2", {0x05, 0x48, 0x69}, L""},
        {"text, a list of strings joined with /", L"TPE1", {0x03, 'A', 0x00, 'B'}, L"A/B"},
        {"text, a list in UTF-16, each string with its BOM", L"TPE1", {0x01, 0xFF, 0xFE, 'A', 0, 0, 0, 0xFF, 0xFE, 'B', 0, 0, 0}, L"A/B"},
        {"text, the terminator behind a list adds nothing", L"TPE1", {0x00, 'A', 0x00, 'B', 0x00}, L"A/B"},
        {"user text, a list", L"TXXX", {0x00, 'd', 0x00, 'v', 0x00, 'w'}, L"v/w"},
        {"comment, one string only", L"COMM", {0x00, 'e', 'n', 'g', 0x00, 'v', 0x00, 'w'}, L"v"},
        {"musician credits, pairs joined", L"TMCL", {0x00, 'g', 0x00, 'A', 0x00}, L"g/A"},
        {"text, line feed read as CR LF", L"TIT2", {0x00, 'a', 0x0A, 'b', 0x0D}, L"a\r\nb"},
        {"text, v2.2 name", L"TT2", {0x00, 'x'}, L"x"},
        {"user text", L"TXXX", {0x00, 'd', 0x00, 'v'}, L"v"},
        {"user text, v2.2", L"TXX", {0x00, 'd', 0x00, 'v'}, L"v"},
        {"user text, description never ends", L"TXXX", {0x00, 'd', 'v'}, L""},
        {"comment, empty description", L"COMM", Concat({{0x00}, kEng, {0x00, 0x4E, 0x69}}), L"Ni"},
        {"comment, UTF-16 description",
         L"COMM",
         Concat({{0x01}, kEng, {0xFF, 0xFE, 0x64, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x4E, 0x00, 0x69, 0x00, 0x00, 0x00}}),
         L"Ni"},
        {"comment, named COM with a space", L"COM ", Concat({{0x00}, kEng, {'d', 0x00, 'c'}}), L"c"},
        {"comment, v2.2", L"COM", Concat({{0x00}, kEng, {'d', 0x00, 'c'}}), L"c"},
        {"comment, shorter than its language", L"COMM", {0x00, 'e'}, L""},
        {"lyrics", L"USLT", Concat({{0x00}, kEng, {0x00, 'l', 'a', 0x0A, 'b'}}), L"la\r\nb"},
        {"lyrics, v2.2", L"ULT", Concat({{0x00}, kEng, {0x00, 'l'}}), L"l"},
        {"user URL, UTF-16 description", L"WXXX", Concat({{0x01, 0xFF, 0xFE, 0x00, 0x00}, Ascii("http://a.b/")}),
         L"http://a.b/"},
        {"user URL, v2.2", L"WXX", Concat({{0x00, 'd', 0x00}, Ascii("http://c")}), L"http://c"},
        {"user URL read as single bytes whatever the encoding", L"WXXX",
         Concat({{0x03, 'd', 0x00}, {'h', 0xE9}}), L"h\u00e9"},
        {"URL, whole content", L"WOAR", Ascii("http://x.y/"), L"http://x.y/"},
        {"URL, a zero byte ends it", L"WOAR", Concat({Ascii("http://x"), {0x00}, Ascii("junk")}), L"http://x"},
        {"seek", L"SEEK", {0x00, 0x00, 0x04, 0x00}, L"1024"},
        {"seek, three bytes", L"SEEK", {0x00, 0x04, 0x00}, L""},
        {"picture", L"APIC", {0x00, 'i', 'm', 'a', 'g', 'e', 0x00}, L""},
        {"identifiers are case-sensitive", L"tit2", {0x00, 'x'}, L""},
        {"no content", L"TIT2", {}, L""},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(DecodeFrameText(c.content, c.id), c.expected) << c.name;
}

// A description is stepped over by its terminator as stored, not by the length of its
// decoded text: a line feed (read as two characters) or a character outside the BMP (two
// UTF-16 units, four UTF-8 bytes) must not move the start of the value.
TEST(FrameDecode, DescriptionsThatDecodeToAnotherLengthDoNotShiftTheValue) {
    // In the first case FF FE 0A 00 00 00 follows the language, six bytes, so the value starts at
    // the next FF FE. Counting the decoded CR LF instead would give eight and land behind that
    // mark. The search for the end must also go unit by unit: in 0A 00 00 00 the first two zeros
    // in a row straddle two units, and stopping there would start the value one byte early.
    const DecodeCase cases[] = {
        {"UTF-16 description with a line feed", L"COMM",
         Concat({{0x01}, kEng, {0xFF, 0xFE, 0x0A, 0x00, 0x00, 0x00}, {0xFF, 0xFE, 0x4E, 0x00, 0x69, 0x00}}), L"Ni"},
        {"Latin-1 description with a line feed", L"TXXX", {0x00, 'a', 0x0A, 0x00, 'v'}, L"v"},
        {"UTF-8 description outside the BMP", L"COMM",
         Concat({{0x03}, kEng, {0xF0, 0x9F, 0x8E, 0xB5, 0x00}, Ascii("Ni")}), L"Ni"},
        {"UTF-16 description with a surrogate pair", L"TXXX",
         {0x01, 0xFF, 0xFE, 0x3C, 0xD8, 0xB5, 0xDF, 0x00, 0x00, 0xFF, 0xFE, 0x4E, 0x00}, L"N"},
        {"UTF-16 description with a zero byte inside a unit", L"TXXX",
         {0x01, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFE, 0x4E, 0x00}, L"N"},
        {"UTF-16BE description", L"USLT", Concat({{0x02}, kEng, {0x00, 0x0A, 0x00, 0x00, 0x00, 0x4E}}), L"N"},
        {"user URL behind a UTF-8 description with a line feed", L"WXXX",
         Concat({{0x03, 0xE2, 0x82, 0xAC, 0x0A, 0x00}, Ascii("http://u")}), L"http://u"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(DecodeFrameText(c.content, c.id), c.expected) << c.name;
}

TEST(FrameDecode, SeekOffsetThatNoSignedSizeHoldsIsAFault) {
    // Big-endian 2147483648, one more than the largest signed 32-bit number. This throws, unlike a
    // SEEK of three bytes, which decodes to an empty string.
    const Bytes content = {0x80, 0x00, 0x00, 0x00};
    EXPECT_THROW(DecodeFrameText(content, L"SEEK"), OverflowFault);
}
