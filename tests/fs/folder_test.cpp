// Where a save happens and what may change around it: folders that refuse a new file or a
// listing, flushes that fail once the file is new, a link swapped during the save, another
// program changing the file, and two saves of one file at once.
#include <sys/file.h>

#include <atomic>
#include <thread>

#include "file_faults.h"
#include "fs_support.h"
#include "mdlID3/file.h"

using namespace fstest;
using mdlID3::FileOp;
using mdlID3::Report;
using mdlID3::Status;

namespace {

class Folders : public ::testing::Test {
protected:
    void TearDown() override {
        mdlID3::SetFileHook(nullptr);
        mdlID3::SetKernelCopy(mdlID3::KernelCopy::WherePays);
    }
    TempDir dir;
};

// Runs a growing save as nobody on a file nobody owns, in a folder of the given mode owned
// by root; gives the report's status, or -1.
int SaveAsNobodyIn(const TempDir& dir, mode_t folderMode, const Bytes& before, Bytes& after) {
    const auto folder = OpenFolder(dir, "folder", 0755);
    const auto song = folder / "song.mp3";
    WriteFile(song, before);
    ::chown(song.c_str(), kNobody, kNogroup);
    ::chmod(folder.c_str(), folderMode);
    const int status = RunAsNobody([&] {
        Report report;
        Save(song, Grown(), report);
        return int(report.status);
    });
    ::chmod(folder.c_str(), 0755);
    after = ReadFile(song);
    return status;
}

}  // namespace

// A folder that may be written and entered but not listed: the file is replaced, and only
// the flush of the folder cannot be made. Done, with that said; never false.
TEST_F(Folders, AnUnlistableFolderGivesDoneNotFlushed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    Bytes after;
    const int status = SaveAsNobodyIn(dir, 0733, Song(), after);
    EXPECT_EQ(status, int(Status::DoneNotFlushed));
    EXPECT_EQ(after, SavedForm(Song(), Grown()));
    EXPECT_EQ(Names(dir / "folder"), std::vector<std::string>{"song.mp3"});
}

// A folder that takes no new file: the data moves inside the file, and the save is done.
TEST_F(Folders, AReadOnlyFolderGivesASaveInsideTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    Bytes after;
    EXPECT_EQ(SaveAsNobodyIn(dir, 0555, Song(), after), int(Status::Done));
    EXPECT_EQ(after, SavedForm(Song(), Grown()));
    EXPECT_EQ(Names(dir / "folder"), std::vector<std::string>{"song.mp3"});
}

