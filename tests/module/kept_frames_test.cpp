#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdlID3/kept_frames.h"
#include "support.h"

using namespace mdlID3;

namespace {

// Adds one frame to an empty list and returns what it became.
KeptFrame KeepOne(const std::wstring& id, const Bytes& content, const KeptFormat& format = {}) {
    std::vector<KeptFrame> list;
    AddKeptFrame(list, id, content, format);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? KeptFrame{} : list.front();
}

Bytes Written(const KeptFrame& f) { return Bytes(f.Data.begin(), f.Data.begin() + f.Size); }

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

TEST(KeptFrames, PictureOfVersionTwoTwoGetsAMimeType) {
    // e, format "PNG", type 3, empty description, 100 bytes of picture: 106 bytes.
    const Bytes picture(100, 0xAB);
    const KeptFrame f = KeepOne(L"PIC", Concat({{0x00}, Ascii("PNG"), {0x03, 0x00}, picture}));
    EXPECT_EQ(f.ID, L"APIC");
    EXPECT_EQ(f.Size, 113);
    EXPECT_EQ(Written(f), Concat({{0x00}, Ascii("image/png"), {0x00, 0x03, 0x00}, picture}));
}

TEST(KeptFrames, PictureFormatsMapToMimeTypes) {
    const struct {
        std::string format, mime;
    } cases[] = {
        {"PNG", "image/png"}, {"JPG", "image/jpeg"}, {"jpg", "image/jpeg"}, {"Png", "image/png"},
        {"BMP", "image/bmp"}, {"GIF", "image/gif"}, {"-->", "-->"},
        {std::string("GI\0", 3), "image/gi"},  // the format text ends at a zero byte
    };
    for (const auto& c : cases) {
        const Bytes tail = {0x00, 'd', 0x00, 0x01, 0x02};  // type, description, picture
        const KeptFrame f = KeepOne(L"PIC", Concat({{0x01}, Ascii(c.format), tail}));
        EXPECT_EQ(Written(f), Concat({{0x01}, Ascii(c.mime), {0x00}, tail})) << c.format;
    }
}

TEST(KeptFrames, LinkOfVersionTwoTwoGetsAFourLetterIdentifier) {
    const struct {
        const char* name;
        Bytes in, out;
    } cases[] = {
        {"known identifier", Concat({Ascii("TT2"), Ascii("http://x"), {0x00}}), Concat({Ascii("TIT2"), Ascii("http://x"), {0x00}})},
        {"identifier without a four-letter form", Concat({Ascii("XYZ"), Ascii("u")}), Concat({Ascii("XYZ"), {0x00}, Ascii("u")})},
        {"identifier alone", Ascii("TAL"), Ascii("TALB")},
        {"identifier cut by a zero byte", Concat({Ascii("TT"), {0x00}, Ascii("u")}), Concat({Ascii("TT"), {0x00, 0x00}, Ascii("u")})},
    };
    for (const auto& c : cases) {
        const KeptFrame f = KeepOne(L"LNK", c.in);
        EXPECT_EQ(f.ID, L"LINK") << c.name;
        EXPECT_EQ(Written(f), c.out) << c.name;
    }
}

// The whole date is kept: only a v2.3 tag, whose TORY holds a year, cuts it.
TEST(KeptFrames, OriginalReleaseTimeKeepsItsWholeDate) {
    const KeptFrame f = KeepOne(L"TDOR", Concat({{0x00}, Ascii("2001-05-06")}));
    EXPECT_EQ(f.ID, L"TORY");
    EXPECT_EQ(f.Size, 11);
    EXPECT_EQ(Written(f), Concat({{0x00}, Ascii("2001-05-06")}));
}

// The kept list holds the whole date (a v2.4 tag writes it back whole); a v2.3 TORY holds a
// year: four characters behind the encoding byte, in the frame's own encoding, so that a
// UTF-16 date is not cut in the middle of its first character. UTF-8 and UTF-16 without a
// byte-order mark, which v2.3 lacks, become single bytes.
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
        {"encoding 2", Content(2, join({utf16be, dashBE})), Content(0, testutil::Ascii("2001"))},
        {"UTF-16 shorter than a year", Content(1, {0xFF, 0xFE, '2', 0, '0', 0}), Content(1, {0xFF, 0xFE, '2', 0, '0', 0})},
        {"shorter than a year", builders::Latin1Text("200"), builders::Latin1Text("200")},
    };
    for (const DateCase& c : cases) {
        std::vector<KeptFrame> kept;
        AddKeptFrame(kept, L"TDOR", c.content);
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_EQ(kept[0].ID, L"TORY") << c.what;
        EXPECT_EQ(Written(kept[0]), c.content) << c.what;
        std::vector<KeptFrame> v24 = kept, v23 = kept;
        ConvertForVersion(v24, 1);
        ConvertForVersion(v23, 0);
        ASSERT_EQ(v24.size(), 1u);
        ASSERT_EQ(v23.size(), 1u);
        EXPECT_EQ(v24[0].ID, L"TDOR") << c.what;
        EXPECT_EQ(Bytes(v24[0].Data.begin(), v24[0].Data.begin() + v24[0].Size), c.content) << c.what;
        EXPECT_EQ(v23[0].ID, L"TORY") << c.what;
        EXPECT_EQ(Bytes(v23[0].Data.begin(), v23[0].Data.begin() + v23[0].Size), c.kept) << c.what;
    }
}

