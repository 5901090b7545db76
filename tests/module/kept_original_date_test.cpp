#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdlID3/kept_frames.h"
#include "support.h"

using namespace mdlID3;

namespace {

struct DateCase {
    const char* what;
    Bytes content;  // a kept v2.4 TDOR
    Bytes kept;     // what a v2.3 tag's TORY keeps
};

// Encoding byte, then the text's bytes.
Bytes Content(uint8_t encoding, const Bytes& text) {
    Bytes c = {encoding};
    c.insert(c.end(), text.begin(), text.end());
    return c;
}

}  // namespace

// The kept list holds the whole date (a v2.4 tag writes it back whole); a v2.3 TORY holds a
// year: four characters behind the encoding byte, in the frame's own encoding, so that a
// UTF-16 date is not cut in the middle of its first character. UTF-8, which v2.3 lacks,
// becomes single bytes.
TEST(KeptFrames, CutsAnOriginalDateToItsYearInItsOwnEncoding) {
    const Bytes utf16le = {'2', 0, '0', 0, '0', 0, '1', 0};
    const Bytes utf16be = {0, '2', 0, '0', 0, '0', 0, '1'};
    const Bytes dashLE = {'-', 0, '0', 0, '5', 0}, dashBE = {0, '-', 0, '0', 0, '5'};
    auto join = [](std::initializer_list<Bytes> parts) { return testutil::Concat(parts); };
    const std::vector<DateCase> cases = {
        {"encoding 0", builders::Latin1Text("2001-05-06"), builders::Latin1Text("2001")},
        {"encoding 3", Content(3, testutil::Ascii("2001-05-06")), Content(0, testutil::Ascii("2001"))},
        // byte-order mark FF FE or FE FF, then UTF-16 in that order
        {"encoding 1 little-endian", Content(1, join({{0xFF, 0xFE}, utf16le, dashLE})), Content(1, join({{0xFF, 0xFE}, utf16le}))},
        {"encoding 1 big-endian", Content(1, join({{0xFE, 0xFF}, utf16be, dashBE})), Content(1, join({{0xFE, 0xFF}, utf16be}))},
        {"encoding 2", Content(2, join({utf16be, dashBE})), Content(2, utf16be)},
        {"UTF-16 shorter than a year", Content(1, {0xFF, 0xFE, '2', 0, '0', 0}), Content(1, {0xFF, 0xFE, '2', 0, '0', 0})},
        {"shorter than a year", builders::Latin1Text("200"), builders::Latin1Text("200")},
    };
    for (const DateCase& c : cases) {
        KeptFrames.clear();
        AddKeptFrame(L"TDOR", c.content);
        ASSERT_EQ(KeptCount(), 1) << c.what;
        EXPECT_EQ(KeptFrames[0].ID, L"TORY") << c.what;
        EXPECT_EQ(Bytes(KeptFrames[0].Data.begin(), KeptFrames[0].Data.begin() + KeptFrames[0].Size), c.content) << c.what;
        std::vector<KeptFrame> v24 = KeptFrames, v23 = KeptFrames;
        ConvertForVersion(v24, 1);
        ConvertForVersion(v23, 0);
        ASSERT_EQ(v24.size(), 1u);
        ASSERT_EQ(v23.size(), 1u);
        EXPECT_EQ(v24[0].ID, L"TDOR") << c.what;
        EXPECT_EQ(Bytes(v24[0].Data.begin(), v24[0].Data.begin() + v24[0].Size), c.content) << c.what;
        EXPECT_EQ(v23[0].ID, L"TORY") << c.what;
        EXPECT_EQ(Bytes(v23[0].Data.begin(), v23[0].Data.begin() + v23[0].Size), c.kept) << c.what;
    }
    KeptFrames.clear();
}