// After the rename, or after the write in place, the file is the new one: a failed flush of
// the folder or of the file is DoneNotFlushed with the system's error, and true.
TEST_F(Folders, AFailedFlushAfterTheChangeIsDoneNotFlushed) {
    const auto song = dir / "song.mp3";
    struct Case {
        const char* what;
        mdlID3::ID3v2Tag record;
        int failingSync;  // which flush fails: the last one the save makes
    };
    const Case cases[] = {
        {"growing save, the folder's flush", Grown(), 2},
        {"in-place save, the file's flush", Small(L"short"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes before = Song();
        if (c.failingSync == 1) before = SavedForm(Song(), Grown());  // room for the small tag
        const Bytes expected = SavedForm(before, c.record);
        WriteFile(song, before);
        Report report;
        bool ok;
        {
            testutil::FailFileOp fail(FileOp::Sync, c.failingSync, 1);
            ok = Save(song, c.record, report);
            EXPECT_EQ(fail.seen(), c.failingSync);
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(report.status, Status::DoneNotFlushed);
        EXPECT_EQ(report.error, EIO);
        EXPECT_TRUE(mdlID3::Succeeded(report));
        EXPECT_EQ(ReadFile(song), expected);
    }
}

// The link is flipped to another file of the saver's (a shell's start-up file, say) in the
// middle of the save: the save goes on with the file the name meant when it began, the other
// file is never written, and the link is still a link.
TEST_F(Folders, ALinkSwappedDuringTheSaveNeverLeadsTheWriteElsewhere) {
    const auto shared = OpenFolder(dir, "shared");
    const auto store = OpenFolder(dir, "store");
    const auto song = store / "song.mp3";
    const auto bashrc = dir / "bashrc";
    const Bytes rc = testutil::Ascii("export PATH=/usr/bin\n");
    WriteFile(song, Song());
    WriteFile(bashrc, rc);
    const auto link = shared / "song.mp3";
    ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);
    const Bytes expected = SavedForm(Song(), Grown());
    mdlID3::SetKernelCopy(mdlID3::KernelCopy::Always);  // a Copy step on any file system
    for (FileOp at : {FileOp::Open, FileOp::Lock, FileOp::Copy, FileOp::Link, FileOp::Rename}) {
        SCOPED_TRACE(int(at));
        WriteFile(song, Song());
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);
        bool swapped = false;
        mdlID3::SetFileHook([&](FileOp op) {
            if (op == at && !swapped) {
                swapped = true;
                std::filesystem::remove(link);
                (void)::symlink(bashrc.c_str(), link.c_str());
            }
            return true;
        });
        Report report;
        const bool ok = Save(link, Grown(), report);
        mdlID3::SetFileHook(nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(ReadFile(bashrc), rc);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (ok) EXPECT_EQ(ReadFile(song), expected);
        else EXPECT_EQ(ReadFile(song), Song());
        EXPECT_EQ(Names(store), std::vector<std::string>{"song.mp3"});
    }
}

// Another program rewrites the file, or replaces it, while the save works on it: the save
// reports ChangedByOther and leaves the other program's file as it made it. With a second
// link the save would move the data inside the file; the change is seen before that too.
TEST_F(Folders, AFileChangedByAnotherProgramDuringTheSaveIsLeftToIt) {
    const auto song = dir / "song.mp3";
    const Bytes theirs = Concat({Song(), Bytes(10, 0x77)});
    struct Case {
        const char* what;
        bool replace, linked;
        bool grow;
    };
    const Case cases[] = {
        {"rewritten during a growing save", false, false, true},
        {"replaced during a growing save", true, false, true},
        {"rewritten during a save inside the file", false, true, true},
        {"rewritten during a removal", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "second.mp3");
        WriteFile(song, Song());
        if (c.linked) ASSERT_EQ(::link(song.c_str(), (dir / "second.mp3").c_str()), 0);
        bool changed = false;
        mdlID3::SetFileHook([&](FileOp op) {
            if (!changed && op == FileOp::Read) {
                changed = true;
                if (c.replace) {
                    WriteFile(dir / "theirs", theirs);
                    std::filesystem::rename(dir / "theirs", song);
                } else {
                    WriteFile(song, theirs);
                }
            }
            return true;
        });
        Report report;
        const bool ok = c.grow ? mdlID3::WriteID3v2Ex(song, Grown(), 0, false, true, {}, report)
                               : mdlID3::RemoveID3v2Ex(song, true, {}, report);
        mdlID3::SetFileHook(nullptr);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(ok);
        EXPECT_EQ(report.status, Status::ChangedByOther);
        EXPECT_EQ(ReadFile(song), theirs);
        std::vector<std::string> names = {"song.mp3"};
        if (c.linked) names.insert(names.begin(), "second.mp3");
        EXPECT_EQ(Names(dir.path()), names);
    }
}

// The window passes the stamp of the file as it opened it: a file changed since is refused.
TEST_F(Folders, AStampFromBeforeAChangeIsRefused) {
    const auto song = dir / "song.mp3";
    WriteFile(song, Song());
    mdlID3::FileStamp stamp;
    ASSERT_TRUE(mdlID3::StampFile(song, stamp));
    mdlID3::WriteOptions options;
    options.CheckStamp = true;
    options.Expected = stamp;
    const Bytes theirs = Concat({Song(), Bytes(3, 1)});
    WriteFile(song, theirs);
    for (bool grow : {true, false}) {
        Report report;
        EXPECT_FALSE(mdlID3::WriteID3v2Ex(song, grow ? Grown() : Small(L"x"), 0, false, true, options, report));
        EXPECT_EQ(report.status, Status::ChangedByOther);
        EXPECT_FALSE(mdlID3::RemoveID3v2Ex(song, true, options, report));
        EXPECT_EQ(report.status, Status::ChangedByOther);
        EXPECT_EQ(ReadFile(song), theirs);
    }
    ASSERT_TRUE(mdlID3::StampFile(song, options.Expected));
    Report report;
    EXPECT_TRUE(mdlID3::WriteID3v2Ex(song, Grown(), 0, false, true, options, report));
}

// Two programs save one file at the same moment, each with the stamp it opened the file
// with: the lock makes them take turns, the first wins and the second is told the file
// changed, instead of one change being lost without a word.
TEST_F(Folders, TwoSavesAtOnceTakeTurnsAndTheLaterIsRefused) {
    const auto song = dir / "song.mp3";
    for (int round = 0; round < 5; ++round) {
        WriteFile(song, Song());
        mdlID3::FileStamp stamp;
        ASSERT_TRUE(mdlID3::StampFile(song, stamp));
        int pipes[2];
        ASSERT_EQ(::pipe(pipes), 0);
        std::vector<pid_t> children;
        for (wchar_t mark : {L'a', L'b'}) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                char go;
                ::close(pipes[1]);
                (void)!::read(pipes[0], &go, 1);  // both start when the pipe closes
                mdlID3::WriteOptions options;
                options.CheckStamp = true;
                options.Expected = stamp;
                Report report;
                mdlID3::WriteID3v2Ex(song, Grown(mark), 0, false, true, options, report);
                ::_exit(int(report.status));
            }
            children.push_back(pid);
        }
        ::close(pipes[0]);
        ::close(pipes[1]);
        int done = 0, refused = 0;
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            done += WEXITSTATUS(status) == int(Status::Done);
            refused += WEXITSTATUS(status) == int(Status::ChangedByOther);
        }
        EXPECT_EQ(done, 1);
        EXPECT_EQ(refused, 1);
        const Bytes now = ReadFile(song);
        EXPECT_TRUE(now == SavedForm(Song(), Grown(L'a')) || now == SavedForm(Song(), Grown(L'b')));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

// Without stamps, saves one after the other go through the lock in turn: each reads the
// file the one before it left, so no save works on a file that is already gone.
TEST_F(Folders, SavesWithoutStampsEachSeeTheFileTheOneBeforeLeft) {
    const auto song = dir / "song.mp3";
    WriteFile(song, Song());
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Report report;
            mdlID3::ID3v2Tag r = Grown(L'a' + wchar_t(i));
            mdlID3::WriteID3v2Ex(song, r, 0, false, true, {}, report);
            ::_exit(int(report.status));
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == int(Status::Done));
    }
    // Whoever came last, the file is one save's whole result and the audio is intact.
    const Bytes now = ReadFile(song);
    bool one = false;
    for (int i = 0; i < 4; ++i) one = one || now == SavedForm(SavedForm(Song(), Grown()), Grown(L'a' + wchar_t(i)));
    EXPECT_TRUE(one);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}

