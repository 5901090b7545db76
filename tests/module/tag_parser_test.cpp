#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mdlID3/file.h"
#include "mdlID3/frame_table.h"
#include "mdlID3/id3v2_read.h"
#include "mdlID3/kept_frames.h"
#include "support.h"

using namespace mdlID3;

namespace {

// A tag from a body of frames that is stored as given (the header declares its size).
Bytes TagOf(uint8_t version, uint8_t flags, const Bytes& body) { return Concat({V2Header(version, flags, uint32_t(body.size())), body}); }

// v2.4 extended header: synchsafe size of the whole header (6), one flag byte, the flags.
Bytes ExtHeader24(uint8_t flags) { return {0x00, 0x00, 0x00, 0x06, 0x01, flags}; }
// v2.3 extended header: size of the rest (6), two flag bytes, four bytes of padding size.
const Bytes kExtHeader23 = {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

ID3v2Tag Filled() {
    ID3v2Tag r;
    r.Title = L"old title";
    r.Album = L"old album";
    return r;
}

}  // namespace

TEST(TagParser, ReadsVersionTwoTwoFrames) {
    const Parsed p = Parse(Tag(2, {Frame22("TT2", Latin1Text("Song")), Frame22("TP1", Latin1Text("Band")),
                                   Frame22("COM", Concat({{0, 'e', 'n', 'g', 0}, Ascii("Remark")})),
                                   Frame22("TCO", Latin1Text("Rock"))},
                               20));
    EXPECT_EQ(p.next, -1);
    EXPECT_EQ(p.record.Title, L"Song");
    EXPECT_EQ(p.record.Artist, L"Band");
    EXPECT_EQ(p.record.Comment, L"Remark");
    EXPECT_EQ(p.record.Genre, L"Rock");
}

TEST(TagParser, IgnoresTheExtendedHeaderBitInVersionTwoTwo) {
    // In v2.2 the bit 0x40 means compression; the frames are read from the first byte.
    const Parsed p = Parse(Tag(2, {Frame22("TT2", Latin1Text("Song"))}, 0, 0x40));
    EXPECT_EQ(p.record.Title, L"Song");
}

// v2.3 unsynchronises the whole tag: sizes count the restored bytes.
TEST(TagParser, UndoesWholeTagUnsyncBeforeTheExtendedHeaderAndFrames) {
    const Bytes body = Concat({kExtHeader23, Frame23("TIT2", {0x00, 'A', 0xFF, 'B'}), Frame23("TPE1", {0x00, 0xFF}),
                               Frame23("TALB", Latin1Text("Z")), Bytes(4, 0)});
    const Parsed p = Parse(TagOf(3, 0xC0, Unsynchronise(body)));
    EXPECT_EQ(p.record.Title, L"A\u00ffB");
    EXPECT_EQ(p.record.Artist, L"\u00ff");
    EXPECT_EQ(p.record.Album, L"Z");
}

TEST(TagParser, FrameAreaShrinksByTheBytesUnsyncRemoved) {
    // Restored, TPE1 declares four content bytes where the data holds two; stored, the tag
    // is three bytes longer, which must not make room for it.
    const Bytes body = Concat({Frame23("TIT2", {0x00, 0xFF, 0xFF, 0xFF}), Ascii("TPE1"), Plain32(4), {0, 0}, {0x00, 'Z'}});
    const Parsed p = Parse(TagOf(3, 0x80, Unsynchronise(body)));
    EXPECT_EQ(p.record.Title, L"\u00ff\u00ff\u00ff");
    EXPECT_EQ(p.record.Artist, L"");
}

TEST(TagParser, UsesTheVersionTwoThreeExtendedHeaderSize) {
    // Size bytes 6: the first frame stands at data offset 10.
    const Parsed p = Parse(TagOf(3, 0x40, Concat({kExtHeader23, Frame23("TIT2", Latin1Text("Song"))})));
    EXPECT_EQ(p.record.Title, L"Song");
}

TEST(TagParser, UndoesVersionTwoFourUnsyncFrameByFrame) {
    const struct {
        const char* name;
        uint8_t tagFlags, frameFlags;
    } cases[] = {{"frame flag", 0x00, 0x02}, {"tag flag", 0x80, 0x00}, {"both", 0x80, 0x02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored 00 41 FF 00 42: the frame's size counts the stored bytes.
        const Bytes body = Concat({Frame24("TIT2", Unsynchronise({0x00, 'A', 0xFF, 'B'}), c.frameFlags),
                                   Frame24("TPE1", Latin1Text("Z"), c.frameFlags)});
        const Parsed p = Parse(TagOf(4, c.tagFlags, body));
        EXPECT_EQ(p.record.Title, L"A\u00ffB");
        EXPECT_EQ(p.record.Artist, L"Z");
    }
}

TEST(TagParser, SkipsGroupByteAndDataLengthIndicator) {
    // Flags 0x41: group identifier, then four synchsafe bytes of data length, then the data.
    // Nothing terminates "Hi": a content taken five bytes too long would run into TPE1.
    const Bytes content = {0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 'H', 'i'};
    const Parsed p = Parse(Tag(4, {Frame24("TIT2", content, 0x41), Frame24("TPE1", Latin1Text("Z"))}));
    EXPECT_EQ(p.record.Title, L"Hi");
    EXPECT_EQ(p.record.Artist, L"Z");
}

TEST(TagParser, SkipsTheGroupByteOfVersionTwoThree) {
    const Parsed p = Parse(Tag(3, {Frame23("TIT2", {0x07, 0x00, 'H', 'i'}, 0x20)}));
    EXPECT_EQ(p.record.Title, L"Hi");
}

TEST(TagParser, AcceptsVersionTwoFourFrameStoredWithAPlainSize) {
    // 383 content bytes stored as 00 00 01 7F: synchsafe that reads 255, and the four
    // bytes behind 255 bytes are no identifier, so the plain 383 is taken.
    Bytes frame = Frame24("TIT2", Concat({{0x00}, Bytes(382, 'a')}));
    const Bytes plain = Plain32(383);
    std::copy(plain.begin(), plain.end(), frame.begin() + 4);
    const Parsed p = Parse(Tag(4, {frame, Frame24("TPE1", Latin1Text("Z"))}, 10));
    EXPECT_EQ(p.record.Title, std::wstring(382, L'a'));
    EXPECT_EQ(p.record.Artist, L"Z");
}

TEST(TagParser, KeepsTheSynchsafeSizeWhenAFrameFollowsIt) {
    // 200 content bytes: synchsafe 01 48, plain reading would be 328.
    const Parsed p = Parse(Tag(4, {Frame24("TIT2", Concat({{0x00}, Bytes(199, 'b')})), Frame24("TPE1", Latin1Text("Z"))}, 200));
    EXPECT_EQ(p.record.Title, std::wstring(199, L'b'));
    EXPECT_EQ(p.record.Artist, L"Z");
}

TEST(TagParser, ReadsVersionTwoFourSizesOfEveryByte) {
    // A size that spans three synchsafe bytes, and one whose last byte has its top bit set:
    // no synchsafe integer, so the plain reading is taken at once.
    const struct {
        const char* name;
        int32_t content;
        Bytes sizeBytes;
    } cases[] = {{"synchsafe 01 1C 20", 20000, {0x00, 0x01, 0x1C, 0x20}}, {"plain 00 00 00 80", 128, {0x00, 0x00, 0x00, 0x80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes frame = Frame24("TIT2", Concat({{0x00}, Bytes(static_cast<size_t>(c.content - 1), 'c')}));
        std::copy(c.sizeBytes.begin(), c.sizeBytes.end(), frame.begin() + 4);
        const Parsed p = Parse(Tag(4, {frame, Frame24("TPE1", Latin1Text("Z"))}, 10));
        EXPECT_EQ(p.record.Title, std::wstring(static_cast<size_t>(c.content - 1), L'c'));
        EXPECT_EQ(p.record.Artist, L"Z");
    }
}

TEST(TagParser, ClearsTheRecordUnlessTheTagIsAnUpdate) {
    const struct {
        const char* name;
        uint8_t extFlags;
        std::wstring album;
    } cases[] = {{"not an update", 0x00, L""}, {"update", 0x40, L"old album"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = Parse(TagOf(4, 0x40, Concat({ExtHeader24(c.extFlags), Frame24("TIT2", Latin1Text("new"))})), Filled());
        EXPECT_EQ(p.record.Title, L"new");
        EXPECT_EQ(p.record.Album, c.album);
    }
}

TEST(TagParser, SeekOffsetCountsFromTheEndOfTheTag) {
    // A tag of 4086 data bytes at offset 0 whose seek frame says 1000.
    const Bytes seek = Frame24("SEEK", Plain32(1000));
    const struct {
        const char* name;
        uint8_t flags;
        int32_t next;
    } cases[] = {{"no footer", 0x00, 10 + 4086 + 1000}, {"footer", 0x10, 10 + 4086 + 10 + 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tag = Tag(4, {seek}, uint32_t(4086 - seek.size()), c.flags);
        if (c.flags & 0x10) tag = Concat({tag, V2Footer(c.flags, 4086)});
        EXPECT_EQ(Parse(tag).next, c.next);
        const CollectedTag collected = CollectBytes(tag);
        EXPECT_EQ(collected.next, c.next);
        EXPECT_TRUE(collected.frames.empty());  // a seek frame is never kept
    }
}

TEST(TagParser, LaterSeekFrameOverridesAnEarlierOne) {
    const Parsed p = Parse(Tag(4, {Frame24("SEEK", Plain32(5)), Frame24("SEEK", Plain32(7))}));
    EXPECT_EQ(p.next, 10 + 28 + 7);
}

TEST(TagParser, FaultsOnSizesNoSignedIntegerHolds) {
    const struct {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"seek value", Tag(4, {Frame24("SEEK", {0x80, 0x00, 0x00, 0x00})})},
        {"v2.3 frame size", Tag(3, {Concat({Ascii("TIT2"), {0x80, 0, 0, 1, 0, 0, 0}})})},
        {"v2.4 frame size, not synchsafe either", Tag(4, {Concat({Ascii("TIT2"), {0x80, 0, 0, 1, 0, 0, 0}})})},
        {"frame end", Tag(3, {Concat({Ascii("TIT2"), {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0}})})},
        {"v2.3 extended header size", TagOf(3, 0x40, {0x80, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", c.tag);
        std::optional<File> file = File::OpenRead(dir / "a.mp3");
        ID3v2Tag record;
        EXPECT_THROW(ParseID3v2Tag(*file, 0, record), OverflowFault) << c.name;
    }
}

TEST(TagParser, RejectsUnknownVersionsWithoutTouchingTheRecord) {
    for (uint8_t version : {0, 1, 5, 0xFF}) {
        const Parsed p = Parse(Tag(version, {Frame23("TIT2", Latin1Text("x"))}), Filled());
        EXPECT_EQ(p.next, -1);
        EXPECT_EQ(p.record.Title, L"old title") << int(version);
    }
}

TEST(TagParser, StopsAtPaddingAndAtAFrameRunningPastTheTag) {
    const Bytes afterPadding = Frame23("TALB", Latin1Text("hidden"));
    const struct {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"padding", TagOf(3, 0, Concat({Frame23("TIT2", Latin1Text("T")), Bytes(10, 0), afterPadding}))},
        {"frame past the tag",
         TagOf(3, 0, Concat({Frame23("TIT2", Latin1Text("T")), Ascii("TPE1"), Plain32(100), {0, 0, 0, 'x'}, afterPadding}))},
        {"v2.2 frame past the tag",
         TagOf(2, 0, Concat({Frame22("TT2", Latin1Text("T")), Ascii("TP1"), {0, 0, 99}, Frame22("TAL", Latin1Text("hidden"))}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = Parse(c.tag);
        EXPECT_EQ(p.record.Title, L"T");
        EXPECT_EQ(p.record.Artist, L"");
        EXPECT_EQ(p.record.Album, L"");
    }
}

TEST(TagParser, ReadsFrameHeadersThatEndExactlyAtTheTagsEnd) {
    // A last frame without content, its header the tag's last bytes, still empties its field.
    EXPECT_EQ(Parse(Tag(3, {Frame23("TIT2", Latin1Text("T")), Frame23("TIT2", {})})).record.Title, L"");
    EXPECT_EQ(Parse(Tag(2, {Frame22("TT2", Latin1Text("T")), Frame22("TT2", {})})).record.Title, L"");
}

TEST(TagParser, ChecksTheFourBytesBehindAFrameThatEndTheTag) {
    // Size bytes 00 00 01 04: synchsafe 132, plain 260. The four bytes behind 132 bytes,
    // the tag's last, are no identifier: the plain reading is taken and runs past the tag.
    const Bytes frame = Concat({Ascii("TIT2"), {0x00, 0x00, 0x01, 0x04, 0, 0}, {0x00}, Bytes(131, 'x')});
    EXPECT_EQ(Parse(TagOf(4, 0, Concat({frame, Ascii("abcd")}))).record.Title, L"");
    EXPECT_EQ(Parse(TagOf(4, 0, Concat({frame, Ascii("ABCD")}))).record.Title, std::wstring(131, L'x'));
}

TEST(TagParser, EmptyTagClearsTheRecord) {
    for (uint8_t flags : {0x00, 0x40}) {
        const Parsed p = Parse(V2Header(4, flags, 0), Filled());
        EXPECT_EQ(p.next, -1);
        EXPECT_EQ(p.record.Title, L"");
    }
}

TEST(TagParser, FrameWithoutContentReadsAsEmpty) {
    const Parsed p = Parse(Tag(3, {Frame23("TIT2", Latin1Text("T")), Frame23("TIT2", {}), Frame23("TPE1", Latin1Text("A"))}));
    EXPECT_EQ(p.record.Title, L"");
    EXPECT_EQ(p.record.Artist, L"A");
}

// Compressed and encrypted frames cannot be read: the field they name is emptied, and the
// walk goes on behind them.
TEST(TagParser, CompressedAndEncryptedFramesReadAsEmpty) {
    const struct {
        const char* name;
        uint8_t version, flags;
    } cases[] = {
        {"v2.3 compressed", 3, 0x80}, {"v2.3 encrypted", 3, 0x40}, {"v2.3 both and grouped", 3, 0xE0},
        {"v2.4 compressed", 4, 0x09}, {"v2.4 encrypted", 4, 0x04}, {"v2.4 unsynchronised and compressed", 4, 0x0B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes content = {0x00, 0x00, 0x00, 0x10, 0x01, 0x78, 0x9C, 0x03, 0x00};
        auto frame = c.version == 3 ? Frame23 : Frame24;
        const Parsed p = Parse(Tag(c.version, {frame("TIT2", Latin1Text("T"), 0, 0), frame("TIT2", content, c.flags, 0),
                                               frame("TPE1", Latin1Text("A"), 0, 0)}));
        EXPECT_EQ(p.record.Title, L"");
        EXPECT_EQ(p.record.Artist, L"A");
    }
}

TEST(TagParser, StartsAtTheGivenOffset) {
    const Bytes audio(37, 0x55);
    const Parsed p = Parse(Concat({audio, Tag(3, {Frame23("TIT2", Latin1Text("T"))})}), {}, 37);
    EXPECT_EQ(p.record.Title, L"T");
}

// ---- A header that declares more than the file holds ------------------------------------

// The bytes a header declares and the file lacks read as zero: a file cut short gives the
// same result as the same file padded with zeros to the declared size.
TEST(TagParser, FileCutShortReadsAsIfPaddedWithZeros) {
    const struct {
        const char* name;
        Bytes cut;        // a tag header and the first bytes of its data
        uint32_t declared;  // what the header says the data holds
        std::wstring title, artist;
        int32_t next;
    } cases[] = {
        {"frames in the file", Concat({Frame24("TIT2", Latin1Text("T")), Frame24("TPE1", Latin1Text("A"))}), 100000, L"T", L"A", -1},
        {"text cut short", Concat({Ascii("TIT2"), Synchsafe(50), {0, 0}, {0x00, 'H', 'e', 'l'}}), 1000, L"Hel", L"", -1},
        // The last stored byte pairs with the first zero the file lacks.
        {"UTF-16 cut after an odd byte", Concat({Ascii("TIT2"), Synchsafe(20), {0, 0}, {0x01, 0xFF, 0xFE, 0x41, 0x00, 0x42}}),
         1000, L"AB", L"", -1},
        {"description cut short", Concat({Ascii("TXXX"), Synchsafe(20), {0, 0}, {0x01, 0xFF, 0xFE, 0x41}}), 1000, L"", L"", -1},
        {"seek offset cut short", Concat({Ascii("SEEK"), Synchsafe(4), {0, 0}, {0x00, 0x01}}), 1000, L"", L"",
         10 + 1000 + 0x00010000},
        {"header cut short", Concat({Frame24("TIT2", Latin1Text("T")), Ascii("TPE")}), 1000, L"T", L"", -1},
        // Restored, the frame's bytes move down; behind them come zeros, not stale bytes.
        {"unsynchronised frame cut short", Concat({Ascii("TIT2"), Synchsafe(20), {0, 0x02}, {0x00, 'A', 0xFF, 0x00, 'B'}}), 1000,
         L"A\u00ffB", L"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut = Concat({V2Header(4, 0, c.declared), c.cut});
        Bytes padded = cut;
        padded.resize(10 + c.declared, 0);
        const Parsed fromCut = Parse(cut), fromPadded = Parse(padded);
        EXPECT_EQ(fromCut.record.Title, c.title);
        EXPECT_EQ(fromCut.record.Artist, c.artist);
        EXPECT_EQ(fromCut.next, c.next);
        EXPECT_EQ(fromPadded.record.Title, c.title);
        EXPECT_EQ(fromPadded.record.Artist, c.artist);
        EXPECT_EQ(fromPadded.next, c.next);
    }
}

TEST(TagParser, UnsyncOfAFileCutShortAfterFFRemovesTheZeroBehindIt) {
    // Stored: TIT2 of 13 bytes whose content starts 00 41 FF, then the file ends. Restored,
    // the FF swallows the first zero the file lacks, the data is one byte shorter than
    // declared, and the frame no longer fits: the title stays empty, as with the zeros.
    const struct {
        const char* name;
        uint8_t version, tagFlags, frameFlags;
    } cases[] = {{"v2.3 tag", 3, 0x80, 0x00}, {"v2.4 frame", 4, 0x00, 0x02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = 13;
        const Bytes size = c.version == 3 ? Plain32(n) : Synchsafe(n);
        Bytes tag = Concat({V2Header(c.version, c.tagFlags, 10 + n), Ascii("TIT2"), size, {0, c.frameFlags}, {0x00, 'A', 0xFF}});
        Bytes padded = tag;
        padded.resize(10 + 10 + n, 0);
        for (const Bytes& bytes : {tag, padded}) {
            const Parsed p = Parse(bytes, Filled());
            EXPECT_EQ(p.record.Title, c.version == 3 ? L"" : L"A\u00ff");
        }
    }
}

// Parses the file under an address-space limit of what the process uses plus 64 MB, in
// both modes, and exits 0 when it read the one frame the file holds.
[[noreturn]] void ParseUnderMemoryLimit(const std::filesystem::path& path) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    rlimit rl{};
    rl.rlim_cur = rl.rlim_max = limit;
    setrlimit(RLIMIT_AS, &rl);
    bool ok = false;
    try {
        ID3v2Tag record;
        ok = ReadID3v2(path, record) && record.Title == L"small file";
        std::optional<File> file = File::OpenRead(path);
        std::vector<KeptFrame> kept;
        TagOutcome outcome;
        CollectTag(*file, 0, kept, outcome);
        ok = ok && kept.size() == 1;
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    }
    std::exit(ok ? 0 : 1);
}

// A header that claims 256 MB in a file of 100 bytes costs no 256 MB.
TEST(TagParserDeathTest, HeaderClaimingMoreThanTheFileAllocatesOnlyTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    Bytes bytes = Concat({V2Header(4, 0, 0x0FFFFFFF), Frame24("TIT2", Latin1Text("small file"))});
    bytes.resize(100, 0);
    WriteFile(dir / "a.mp3", bytes);
    EXPECT_EXIT(ParseUnderMemoryLimit(dir / "a.mp3"), ::testing::ExitedWithCode(0), "");
}

// ---- The collecting walk -----------------------------------------------------------------

namespace {

struct KeptCase {
    std::string id;
    Bytes data;
    KeptFormat format{};
};

// The frames the collecting walk carries (stand-ins, which carry nothing, aside).
std::vector<KeptCase> Collect(const Bytes& bytes) {
    std::vector<KeptCase> out;
    for (const KeptFrame& f : CollectBytes(bytes).frames) {
        if (IsStandIn(f)) continue;
        EXPECT_EQ(size_t(f.Size), f.Data.size());
        out.push_back({std::string(f.ID.begin(), f.ID.end()), Bytes(f.Data.begin(), f.Data.begin() + f.Size), f.Format});
    }
    return out;
}

void ExpectKept(const std::vector<KeptCase>& got, const std::vector<KeptCase>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("kept frame " + std::to_string(i));
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].data, want[i].data);
        EXPECT_EQ(got[i].format.Compressed, want[i].format.Compressed);
        EXPECT_EQ(got[i].format.DecompressedSize, want[i].format.DecompressedSize);
        EXPECT_EQ(got[i].format.Encrypted, want[i].format.Encrypted);
        EXPECT_EQ(got[i].format.EncryptionMethod, want[i].format.EncryptionMethod);
    }
}

}  // namespace

TEST(TagCollector, KeepsEveryFrameInOrderWithoutItsHeader) {
    const Bytes pic = {0x00, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0x00, 0x03, 0x00, 0x89, 'P', 'N', 'G'};
    const auto kept = Collect(Tag(3, {Frame23("TIT2", Latin1Text("T")), Frame23("APIC", pic), Frame23("PRIV", {}),
                                      Frame23("TXXX", {0x00, 'd', 0x00, 'v'}), Frame23("TDOR", Latin1Text("2001-05-06"))},
                                  30));
    ExpectKept(kept, {{"TIT2", Latin1Text("T")}, {"APIC", pic}, {"TXXX", {0x00, 'd', 0x00, 'v'}}, {"TORY", Latin1Text("2001-05-06")}});
}

TEST(TagCollector, ConvertsVersionTwoTwoFramesAndLeavesOutCrm) {
    const Bytes pic = {0x00, 'P', 'N', 'G', 0x03, 0x00, 0xAA, 0xBB};
    const Bytes lnk = Concat({Ascii("TT2"), Ascii("http://l"), {0x00}});
    const auto kept = Collect(Tag(2, {Frame22("PIC", pic), Frame22("CRM", {0x01, 0x02}), Frame22("LNK", lnk),
                                      Frame22("TT2", {}), Frame22("XYZ", {0x09})}));
    ExpectKept(kept, {{"APIC", Concat({{0x00}, Ascii("image/png"), {0x00, 0x03, 0x00, 0xAA, 0xBB}})},
                      {"LINK", Concat({Ascii("TIT2"), Ascii("http://l"), {0x00}})},
                      {"XYZ", {0x09}}});
}

TEST(TagCollector, KeepsRestoredContentWithoutGroupByteAndDataLength) {
    const auto kept = Collect(TagOf(4, 0x80, Concat({Frame24("TIT2", {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 'A', 0xFF, 0x00, 'B'}, 0x41),
                                                     Frame24("PRIV", Unsynchronise({'o', 0xFF, 0xE0}), 0x02)})));
    ExpectKept(kept, {{"TIT2", {0x00, 'A', 0xFF, 'B'}}, {"PRIV", {'o', 0xFF, 0xE0}}});
}

// A compressed or encrypted frame is kept as stored, unsynchronisation undone, with the
// bytes its flags put in front of the data moved into its format.
TEST(TagCollector, KeepsCompressedAndEncryptedFramesAsStored) {
    const Bytes zlib = {0x78, 0x9C, 0xFF, 0x4B, 0x4C, 0x4A, 0x06, 0x00};  // stands for compressed data
    const Bytes cipher = {0xFF, 0xE1, 0x5A, 0x00, 0x33};
    const struct {
        const char* name;
        uint8_t version, tagFlags, frameFlags;
        Bytes content;  // the frame's content, unsynchronisation undone
        Bytes data;
        KeptFormat format;
    } cases[] = {
        {"v2.3 compressed", 3, 0x00, 0x80, Concat({Plain32(300), zlib}), zlib, {true, 300, false, 0}},
        {"v2.3 encrypted", 3, 0x00, 0x40, Concat({{0x81}, cipher}), cipher, {false, 0, true, 0x81}},
        {"v2.3 compressed, encrypted and grouped", 3, 0x00, 0xE0, Concat({Plain32(70000), {0x82, 0x05}, cipher}), cipher,
         {true, 70000, true, 0x82}},
        {"v2.3 compressed and grouped", 3, 0x00, 0xA0, Concat({Plain32(5), {0x09}, zlib}), zlib, {true, 5, false, 0}},
        {"v2.3 compressed in an unsynchronised tag", 3, 0x80, 0x80, Concat({Plain32(0x1FF), zlib}), zlib, {true, 0x1FF, false, 0}},
        {"v2.4 compressed with data length", 4, 0x00, 0x09, Concat({Synchsafe(300), zlib}), zlib, {true, 300, false, 0}},
        {"v2.4 compressed without data length", 4, 0x00, 0x08, zlib, zlib, {true, 0, false, 0}},
        {"v2.4 encrypted", 4, 0x00, 0x04, Concat({{0x90}, cipher}), cipher, {false, 0, true, 0x90}},
        {"v2.4 grouped, compressed, encrypted, with data length", 4, 0x00, 0x4D,
         Concat({{0x03, 0x91}, Synchsafe(70000), cipher}), cipher, {true, 70000, true, 0x91}},
        {"v2.4 compressed, own unsync", 4, 0x00, 0x0B, Concat({Synchsafe(300), zlib}), zlib, {true, 300, false, 0}},
        {"v2.4 encrypted in an unsynchronised tag", 4, 0x80, 0x04, Concat({{0xFF}, cipher}), cipher, {false, 0, true, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body;
        if (c.version == 3) {
            // v2.3 unsynchronises the whole tag, frame headers included, after the sizes were set.
            body = Concat({Frame23("COMM", c.content, c.frameFlags), Frame23("TPE1", Latin1Text("A"))});
            if (c.tagFlags & 0x80) body = Unsynchronise(body);
        } else {
            // v2.4 unsynchronises each frame's content; its size counts the stored bytes.
            const bool unsync = (c.tagFlags & 0x80) || (c.frameFlags & 0x02);
            body = Concat({Frame24("COMM", unsync ? Unsynchronise(c.content) : c.content, c.frameFlags), Frame24("TPE1", Latin1Text("A"))});
        }
        ExpectKept(Collect(TagOf(c.version, c.tagFlags, body)), {{"COMM", c.data, c.format}, {"TPE1", Latin1Text("A")}});
    }
}

TEST(TagCollector, LeavesOutFramesWithNothingOrNoSizeBehindTheirFlagBytes) {
    const Bytes tag = Tag(3, {Frame23("COMM", Plain32(300), 0x80), Frame23("TIT2", {0x07}, 0x20),
                              Frame23("PRIV", {0x05, 0x00, 0x00, 0x00}, 0x80),
                              Frame23("GEOB", Concat({{0x80, 0x00, 0x00, 0x00}, {0x78, 0x9C}}), 0x80),  // 2^31 bytes
                              Frame23("TPE1", Latin1Text("A"))});
    ExpectKept(Collect(tag), {{"TPE1", Latin1Text("A")}});
    EXPECT_EQ(Parse(tag).record.Artist, L"A");
}

// A field read from a frame that is not carried (no content, nothing behind its flag bytes,
// bytes the file lacks) has a stand-in where the frame stood, so that the writer knows the
// field's frame as the reader does; a stand-in a later frame overrides is not left behind.
TEST(TagCollector, StandsInForTheFrameAFieldIsReadFromWhenItIsNotKept) {
    const Bytes cut = Concat({V2Header(3, 0, 1000), Frame23("TPE1", Latin1Text("A")), Ascii("TPE1"), Plain32(40), {0, 0},
                              {0x00, 'B'}});
    const struct {
        const char* what;
        Bytes tag;
        std::vector<std::pair<std::string, int32_t>> entries;  // identifier, content size
        Text artist;  // as the reading walk gives it
    } cases[] = {
        {"without content", Tag(3, {Frame23("TPE1", Latin1Text("A")), Frame23("TIT2", Latin1Text("t")), Frame23("TPE1", {})}),
         {{"TPE1", 2}, {"TIT2", 2}, {"TPE1", 0}}, L""},
        {"v2.2 without content", Tag(2, {Frame22("TP1", Latin1Text("A")), Frame22("TP1", {})}), {{"TPE1", 2}, {"TPE1", 0}}, L""},
        {"nothing behind the flag bytes", Tag(3, {Frame23("TPE1", Latin1Text("A")), Frame23("TPE1", {0x07}, 0x20)}),
         {{"TPE1", 2}, {"TPE1", 0}}, L""},
        {"bytes the file lacks", cut, {{"TPE1", 2}, {"TPE1", 0}}, L"B"},
        {"overridden by a later frame", Tag(3, {Frame23("TPE1", {}), Frame23("TIT2", Latin1Text("t")), Frame23("TPE1", Latin1Text("A"))}),
         {{"TIT2", 2}, {"TPE1", 2}}, L"A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<KeptFrame> kept = CollectBytes(c.tag).frames;
        std::vector<std::pair<std::string, int32_t>> entries;
        for (const KeptFrame& k : kept) entries.emplace_back(std::string(k.ID.begin(), k.ID.end()), k.Size);
        EXPECT_EQ(entries, c.entries);
        const size_t last = kept.size() - 1;
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept[last].Fills, int32_t(RowIndex(*FieldFilledBy(L"TPE1"))));
        EXPECT_EQ(Parse(c.tag).record.Artist, c.artist);
    }
}

TEST(TagCollector, LeavesOutAFrameWhoseBytesTheFileLacks) {
    // The frame declares 40 content bytes; the file ends after 5.
    const Bytes cut = Concat({V2Header(3, 0, 1000), Frame23("TIT2", Latin1Text("T")), Ascii("APIC"), Plain32(40), {0, 0},
                              {0x00, 'i', 'm', 'g', 0x00}});
    ExpectKept(Collect(cut), {{"TIT2", Latin1Text("T")}});
}

// ---- Random tags -------------------------------------------------------------------------

namespace {

struct Outcome {
    bool overflow = false;
    int32_t next = -1;
    ID3v2Tag record;
};

Outcome ParseOutcome(const std::filesystem::path& path) {
    Outcome o;
    std::optional<File> file = File::OpenRead(path);
    try {
        o.next = ParseID3v2Tag(*file, 0, o.record);
    } catch (const OverflowFault&) {
        o.overflow = true;
    }
    return o;
}

// The collecting walk marks for each field the frame the reading walk took it from: one
// entry a field that reads a value, and that entry, when it carries content, gives the value.
void ExpectSameFieldFrames(const ID3v2Tag& read, const std::vector<KeptFrame>& kept) {
    for (size_t i = 0; i < kept.size(); ++i) {
        const KeptFrame& k = kept[i];
        if (k.Fills < 0) continue;
        const FieldRow& row = kFrameTable[size_t(k.Fills)];
        for (size_t j = i + 1; j < kept.size(); ++j)
            if (kept[j].Fills >= 0) ASSERT_NE(kFrameTable[size_t(kept[j].Fills)].field, row.field) << "two frames fill " << i;
        if (k.Size == 0 || k.Format.Compressed || k.Format.Encrypted) continue;
        ASSERT_EQ(ApplyRule(row.rule, DecodeFrameText(ByteView(k.Data).first(size_t(k.Size)), k.ID)), read.*(row.field))
            << "entry " << i << " fills " << std::string(row.id, row.id + 4);
    }
    for (const FieldRow& row : kFrameTable) {
        if ((read.*(row.field)).empty()) continue;
        ASSERT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const KeptFrame& k) {
            return k.Fills >= 0 && kFrameTable[size_t(k.Fills)].field == row.field;
        })) << "no frame fills " << std::string(row.id, row.id + 4);
    }
}

struct CollectOutcome {
    bool overflow = false;
    int32_t next = -1;
    std::vector<KeptFrame> kept;
};

CollectOutcome CollectOutcomeOf(const std::filesystem::path& path) {
    CollectOutcome o;
    std::optional<File> file = File::OpenRead(path);
    try {
        TagOutcome outcome;
        o.next = CollectTag(*file, 0, o.kept, outcome);
    } catch (const OverflowFault&) {
        o.overflow = true;
    }
    return o;
}

// Frames and stray bytes of every kind the parser handles, with FF bytes for unsync to find.
Bytes RandomBody(std::mt19937& rng, uint8_t version) {
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    static const char* ids[] = {"TIT2", "TXXX", "COMM", "WXXX", "WOAR", "USLT", "SEEK", "APIC", "TDOR", "TCON"};
    static const char* ids22[] = {"TT2", "TXX", "COM", "WXX", "WAR", "ULT", "PIC", "LNK", "CRM", "TCO"};
    Bytes body;
    if (version >= 3 && pick(4) == 0) body = version == 3 ? kExtHeader23 : ExtHeader24(uint8_t(pick(2) * 0x40));
    for (int i = pick(6); i > 0; --i) {
        Bytes content(size_t(pick(24)));
        for (uint8_t& b : content) b = pick(5) == 0 ? 0xFF : pick(3) == 0 ? 0x00 : uint8_t(rng());
        if (!content.empty() && pick(2) == 0) content[0] = uint8_t(pick(5));  // an encoding byte
        Bytes frame;
        if (version == 2) frame = Frame22(ids22[pick(10)], content);
        else if (version == 3) frame = Frame23(ids[pick(10)], content, uint8_t(pick(3) == 0 ? rng() : 0));
        else frame = Frame24(ids[pick(10)], content, uint8_t(pick(3) == 0 ? rng() : 0));
        if (pick(8) == 0) frame[4 + pick(3)] = uint8_t(rng());  // a size that lies
        body = Concat({body, frame});
    }
    body.resize(body.size() + size_t(pick(12)), 0);
    if (pick(3) == 0) body = Unsynchronise(body);
    return body;
}

}  // namespace

// Whatever a damaged tag holds, the parser reads only inside its buffers and fails only with
// an overflow fault; and a file cut short reads as the same file padded with zeros.
TEST(TagParser, RandomTagsCutShortReadAsIfPaddedWithZeros) {
    const uint32_t seed = 20240611;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    for (int round = 0; round < 1500; ++round) {
        const uint8_t version = uint8_t(2 + rng() % 3);
        const uint8_t flags = uint8_t(rng() % 2 ? 0 : rng() & 0xD0);
        const Bytes body = RandomBody(rng, version);
        const uint32_t declared = uint32_t(body.size() + rng() % 64);
        Bytes cut = Concat({V2Header(version, flags, declared), body});
        cut.resize(std::min<size_t>(cut.size(), 10 + rng() % (body.size() + 1)));
        Bytes padded = cut;
        padded.resize(10 + declared, 0);
        WriteFile(dir / "cut.mp3", cut);
        WriteFile(dir / "padded.mp3", padded);
        SCOPED_TRACE("round " + std::to_string(round));

        const Outcome a = ParseOutcome(dir / "cut.mp3"), b = ParseOutcome(dir / "padded.mp3");
        ASSERT_EQ(a.overflow, b.overflow);
        ASSERT_EQ(a.next, b.next);
        for (int32_t i = 0; i < 58; ++i) {
            Text id, va, vb;
            GetV2Field(i, a.record, id, va);
            GetV2Field(i, b.record, id, vb);
            ASSERT_EQ(va, vb) << "index " << i;
        }
        const CollectOutcome c = CollectOutcomeOf(dir / "padded.mp3");
        ASSERT_EQ(c.overflow, b.overflow);
        if (!c.overflow) ASSERT_EQ(c.next, b.next);
        for (const KeptFrame& f : c.kept) ASSERT_EQ(size_t(f.Size), f.Data.size());
        if (!c.overflow) ExpectSameFieldFrames(b.record, c.kept);
        CollectOutcomeOf(dir / "cut.mp3");
    }
}
