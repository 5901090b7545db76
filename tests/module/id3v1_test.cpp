/*
 * Tests reading, writing and removing the 128-byte ID3v1 block at the end of a file. The tests
 * build files from byte fixtures in temporary directories, call the module, and compare either the
 * decoded record or the raw bytes left on disk. The tables of fields and refusals run one file per
 * row, with the row's label in the failure message. Later tests inject faults, a size limit or a
 * concurrent append, and check that a save that reports failure has left the earlier bytes in
 * place. Injected faults and the file hook act on the module's own file operations, so they must
 * end before a later call is expected to succeed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "file_faults.h"
#include "mdlID3/bytes.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "support.h"

using namespace mdlID3;
namespace fs = std::filesystem;

namespace {

// Gives an empty result for a file under 128 bytes, since end() - 128 would otherwise point before
// the start. Callers that index the result must first know that the file is long enough.
Bytes LastBlock(const fs::path& path) {
    const Bytes all = ReadFile(path);
    return all.size() < 128 ? Bytes{} : Bytes(all.end() - 128, all.end());
}

// Compares field by field, so a failure shows which text differs, and it goes on after a mismatch
// so that one run shows them all.
void ExpectTag(const ID3v1Tag& got, const ID3v1Tag& want, const std::string& what) {
    EXPECT_EQ(got.Artist, want.Artist) << what;
    EXPECT_EQ(got.Album, want.Album) << what;
    EXPECT_EQ(got.Title, want.Title) << what;
    EXPECT_EQ(got.Year, want.Year) << what;
    EXPECT_EQ(got.Genre, want.Genre) << what;
    EXPECT_EQ(got.Comment, want.Comment) << what;
    EXPECT_EQ(got.Track, want.Track) << what;
}

// What the caller had in its record before a read that must not touch it.
const ID3v1Tag kUntouched = {.Artist = L"a", .Album = L"b", .Title = L"c", .Year = L"d",
                             .Genre = L"e", .Comment = L"f", .Track = L"g"};

// The block comes in by value, so the caller's copy stays as it was and one fixture can serve
// several rows. The offset is not checked and must lie inside the block.
Bytes WithByte(Bytes block, size_t offset, uint8_t value) {
    block[offset] = value;
    return block;
}

}  // namespace

// Each row is a raw block and the record it must decode to. Fields a row does not name are
// expected to be empty, so the genre 148 row, with {} as its record, also demands that nothing
// else is filled.
TEST(ReadID3v1, ReadsTheFieldsOfEitherLayout) {
    struct Case {
        const char* what;
        Bytes block;
        ID3v1Tag tag;
    };
    // Strings with a zero inside are built with an explicit length, as std::string("Ab\0Cd", 5):
    // built from the literal alone, the string would stop at the zero, and the row would no longer
    // test what lies behind it.
    const Case cases[] = {
        {"v1.1 with a track",
         V1Block({.title = "Title", .artist = "Artist", .album = "Album", .year = "2004", .comment = "Comment",
                  .track = 5, .genre = 17}),
         {.Artist = L"Artist", .Album = L"Album", .Title = L"Title", .Year = L"2004", .Genre = L"Rock",
          .Comment = L"Comment", .Track = L"5"}},
        {"v1.0: comment of 30 letters", V1Block({.comment = std::string(30, 'c')}),
         {.Comment = Text(30, L'c')}},
        // Bytes 125 and 126 both zero: ID3v1.0, whose comment just ends early.
        {"v1.0: no track", V1Block({.comment = "Hi", .track = 0}), {.Comment = L"Hi"}},
        // Byte 125 not zero: ID3v1.0, byte 126 is comment text.
        {"v1.0: byte 125 is text", WithByte(V1Block({.comment = std::string(28, 'c'), .track = 7}), 125, 'x'),
         {.Comment = Text(28, L'c') + L"x\u0007"}},
        {"track 255", V1Block({.track = 255}), {.Track = L"255"}},
        {"full-width fields have no terminator",
         V1Block({.title = std::string(30, 't'), .artist = std::string(30, 'a'), .album = std::string(30, 'b'),
                  .year = "1999"}),
         {.Artist = Text(30, L'a'), .Album = Text(30, L'b'), .Title = Text(30, L't'), .Year = L"1999"}},
        {"text after the first zero is ignored", V1Block({.title = std::string("Ab\0Cd", 5), .artist = std::string("\0X", 2)}),
         {.Title = L"Ab"}},
        {"outer spaces are stripped", V1Block({.title = "  Two words  ", .year = " 99 ", .comment = " c "}),
         {.Title = L"Two words", .Year = L"99", .Comment = L"c"}},
        {"line feeds read as CR LF, CRs are dropped", V1Block({.comment = "a\nb\r\nc\rd"}),
         {.Comment = L"a\r\nb\r\ncd"}},
        {"Windows-1252", V1Block({.title = "\x80 Caf\xE9", .artist = "\x8D"}),
         {.Artist = L"\u008D", .Title = L"\u20AC Caf\u00E9"}},
        {"genre 147", V1Block({.genre = 147}), {.Genre = L"SynthPop"}},
        {"genre 0", V1Block({.genre = 0}), {.Genre = L"Blues"}},
        {"genre 148 is off the list", V1Block({.genre = 148}), {}},
        {"genre 200", V1Block({.genre = 200}), {}},
        {"genre 255 is none", V1Block({.genre = 255}), {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", Concat({Audio(300), c.block}));
        // Starting from a filled record shows that a successful read replaces every field: text
        // left over from before the call would differ from the empty fields the row expects.
        ID3v1Tag tag = kUntouched;
        ASSERT_TRUE(ReadID3v1(dir / "a.mp3", tag)) << c.what;
        ExpectTag(tag, c.tag, c.what);
    }
}

// With no audio in front, the block starts at offset 0, the smallest file in which one can be
// found.
TEST(ReadID3v1, ReadsAFileThatIsOnlyTheBlock) {
    TempDir dir;
    WriteFile(dir / "a.mp3", V1Block({.title = "T"}));
    ID3v1Tag tag;
    EXPECT_TRUE(ReadID3v1(dir / "a.mp3", tag));
    EXPECT_EQ(tag.Title, L"T");
}

// A refused read must return false and also leave the caller's seven fields as they were, unlike a
// successful one, which clears those the block does not fill.
TEST(ReadID3v1, LeavesTheRecordAloneWithoutABlock) {
    const Bytes block = V1Block({.title = "T"});
    struct Case {
        const char* what;
        Bytes file;
    };
    // Only the last 128 bytes count. In the last row the block starts at offset 10 of a 139-byte
    // file, so the bytes looked at start at offset 11, with "AG", and the signature does not
    // match. The 127-byte row has the whole signature but lacks the final byte.
    const Case cases[] = {
        {"no block", Audio(1000)},
        {"empty file", {}},
        {"shorter than a block", Bytes(block.begin(), block.end() - 1)},
        {"lower-case signature", Concat({Audio(10), WithByte(block, 0, 't')})},
        {"block one byte too early", Concat({Audio(10), block, {0}})},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", c.file);
        ID3v1Tag tag = kUntouched;
        EXPECT_FALSE(ReadID3v1(dir / "a.mp3", tag)) << c.what;
        ExpectTag(tag, kUntouched, c.what);
    }
}

TEST(ReadID3v1, FailsOnAFileItCannotOpenOrRead) {
    TempDir dir;
    ID3v1Tag tag = kUntouched;
    EXPECT_FALSE(ReadID3v1(dir / "missing.mp3", tag));
    // Opening for a read must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing.mp3"));
    // A directory exists as a path but has no bytes to read as a file, so it must fail like a
    // missing one.
    EXPECT_FALSE(ReadID3v1(dir.path(), tag));

    WriteFile(dir / "a.mp3", Concat({Audio(10), V1Block({.title = "T"})}));
    // Open, size query and read fail in turn on a file that does hold a block, so a false result
    // here can come only from the injected fault.
    for (FileOp op : {FileOp::Open, FileOp::Stat, FileOp::Read}) {
        FailFileOp fail(op);
        EXPECT_FALSE(ReadID3v1(dir / "a.mp3", tag)) << int(op);
    }
    // One check is enough for the five calls above, because they all got the same record and a
    // change by any of them would still show.
    ExpectTag(tag, kUntouched, "after the failures");
}

// The track is a text in the record but a single byte in the block, so it has to be parsed. The
// rows pin the odd cases: "2.5" gives 2, "1e2" gives 100, "007" gives 7 while "0007" gives 0, and
// "256" gives 0 instead of wrapping around.
TEST(WriteID3v1, StoresTheTrackOnlyWhenItIsOneTo255) {
    struct Case {
        Text track;
        uint8_t stored;
    };
    const Case cases[] = {
        {L"7", 7},   {L"007", 7},  {L" 12 ", 12}, {L"255", 255}, {L"1", 1},     {L"2.5", 2},   {L"+9", 9},
        {L"1e2", 100}, {L"0", 0},  {L"256", 0},  {L"1000", 0},  {L"abc", 0},   {L"-3", 0},    {L"", 0},
        {L"0.4", 0}, {L"  7", 7}, {L"0007", 0}, {L"7 8", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", Audio(200));
        // ASSERT leaves the test on failure, so the bytes below are indexed only after a write
        // that reported success.
        ASSERT_TRUE(WriteID3v1(dir / "a.mp3", {.Track = c.track}, false));
        const Bytes block = LastBlock(dir / "a.mp3");
        // Byte 125 is zero even when no track is stored. It is what tells a v1.1 reader that byte
        // 126 is a track and not comment text.
        EXPECT_EQ(block[125], 0) << ::testing::PrintToString(c.track);
        EXPECT_EQ(block[126], c.stored) << ::testing::PrintToString(c.track);
    }
}

// The name is matched without regard to case or outer spaces, and 255 stands for no match. Zero
// cannot mean that, since it is the index of Blues. A number in parentheses such as "(17)" is not
// resolved to an index.
TEST(WriteID3v1, StoresTheGenreIndex) {
    struct Case {
        Text genre;
        uint8_t stored;
    };
    const Case cases[] = {{L"rock", 17}, {L"  Hard Rock ", 79}, {L"SynthPop", 147}, {L"Blues", 0},
                          {L"", 255},    {L"My own", 255},      {L"(17)", 255}};
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", Audio(200));
        ASSERT_TRUE(WriteID3v1(dir / "a.mp3", {.Genre = c.genre}, false));
        EXPECT_EQ(LastBlock(dir / "a.mp3")[127], c.stored) << ::testing::PrintToString(c.genre);
    }
}

// The block is always ID3v1.1: comment 28 bytes, a zero byte, the track. Texts are cut to
// their fields, never stripped, and the comment's CR LF pairs become single spaces.
TEST(WriteID3v1, WritesTheV11Layout) {
    struct Case {
        const char* what;
        ID3v1Tag tag;
        V1BlockFields block;
    };
    // In the row with lone breaks, "c\r\r\nd" becomes "c\r d": the first CR has no LF directly
    // behind it and stays, and only the pair after it turns into a space. A comment of 30 letters
    // is cut to 28 because the last two bytes of its field are taken by the zero and the track.
    const Case cases[] = {
        {"every field",
         {.Artist = L"Artist", .Album = L"Album", .Title = L"Title", .Year = L"2004", .Genre = L"Rock",
          .Comment = L"Comment", .Track = L"3"},
         {.title = "Title", .artist = "Artist", .album = "Album", .year = "2004", .comment = "Comment", .track = 3,
          .genre = 17}},
        {"nothing", {}, {.track = 0}},
        {"cut to the fields",
         {.Artist = Text(31, L'a'), .Album = Text(40, L'b'), .Title = Text(40, L't'), .Year = L"2004x",
          .Comment = Text(30, L'c')},
         {.title = std::string(30, 't'), .artist = std::string(30, 'a'), .album = std::string(30, 'b'),
          .year = "2004", .comment = std::string(28, 'c'), .track = 0}},
        {"line breaks", {.Comment = L"line1\r\nline2"}, {.comment = "line1 line2", .track = 0}},
        {"lone CR and LF stay", {.Comment = L"a\rb\nc\r\r\nd"}, {.comment = "a\rb\nc\r d", .track = 0}},
        {"spaces are kept", {.Title = L"  x  ", .Year = L" 99 "}, {.title = "  x  ", .year = " 99 ", .track = 0}},
        {"Windows-1252, '?' for the rest", {.Artist = L"\u20AC Caf\u00E9", .Title = L"\u03A9mega \u65E5"},
         {.title = "?mega ?", .artist = "\x80 Caf\xE9", .track = 0}},
        {"the tag's own signature is not taken from the record", {.Title = L"TAG"}, {.title = "TAG", .track = 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", Audio(200));
        ASSERT_TRUE(WriteID3v1(dir / "a.mp3", c.tag, false)) << c.what;
        // Comparing the whole block also covers the padding and the fields the row leaves empty,
        // which a check through ReadID3v1 would not show.
        EXPECT_EQ(LastBlock(dir / "a.mp3"), V1Block(c.block)) << c.what;
    }
}

// The first write makes the 1000 bytes 1128, and the second must leave it at 1128. Appending again
// would give 1256 bytes with a stale block in the middle.
TEST(WriteID3v1, AppendsABlockOrReplacesTheOneThere) {
    TempDir dir;
    const fs::path path = dir / "a.mp3";
    const Bytes audio = Audio(1000);
    WriteFile(path, audio);
    ASSERT_TRUE(WriteID3v1(path, {.Title = L"First"}, false));
    EXPECT_EQ(ReadFile(path), Concat({audio, V1Block({.title = "First", .track = 0})}));
    ASSERT_TRUE(WriteID3v1(path, {.Title = L"Second", .Track = L"2"}, false));
    EXPECT_EQ(ReadFile(path), Concat({audio, V1Block({.title = "Second", .track = 2})}));
}

TEST(WriteID3v1, AppendsToShortFiles) {
    for (size_t size : {0, 1, 3, 127}) {
        TempDir dir;
        // A short file that starts with "TAG" is no block: the block needs 128 bytes.
        Bytes start = Ascii("TAG");
        // Sizes 0 and 1 cut the signature off, 3 keeps just "TAG", and 127 pads it with zeros to
        // one byte less than a block. A writer that looked for the signature without checking the
        // length would overwrite these bytes instead of appending.
        start.resize(size);
        WriteFile(dir / "a.mp3", start);
        ASSERT_TRUE(WriteID3v1(dir / "a.mp3", {.Title = L"T"}, false)) << size;
        EXPECT_EQ(ReadFile(dir / "a.mp3"), Concat({start, V1Block({.title = "T", .track = 0})})) << size;
    }
}

TEST(WriteID3v1, ClearsTheReadOnlyBitWhenAsked) {
    TempDir dir;
    const fs::path path = dir / "a.mp3";
    WriteFile(path, Audio(200));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(WriteID3v1(path, {.Title = L"T"}, true));
    // Only the owner's write bit is added, 0444 to 0644, so group and others gain no access they
    // did not have. The cleared bit also stays cleared after the save.
    EXPECT_EQ(Perms(path), fs::perms(0644));
    EXPECT_EQ(ReadFile(path).size(), 328u);
}

TEST(WriteID3v1, FailsOnAReadOnlyFileWhenNotAskedToClearIt) {
    // Root passes the permission check whatever the mode says, so the expected failures could not
    // occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to read-only files";
    TempDir dir;
    const fs::path path = dir / "a.mp3";
    WriteFile(path, Audio(200));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(WriteID3v1(path, {.Title = L"T"}, false));
    EXPECT_FALSE(RemoveID3v1(path, false));
    EXPECT_EQ(ReadFile(path), Audio(200));
}

TEST(WriteID3v1, FailsOnAMissingFileAndCreatesNothing) {
    TempDir dir;
    // The read-only flag is true here, so the step that clears the bit also meets a path that does
    // not exist, and it must end in a plain false.
    EXPECT_FALSE(WriteID3v1(dir / "missing.mp3", {.Title = L"T"}, true));
    EXPECT_FALSE(fs::exists(dir / "missing.mp3"));
    EXPECT_FALSE(WriteID3v1(dir.path(), {.Title = L"T"}, true));
}

// Reading back is not the identity, so each row has its own expected record. Some loss happens on
// writing: long texts are cut, unknown genres become 255 and letters outside Windows-1252 become
// '?'. Some happens on reading: "  padded  " is stored with as many spaces as fit its field and
// stripped only when read.
TEST(WriteID3v1, ReadsBackWhatItWrote) {
    struct Case {
        const char* what;
        ID3v1Tag written, read;
    };
    const Case cases[] = {
        {"plain",
         {.Artist = L"Artist", .Album = L"Album", .Title = L"Title", .Year = L"1987", .Genre = L"Jazz",
          .Comment = L"Nice", .Track = L"12"},
         {.Artist = L"Artist", .Album = L"Album", .Title = L"Title", .Year = L"1987", .Genre = L"Jazz",
          .Comment = L"Nice", .Track = L"12"}},
        {"what the block cannot hold",
         {.Artist = L"  padded  ", .Album = Text(35, L'b'), .Title = L"\u00C9t\u00E9 \u20AC", .Year = L"19999",
          .Genre = L"jazz", .Comment = L"one\r\ntwo", .Track = L" 007 "},
         {.Artist = L"padded", .Album = Text(30, L'b'), .Title = L"\u00C9t\u00E9 \u20AC", .Year = L"1999",
          .Genre = L"Jazz", .Comment = L"one two", .Track = L"7"}},
        {"lost track and genre", {.Genre = L"Mine", .Comment = Text(30, L'c'), .Track = L"300"},
         {.Comment = Text(28, L'c')}},
        {"Cyrillic is lost", {.Title = L"\u041F\u0435\u0441\u043D\u044F"}, {.Title = L"?????"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", Audio(500));
        ASSERT_TRUE(WriteID3v1(dir / "a.mp3", c.written, false)) << c.what;
        // Track "300" is stored as 0 and genre "Mine" as 255. Both must come back as empty texts,
        // not as the values already in this record.
        ID3v1Tag tag = kUntouched;
        ASSERT_TRUE(ReadID3v1(dir / "a.mp3", tag)) << c.what;
        ExpectTag(tag, c.read, c.what);
    }
}

// A write that cannot be completed leaves the file as it was: the appended block is cut
// off again, an overwritten one is written back.
TEST(WriteID3v1, LeavesTheFileAsItWasWhenAWriteFails) {
    struct Case {
        const char* what;
        FileOp op;
        int first, times;
    };
    // A failed read must stop the write even for a file without a block: until the last 128 bytes
    // are known, the writer cannot tell whether to append or to replace.
    const Case cases[] = {
        {"cannot open", FileOp::Open, 1, 1},
        {"no size", FileOp::Stat, 1, 1},
        {"cannot read the old block", FileOp::Read, 1, 1},
        {"write fails", FileOp::Write, 1, 1},
    };
    const Bytes audio = Audio(1000);
    const Bytes tagged = Concat({audio, V1Block({.title = "Old", .track = 1, .genre = 3})});
    // The 1000-byte input takes the appending path and the 1128-byte one the replacing path, so
    // the four faults make eight runs. The length is also what picks the label below.
    for (const Bytes& before : {audio, tagged}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (before.size() == audio.size() ? ", appending" : ", in place");
            TempDir dir;
            WriteFile(dir / "a.mp3", before);
            FailFileOp fail(c.op, c.first, c.times);
            EXPECT_FALSE(WriteID3v1(dir / "a.mp3", {.Title = L"New", .Track = L"9"}, false)) << what;
            EXPECT_EQ(ReadFile(dir / "a.mp3"), before) << what;
        }
    }
}

// Once the block is written the file holds the new tag: a failed flush is reported as done,
// with the weaker durability named, never as a failure over a changed file.
TEST(WriteID3v1, ReportsAFailedFlushAsDoneNotFlushed) {
    const Bytes audio = Audio(1000);
    TempDir dir;
    WriteFile(dir / "a.mp3", audio);
    Report report;
    {
        // The fault lives in its own scope so that it is gone before the file is read back.
        FailFileOp fail(FileOp::Sync, 1, 1);
        EXPECT_TRUE(WriteID3v1Ex(dir / "a.mp3", {.Title = L"New", .Track = L"9"}, false, report));
    }
    // The bool alone cannot tell this from a full success: it is true in both cases, and only the
    // status says that the flush failed.
    EXPECT_EQ(report.status, Status::DoneNotFlushed);
    ID3v1Tag tag;
    ASSERT_TRUE(ReadID3v1(dir / "a.mp3", tag));
    EXPECT_EQ(tag.Title, L"New");
}

// A full disk: the write gets part of the block out, then fails.
TEST(WriteID3v1, UndoesAShortWrite) {
    const Bytes audio = Audio(1000);
    const Bytes tagged = Concat({audio, V1Block({.title = "Old", .track = 1, .genre = 3})});
    for (const Bytes& before : {audio, tagged}) {
        TempDir dir;
        WriteFile(dir / "a.mp3", before);
        {
            // The limit is 1064 bytes, so 64 of the block's 128 bytes fit. When appending, those
            // 64 must be cut off again. When replacing, offsets 1000 to 1063 may already hold the
            // new block and must get the old bytes back, while those from 1064 on lie past the
            // limit and could not be changed.
            FileSizeLimit limit(audio.size() + 64);
            EXPECT_FALSE(WriteID3v1(dir / "a.mp3", {.Title = L"New"}, false));
        }
        EXPECT_EQ(ReadFile(dir / "a.mp3"), before) << before.size();
    }
}

TEST(RemoveID3v1, CutsTheBlock) {
    TempDir dir;
    const Bytes audio = Audio(1000);
    WriteFile(dir / "a.mp3", Concat({audio, V1Block({.title = "T"})}));
    EXPECT_TRUE(RemoveID3v1(dir / "a.mp3", false));
    EXPECT_EQ(ReadFile(dir / "a.mp3"), audio);

    // A file that is nothing but the block becomes an empty file. It is not deleted.
    WriteFile(dir / "b.mp3", V1Block({.title = "T"}));
    EXPECT_TRUE(RemoveID3v1(dir / "b.mp3", false));
    EXPECT_EQ(fs::file_size(dir / "b.mp3"), 0u);
}

TEST(RemoveID3v1, ChangesNothingWithoutABlock) {
    const Bytes block = V1Block({.title = "T"});
    struct Case {
        const char* what;
        Bytes file;
        bool result;
    };
    // Having nothing to remove counts as success, but only when the file has the 128 bytes needed
    // to look for a block. Below that the result is false, and in both cases the bytes stay as
    // they were.
    const Case cases[] = {
        {"no block", Audio(1000), true},
        {"exactly 128 bytes, no block", Audio(128), true},
        {"block one byte too early", Concat({Audio(10), block, {0}}), true},
        {"shorter than a block", Bytes(block.begin(), block.end() - 1), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "a.mp3", c.file);
        EXPECT_EQ(RemoveID3v1(dir / "a.mp3", false), c.result) << c.what;
        EXPECT_EQ(ReadFile(dir / "a.mp3"), c.file) << c.what;
    }
}

TEST(RemoveID3v1, ClearsTheReadOnlyBitWhenAsked) {
    TempDir dir;
    const fs::path path = dir / "a.mp3";
    WriteFile(path, Concat({Audio(10), V1Block({})}));
    // Starting from 0440 shows that the other bits are carried over: the result is 0640, still
    // with no access for others.
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    EXPECT_TRUE(RemoveID3v1(path, true));
    EXPECT_EQ(Perms(path), fs::perms(0640));
    EXPECT_EQ(ReadFile(path), Audio(10));
}

TEST(RemoveID3v1, FailsOnAMissingFileAndCreatesNothing) {
    TempDir dir;
    EXPECT_FALSE(RemoveID3v1(dir / "missing.mp3", true));
    EXPECT_FALSE(fs::exists(dir / "missing.mp3"));
}

TEST(RemoveID3v1, ReportsAFailedReadOrCut) {
    const Bytes before = Concat({Audio(1000), V1Block({.title = "T"})});
    // SetEnd is the step that cuts the file, so its failure comes last, after the block has been
    // found. As nothing is written before the cut, no step needs undoing and the file keeps its
    // 1128 bytes.
    for (FileOp op : {FileOp::Open, FileOp::Stat, FileOp::Read, FileOp::SetEnd}) {
        TempDir dir;
        WriteFile(dir / "a.mp3", before);
        FailFileOp fail(op);
        EXPECT_FALSE(RemoveID3v1(dir / "a.mp3", false)) << int(op);
        EXPECT_EQ(ReadFile(dir / "a.mp3"), before) << int(op);
    }
}

// The module's offsets are signed 32-bit: a file of 2 GiB or more is refused as if it
// could not be opened, and a write that would take a file there is a fault.
TEST(ID3v1, RefusesFilesOfTwoGiBOrMore) {
    TempDir dir;
    const fs::path big = dir / "big.mp3", below = dir / "below.mp3";
    const Bytes block = V1Block({.title = "T"});
    // The two files stand on either side of the limit, one at it and one a single byte below. They
    // are sparse so that the test does not have to fill 2 GiB of disk.
    if (!MakeSparseFile(big, kMaxFileSize) || !MakeSparseFile(below, kMaxFileSize - 1))
        GTEST_SKIP() << "the temporary file system does not take 2 GiB sparse files";
    ASSERT_TRUE(WriteAt(big, kMaxFileSize - 128, block));
    ASSERT_TRUE(WriteAt(below, kMaxFileSize - 1 - 128, block));

    ID3v1Tag tag = kUntouched;
    EXPECT_FALSE(ReadID3v1(big, tag));
    ExpectTag(tag, kUntouched, "2 GiB");
    EXPECT_FALSE(WriteID3v1(big, {.Title = L"New"}, true));
    EXPECT_FALSE(RemoveID3v1(big, true));
    EXPECT_EQ(fs::file_size(big), uint64_t(kMaxFileSize));
    // Size and tail together show that the refused write and removal left the block alone. Only
    // the tail is read, to avoid loading the whole file into memory.
    EXPECT_EQ(ReadFrom(big, kMaxFileSize - 128), block);

    EXPECT_TRUE(ReadID3v1(below, tag));
    EXPECT_EQ(tag.Title, L"T");
    EXPECT_TRUE(WriteID3v1(below, {.Title = L"New"}, true));
    // Replacing leaves the length as it is, so it is allowed right below the limit, where
    // appending another 128 bytes would not be.
    EXPECT_EQ(ReadFrom(below, kMaxFileSize - 1 - 128), V1Block({.title = "New", .track = 0}));
    EXPECT_TRUE(RemoveID3v1(below, true));
    EXPECT_EQ(fs::file_size(below), uint64_t(kMaxFileSize - 1 - 128));

    // Appending would end the file past the signed 32-bit range.
    ASSERT_TRUE(MakeSparseFile(below, kMaxFileSize - 100));
    // The file has no block, so the write would append: 100 bytes below the limit plus 128 would
    // end 28 bytes past it. This is thrown as a fault, not returned as false, and must come before
    // any byte is written.
    EXPECT_THROW(WriteID3v1(below, {.Title = L"New"}, true), OverflowFault);
    EXPECT_EQ(fs::file_size(below), uint64_t(kMaxFileSize - 100));
}

// Bytes another program appends once the save holds the file's lock, before each file
// operation from there on up to the one that changes the file (within that one system call
// no check can see them): the ID3v1 write and removal either keep them or refuse with
// ChangedByOther, never overwrite or cut them and say the file holds what was asked.
TEST(WriteID3v1, NeverLosesBytesAppendedAfterTheLock) {
    TempDir dir;
    const fs::path path = dir.path() / "song.mp3";
    const Bytes song = MpegFrames(4);
    // At 300 bytes the addition is longer than a block, so after it the last 128 bytes of the file
    // are all 'x' and the old block no longer stands at the end.
    const Bytes more(300, 'x');
    const ID3v1Tag tag = {.Title = L"Title"};
    const struct {
        const char* what;
        Bytes before;
        std::function<bool(Report&)> save;
    } cases[] = {
        {"write, no block", song, [&](Report& r) { return WriteID3v1Ex(path, tag, false, r); }},
        {"write over a block", Concat({song, V1Block({.title = "Old"})}),
         [&](Report& r) { return WriteID3v1Ex(path, tag, false, r); }},
        {"remove", Concat({song, V1Block({.title = "Old"})}), [&](Report& r) { return RemoveID3v1Ex(path, false, r); }},
    };
    for (const auto& c : cases) {
        // Each round restores the file and runs the whole save again with the append one operation
        // later. The count has no upper bound here; the loop ends at the first n at which nothing
        // could be appended.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", appended at operation " + std::to_string(n) + " after the lock");
            WriteFile(path, c.before);
            int after = -1;  // operations since the lock
            bool changing = false, appended = false;
            // If the save did Lock, Read, Stat, Write, then n = 1 would append before Read and n =
            // 2 before Stat. At n = 3 the Write sets changing first, so nothing is appended and
            // the loop ends. Returning true lets the operation go ahead.
            SetFileHook([&](FileOp op) {
                if (op == FileOp::Write || op == FileOp::SetEnd) changing = true;
                if (after >= 0 && ++after == n && !changing) {
                    appended = true;
                    // The append uses the system calls directly, not the module's file layer, so
                    // it does not run the hook again or disturb the count.
                    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
                    EXPECT_EQ(::write(fd, more.data(), more.size()), ssize_t(more.size()));
                    ::close(fd);
                }
                // The counter is set after the test above, so the lock itself is not counted and
                // the next operation is number 1.
                if (op == FileOp::Lock) after = 0;
                return true;
            });
            Report report;
            const bool ok = c.save(report);
            // The hook holds references to locals of this round, so it has to be taken out before
            // they go out of scope.
            SetFileHook(nullptr);
            const Bytes now = ReadFile(path);
            // The bytes may end up in front of a newly written block, so they are searched for in
            // the whole file and not just at its end.
            const bool kept = std::search(now.begin(), now.end(), more.begin(), more.end()) != now.end();
            if (!appended) break;  // operation n changes the file, or the save ended before it
            EXPECT_TRUE(kept) << Describe(report);
            // Either outcome is accepted as long as the bytes survive, but a refusal must name the
            // other program's change as its reason.
            if (!ok) EXPECT_EQ(report.status, Status::ChangedByOther) << Describe(report);
        }
    }
}