// The ID3v1 write and removal work on the file they locked only while it is still the file
// they found: another program that appends to it, cuts it short or puts another file in
// its place meanwhile gets ChangedByOther, and its file stays as it made it.
TEST_F(Folders, AnID3v1ChangeOfAFileChangedMeanwhileIsLeftToTheOtherProgram) {
    const auto song = dir / "song.mp3";
    const Bytes before = Concat({Audio(200 * 1024), V1Block({.title = "v1"})});
    struct Case {
        const char* what;
        bool write;  // else the removal
        std::function<void()> change;
        Bytes theirs;
    };
    const Bytes appended = Concat({before, Bytes(5000, 0x61)});
    const Bytes cut = Bytes(before.begin(), before.begin() + 1000);
    const Bytes other = Concat({Audio(3000), V1Block({.title = "theirs"})});
    const Case cases[] = {
        {"a removal while another program appends", false, [&] { WriteFile(song, appended); }, appended},
        {"a write after the file was cut short", true, [&] { (void)::truncate(song.c_str(), 1000); }, cut},
        {"a write after the file was replaced", true,
         [&] {
             WriteFile(dir / "theirs", other);
             std::filesystem::rename(dir / "theirs", song);
         },
         other},
        {"a removal after the file was replaced", false,
         [&] {
             WriteFile(dir / "theirs", other);
             std::filesystem::rename(dir / "theirs", song);
         },
         other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(song, before);
        bool changed = false;
        mdlID3::SetFileHook([&](FileOp op) {
            if (!changed && op == FileOp::Read) {
                changed = true;
                c.change();
            }
            return true;
        });
        Report report;
        const bool ok = c.write ? mdlID3::WriteID3v1Ex(song, {.Title = L"New"}, true, report)
                                : mdlID3::RemoveID3v1Ex(song, true, report);
        mdlID3::SetFileHook(nullptr);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(ok);
        EXPECT_EQ(report.status, Status::ChangedByOther);
        EXPECT_EQ(ReadFile(song), c.theirs);
    }
}

// A program that reads the file while saves replace it through new files reads the old file
// or the new one, each whole: the rename puts the new one in place at once.
TEST_F(Folders, AReaderDuringSavesThroughNewFilesSeesOneFileWhole) {
    const auto song = dir / "song.mp3";
    // Each save grows the tag, so that each builds a new file (a write over the old tag is
    // another matter: see the README).
    mdlID3::ID3v2Tag longer = Grown(L'b');
    longer.Title.append(2000, L'b');
    const Bytes forms[] = {Song(), SavedForm(Song(), Grown(L'a')), SavedForm(SavedForm(Song(), Grown(L'a')), longer)};
    WriteFile(song, forms[0]);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!stop) {
            const Bytes now = ReadFile(song);
            ++reads;
            torn += now != forms[0] && now != forms[1] && now != forms[2];
        }
    });
    for (int i = 0; i < 60; ++i) {
        WriteFile(dir / "start", forms[0]);
        std::filesystem::rename(dir / "start", song);
        Report report;
        EXPECT_TRUE(Save(song, Grown(L'a'), report));
        EXPECT_TRUE(Save(song, longer, report));
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// In a sandbox without /proc (a chroot, a container without it) a new file cannot be made
// nameless and linked in later: it is made under a hidden name in the folder held open, and
// the growing save still replaces the file whole, leaving nothing beside it.
TEST_F(Folders, WithoutProcAGrowingSaveStillGoesThroughANewFile) {
    if (!CanHideProc()) GTEST_SKIP() << "cannot make a sandbox without /proc here (a mount namespace)";
    const auto song = dir / "song.mp3";
    WriteFile(song, Song());
    const ino_t before = StatOf(song).st_ino;
    const int status = RunAs(::geteuid(), ::getegid(), {}, [&] {
        if (!HideProc()) return 3;
        Report report;
        return Save(song, Grown(), report) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(song), SavedForm(Song(), Grown()));
    EXPECT_NE(StatOf(song).st_ino, before) << "the data was moved inside the file";
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
}
