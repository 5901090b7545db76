// Saves on a disk that is full, or fills up during the save: a small tmpfs, and a btrfs
// image, where even a write over existing bytes needs new space. A save that cannot be made
// reports NoSpace and leaves the file byte for byte as it was, with nothing beside it.
#include "fs_support.h"

using namespace fstest;
using mdlID3::Report;
using mdlID3::Status;

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0755); }  // for the unprivileged child
    TempDir dir;
};

#define MOUNT_OR_SKIP(m)                                                                       \
    if (!(m).ok()) GTEST_SKIP() << "cannot mount a file system for the test here (needs root, " \
                                   "tmpfs, a loop device and mkfs.btrfs for btrfs)"

}  // namespace

// The growing save and the removal both need a second copy of the audio for a moment; on a
// disk with less room than that they refuse, and the file is as it was.
TEST_F(FullDisk, SavesThroughANewFileRefuseWhenTheCopyDoesNotFit) {
    Mount disk = Mount::Tmpfs(dir / "disk", 1 << 20);
    MOUNT_OR_SKIP(disk);
    const auto song = disk.path() / "song.mp3";
    const Bytes before = Song(640 * 1024);
    WriteFile(song, before);
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "growing save" : "removal");
        Report report;
        const bool ok = grow ? mdlID3::WriteID3v2Ex(song, Grown(), 0, false, true, {}, report)
                             : mdlID3::RemoveID3v2Ex(song, true, {}, report);
        EXPECT_FALSE(ok);
        EXPECT_EQ(report.status, Status::NoSpace);
        EXPECT_EQ(report.error, ENOSPC);
        EXPECT_EQ(ReadFile(song), before);
        EXPECT_EQ(Names(disk.path()), std::vector<std::string>{"song.mp3"});
    }
}

// In a folder that takes no new file the data moves inside the file; on a full disk the
// room for the grown file is asked for first, so the refusal comes before a byte moved.
TEST_F(FullDisk, ASaveInsideTheFileReservesTheRoomFirst) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    Mount disk = Mount::Tmpfs(dir / "disk", 1 << 20);
    MOUNT_OR_SKIP(disk);
    const auto folder = disk.path() / "locked";
    std::filesystem::create_directory(folder);
    const auto song = folder / "song.mp3";
    const Bytes before = Song(300 * 1024);
    WriteFile(song, before);
    ASSERT_EQ(::chown(song.c_str(), kNobody, kNogroup), 0);
    FillUp(disk.path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const int status = RunAsNobody([&] {
        Report report;
        Save(song, Grown(), report);
        return int(report.status) * 10 + (report.error == ENOSPC);
    });
    EXPECT_EQ(status, int(Status::NoSpace) * 10 + 1);
    EXPECT_EQ(ReadFile(song), before);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
}

// An ID3v1 block appended to a file that fills its last page exactly needs a page more.
TEST_F(FullDisk, AnID3v1BlockThatDoesNotFitLeavesTheFileAsItWas) {
    Mount disk = Mount::Tmpfs(dir / "disk", 256 * 1024);
    MOUNT_OR_SKIP(disk);
    const auto song = disk.path() / "song.mp3";
    const Bytes before = Audio(64 * 1024);
    WriteFile(song, before);
    FillUp(disk.path());
    Report report;
    EXPECT_FALSE(mdlID3::WriteID3v1Ex(song, {.Title = L"New"}, true, report));
    EXPECT_EQ(report.status, Status::NoSpace);
    EXPECT_EQ(ReadFile(song), before);
}

// On a full copy-on-write file system a write over the old tag needs new room as well. The
// save is then done, or refused with the file as it was; never false over a half-new tag.
TEST_F(FullDisk, OnAFullCopyOnWriteFileSystemFalseMeansUnchanged) {
    Mount disk = Mount::Btrfs(dir / "disk", dir / "btrfs.img", 120 << 20);
    MOUNT_OR_SKIP(disk);
    const auto song = disk.path() / "song.mp3";
    // A tag with a cover and room to spare, so that the saves below are made in place.
    const Bytes roomy = SavedForm(Song(200 * 1024, 256 * 1024), Grown());
    struct Case {
        const char* what;
        mdlID3::ID3v2Tag record;
    };
    const Case cases[] = {
        {"a title of the same length", Grown(L'h')},     // the change lies within one page
        {"a shorter title", Small(L"short")},             // the cover moves: many pages change
        {"a growing save", [] {
             mdlID3::ID3v2Tag r = Grown();
             r.Lyrics = mdlID3::Text(9000, L'l');
             return r;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(disk.path() / "filler");
        WriteFile(song, roomy);
        const Bytes expected = SavedForm(roomy, c.record);
        FillUp(disk.path());
        Report report;
        const bool ok = Save(song, c.record, report);
        const Bytes now = ReadFile(song);
        if (ok) {
            EXPECT_EQ(now, expected);
        } else {
            EXPECT_EQ(report.status, Status::NoSpace);
            EXPECT_EQ(now, roomy);
        }
        std::vector<std::string> names = Names(disk.path());
        names.erase(std::remove(names.begin(), names.end(), "filler"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"song.mp3"});
    }
}

// The same disk nearly full, in a folder the saver may not write, so that every save moves
// the data inside the file. On a copy-on-write file system even the reserve made for a
// growing file does not cover the writes over the bytes the file holds, nor their undo:
// the save is done, or declined with NoSpace before its first write, the file as it was.
// With room enough the same saves are done.
TEST_F(FullDisk, OnANearlyFullCopyOnWriteDiskAChangeInsideTheFileIsDoneOrDeclined) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    Mount disk = Mount::Btrfs(dir / "disk", dir / "btrfs.img", 120 << 20);
    MOUNT_OR_SKIP(disk);
    const auto folder = disk.path() / "locked";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto song = folder / "song.mp3";
    const Bytes roomy = SavedForm(Song(8 << 20, 256 * 1024), Grown());
    mdlID3::ID3v2Tag growing = Grown();
    growing.Lyrics = mdlID3::Text(9000, L'l');
    struct Case {
        const char* what;
        mdlID3::ID3v2Tag record;
        bool nearlyFull;
    };
    const Case cases[] = {
        {"a growing save", growing, true},
        {"a title of the same length", Grown(L'h'), true},
        {"a shorter title: the cover moves", Small(L"short"), true},
        {"a growing save with room enough", growing, false},
        {"a shorter title with room enough", Small(L"short"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(disk.path() / "filler");
        ::sync();
        ::chmod(folder.c_str(), 0755);
        WriteFile(song, roomy);
        ::chmod(folder.c_str(), 0555);
        ASSERT_EQ(::chown(song.c_str(), kNobody, kNogroup), 0);
        const Bytes expected = SavedForm(roomy, c.record);
        if (c.nearlyFull) {
            // A few MiB free: less than the audio the move writes.
            FillUp(disk.path());
            ASSERT_TRUE(Shell("truncate -s -3M " + Quoted(disk.path() / "filler")));
            ::sync();
        }
        const int status = RunAsNobody([&] {
            Report report;
            Save(song, c.record, report);
            return int(report.status);
        });
        const Bytes now = ReadFile(song);
        if (status == int(Status::Done)) {
            EXPECT_EQ(now, expected);
        } else {
            EXPECT_EQ(status, int(Status::NoSpace));
            EXPECT_EQ(now, roomy) << "false over a changed file";
        }
        if (!c.nearlyFull) EXPECT_EQ(status, int(Status::Done));
        EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
    }
}
