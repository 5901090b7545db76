// Frame encoding: field frames in their five layouts and three text encodings, kept frames
// with their identifiers and formats, and the size of a new tag.
#include <gtest/gtest.h>

#include "mdlID3/id3v2_write.h"
#include "mdlID3/kept_frames.h"
#include "support.h"

using namespace mdlID3;

namespace {

Bytes Encode(const Text& id, const Text& value, int32_t version) {
    Bytes out(static_cast<size_t>(FieldFrameSize(id, value, true, version)));
    const int32_t n = EncodeFieldFrame(out, id, value, version);
    EXPECT_EQ(static_cast<size_t>(n), out.size());
    return out;
}

// Frame header as written: identifier, size (plain for v2.3, synchsafe for v2.4), flags.
Bytes Header(const std::string& id, uint32_t size, int32_t version, uint8_t formatFlags = 0) {
    Bytes h = Ascii(id);
    h.resize(4, 0);
    const Bytes s = version == 0 ? builders::Plain32(size) : builders::Synchsafe(size);
    h.insert(h.end(), s.begin(), s.end());
    h.insert(h.end(), {0, formatFlags});
    return h;
}

Bytes Utf16(std::initializer_list<uint16_t> units) {  // little-endian with its BOM
    Bytes b = {0xFF, 0xFE};
    for (uint16_t u : units) b.insert(b.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
    return b;
}

}  // namespace

TEST(FrameEncoding, LaysOutEachClassInSingleBytes) {
    const std::string url20 = "http://example.org/a";
    ASSERT_EQ(url20.size(), 20u);
    struct Row {
        Text id, value;
        Bytes content;
    };
    const Row rows[] = {
        {L"TIT2", L"Hello", Concat({{0}, Ascii("Hello"), {0}})},
        {L"TIT2", L" ab ", Concat({{0}, Ascii(" ab "), {0}})},  // spaces around content are kept
        {L"TXXX", L"x", {0, 0, 'x', 0}},
        {L"COMM", L"abcd", Concat({{0}, Ascii("eng"), {0}, Ascii("abcd"), {0}})},
        {L"USLT", L"abcd", Concat({{0}, Ascii("eng"), {0}, Ascii("abcd"), {0}})},
        {L"COMM", L"a\r\nb", Concat({{0}, Ascii("eng"), {0}, {'a', 0x0D, 0x0A, 'b'}, {0}})},
        {L"WOAR", Text(url20.begin(), url20.end()), Concat({Ascii(url20), {0}})},
        {L"WXXX", Text(url20.begin(), url20.end()), Concat({{0, 0}, Ascii(url20), {0}})},
        {L"TPE1", L"Caf\u00E9 \u00A0\u00FF", Concat({{0}, Ascii("Caf"), {0xE9, ' ', 0xA0, 0xFF}, {0}})},
        // A URL stays single bytes, in the code page, whatever characters it holds.
        {L"WOAF", L"a\u20ACb", {'a', 0x80, 'b', 0}},
    };
    for (int32_t version : {0, 1}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.id.begin(), r.id.end()) + " version " + std::to_string(version));
            const std::string id(r.id.begin(), r.id.end());
            EXPECT_EQ(FieldEncoding(r.id, r.value, version), 0);
            EXPECT_EQ(FieldFrameSize(r.id, r.value, false, version), int32_t(r.content.size()));
            EXPECT_EQ(Encode(r.id, r.value, version), Concat({Header(id, uint32_t(r.content.size()), version), r.content}));
        }
    }
}

