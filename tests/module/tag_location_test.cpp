/*
 * Checks how the reader finds ID3v2 tags: at the start of a file, along seek frames from one tag
 * to the next, or through a footer at the end. Small builders assemble a file's bytes, which are
 * read into a record that mostly starts with a title already set. The tests then compare what was
 * found with what the record holds, since the two can differ. The last tests make reading fail and
 * count open descriptors before and after. One of them installs a file hook, which has to be taken
 * out again before its turn of the loop ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mdlID3/file.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/tag_location.h"
#include "support.h"

using namespace mdlID3;

namespace {

const Bytes kAudio = Audio(204);

// The preset title lets a test tell a record that was left alone from one that was emptied.
ID3v2Tag Before() {
    ID3v2Tag r;
    r.Title = L"before";
    return r;
}

// A v2.4 tag with a footer, as appended at the end of a file.
Bytes AppendedTag(const std::string& title) {
    const Bytes body = Frame24("TIT2", Latin1Text(title));
    // Header and footer give the same size, that of the frames alone, so the whole tag is 20 bytes
    // longer than body.
    return Concat({V2Header(4, 0x10, uint32_t(body.size())), body, V2Footer(0x10, uint32_t(body.size()))});
}

// A v2.4 tag of the given frames and a seek frame that names the next tag, which starts
// `gap` bytes after this one ends.
Bytes TagSeeking(const std::vector<Bytes>& frames, uint32_t gap, uint8_t flags = 0, const Bytes& ext = {}) {
    // The extended header has to come before the frames. With the default empty ext it adds no
    // bytes.
    std::vector<Bytes> parts = {ext};
    parts.insert(parts.end(), frames.begin(), frames.end());
    parts.push_back(Frame24("SEEK", Plain32(gap)));
    return Tag(4, parts, 0, flags);
}

// A v2.4 tag whose extended header marks it as an update of the tags before it.
Bytes TagOf4Update(const std::vector<Bytes>& frames) {
    std::vector<Bytes> parts = {{0x00, 0x00, 0x00, 0x06, 0x01, 0x40}};  // size 6, one flag byte, update
    parts.insert(parts.end(), frames.begin(), frames.end());
    // Flag 0x40 announces the extended header; without it the six bytes in front would count as
    // the start of a frame.
    return Tag(4, parts, 0, 0x40);
}

}  // namespace

TEST(LeadingTagSize, CountsHeaderDataAndAVersionTwoFourFooter) {
    const struct {
        const char* name;
        Bytes header;
        // The size includes the 10-byte header: 1000 gives 1010, and 1020 with a footer. The
        // footer bit counts in versions 4 and 5 but not in 3. For the bare signature the missing
        // header bytes act as zeros, leaving 0 + 10.
        int32_t size;
    } cases[] = {
        {"no tag", Ascii("RIFF0000WAVE"), 0},
        {"v2.3", V2Header(3, 0x00, 1000), 1010},
        {"v2.4 with footer", V2Header(4, 0x10, 1000), 1020},
        {"v2.3 with the footer bit", V2Header(3, 0x10, 1000), 1010},
        {"version 5 with the footer bit", V2Header(5, 0x10, 1000), 1020},
        {"signature alone", Ascii("ID3"), 10},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", c.header);
        const std::optional<File> file = File::OpenRead(dir / "a.mp3");
        EXPECT_EQ(LeadingTagSize(*file, 0), c.size) << c.name;
        EXPECT_EQ(LeadingTagSize(*file, 5000), 0) << c.name;  // past the end: zeros
    }
}

TEST(TagLocation, FindsNoTagAndLeavesTheRecord) {
    const struct {
        const char* name;
        // The footer case claims 5000 bytes of frames where only 204 bytes precede it, so the tag
        // would start before the file does.
        Bytes file;
    } cases[] = {
        {"audio only", kAudio},
        {"empty file", {}},
        {"shorter than a footer", Ascii("abc")},
        {"footer pointing before the file", Concat({kAudio, V2Footer(0x10, 5000)})},
        {"tag neither at the start nor at the end", Concat({kAudio, Tag(3, {Frame23("TIT2", Latin1Text("x"))}), kAudio})},
    };
    for (const auto& c : cases) {
        const Read r = ReadBytes(c.file, Before());
        EXPECT_FALSE(r.found) << c.name;
        EXPECT_EQ(r.record.Title, L"before") << c.name;
    }
}

TEST(TagLocation, MissingFileGivesFalse) {
    TempDir dir;
    ID3v2Tag record = Before();
    EXPECT_FALSE(ReadID3v2(dir / "missing.mp3", record));
    EXPECT_FALSE(ReadID3v2(dir.path(), record));  // a folder is no file
    EXPECT_EQ(record.Title, L"before");
}

TEST(TagLocation, TagOfUnknownVersionIsFoundButNotRead) {
    const Read r = ReadBytes(Concat({Tag(5, {Frame23("TIT2", Latin1Text("x"))}), kAudio}), Before());
    // Being found says only that a tag is there; the record can still be untouched.
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.record.Title, L"before");
}

TEST(TagLocation, FollowsSeekFramesAlongLeadingTags) {
    const Bytes second = Tag(4, {Frame24("TIT2", Latin1Text("two"))});
    const Bytes update = TagOf4Update({Frame24("TIT2", Latin1Text("two"))});
    // The gap of 7 matches the filler below, so the seek lands exactly on the tag after it. A
    // plain second tag drops the album read from the first, while an update keeps it. A seek that
    // leads to no tag keeps what the first gave.
    const Bytes first = TagSeeking({Frame24("TIT2", Latin1Text("one")), Frame24("TALB", Latin1Text("album"))}, 7);
    const Bytes gap(7, 0x55);
    const struct {
        const char* name;
        Bytes file;
        std::wstring title, album;
    } cases[] = {
        {"second tag replaces the first", Concat({first, gap, second, kAudio}), L"two", L""},
        {"second tag updates the first", Concat({first, gap, update, kAudio}), L"two", L"album"},
        {"seek past the end of the file", Concat({TagSeeking({Frame24("TIT2", Latin1Text("one"))}, 100000), kAudio}), L"one", L""},
        {"seek to no tag", Concat({first, gap, kAudio}), L"one", L"album"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadBytes(c.file, Before());
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.record.Title, c.title);
        EXPECT_EQ(r.record.Album, c.album);
    }
}

TEST(TagLocation, FollowsAChainOfThreeTags) {
    const Bytes third = TagOf4Update({Frame24("TPE1", Latin1Text("three"))});
    // A gap of 0 puts the third tag directly behind this one. This tag is both an update and a
    // link in the chain, so it passes the extended header itself.
    const Bytes second = TagSeeking({Frame24("TIT2", Latin1Text("two"))}, 0, 0x40, {0x00, 0x00, 0x00, 0x06, 0x01, 0x40});
    const Bytes first = TagSeeking({Frame24("TIT2", Latin1Text("one"))}, 3);
    const Read r = ReadBytes(Concat({first, Bytes(3, 0), second, third, kAudio}), Before());
    // The third tag is an update without a title, so the second one's title stays.
    EXPECT_EQ(r.record.Title, L"two");
    EXPECT_EQ(r.record.Artist, L"three");
}

TEST(TagLocation, FindsAnAppendedTagThroughItsFooter) {
    const struct {
        const char* name;
        // An ID3v1 tag takes the last 128 bytes, so in the second case the footer ends 128 bytes
        // before the end of the file.
        Bytes file;
    } cases[] = {
        {"at the very end", Concat({kAudio, AppendedTag("appended")})},
        {"in front of an ID3v1 tag", Concat({kAudio, AppendedTag("appended"), V1Block({"v1 title"})})},
        {"the whole file", AppendedTag("appended")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadBytes(c.file, Before());
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.record.Title, L"appended");
    }
}

TEST(TagLocation, AppendedTagNeedsNoSignatureAtItsStart) {
    Bytes tag = AppendedTag("appended");
    tag[0] = 'X';  // only the version byte is looked at there
    const Read r = ReadBytes(Concat({kAudio, tag}), Before());
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.record.Title, L"appended");
}

TEST(TagLocation, ReadsOnlyTheLeadingTagWhenThereAreBoth) {
    // The leading tag has no seek frame, so nothing leads on from it to the appended one.
    const Read r = ReadBytes(Concat({Tag(3, {Frame23("TIT2", Latin1Text("leading"))}), kAudio, AppendedTag("appended")}), Before());
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.record.Title, L"leading");
}

TEST(TagLocation, FaultsCloseTheFile) {
    TempDir dir;
    // The seek value is 0x80000000, one more than a signed 32-bit number can hold. The title frame
    // comes first so that it is already stored when the fault is thrown.
    WriteFile(dir / "a.mp3", Concat({Tag(4, {Frame24("TIT2", Latin1Text("t")), Frame24("SEEK", {0x80, 0, 0, 0})}), kAudio}));
    const int before = OpenDescriptors();
    ID3v2Tag record;
    EXPECT_THROW(ReadID3v2(dir / "a.mp3", record), OverflowFault);
    EXPECT_EQ(record.Title, L"t");  // what was stored before the fault stays
    EXPECT_EQ(OpenDescriptors(), before);
}

// A read that fails is no empty tag: the caller learns of it.
TEST(TagLocation, ReadErrorIsAFaultNotAnEmptyTag) {
    TempDir dir;
    WriteFile(dir / "a.mp3", Concat({Tag(3, {Frame23("TIT2", Latin1Text("t"))}), kAudio}));
    const int before = OpenDescriptors();
    for (int failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE("read " + std::to_string(failAt) + " fails");
        int reads = 0;
        // Only reads are counted, and other operations pass. With failAt 2 the first read
        // succeeds, the second fails and later ones would succeed again. Each turn expects a
        // fault, so the load must make at least three reads.
        SetFileHook([&](FileOp op) { return op != FileOp::Read || ++reads != failAt; });
        ID3v2Tag record = Before();
        EXPECT_THROW(ReadID3v2(dir / "a.mp3", record), ReadFault);
        // The hook refers to this turn's counter, so it must be gone before the counter is.
        // EXPECT_THROW catches whatever is thrown, so this line is reached even when the check
        // fails.
        SetFileHook({});
        EXPECT_EQ(OpenDescriptors(), before);
    }
}
