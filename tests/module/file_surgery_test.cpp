// The file layer's surgery helpers and the safe replacement of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "mdlID3/file.h"
#include "support.h"

using namespace mdlID3;

namespace {

Bytes Counting(size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), uint8_t{1});
    return b;
}

}  // namespace

// Every block size from one byte up, against ranges that start and end inside a block, so
// that a wrong last block or a skipped boundary byte shows.
TEST(CopyRange, CopiesEveryByteWhateverTheBlockSize) {
    TempDir dir;
    const Bytes source = Counting(23);
    WriteFile(dir / "src", source);
    for (size_t block = 1; block <= 4; ++block) {
        for (int64_t count : {0, 1, 2, 3, 7, 16}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", count " + std::to_string(count));
            WriteFile(dir / "dst", Bytes(3, 0xEE));
            auto src = File::OpenRead(dir / "src");
            auto dst = File::OpenReadWrite(dir / "dst");
            ASSERT_TRUE(src && dst);
            Bytes buffer(block);
            ASSERT_TRUE(CopyRange(*src, 5, *dst, 2, count, buffer));
            dst->Close();
            Bytes expected = {0xEE, 0xEE, 0xEE};
            expected.resize(static_cast<size_t>(std::max<int64_t>(3, 2 + count)));
            std::copy(source.begin() + 5, source.begin() + 5 + count, expected.begin() + 2);
            EXPECT_EQ(ReadFile(dir / "dst"), expected);
        }
    }
}

TEST(CopyRange, FailsWhenTheSourceEndsEarly) {
    TempDir dir;
    WriteFile(dir / "src", Counting(10));
    WriteFile(dir / "dst", {});
    auto src = File::OpenRead(dir / "src");
    auto dst = File::OpenReadWrite(dir / "dst");
    Bytes buffer(3);
    // Bytes past the end would read as zeros; a copy must not take them for data.
    EXPECT_FALSE(CopyRange(*src, 4, *dst, 0, 7, buffer));
    EXPECT_FALSE(CopyRange(*src, 0, *dst, 0, 1, MutableBytes()));  // no block to copy through
}

// Moves in both directions with overlapping ranges: a move in the wrong order would copy
// bytes it had already overwritten.
TEST(MoveRange, MovesOverlappingRangesBothWays) {
    TempDir dir;
    const Bytes start = Counting(20);
    struct Row {
        int64_t from, to, count;
    };
    for (const Row& r : {Row{2, 5, 10}, Row{5, 2, 10}, Row{0, 1, 19}, Row{1, 0, 19}, Row{3, 3, 4}, Row{0, 12, 8},
                         Row{10, 20, 10}, Row{4, 0, 0}}) {
        for (size_t block = 1; block <= 3; ++block) {
            SCOPED_TRACE("from " + std::to_string(r.from) + " to " + std::to_string(r.to) + " count " +
                         std::to_string(r.count) + " block " + std::to_string(block));
            WriteFile(dir / "f", start);
            auto f = File::OpenReadWrite(dir / "f");
            Bytes buffer(block);
            ASSERT_TRUE(MoveRange(*f, r.from, r.to, r.count, buffer));
            f->Close();
            Bytes expected = start;
            expected.resize(std::max<size_t>(start.size(), static_cast<size_t>(r.to + r.count)));
            std::copy(start.begin() + r.from, start.begin() + r.from + r.count, expected.begin() + r.to);
            EXPECT_EQ(ReadFile(dir / "f"), expected);
        }
    }
}

TEST(FileCreateNew, RefusesAnythingAlreadyThere) {
    TempDir dir;
    WriteFile(dir / "taken", {1, 2, 3});
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    int error = 0;
    EXPECT_FALSE(File::CreateNew(dir / "taken", error));
    EXPECT_EQ(error, EEXIST);
    // A dangling link planted at the name must not lead the write elsewhere.
    EXPECT_FALSE(File::CreateNew(dir / "link", error));
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
    EXPECT_EQ(ReadFile(dir / "taken"), (Bytes{1, 2, 3}));

    auto made = File::CreateNew(dir / "new", error);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(::fstat(made->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(FileReadExact, FailsAtTheEndOfTheFile) {
    TempDir dir;
    WriteFile(dir / "f", Counting(4));
    auto f = File::OpenRead(dir / "f");
    Bytes b(4);
    EXPECT_TRUE(f->ReadExact(0, b));
    EXPECT_FALSE(f->ReadExact(1, b));
    EXPECT_FALSE(f->HadReadError());  // a short file is no I/O error
}

TEST(FileReadAt, RemembersAFailedRead) {
    TempDir dir;
    WriteFile(dir / "f", Counting(4));
    auto f = File::OpenRead(dir / "f");
    Bytes b(2);
    SetFileHook([](FileOp op) { return op != FileOp::Read; });
    EXPECT_FALSE(f->ReadAt(0, b));
    SetFileHook(nullptr);
    EXPECT_TRUE(f->ReadAt(0, b));
    EXPECT_TRUE(f->HadReadError());
}

TEST(ReplaceFile, WritesHeadAndRangeAndKeepsPermissions) {
    TempDir dir;
    const auto path = dir / "song.mp3";
    WriteFile(path, Counting(10));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::geteuid() == 0) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    {
        auto original = File::OpenReadWrite(path);
        Bytes block(3);
        const Bytes head = {0xAA, 0xBB};
        ASSERT_EQ(ReplaceFile(path, *original, head, 6, 4, block), ReplaceResult::Done);
    }
    EXPECT_EQ(ReadFile(path), (Bytes{0xAA, 0xBB, 7, 8, 9, 10}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}

TEST(ReplaceFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "store");
    WriteFile(dir / "store" / "real.mp3", Counting(5));
    ASSERT_EQ(::symlink("store/real.mp3", (dir / "link.mp3").c_str()), 0);
    {
        auto original = File::OpenReadWrite(dir / "link.mp3");
        Bytes block(2);
        ASSERT_EQ(ReplaceFile(dir / "link.mp3", *original, Bytes{0}, 0, 5, block), ReplaceResult::Done);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mp3"));
    EXPECT_EQ(ReadFile(dir / "store" / "real.mp3"), (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Names(dir / "store"), std::vector<std::string>{"real.mp3"});
}

// One failure at each step in turn: the name holds the old or the new file, and no
// temporary file stays behind.
TEST(ReplaceFile, LeavesOldOrNewFileWhenAnyStepFails) {
    TempDir dir;
    const auto path = dir / "f";
    const Bytes before = Counting(9);
    const Bytes after = {0xAA, 4, 5, 6, 7, 8, 9};
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("failing operation " + std::to_string(n));
        WriteFile(path, before);
        auto original = File::OpenReadWrite(path);
        int seen = 0;
        SetFileHook([&](FileOp) { return ++seen != n; });
        Bytes block(2);
        const ReplaceResult r = ReplaceFile(path, *original, Bytes{0xAA}, 3, 6, block);
        SetFileHook(nullptr);
        original->Close();
        const Bytes now = ReadFile(path);
        EXPECT_TRUE(now == before || now == after);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
        if (seen < n) {
            EXPECT_EQ(r, ReplaceResult::Done);
            EXPECT_EQ(now, after);
            break;
        }
        ++failures;
        EXPECT_EQ(r, ReplaceResult::Failed);
    }
    EXPECT_GE(failures, 8);  // create, write, reads and writes of the blocks, mode, sync, size, rename, folder
}
