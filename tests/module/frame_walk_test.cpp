// The reading walk stores, for each field, the text of the last frame that fills it; it
// decodes that frame alone. These tests pin what the record holds when several frames
// fill one field, when the last of them is cut by the end of the file, and when a fault
// ends the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/primitives.h"
#include "support.h"

using namespace mdlID3;

namespace {

// COMM and COM : e, language, description, 0, text.
Bytes Comment(const std::string& text) { return Concat({{0x00}, Ascii("eng"), {0x00}, Ascii(text)}); }

}  // namespace

TEST(FrameWalk, TheLastFrameForAFieldGivesItsText) {
    const struct {
        const char* name;
        Bytes tag;
        std::wstring title, year, comment;
    } cases[] = {
        {"the same identifier twice",
         Tag(3, {Frame23("TIT2", Latin1Text("first")), Frame23("TPE1", Latin1Text("A")), Frame23("TIT2", Latin1Text("second"))}),
         L"second", L"", L""},
        // TYER and TDRC both fill Year: whichever stands later wins, TDRC cut to its year.
        {"TYER then TDRC", Tag(3, {Frame23("TYER", Latin1Text("1999")), Frame23("TDRC", Latin1Text("2005-06-07"))}), L"", L"2005", L""},
        {"TDRC then TYER", Tag(3, {Frame23("TDRC", Latin1Text("2005-06-07")), Frame23("TYER", Latin1Text("1999"))}), L"", L"1999", L""},
        // "COM " is upgraded to COMM; the two fill Comment in the order they stand.
        {"COM  then COMM", Tag(3, {Frame23("COM ", Comment("old")), Frame23("COMM", Comment("new"))}), L"", L"", L"new"},
        {"COMM then COM ", Tag(3, {Frame23("COMM", Comment("new")), Frame23("COM ", Comment("old"))}), L"", L"", L"old"},
        {"version 2.2 names", Tag(2, {Frame22("TT2", Latin1Text("a")), Frame22("TYE", Latin1Text("1988")), Frame22("TT2", Latin1Text("b"))}),
         L"b", L"1988", L""},
        // A frame that cannot be read still replaces the text before it, with nothing.
        {"a compressed frame after a readable one",
         Tag(3, {Frame23("TIT2", Latin1Text("plain")), Frame23("TIT2", Concat({Plain32(5), {0x78, 0x9C}}), 0x80)}), L"", L"", L""},
        {"a readable frame after a compressed one",
         Tag(3, {Frame23("TIT2", Concat({Plain32(5), {0x78, 0x9C}}), 0x80), Frame23("TIT2", Latin1Text("plain"))}), L"plain", L"", L""},
        // Frames the record does not model leave the field alone.
        {"other frames between", Tag(4, {Frame24("TIT2", Latin1Text("kept")), Frame24("PRIV", Ascii("owner")), Frame24("XYZW", Ascii("?"))}),
         L"kept", L"", L""},
    };
    for (const auto& c : cases) {
        const ID3v2Tag r = Parse(c.tag).record;
        EXPECT_EQ(r.Title, c.title) << c.name;
        EXPECT_EQ(r.Year, c.year) << c.name;
        EXPECT_EQ(r.Comment, c.comment) << c.name;
    }
}

TEST(FrameWalk, AFrameCutByTheEndOfTheFileReplacesAnEarlierOne) {
    // TIT2 "first", then a TIT2 that declares 50 bytes of which the file holds "sec".
    const Bytes frames = Concat({Frame24("TIT2", Latin1Text("first")), Ascii("TIT2"), Synchsafe(50), {0, 0}, Latin1Text("sec")});
    const ID3v2Tag r = Parse(Concat({V2Header(4, 0, 1000), frames})).record;
    EXPECT_EQ(r.Title, L"sec");
}

TEST(FrameWalk, AFaultLeavesTheFieldsOfTheFramesBeforeIt) {
    // TIT2 "before", then a frame whose plain size has its top bit set: an overflow fault.
    const Bytes tag = Tag(3, {Frame23("TIT2", Latin1Text("before")), Concat({Ascii("TALB"), {0x80, 0, 0, 1, 0, 0, 0}})});
    TempDir dir;
    WriteFile(dir / "tag.mp3", tag);
    std::optional<File> file = File::OpenRead(dir / "tag.mp3");
    ASSERT_TRUE(file.has_value());
    ID3v2Tag record;
    record.Album = L"from an earlier file";
    EXPECT_THROW(ParseID3v2Tag(*file, 0, record), OverflowFault);
    EXPECT_EQ(record.Title, L"before");
    EXPECT_EQ(record.Album, L"");  // the record was cleared before the frames were walked
}
