// A save resolves the path once: the folder is opened from the resolved path without
// following a link, and every later step, making the file writable included, works on what
// was opened. A link put on the way meanwhile is found out, never followed.
#include "fs_support.h"
#include "mdlID3/file.h"

using namespace fstest;
using mdlID3::FileOp;
using mdlID3::Report;
using mdlID3::Status;

namespace {

class Resolution : public ::testing::Test {
protected:
    void TearDown() override { mdlID3::SetFileHook(nullptr); }
    TempDir dir;
};

// Runs save with the hook swapping things once, the first time op is asked.
template <class Swap>
void SwapAt(FileOp at, Swap&& swap) {
    auto done = std::make_shared<bool>(false);
    mdlID3::SetFileHook([=](FileOp op) {
        if (op == at && !*done) {
            *done = true;
            swap();
        }
        return true;
    });
}

}  // namespace

// A folder on the path (the file's own, or one further up) is swapped for a link to another
// folder that holds a file of the same name, just after the path was resolved: the other
// folder's file is never written. The save says the file changed, or saves the file the path
// meant, where it now stands.
TEST_F(Resolution, AFolderOnThePathSwappedForALinkIsNotFollowed) {
    struct Case {
        const char* what;
        std::string swapped;  // the folder swapped, below dir
        std::string file;     // the file saved, below dir
    };
    const Case cases[] = {
        {"the file's own folder", "album", "album/song.mp3"},
        {"a folder further up", "music", "music/album/song.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "music");
        std::filesystem::remove_all(dir / "album");
        std::filesystem::remove_all(dir / "moved");
        std::filesystem::remove_all(dir / "other");
        std::filesystem::create_directories((dir / c.file).parent_path());
        // The other folder is laid out like the swapped one, with its own song.
        std::filesystem::create_directories(dir / "other" / std::filesystem::path(c.file).parent_path().lexically_relative(c.swapped));
        const auto song = dir / c.file;
        const auto theirs = dir / "other" / std::filesystem::path(c.file).lexically_relative(c.swapped);
        WriteFile(song, Song());
        WriteFile(theirs, Song(30000));
        SwapAt(FileOp::OpenFolder, [&] {
            std::filesystem::rename(dir / c.swapped, dir / "moved");
            std::filesystem::create_directory_symlink(dir / "other", dir / c.swapped);
        });
        Report report;
        const bool ok = Save(song, Grown(), report);
        mdlID3::SetFileHook(nullptr);
        EXPECT_EQ(ReadFile(theirs), Song(30000)) << "the other folder's file was written";
        const auto moved = dir / "moved" / std::filesystem::path(c.file).lexically_relative(c.swapped);
        if (ok)
            EXPECT_EQ(ReadFile(moved), SavedForm(Song(), Grown()));
        else
            EXPECT_EQ(report.status, Status::ChangedByOther);
        if (!ok) EXPECT_EQ(ReadFile(moved), Song());
    }
}

// Asked to make a read-only file writable, the save changes the mode of the file it opened.
// The link it was given is flipped to the user's private key just before the change of mode:
// the key keeps its mode, and the song is saved.
TEST_F(Resolution, MakingTheFileWritableNeverChangesAnotherFilesMode) {
    const auto shared = OpenFolder(dir, "shared");
    const auto store = OpenFolder(dir, "store");
    const auto song = store / "song.mp3";
    const auto key = dir / "id_ed25519";
    WriteFile(song, Song());
    WriteFile(key, Ascii("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
    ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(key.c_str(), 0400), 0);
    const auto link = shared / "song.mp3";
    ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);
    for (FileOp at : {FileOp::Stat, FileOp::SetMode}) {
        SCOPED_TRACE(int(at));
        ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
        WriteFile(song, Song());
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);
        SwapAt(at, [&] {
            std::filesystem::remove(link);
            (void)::symlink(key.c_str(), link.c_str());
        });
        Report report;
        EXPECT_TRUE(mdlID3::WriteID3v2Ex(link, Grown(), 0, false, true, {}, report)) << mdlID3::Describe(report);
        mdlID3::SetFileHook(nullptr);
        EXPECT_EQ(StatOf(key).st_mode & 07777, 0400u);
        EXPECT_EQ(StatOf(song).st_mode & 07777, 0644u);
        EXPECT_EQ(ReadFile(song), SavedForm(Song(), Grown()));
    }
}

// The walk a kernel without openat2 is served by: each component opened below the one
// before without following a link. A link anywhere on the way is refused.
TEST_F(Resolution, TheFolderWalkRefusesALinkOnTheWay) {
    std::filesystem::create_directories(dir / "a" / "b");
    std::filesystem::create_directory_symlink(dir / "a", dir / "link");
    for (const bool walking : {false, true}) {
        SCOPED_TRACE(walking ? "walking" : "openat2");
        auto open = [&](const std::filesystem::path& p, int& error) {
            return walking ? mdlID3::Folder::OpenWalking(p, error) : mdlID3::Folder::Open(p, error);
        };
        int error = 0;
        EXPECT_TRUE(open(dir / "a" / "b", error)) << error;
        EXPECT_TRUE(open("/", error)) << error;
        EXPECT_FALSE(open(dir / "link", error));
        EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
        EXPECT_FALSE(open(dir / "link" / "b", error));
        EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
    }
}