// Frames too short for their conversion are kept as they are, under the upgraded name.
TEST(KeptFrames, KeepsFramesTooShortToConvertUnchanged) {
    const struct {
        std::wstring in, out;
        Bytes content;
    } cases[] = {
        {L"PIC", L"APIC", {0x00, 'P', 'N'}},
        {L"PIC", L"APIC", {0x00}},
        {L"LNK", L"LINK", {'T', 'T'}},
        {L"TDOR", L"TORY", {0x00, '2', '0', '0'}},
    };
    for (const auto& c : cases) {
        const KeptFrame f = KeepOne(c.in, c.content);
        EXPECT_EQ(f.ID, c.out);
        EXPECT_EQ(Written(f), c.content);
    }
}

TEST(KeptFrames, OtherFramesKeepTheirContentAndTakeTheUpgradedName) {
    const struct {
        std::wstring in, out;
    } cases[] = {{L"TIPL", L"IPLS"}, {L"TIT2", L"TIT2"}, {L"XYZ", L"XYZ"}, {L"UFI", L"UFID"}, {L"COM ", L"COMM"}};
    const Bytes content = {0x00, 'a', 0x00, 'b'};
    for (const auto& c : cases) {
        const KeptFrame f = KeepOne(c.in, content);
        EXPECT_EQ(f.ID, c.out);
        EXPECT_EQ(Written(f), content);
    }
}

TEST(KeptFrames, CompressedAndEncryptedContentIsNeverRearranged) {
    const Bytes content = {0x78, 0x9C, 0x01, 0x02, 0x03, 0x04, 0x05};
    for (const KeptFormat& format : {KeptFormat{true, 40, false, 0}, KeptFormat{false, 0, true, 0x80}}) {
        for (const std::wstring id : {L"TDOR", L"PIC", L"LNK"}) {
            const KeptFrame f = KeepOne(id, content, format);
            EXPECT_EQ(Written(f), content);
            EXPECT_EQ(f.ID, UpgradeFrameID(id));  // the name still changes
            EXPECT_EQ(f.Format.Compressed, format.Compressed);
            EXPECT_EQ(f.Format.DecompressedSize, format.DecompressedSize);
            EXPECT_EQ(f.Format.Encrypted, format.Encrypted);
            EXPECT_EQ(f.Format.EncryptionMethod, format.EncryptionMethod);
        }
    }
}

TEST(KeptFrames, AppendsInOrderAndIgnoresEmptyContent) {
    std::vector<KeptFrame> list;
    AddKeptFrame(list, L"TIT2", Bytes{0x00, 'a'});
    AddKeptFrame(list, L"PRIV", Bytes{});
    AddKeptFrame(list, L"TT2", Bytes{0x00, 'b'});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID, L"TIT2");
    EXPECT_EQ(list[1].ID, L"TIT2");
    EXPECT_EQ(Written(list[1]), (Bytes{0x00, 'b'}));
}

// Every frame carries its key from the moment it enters a list, and every conversion that
// renames or rebuilds a frame gives it its new one.
TEST(KeptFrames, KeysFollowEveryConversion) {
    const auto keys = [](const std::vector<KeptFrame>& list) {
        std::vector<Text> out;
        for (const KeptFrame& k : list) {
            EXPECT_EQ(k.Key, KeyOf(k)) << std::string(k.ID.begin(), k.ID.end());
            out.push_back(k.Key);
        }
        return out;
    };
    std::vector<KeptFrame> kept;
    AddKeptFrame(kept, L"PIC", Concat({{0}, Ascii("PNG"), {3}, Ascii("c"), {0, 0x89}}));
    AddKeptFrame(kept, L"COM", Concat({{3}, Ascii("eng"), {0xC3, 0xA9, 0}, Ascii("x")}));
    AddKeptFrame(kept, L"COMM", Concat({{0}, Ascii("eng"), {0}, Ascii("x")}), KeptFormat{true, 40, false, 0});
    AddKeptFrame(kept, L"TDOR", Latin1Text("2001-05-06"));
    AddKeptFrame(kept, L"TIPL", Concat({Latin1Text("mix"), {0}, Ascii("Ann")}));
    AddKeptFrame(kept, L"TMCL", Concat({Latin1Text("bass"), {0}, Ascii("Bob")}));
    AddKeptFrame(kept, L"TDRC", Latin1Text("2003-04-11"));
    EXPECT_EQ(keys(kept), (std::vector<Text>{L"APIC:c", L"COMM:\u00e9:eng", L"COMM", L"TORY", L"IPLS", L"TMCL", L"TDRC"}));

    std::vector<KeptFrame> v23 = kept;
    ConvertForVersion(v23, 0);
    EXPECT_EQ(keys(v23), (std::vector<Text>{L"APIC:c", L"COMM:\u00e9:eng", L"COMM", L"TORY", L"IPLS", L"TYER", L"TDAT"}));

    std::vector<KeptFrame> v24 = kept;
    v24.pop_back();
    AddKeptFrame(v24, L"TYE", Latin1Text("2003"));
    AddKeptFrame(v24, L"TDA", Latin1Text("1104"));
    ConvertForVersion(v24, 1);
    EXPECT_EQ(keys(v24), (std::vector<Text>{L"APIC:c", L"COMM:\u00e9:eng", L"COMM", L"TDOR", L"TIPL", L"TMCL", L"TDRC"}));
}
