/*
 * Checks the functions that turn the raw bytes of a tag into text, sizes and numbers, and the ones
 * that write them back. Many tests walk a table of literal bytes and expected results, so a
 * failing row is named and the rows after it still run where EXPECT is used. Reading and writing
 * are also set against each other: bytes are decoded and encoded again, sizes are written and
 * read, and unsynchronised data is restored. The tests share no state, and the random ones use
 * fixed seeds so that a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "mdlID3/primitives.h"
#include "support.h"

using namespace mdlID3;

namespace {

// One row for CheckDecodes. The encoding number picks the reading: 0 is single-byte Windows-1252,
// 1 is UTF-16 with an optional mark, 2 is big-endian UTF-16 and 3 is UTF-8.
struct DecodeCase {
    const char* what;
    Bytes bytes;
    int32_t encoding;
    // When false, a zero character stays in the text and reading goes on to the end of the bytes.
    bool stopAtNul;
    Text text;
};

// The label is streamed into the failure message because the loop gives each row the same source
// line. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
void CheckDecodes(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases)
        EXPECT_EQ(BytesToText(c.bytes, c.encoding, c.stopAtNul), c.text) << c.what;
}

}  // namespace

TEST(BytesToText, ReadsLatin1WithLineEnds) {
    const Bytes b = {0x41, 0x0D, 0x0A, 0x42};
    EXPECT_EQ(BytesToText(b, 0, true), L"A\r\nB");
}

// The line-end rule works on single characters: a CR yields nothing and an LF yields CR LF. So 41
// 0D 0A 42 loses its CR, then gains one again from the LF, and a stored CR LF is not doubled. An
// encoding number outside 0 to 3 gives empty text instead of an exception.
TEST(BytesToText, ReadsSingleByteTextWithTheLineEndRule) {
    // The "keeps zero" row passes the length 3 to Text, because building it from the literal alone
    // would stop at the embedded zero and expect just "A".
    CheckDecodes({
        {"CR LF", {0x41, 0x0D, 0x0A, 0x42}, 0, true, L"A\r\nB"},
        {"LF alone", {0x41, 0x0A, 0x42}, 0, true, L"A\r\nB"},
        {"CR alone is dropped", {0x41, 0x0D, 0x42}, 0, true, L"AB"},
        {"stops at zero", {0x41, 0x00, 0x42}, 0, true, L"A"},
        {"keeps zero", {0x41, 0x00, 0x42}, 0, false, Text(L"A\0B", 3)},
        {"no bytes", {}, 0, true, L""},
        {"encoding 4", {0x41, 0x42}, 4, true, L""},
        {"encoding -1", {0x41, 0x42}, -1, true, L""},
        {"encoding 256", {0x41, 0x42}, 256, true, L""},
    });
}

// Windows-1252: 80..9F hold typographic characters, except five bytes the code page leaves
// undefined (81 8D 8F 90 9D), which stand for the code points of the same value.
TEST(BytesToText, ReadsWindows1252) {
    // Bytes A0 to FF equal their code points, so only the 80 to 9F rows can tell this code page
    // from plain Latin-1: 80 must give U+20AC, not U+0080.
    CheckDecodes({
        {"euro", {0x80}, 0, true, L"\u20AC"},
        {"quotes", {0x93, 0x94}, 0, true, L"\u201C\u201D"},
        {"Y diaeresis", {0x9F}, 0, true, L"\u0178"},
        {"undefined bytes", {0x81, 0x8D, 0x8F, 0x90, 0x9D}, 0, true, L"\u0081\u008D\u008F\u0090\u009D"},
        {"Latin-1 half", {0xA0, 0xE9, 0xFF}, 0, true, L"\u00A0\u00E9\u00FF"},
    });
}

// Encoding 1 takes its byte order from the mark and leaves the mark out of the text; without one,
// 3A 04 is read low byte first as U+043A. Encoding 2 is fixed as big-endian, so FE FF there is an
// ordinary character, U+FEFF, and stays in the text. A last byte without a partner is ignored.
TEST(BytesToText, ReadsUtf16ByItsByteOrderMark) {
    // The terminator test has to look at whole units: 00 41 after a little-endian mark is U+4100,
    // and stopping at its zero byte would lose the character.
    CheckDecodes({
        {"LE mark", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, 1, true, L"AB"},
        {"BE mark", {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, 1, true, L"AB"},
        {"LE mark, Cyrillic", {0xFF, 0xFE, 0x3A, 0x04, 0x30, 0x04}, 1, true, L"\u043A\u0430"},
        {"BE mark, Cyrillic", {0xFE, 0xFF, 0x04, 0x3A, 0x04, 0x30}, 1, true, L"\u043A\u0430"},
        {"no mark reads little-endian", {0x3A, 0x04, 0x41, 0x00}, 1, true, L"\u043AA"},
        {"encoding 2 is big-endian", {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, 2, true, L"AB"},
        {"encoding 2 does not take a mark", {0xFE, 0xFF, 0x00, 0x41}, 2, true, L"\uFEFFA"},
        {"single byte", {0x41}, 1, true, L""},
        {"mark only", {0xFF, 0xFE}, 1, true, L""},
        {"odd last byte dropped", {0xFF, 0xFE, 0x41, 0x00, 0x42}, 1, true, L"A"},
        {"odd last byte dropped, BE", {0x00, 0x41, 0x00}, 2, true, L"A"},
        // A zero byte is a terminator only as a whole zero unit.
        {"zero high byte", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, 1, true, L"AB"},
        {"zero low byte", {0xFF, 0xFE, 0x00, 0x41}, 1, true, L"\u4100"},
        {"zero unit ends", {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, 1, true, L"A"},
        {"zero unit kept", {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, 1, false, Text(L"A\0B", 3)},
        {"line ends", {0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00, 0x0A, 0x00}, 1, true,
         L"A\r\nB\r\n"},
    });
}

// D83D DE00 combines as 10000 + (3D << 10) + 200 = 1F600, all in hex. A high surrogate without a
// low one becomes U+FFFD, but the unit after it must not be swallowed: a letter is still read, a
// second high may start a valid pair, and a zero unit still ends the text.
TEST(BytesToText, CombinesSurrogatePairsAndReplacesLoneOnes) {
    CheckDecodes({
        {"pair LE", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, 1, true, L"\U0001F600"},
        {"pair BE", {0xD8, 0x3D, 0xDE, 0x00}, 2, true, L"\U0001F600"},
        {"high then letter", {0xFF, 0xFE, 0x3D, 0xD8, 0x41, 0x00}, 1, true, L"\uFFFDA"},
        {"low alone", {0xFF, 0xFE, 0x00, 0xDE, 0x41, 0x00}, 1, true, L"\uFFFDA"},
        {"high at the end", {0xFF, 0xFE, 0x3D, 0xD8}, 1, true, L"\uFFFD"},
        {"two highs then low", {0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}, 2, true, L"\uFFFD\U0001F600"},
        {"high then terminator", {0xD8, 0x3D, 0x00, 0x00, 0x00, 0x41}, 2, true, L"\uFFFD"},
    });
}

// One U+FFFD for each maximal ill-formed subpart: the longest prefix of a valid sequence,
// or one byte when no valid sequence starts there.
TEST(BytesToText, ReadsUtf8WithOneReplacementPerMaximalSubpart) {
    // In the standard example F1 80 80, E1 80 and C2 are three cut-off sequences, so they give
    // three replacements before the b. E0 80, ED A0 and F4 90 fail at the second byte, since no
    // valid sequence begins with those two bytes; the lead counts alone and each continuation byte
    // after it gets its own replacement. A zero inside a sequence yields one replacement and then
    // ends the text.
    CheckDecodes({
        {"two, three and four bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 3, true,
         L"\u00E9\u20AC\U0001F600"},
        {"line ends", {0x41, 0x0D, 0x0A, 0x42, 0x0A}, 3, true, L"A\r\nB\r\n"},
        {"stops at zero", {0xC3, 0xA9, 0x00, 0x41}, 3, true, L"\u00E9"},
        {"zero inside a sequence", {0xE2, 0x00, 0x41}, 3, true, L"\uFFFD"},
        // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
        {"standard example", {0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}, 3,
         true, L"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"overlong two bytes", {0xC0, 0xAF}, 3, true, L"\uFFFD\uFFFD"},
        {"overlong three bytes", {0xE0, 0x80, 0xAF}, 3, true, L"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", {0xED, 0xA0, 0x80}, 3, true, L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 3, true, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead bytes F5 to FF", {0xF5, 0xFF}, 3, true, L"\uFFFD\uFFFD"},
        {"cut off at the end", {0x41, 0xE2, 0x82}, 3, true, L"A\uFFFD"},
        {"cut off by a letter", {0xF0, 0x9F, 0x98, 0x41}, 3, true, L"\uFFFDA"},
        {"highest code points", {0xF4, 0x8F, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF}, 3, true, L"\U0010FFFF\uFFFF"},
    });
}

// Every byte but the two line-end bytes reads as one character that writes back as the same byte.
TEST(TextToBytes, RoundTripsEverySingleByte) {
    for (int b = 0; b < 256; ++b) {
        // Neither byte can become exactly one character: LF reads as CR LF and CR reads as
        // nothing.
        if (b == 0x0A || b == 0x0D) continue;
        const Bytes in = {uint8_t(b)};
        // Zero must be kept here, or byte 00 would read as empty text and fail the size check
        // below.
        const Text text = BytesToText(in, 0, false);
        ASSERT_EQ(text.size(), 1u) << "byte " << b;
        EXPECT_EQ(TextToBytes(text, 0, false), in) << "byte " << b;
    }
}

// U+0080 becomes a question mark because byte 80 means the euro sign, while U+0081 is stored as
// 81, a byte the code page leaves undefined. U+1F600 must give one question mark, not two, even
// where wchar_t holds it as two units.
TEST(TextToBytes, StoresWhatWindows1252LacksAsQuestionMark) {
    const Text text = L"\u20AC\u0081\u00E9\u0080\u0100\u4E2D\U0001F600\uFFFD\u0178";
    EXPECT_EQ(TextToBytes(text, 0, false), (Bytes{0x80, 0x81, 0xE9, '?', '?', '?', '?', '?', 0x9F}));
}

TEST(TextToBytes, CutsAndTerminates) {
    struct Case {
        Text text;
        // Zero or a negative number means no limit. The terminator is not counted: "abcdef" cut at
        // 4 gives four bytes, and a terminator would come on top of them.
        int32_t maxChars;
        bool terminator;
        Bytes bytes;
    };
    const Case cases[] = {
        {L"abc", 0, true, {0x61, 0x62, 0x63, 0x00}},
        {L"abcdef", 4, false, {0x61, 0x62, 0x63, 0x64}},
        {L"ab", 4, true, {0x61, 0x62, 0x00}},
        {L"abc", -1, false, {0x61, 0x62, 0x63}},
        {L"", 0, true, {0x00}},
        {L"", 0, false, {}},
        {L"a\r\nb", 0, false, {0x61, 0x0D, 0x0A, 0x62}},  // no line-end conversion on writing
    };
    for (const Case& c : cases) {
        // The filler shows a write beyond the returned count. Eight bytes leave room for that
        // check, as the longest expected result has four.
        Bytes dest(8, 0xEE);
        const int32_t n = TextToBytes(c.text, c.maxChars, dest, c.terminator);
        // ASSERT, because the count is used below as an iterator offset and an index.
        ASSERT_EQ(n, int32_t(c.bytes.size())) << ::testing::PrintToString(c.text);
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + n), c.bytes) << ::testing::PrintToString(c.text);
        EXPECT_EQ(dest[size_t(n)], 0xEE) << "wrote past its count";
        // The form that returns its own buffer must agree with the one that fills a given buffer.
        EXPECT_EQ(TextToBytes(c.text, c.maxChars, c.terminator), c.bytes);
    }
}

TEST(TextToBytes, RefusesADestinationTooSmall) {
    Bytes dest(3);
    // Three characters and the terminator need four bytes, and the buffer has three.
    EXPECT_THROW(TextToBytes(L"abc", 0, dest, true), std::out_of_range);
    // The cut comes before the size check, so six characters limited to three fit exactly.
    EXPECT_EQ(TextToBytes(L"abcdef", 3, dest, false), 3);
}

// Encoding 1 writes an FF FE mark and little-endian units, while encoding 2 writes big-endian
// units without a mark, which matches how BytesToText reads each of them.
TEST(EncodeText, WritesEachEncodingSoThatItReadsBack) {
    const Text text = L"A\u00E9\u043A\u20AC\U0001F600";
    EXPECT_EQ(EncodeText(L"A\U0001F600", 1), (Bytes{0xFF, 0xFE, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(EncodeText(L"A\U0001F600", 2), (Bytes{0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(EncodeText(L"A\u00E9\u20AC", 3), (Bytes{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(EncodeText(L"A\u00E9\u20AC\u043A", 0), (Bytes{0x41, 0xE9, 0x80, '?'}));
    // Encoding 0 is left out because it has no byte for U+043A or U+1F600, so the text would come
    // back with question marks.
    for (int32_t enc : {1, 2, 3}) EXPECT_EQ(BytesToText(EncodeText(text, enc), enc, true), text) << "encoding " << enc;
    // Writing refuses an unknown encoding, unlike BytesToText, which returns empty text for it.
    EXPECT_THROW(EncodeText(text, 4), std::invalid_argument);
}

// A description is stepped over by its terminator in the raw bytes; counting the decoded
// characters would land in the wrong place when a line feed became CR LF or a character
// took two UTF-16 units.
TEST(TerminatedLength, FindsTheTerminatorInTheRawBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t encoding;
        // Counts the terminator too, so it is the offset of the first byte of the value. Without a
        // terminator it is the full length, including an odd last byte.
        size_t length;
    };
    // UTF-16 is searched in steps of two bytes. In 00 41 42 00 00 43 00 00 the zeros at offsets 3
    // and 4 belong to different units, so the terminator is the unit at offset 6 and the length is
    // 8.
    const Case cases[] = {
        {"line feed in Latin-1", {'d', 0x0A, 'e', 0x00, 'V'}, 0, 4},
        {"UTF-8 character", {0xC3, 0xA9, 0x00, 'V'}, 3, 3},
        {"non-BMP in UTF-16", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00, 'V', 0x00}, 1, 8},
        {"line feed in UTF-16", {0xFF, 0xFE, 0x0A, 0x00, 0x00, 0x00, 'V', 0x00}, 1, 6},
        {"zeros across two units", {0x00, 'A', 'B', 0x00, 0x00, 'C', 0x00, 0x00, 0x00, 'V'}, 2, 8},
        {"zero unit only at even offsets", {'A', 0x00, 0x00, 'B', 0x00, 0x00, 'V', 0x00}, 1, 6},
        {"empty description", {0x00, 'V'}, 0, 1},
        {"empty UTF-16 description", {0x00, 0x00, 'V', 0x00}, 2, 2},
        {"no terminator", {'a', 'b'}, 0, 2},
        {"no terminator, odd byte", {0x00, 'a', 0x00}, 2, 3},
        {"nothing", {}, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminatedLength(c.bytes, c.encoding), c.length) << c.what;

    // The value behind the description reads as stored.
    const Bytes frame = {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFE, 'V', 0x00};
    const ByteView view(frame);
    // Gives 10: two bytes of mark, four for the pair, two for the line feed and two for the
    // terminator.
    const size_t n = TerminatedLength(view, 1);
    // The slice still ends with its terminator, so the text must be read with stopping at zero.
    EXPECT_EQ(BytesToText(view.first(n), 1, true), L"\U0001F600\r\n");
    // The value carries its own byte order mark, which is why it can be decoded apart from the
    // description.
    EXPECT_EQ(BytesToText(view.from(n), 1, true), L"V");
}

// U+0080 to U+009F are refused because those byte values mean different characters in Latin-1 and
// Windows-1252. Values above U+00FF have no Latin-1 byte. Empty text passes.
TEST(IsLatin1Safe, AcceptsOnlyWhatBothCodePagesShare) {
    EXPECT_TRUE(IsLatin1Safe(L""));
    EXPECT_TRUE(IsLatin1Safe(L"Caf\u00E9 \u00A0\u00FF\x7F"));
    EXPECT_FALSE(IsLatin1Safe(L"\u0080"));
    EXPECT_FALSE(IsLatin1Safe(L"\u009F"));
    EXPECT_FALSE(IsLatin1Safe(L"\u20AC"));
    EXPECT_FALSE(IsLatin1Safe(L"\u0100"));
}

// The synchsafe form takes seven bits from each byte, so 00 00 02 01 is 2 * 128 + 1 = 257, against
// 2 * 256 + 1 = 513 in the plain form.
TEST(ReadSizeInt, ReadsBothFormsAndFallsBackToPlain) {
    struct Case {
        Bytes bytes;
        // A request rather than a guarantee: a byte with bit 7 set makes the value read as plain.
        bool synchsafe;
        int32_t value;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x02, 0x01}, true, 257},
        {{0x00, 0x00, 0x02, 0x01}, false, 513},
        {{0x00, 0x00, 0x00, 0x80}, true, 128},  // bit 7 set: not synchsafe, read plain
        {{0x7F, 0x7F, 0x7F, 0x7F}, true, 268435455},
        {{0x7F, 0xFF, 0xFF, 0xFF}, false, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x00}, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSizeInt(c.bytes, c.synchsafe), c.value) << ::testing::PrintToString(c.bytes) << c.synchsafe;
    // Both settings must throw: bit 7 of the first byte forces the plain reading, and 2^31 is one
    // more than int32_t can hold.
    for (bool synchsafe : {false, true})
        EXPECT_THROW(ReadSizeInt(Bytes{0x80, 0x00, 0x00, 0x00}, synchsafe), OverflowFault);
    EXPECT_THROW(ReadSizeInt(Bytes{0x00, 0x00, 0x00}, false), std::out_of_range);
}

TEST(WriteSizeInt, WritesBothFormsAndReadsBack) {
    struct Case {
        int32_t value;
        bool synchsafe;
        Bytes bytes;
    };
    // 2048 is 16 * 128, so its synchsafe form has 10 hex in the third byte, while the plain form
    // has 08. Synchsafe holds 28 bits, so 268435456, which is bit 28 alone, is written as zero
    // without an error; callers must keep sizes below it.
    const Case cases[] = {
        {2048, true, {0x00, 0x00, 0x10, 0x00}},
        {2048, false, {0x00, 0x00, 0x08, 0x00}},
        {268435455, true, {0x7F, 0x7F, 0x7F, 0x7F}},
        {268435456, true, {0x00, 0x00, 0x00, 0x00}},  // bits above 27 are dropped
        {INT32_MAX, false, {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // A nonzero filler proves that the zero bytes in the expected results were really written.
        Bytes dest(4, 0xEE);
        WriteSizeInt(c.value, c.synchsafe, dest);
        EXPECT_EQ(dest, c.bytes) << c.value << " " << c.synchsafe;
    }
    // Values on both sides of the points where seven-bit groups fill up: 127 and 128, 16383 and
    // 16384, then the largest values of three and four groups.
    for (int32_t v : {0, 1, 127, 128, 16383, 16384, 2097151, 268435455}) {
        Bytes dest(4);
        WriteSizeInt(v, true, dest);
        EXPECT_EQ(ReadSizeInt(dest, true), v);
        WriteSizeInt(v, false, dest);
        EXPECT_EQ(ReadSizeInt(dest, false), v);
    }
}

// RemoveUnsync works in place and returns how many bytes it dropped. The buffer keeps its length,
// with the restored data at the front, so callers must cut the returned count off the end
// themselves.
TEST(RemoveUnsync, DropsOneZeroAfterEachFF) {
    struct Case {
        Bytes in;
        int32_t removed;
        Bytes restored;
    };
    // In FF 00 00 only the first zero goes; the second is data. In FF FF 00 the first FF has no
    // zero after it and is left as it is.
    const Case cases[] = {
        {{0xFF, 0x00, 0xE0}, 1, {0xFF, 0xE0}},
        {{0xFF, 0x00, 0x00}, 1, {0xFF, 0x00}},
        {{0x41, 0xFF, 0x00}, 1, {0x41, 0xFF}},
        {{0xFF, 0xFF, 0x00}, 1, {0xFF, 0xFF}},
        {{0xFF, 0x00, 0xFF, 0x00, 0x42}, 2, {0xFF, 0xFF, 0x42}},
        {{0x00, 0xFF}, 0, {0x00, 0xFF}},
        {{0xFF}, 0, {0xFF}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        Bytes buf = c.in;
        const int32_t removed = RemoveUnsync(buf);
        EXPECT_EQ(removed, c.removed) << ::testing::PrintToString(c.in);
        EXPECT_EQ(Bytes(buf.begin(), buf.end() - removed), c.restored) << ::testing::PrintToString(c.in);
    }
}

// Unsynchronising inserts 00 after every FF; undoing it must give the original back.
TEST(RemoveUnsync, UndoesUnsynchronisationOfRandomData) {
    // The standard fixes the output of mt19937, so a seed and round number from a failure message
    // lead back to the same data.
    const uint32_t seed = 20240517;
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        // FF and 00 are the bytes that matter; a third of each keeps runs like FF 00 00 common.
        Bytes original(rng() % 40);
        for (uint8_t& b : original) {
            const uint32_t r = rng();
            b = r % 3 == 0 ? 0xFF : r % 3 == 1 ? 0x00 : uint8_t(r >> 8);
        }
        // Original data FF 00 becomes FF 00 00 here, so removing more than one zero would lose a
        // real byte.
        Bytes unsynced = Unsynchronise(original);
        const int32_t removed = RemoveUnsync(unsynced);
        EXPECT_EQ(Bytes(unsynced.begin(), unsynced.end() - removed), original)
            << "seed " << seed << " round " << round;
    }
}

// Drops each 00 whose byte before it, as stored, is FF; compared with the library over
// random bytes rich in FF and 00, at every length up to a few hundred.
TEST(RemoveUnsync, DropsExactlyTheZerosThatFollowAnFF) {
    // Unlike the round trip above, these bytes need not come from Unsynchronise, so an FF may be
    // followed by anything.
    const uint32_t seed = 20240622;
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        Bytes stored(random() % 300);
        for (uint8_t& b : stored) {
            const uint32_t r = random() % 8;
            b = r < 3 ? 0xFF : r < 5 ? 0x00 : static_cast<uint8_t>(random());
        }
        Bytes expected;
        // The test looks at the stored neighbour, not at the last byte kept. For FF 00 00 the
        // second zero follows a stored 00 and stays; comparing with the output, where FF is last,
        // would drop both.
        for (size_t i = 0; i < stored.size(); ++i)
            if (!(stored[i] == 0x00 && i > 0 && stored[i - 1] == 0xFF)) expected.push_back(stored[i]);
        Bytes buffer = stored;
        const int32_t removed = RemoveUnsync(buffer);
        ASSERT_EQ(removed, static_cast<int32_t>(stored.size() - expected.size())) << "seed " << seed << " round " << round;
        ASSERT_EQ(Bytes(buffer.begin(), buffer.end() - removed), expected) << "seed " << seed << " round " << round;
    }
}

// A zero byte is accepted, as in a three-letter ID padded to four bytes. The characters @ [ / :
// sit directly beside the ranges A to Z and 0 to 9, so they catch a bound that is off by one.
TEST(LooksLikeFrameID, AcceptsCapitalsDigitsAndZero) {
    struct Case {
        Bytes bytes;
        bool looks;
    };
    const Case cases[] = {
        {{'T', 'I', 'T', '2'}, true}, {{'C', 'O', 'M', 0x00}, true}, {{0, 0, 0, 0}, true},
        {{'t', 'I', 'T', '2'}, false}, {{'T', 'I', 'T', ' '}, false}, {{'T', '-', 'T', '2'}, false},
        {{'T', 'I', 'T', 0xC4}, false}, {{'@', 'A', 'Z', '['}, false}, {{'/', '0', '9', ':'}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeFrameID(c.bytes), c.looks) << ::testing::PrintToString(c.bytes);
}

TEST(NumericText, ConvertsToTheNearestWholeNumberHalvesToEven) {
    struct Case {
        Text text;
        // Empty both for text that is not a number and for a number that does not fit into
        // int32_t.
        std::optional<int32_t> value;
    };
    // Size depends on digits and exponent together: 1000e-400 is tiny and gives 0, while 0.5e400
    // is too large. Rounding comes before the range check, so 2147483647.5 goes to the even
    // 2147483648 and is refused.
    const Case cases[] = {
        {L"7", 7},
        {L" 12 ", 12},
        {L"007", 7},
        {L"+5", 5},
        {L"-3", -3},
        {L"2.5", 2},
        {L"3.5", 4},
        {L"-2.5", -2},
        {L"0.5", 0},
        {L"1.5000001", 2},
        {L".5", 0},
        {L"1.", 1},
        {L"1e2", 100},
        {L"2.5E+1", 25},
        {L"1e-400", 0},
        {L"0.5e-400", 0},
        {L"0.000005e-320", 0},
        {L"0.5e400", std::nullopt},  // too large, though its digits start below one
        {L"1000e-400", 0},
        {L"1e99999999999999999999", std::nullopt},
        {L"1e-99999999999999999999", 0},
        {L"2147483647", INT32_MAX},
        {L"-2147483648", INT32_MIN},
        {L"2147483647.5", std::nullopt},
        {L"2147483648", std::nullopt},
        {L"99999999999", std::nullopt},
        {L"1e400", std::nullopt},
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"abc", std::nullopt},
        {L"1 2", std::nullopt},
        {L"1e", std::nullopt},
        {L"e5", std::nullopt},
        {L".", std::nullopt},
        {L"-", std::nullopt},
        {L"--1", std::nullopt},
        {L"0x10", std::nullopt},
        {L"inf", std::nullopt},
        {L"nan", std::nullopt},
        {L"5%", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NumericTextToInt(c.text), c.value) << ::testing::PrintToString(c.text);
    // One followed by 400 zeros, times 1e-5, is 1e395, still beyond the range of a double despite
    // the negative exponent.
    EXPECT_EQ(NumericTextToInt(L"1" + Text(400, L'0') + L"e-5"), std::nullopt);
    EXPECT_EQ(NumericTextToInt(L"0." + Text(400, L'0') + L"9"), 0);
    // Numeric, though too large for a whole number.
    EXPECT_TRUE(ParseNumericText(L"99999999999").has_value());
    // ParseNumericText still has a value here, so a caller can tell a number that is too large
    // from text that is no number.
    EXPECT_TRUE(ParseNumericText(L"1e400").has_value());
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        double value;
        std::optional<int32_t> whole;
    };
    // The range applies to the rounded result: -2147483648.5 rounds to the even INT32_MIN and is
    // accepted, although the input lies below it. Infinity and NaN have no whole number.
    const Case cases[] = {
        {0.5, 0},  {1.5, 2},   {2.5, 2},   {-0.5, 0},           {-1.5, -2},       {2.4999, 2},
        {2.5001, 3}, {-2.6, -3}, {2147483646.5, 2147483646}, {-2147483648.5, INT32_MIN},
        {2147483647.5, std::nullopt}, {INFINITY, std::nullopt}, {NAN, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.whole) << c.value;
}

TEST(TrimSpaces, RemovesOnlyOuterSpaces) {
    EXPECT_EQ(TrimSpaces(L"  a b  "), L"a b");
    EXPECT_EQ(TrimSpaces(L"   "), L"");
    // Only the space character counts as outer space; tabs are kept.
    EXPECT_EQ(TrimSpaces(L"\ta\t"), L"\ta\t");
}