// Text outside the characters that ISO-8859-1 and the code page share goes out as UTF-16
// with its byte-order mark in v2.3 and as UTF-8 in v2.4; the empty description and every
// terminator follow the encoding.
TEST(FrameEncoding, WritesOtherTextAsUnicode) {
    struct Row {
        Text id, value;
        Bytes v23, v24;
    };
    const Row rows[] = {
        {L"TIT2", L"\u041C\u0438\u0440", Concat({{1}, Utf16({0x041C, 0x0438, 0x0440}), {0, 0}}),
         Concat({{3}, {0xD0, 0x9C, 0xD0, 0xB8, 0xD1, 0x80}, {0}})},
        // The euro sign has a byte in the code page, but that byte means a C1 control to
        // every reader that takes encoding 0 for ISO-8859-1.
        {L"TIT2", L"5\u20AC", Concat({{1}, Utf16({'5', 0x20AC}), {0, 0}}), Concat({{3}, {'5', 0xE2, 0x82, 0xAC}, {0}})},
        {L"TIT2", L"\u0081", Concat({{1}, Utf16({0x81}), {0, 0}}), Concat({{3}, {0xC2, 0x81}, {0}})},
        {L"TIT2", L"\U0001F600", Concat({{1}, Utf16({0xD83D, 0xDE00}), {0, 0}}), Concat({{3}, {0xF0, 0x9F, 0x98, 0x80}, {0}})},
        {L"TXXX", L"\u00E9\u0100", Concat({{1}, Utf16({}), {0, 0}, Utf16({0xE9, 0x100}), {0, 0}}),
         Concat({{3, 0}, {0xC3, 0xA9, 0xC4, 0x80}, {0}})},
        {L"COMM", L"\u3042", Concat({{1}, Ascii("eng"), Utf16({}), {0, 0}, Utf16({0x3042}), {0, 0}}),
         Concat({{3}, Ascii("eng"), {0}, {0xE3, 0x81, 0x82}, {0}})},
        {L"USLT", L"\u3042", Concat({{1}, Ascii("eng"), Utf16({}), {0, 0}, Utf16({0x3042}), {0, 0}}),
         Concat({{3}, Ascii("eng"), {0}, {0xE3, 0x81, 0x82}, {0}})},
        {L"WXXX", L"http://\u0434", Concat({{0, 0}, Ascii("http://?"), {0}}), Concat({{0, 0}, Ascii("http://?"), {0}})},
    };
    for (const Row& r : rows) {
        const std::string id(r.id.begin(), r.id.end());
        SCOPED_TRACE(id);
        EXPECT_EQ(FieldFrameSize(r.id, r.value, false, 0), int32_t(r.v23.size()));
        EXPECT_EQ(FieldFrameSize(r.id, r.value, false, 1), int32_t(r.v24.size()));
        EXPECT_EQ(Encode(r.id, r.value, 0), Concat({Header(id, uint32_t(r.v23.size()), 0), r.v23}));
        EXPECT_EQ(Encode(r.id, r.value, 1), Concat({Header(id, uint32_t(r.v24.size()), 1), r.v24}));
    }
}

TEST(FrameEncoding, WritesSizesPlainForV23AndSynchsafeForV24) {
    const Text value(198, L'x');  // content 200: encoding byte, 198 characters, terminator
    const Bytes v23 = Encode(L"TALB", value, 0), v24 = Encode(L"TALB", value, 1);
    EXPECT_EQ(Bytes(v23.begin() + 4, v23.begin() + 8), (Bytes{0, 0, 0, 0xC8}));
    EXPECT_EQ(Bytes(v24.begin() + 4, v24.begin() + 8), (Bytes{0, 0, 1, 0x48}));
}

TEST(FrameEncoding, GivesNoFrameForEmptyValuesOrUnknownClasses) {
    Bytes dest(4, 0xEE);
    for (const Text& value : {Text(), Text(L"   ")}) {
        EXPECT_EQ(FieldFrameSize(L"TIT2", value, true, 0), 0);
        EXPECT_EQ(FieldFrameSize(L"COMM", value, false, 1), 0);
        EXPECT_EQ(EncodeFieldFrame(dest, L"TIT2", value, 0), 0);
    }
    EXPECT_EQ(FieldFrameSize(L"APIC", L"x", true, 0), 0);
    EXPECT_EQ(EncodeFieldFrame(dest, L"APIC", L"x", 0), 0);
    EXPECT_EQ(dest, Bytes(4, 0xEE));
    // A tab is content, not an empty value.
    EXPECT_EQ(FieldFrameSize(L"TIT2", L"\t", true, 0), 13);
    EXPECT_EQ(FieldFrameSize(L"TIT2", L"Hello", true, 0), 17);
    EXPECT_EQ(FieldFrameSize(L"TIT2", L"Hello", false, 0), 7);
}

TEST(FrameEncoding, RefusesToWritePastTheBuffer) {
    Bytes dest(16);  // one byte short of the 17 the frame needs
    EXPECT_THROW(EncodeFieldFrame(dest, L"TIT2", L"Hello", 0), std::out_of_range);
}

