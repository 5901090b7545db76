/*
 * Exercises File, which reads and writes at offsets, and MakeWritable, which changes a file's
 * mode. The tests work on real files in a temporary folder and check both the result of a call and
 * what is left on disk. Faults are injected by FailFileOp inside a block, so that the next step
 * runs without them. File reports failure by an empty result, false or -1.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_faults.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "support.h"

using namespace mdlID3;
namespace fs = std::filesystem;

TEST(File, ReadsPastTheEndAsZero) {
    TempDir dir;
    WriteFile(dir / "f", {1, 2, 3});
    auto file = File::OpenRead(dir / "f");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 3);
    // Filled with 0xEE so that the zeros below must come from ReadAt: from offset 1 of three bytes
    // it finds 2 and 3 and clears the remaining three.
    Bytes buf(5, 0xEE);
    EXPECT_TRUE(file->ReadAt(1, buf));
    EXPECT_EQ(buf, (Bytes{2, 3, 0, 0, 0}));
    EXPECT_TRUE(file->ReadAt(100, buf));
    EXPECT_EQ(buf, Bytes(5, 0));
    EXPECT_FALSE(file->ReadAt(-1, buf));
}

TEST(File, WritesAtOffsetsAndSetsTheEnd) {
    TempDir dir;
    WriteFile(dir / "f", {1, 2, 3, 4});
    {
        auto file = File::OpenReadWrite(dir / "f");
        ASSERT_TRUE(file);
        // The write at 2 runs over the old end: 1 2 9 9 9, five bytes. Cutting at 3 leaves 1 2 9,
        // and the two refused calls further down must not change that.
        EXPECT_TRUE(file->WriteAt(2, Bytes{9, 9, 9}));
        EXPECT_EQ(file->Size(), 5);
        EXPECT_TRUE(file->SetEnd(3));
        EXPECT_TRUE(file->Sync());
        EXPECT_FALSE(file->WriteAt(-1, Bytes{1}));
        EXPECT_FALSE(file->SetEnd(-1));
        EXPECT_TRUE(file->Close());
    }
    EXPECT_EQ(ReadFile(dir / "f"), (Bytes{1, 2, 9}));
}

TEST(File, OpensOnlyExistingRegularFiles) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    // Opening a FIFO for reading normally waits for a writer, so an opener without a guard against
    // this would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const char* name : {"missing", "folder", "fifo"}) {
        EXPECT_FALSE(File::OpenRead(dir / name)) << name;
        EXPECT_FALSE(File::OpenReadWrite(dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(File, OpensNamesOutsideAscii) {
    TempDir dir;
    const fs::path path = dir.path() / fs::path(u8"\u041F\u0435\u0441\u043D\u044F \U0001F3B5.mp3");
    WriteFile(path, {7});
    auto file = File::OpenRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 1);
}

// Offsets are signed 32-bit: a file of 2 GiB or more is refused as if it could not be opened.
TEST(File, RefusesFilesOfTwoGiBOrMore) {
    TempDir dir;
    if (!MakeSparseFile(dir / "big", kMaxFileSize) || !MakeSparseFile(dir / "below", kMaxFileSize - 1))
        GTEST_SKIP() << "the temporary file system does not take 2 GiB sparse files";
    // The limit itself is refused and one byte less is accepted, so an off-by-one in either
    // direction shows.
    EXPECT_FALSE(File::OpenRead(dir / "big"));
    EXPECT_FALSE(File::OpenReadWrite(dir / "big"));
    auto below = File::OpenRead(dir / "below");
    ASSERT_TRUE(below);
    EXPECT_EQ(below->Size(), kMaxFileSize - 1);
}

TEST(File, HookMakesOperationsFail) {
    TempDir dir;
    WriteFile(dir / "f", {1, 2, 3});
    {
        FailFileOp fail(FileOp::Open);
        EXPECT_FALSE(File::OpenRead(dir / "f"));
    }
    auto file = File::OpenReadWrite(dir / "f");
    ASSERT_TRUE(file);
    {
        FailFileOp fail(FileOp::Read);
        Bytes buf(2, 0xEE);
        EXPECT_FALSE(file->ReadAt(0, buf));
        // A failed read still clears the buffer, so stale bytes cannot pass for data.
        EXPECT_EQ(buf, Bytes(2, 0));
    }
    {
        FailFileOp fail(FileOp::Write);
        EXPECT_FALSE(file->WriteAt(0, Bytes{9}));
    }
    {
        FailFileOp fail(FileOp::SetEnd);
        EXPECT_FALSE(file->SetEnd(0));
    }
    {
        FailFileOp fail(FileOp::Stat);
        // -1 keeps a failed query apart from an empty file, whose size is 0.
        EXPECT_EQ(file->Size(), -1);
    }
    {
        FailFileOp fail(FileOp::Sync, 2, 1);  // only the second
        EXPECT_TRUE(file->Sync());
        EXPECT_FALSE(file->Sync());
        EXPECT_TRUE(file->Sync());
        EXPECT_EQ(fail.seen(), 3);
    }
    file->Close();
    EXPECT_EQ(ReadFile(dir / "f"), (Bytes{1, 2, 3}));
}

TEST(File, ShortWriteFails) {
    TempDir dir;
    WriteFile(dir / "f", Bytes(10, 1));
    auto file = File::OpenReadWrite(dir / "f");
    ASSERT_TRUE(file);
    FileSizeLimit limit(16);
    // Bytes 10 to 19 are to be written and the limit is 16, so six fit. A false result therefore
    // does not mean that the file is unchanged.
    EXPECT_FALSE(file->WriteAt(10, Bytes(10, 2)));
    EXPECT_EQ(file->Size(), 16);  // what fitted was written
}

// The read-only attribute is the owner's write bit; nothing else may change.
TEST(MakeWritable, SetsOnlyTheOwnersWriteBit) {
    struct Case {
        mode_t before, after;
    };
    // The expected mode is the old one with 0200 added: 0444 becomes 0644. The set-group-ID bit in
    // 02555 and the sticky bit in 01444 must survive.
    const Case cases[] = {
        {0444, 0644}, {0400, 0600}, {0555, 0755}, {0000, 0200},
        {0644, 0644}, {0200, 0200}, {02555, 02755}, {01444, 01644},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir / "f";
        WriteFile(path, {1});
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        MakeWritable(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
        fs::remove(path);
    }
}

TEST(MakeWritable, IgnoresAMissingFile) {
    TempDir dir;
    MakeWritable(dir / "missing");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Like every other file operation, the change of mode goes through the file layer's hook.
TEST(MakeWritable, AsksTheFileHookFirst) {
    TempDir dir;
    const fs::path path = dir / "f";
    WriteFile(path, {1});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Either refusal must leave the mode at 0444; the call after the loop, with no fault set,
    // shows that the file could have been changed.
    for (FileOp op : {FileOp::Stat, FileOp::SetMode}) {
        FailFileOp fail(op);
        MakeWritable(path);
        EXPECT_EQ(fail.seen(), 1);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    MakeWritable(path);
    EXPECT_EQ(Perms(path) & fs::perms::owner_write, fs::perms::owner_write);
}
