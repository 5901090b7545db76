// A file opened for reading reads ahead of small reads and takes its size once, at open.
// What a read returns must not depend on what was read before; and the window's three
// reads on a typical file come to the fewest read calls that their offsets allow.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "file_faults.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "support.h"

using namespace mdlID3;

namespace {

Bytes Numbered(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return b;
}

// What ReadAt must give: the file's bytes, zeros past its end.
Bytes Expected(const Bytes& file, int64_t offset, size_t n) {
    Bytes out(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (offset + static_cast<int64_t>(i) < static_cast<int64_t>(file.size())) out[i] = file[static_cast<size_t>(offset) + i];
    return out;
}

}  // namespace

TEST(ReadAhead, EveryReadGivesTheFileBytesWhateverCameBefore) {
    TempDir dir;
    const Bytes content = Numbered(100000);
    WriteFile(dir / "f", content);
    auto file = File::OpenRead(dir / "f");
    ASSERT_TRUE(file);
    // Reads inside what was read ahead, across its end, larger than it, behind it and
    // before it, up to the file's end and past it; seeded, so a failure repeats.
    std::mt19937 random(18);
    const int64_t offsets[] = {0, 1, 10, 4095, 16383, 16384, 50000, 99990, 99999, 100000, 100005};
    const size_t lengths[] = {0, 1, 3, 10, 128, 4097, 16383, 16384, 16385, 70000};
    for (int i = 0; i < 2000; ++i) {
        const int64_t offset = i % 2 ? offsets[random() % std::size(offsets)] : static_cast<int64_t>(random() % 100100);
        const size_t n = lengths[random() % std::size(lengths)];
        SCOPED_TRACE(testing::Message() << "read " << i << ": " << n << " bytes at " << offset);
        Bytes got(n, 0xEE);
        ASSERT_TRUE(file->ReadAt(offset, got));
        ASSERT_EQ(got, Expected(content, offset, n));
        Bytes exact(n, 0xEE);
        const bool whole = n == 0 || offset + static_cast<int64_t>(n) <= static_cast<int64_t>(content.size());
        ASSERT_EQ(file->ReadExact(offset, exact), whole);
        if (whole) ASSERT_EQ(exact, got);
    }
    EXPECT_FALSE(file->HadReadError());
}

TEST(ReadAhead, AFailedReadGivesZerosAndIsRemembered) {
    TempDir dir;
    WriteFile(dir / "f", Numbered(1000));
    auto file = File::OpenRead(dir / "f");
    ASSERT_TRUE(file);
    Bytes first(10);
    ASSERT_TRUE(file->ReadAt(0, first));  // what follows is held ahead now
    {
        FailFileOp fail(FileOp::Read);
        Bytes buf(10, 0xEE);
        EXPECT_FALSE(file->ReadAt(20, buf));
        EXPECT_EQ(buf, Bytes(10, 0));
        EXPECT_FALSE(file->ReadExact(20, buf));
    }
    EXPECT_TRUE(file->HadReadError());
    Bytes again(10);
    EXPECT_TRUE(file->ReadAt(0, again));
    EXPECT_EQ(again, first);
}

TEST(ReadAhead, AFileOpenedForReadingKeepsItsSizeAtOpen) {
    TempDir dir;
    WriteFile(dir / "f", Numbered(300));
    auto reader = File::OpenRead(dir / "f");
    auto writer = File::OpenReadWrite(dir / "f");
    ASSERT_TRUE(reader && writer);
    ASSERT_TRUE(writer->WriteAt(300, Bytes(50, 1)));
    EXPECT_EQ(writer->Size(), 350);  // a file opened for writing asks the system each time
    EXPECT_EQ(reader->Size(), 300);
    FailFileOp fail(FileOp::Stat);  // the seam is asked all the same
    EXPECT_EQ(reader->Size(), -1);
}

// The read calls of the process, from the kernel's accounting; -1 where it keeps none.
static int64_t ReadCalls() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        int64_t value = 0;
        io >> value;
        if (key == "syscr:") return value;
    }
    return -1;
}

TEST(ReadAhead, TheOpenPathReadsATypicalFileInFourReadCalls) {
    TempDir dir;
    // A tag of a few KB, an MPEG frame behind it, audio, an ID3v1 block: the shape of most files.
    Bytes audio = Concat({MpegHeader({}), Bytes(200000, 0x11)});
    WriteFile(dir / "a.mp3", Concat({Tag(3, {Frame23("TIT2", Latin1Text("title"))}, 3000), audio, V1Block({.title = "t"})}));
    if (ReadCalls() < 0) GTEST_SKIP() << "the kernel keeps no count of read calls (/proc/self/io)";
    // Reading /proc/self/io is itself a few read calls; they are the same each time.
    const int64_t a = ReadCalls();
    const int64_t own = ReadCalls() - a;
    struct Call {
        const char* what;
        std::function<bool()> run;
        int64_t reads;  // the ID3v1 block; the tag with the frame behind it; both
    };
    ID3v1Tag v1;
    ID3v2Tag v2;
    MpegInfo info;
    const Call calls[] = {
        {"ReadID3v1", [&] { return ReadID3v1(dir / "a.mp3", v1); }, 1},
        {"ReadID3v2", [&] { return ReadID3v2(dir / "a.mp3", v2); }, 1},
        {"ReadMpegInfo", [&] { return ReadMpegInfo(dir / "a.mp3", info); }, 2},
    };
    for (const Call& c : calls) {
        const int64_t before = ReadCalls();
        EXPECT_TRUE(c.run()) << c.what;
        EXPECT_EQ(ReadCalls() - before - own, c.reads) << c.what;
    }
    EXPECT_EQ(v2.Title, L"title");
    EXPECT_EQ(info.Bitrate, 128);
}

// Everything from one open reads the start of the file once and its end once, and steps past
// a picture it is not asked for with one read more, which also holds the audio behind the tag.
TEST(ReadAhead, TheOneOpenReadReadsTheStartAndTheEndOnceAndStepsPastAPictureInOneRead) {
    TempDir dir;
    Bytes picture = Concat({{0}, Bytes{'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 0}, Bytes(100000, 0xAB)});
    const struct {
        const char* what;
        std::vector<Bytes> frames;
        int64_t reads;
    } cases[] = {
        {"a tag of a few KB", {Frame23("TIT2", Latin1Text("title")), Frame23("TPE1", Latin1Text("artist"))}, 2},
        {"a picture between the frames",
         {Frame23("TIT2", Latin1Text("title")), Frame23("APIC", picture), Frame23("TPE1", Latin1Text("artist"))}, 3},
    };
    if (ReadCalls() < 0) GTEST_SKIP() << "the kernel keeps no count of read calls (/proc/self/io)";
    const int64_t a = ReadCalls();
    const int64_t own = ReadCalls() - a;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "a.mp3", Concat({Tag(3, c.frames, 3000), MpegFrames(20), Bytes(200000, 0x11), V1Block({.title = "t"})}));
        FileTags tags;
        Report report;
        const int64_t before = ReadCalls();
        ASSERT_TRUE(ReadFileTagsEx(dir / "a.mp3", tags, report));
        EXPECT_EQ(ReadCalls() - before - own, c.reads);
        EXPECT_TRUE(tags.IsMpegAudio);
        EXPECT_EQ(tags.V2.Artist, L"artist");
        EXPECT_EQ(tags.V1.Title, L"t");
        EXPECT_EQ(tags.Audio.Bitrate, 128);
    }
}