// The kept list holds v2.3 names; v2.4 output takes TORY and IPLS under their v2.4 names
// from the version conversion, and the frame header is that of the version written.
TEST(FrameEncoding, WritesKeptFramesUnderTheNamesOfTheVersion) {
    const std::vector<KeptFrame> kept = {{L"TORY", 5, Concat({{0}, Ascii("2001")}), {}},
                                         {L"IPLS", 2, {0, 'a'}, {}},
                                         {L"XYZ", 1, {7}, {}}};  // a v2.2 identifier the upgrade does not know
    Bytes out(64);

    std::vector<KeptFrame> v23 = kept;
    ConvertForVersion(v23, 0);
    ASSERT_EQ(v23.size(), 3u);
    EXPECT_EQ(EncodeKeptFrame(out, v23[0], 0), 15);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 15), Concat({Header("TORY", 5, 0), Concat({{0}, Ascii("2001")})}));
    EXPECT_EQ(EncodeKeptFrame(out, v23[2], 0), 11);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 11), (Bytes{'X', 'Y', 'Z', 0, 0, 0, 0, 1, 0, 0, 7}));

    std::vector<KeptFrame> v24 = kept;
    ConvertForVersion(v24, 1);
    ASSERT_EQ(v24.size(), 3u);
    EXPECT_EQ(EncodeKeptFrame(out, v24[0], 1), 15);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 15), Concat({Header("TDOR", 5, 1), Concat({{0}, Ascii("2001")})}));
    EXPECT_EQ(EncodeKeptFrame(out, v24[1], 1), 12);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Ascii("TIPL"));
    EXPECT_EQ(KeptFrameSize(v24[1], 1), 12);
}

// Only the first Size bytes of a kept frame's data are written (a TDOR cut to its year
// keeps the rest of the date in Data).
TEST(FrameEncoding, WritesOnlyTheKeptSize) {
    const KeptFrame year{L"TORY", 5, Concat({{0}, Ascii("2001-05-06")}), {}};
    Bytes out(static_cast<size_t>(KeptFrameSize(year, 0)));
    ASSERT_EQ(out.size(), 15u);
    EncodeKeptFrame(out, year, 0);
    EXPECT_EQ(out, Concat({Header("TORY", 5, 0), Concat({{0}, Ascii("2001")})}));
}

// A compressed or encrypted frame goes out with the same meaning in the flag layout of the
// version written: v2.3 %ij000000 with the decompressed size, then the method byte; v2.4
// %0000kmnp with the method byte, then the data length indicator.
TEST(FrameEncoding, WritesCompressedAndEncryptedKeptFramesInEachVersionsLayout) {
    const Bytes data = {0x78, 0x9C, 0xAA, 0xBB};
    struct Row {
        const char* what;
        KeptFormat format;
        Bytes v23, v24;  // header flags byte, then the fields before the data
    };
    const Row rows[] = {
        {"compressed", {true, 300, false, 0}, Concat({{0x80}, builders::Plain32(300)}),
         Concat({{0x09}, builders::Synchsafe(300)})},
        {"encrypted", {false, 0, true, 0x81}, {0x40, 0x81}, {0x04, 0x81}},
        {"encrypted with indicator", {false, 4, true, 0x81}, {0x40, 0x81}, Concat({{0x05, 0x81}, builders::Synchsafe(4)})},
        {"both", {true, 300, true, 0x90}, Concat({{0xC0}, builders::Plain32(300), {0x90}}),
         Concat({{0x0D, 0x90}, builders::Synchsafe(300)})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const KeptFrame picture{L"APIC", 4, data, r.format};
        for (int32_t version : {0, 1}) {
            const Bytes& fields = version == 0 ? r.v23 : r.v24;
            const uint32_t size = uint32_t(fields.size() - 1 + data.size());
            Bytes out(static_cast<size_t>(KeptFrameSize(picture, version)));
            ASSERT_EQ(out.size(), 10 + size);
            EXPECT_EQ(EncodeKeptFrame(out, picture, version), int32_t(out.size()));
            EXPECT_EQ(out, Concat({Header("APIC", size, version, fields[0]), Bytes(fields.begin() + 1, fields.end()), data}));
        }
    }
}

TEST(NewTagSize, PadsToTheNextSizeWithRoomForAnotherKilobyte) {
    struct Row {
        int32_t content, expected;
    };
    for (const Row& r : {Row{10, 2058}, Row{500, 2058}, Row{1023, 2058}, Row{1024, 4106}, Row{2047, 4106},
                         Row{2048, 4106}, Row{3071, 4106}, Row{3072, 6154}, Row{5000, 6154}, Row{10000, 12298}}) {
        SCOPED_TRACE(r.content);
        EXPECT_EQ(NewTagSize(r.content, 0), r.expected);
        EXPECT_GE(r.expected - r.content, 1035);
        EXPECT_LE(r.expected - r.content, 3082);
    }
    // Content that fits takes the old tag's place exactly, and a tag never shrinks.
    EXPECT_EQ(NewTagSize(27, 2058), 2058);
    EXPECT_EQ(NewTagSize(300, 4106), 4106);
    EXPECT_EQ(NewTagSize(4106, 4106), 4106);
    EXPECT_EQ(NewTagSize(4107, 4106), 6154);
    EXPECT_THROW(NewTagSize(0x7FFFFC00, 0), OverflowFault);
}
