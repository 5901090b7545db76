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
    Bytes kept;     // what the v2.3 TORY keeps
};

// Encoding byte, then the text's bytes.
Bytes Content(uint8_t encoding, const Bytes& text) {
    Bytes c = {encoding};
    c.insert(c.end(), text.begin(), text.end());
    return c;
}

}  // namespace

// TORY holds a year: four characters behind the encoding byte, in the frame's own encoding,
// so that a UTF-16 date is not cut in the middle of its first character.
TEST(KeptFrames, CutsAnOriginalDateToItsYearInItsOwnEncoding) {
    const Bytes utf16le = {'2', 0, '0', 0, '0', 0, '1', 0};
    const Bytes utf16be = {0, '2', 0, '0', 0, '0', 0, '1'};
    const Bytes dashLE = {'-', 0, '0', 0, '5', 0}, dashBE = {0, '-', 0, '0', 0, '5'};
    auto join = [](std::initializer_list<Bytes> parts) { return testutil::Concat(parts); };
    const std::vector<DateCase> cases = {
        {"encoding 0", builders::Latin1Text("2001-05-06"), builders::Latin1Text("2001")},
        {"encoding 3", Content(3, testutil::Ascii("2001-05-06")), Content(3, testutil::Ascii("2001"))},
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
        const KeptFrame& f = KeptFrames[0];
        EXPECT_EQ(Bytes(f.Data.begin(), f.Data.begin() + f.Size), c.kept) << c.what;
    }
    KeptFrames.clear();
}
