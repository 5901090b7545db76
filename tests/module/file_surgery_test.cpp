// The file layer's surgery helpers and the safe replacement of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    EXPECT_FALSE(CopyRange(*src, 4, *dst, 0, 7, MutableBytes()));  // the kernel copy alike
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

// A new file has no name in the folder until it is published, takes the place of the
// entry it is published as in one step, and leaves nothing behind when it is dropped.
TEST(NewFile, IsNamelessUntilPublishedAndReplacesInOneStep) {
    TempDir dir;
    WriteFile(dir / "song.mp3", Counting(5));
    int error = 0;
    auto folder = Folder::Open(dir.path(), error);
    ASSERT_TRUE(folder) << error;
    {
        auto dropped = NewFile::Create(*folder, "song.mp3", error);
        ASSERT_TRUE(dropped) << error;
        ASSERT_TRUE(dropped->file().WriteAt(0, Bytes{9, 9}));
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
    {
        auto made = NewFile::Create(*folder, "song.mp3", error);
        ASSERT_TRUE(made) << error;
        struct stat st {};
        ASSERT_EQ(::fstat(made->file().fd(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_TRUE(made->file().WriteAt(0, Bytes{7, 7, 7}));
        ASSERT_TRUE(made->Publish("song.mp3"));
    }
    EXPECT_EQ(ReadFile(dir / "song.mp3"), (Bytes{7, 7, 7}));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}

// A folder the process may enter but not list: it still serves look-ups, not a flush.
TEST(Folder, OpensAFolderThatCannotBeListedForLookupsOnly) {
    TempDir dir;
    const auto folder = dir / "unlistable";
    std::filesystem::create_directory(folder);
    WriteFile(folder / "f", {1});
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0733), 0);
    if (::geteuid() == 0) ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        int error = 0;
        auto f = Folder::Open(folder, error);
        struct stat st {};
        ::_exit(f && f->StatEntry("f", st) && !f->Sync() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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

// The kernel copy and the block copy give the same bytes; a file system that refuses the
// kernel's copy is stood in for by the seam.
TEST(CopyRange, CopiesInTheKernelAndThroughTheBlockAlike) {
    TempDir dir;
    const Bytes source = Counting(200);
    WriteFile(dir / "src", source);
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "block copy" : "kernel copy");
        SetKernelCopy(refused ? KernelCopy::Never : KernelCopy::Always);
        WriteFile(dir / "dst", {});
        auto src = File::OpenRead(dir / "src");
        auto dst = File::OpenReadWrite(dir / "dst");
        int reads = 0, copies = 0;
        SetFileHook([&](FileOp op) {
            reads += op == FileOp::Read;
            copies += op == FileOp::Copy;
            return true;
        });
        // No block given: the block copy takes one of its own.
        const bool ok = CopyRange(*src, 10, *dst, 0, 150, MutableBytes());
        SetFileHook(nullptr);
        SetKernelCopy(KernelCopy::WherePays);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ReadFile(dir / "dst"), Bytes(source.begin() + 10, source.begin() + 160));
        EXPECT_EQ(copies > 0, !refused);
        EXPECT_EQ(reads > 0, refused);
        // A kernel copy that fails is a failure, not a reason to try the other way.
        SetFileHook([](FileOp op) { return op != FileOp::Copy && op != FileOp::Read; });
        EXPECT_FALSE(CopyRange(*src, 0, *dst, 0, 5, MutableBytes()));
        SetFileHook(nullptr);
    }
}

// A failure at any block of a move in either direction puts the source bytes back.
TEST(MoveRangeOrUndo, PutsTheSourceBackWhenAnyStepFails) {
    TempDir dir;
    const Bytes start = Counting(40);
    struct Row {
        int64_t from, to, count;
    };
    for (const Row& r : {Row{5, 12, 30}, Row{12, 5, 28}, Row{0, 30, 10}, Row{30, 0, 10}}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE("from " + std::to_string(r.from) + " to " + std::to_string(r.to) + ", operation " +
                         std::to_string(n) + " fails");
            WriteFile(dir / "f", start);
            auto f = File::OpenReadWrite(dir / "f");
            int seen = 0;
            SetFileHook([&](FileOp) { return ++seen != n; });
            Bytes block(4);
            const bool ok = MoveRangeOrUndo(*f, r.from, r.to, r.count, block);
            SetFileHook(nullptr);
            f->Close();
            const Bytes now = ReadFile(dir / "f");
            if (ok) {
                EXPECT_GT(n, seen);
                break;
            }
            ASSERT_GE(now.size(), size_t(r.from + r.count));
            EXPECT_TRUE(std::equal(start.begin() + r.from, start.begin() + r.from + r.count, now.begin() + r.from));
        }
    }
}
