// Saves that move the audio, interrupted at every step, run out of disk, or made in a
// folder that refuses new files: the file is always the old one or the new one.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <random>

#include "file_faults.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "support.h"

using namespace mdlID3;

namespace {

constexpr uid_t kNobody = 65534;

ID3v2Tag LongTitle() {
    ID3v2Tag r;
    r.Title = Text(2500, L't');  // more than the old tag holds: the audio must move
    r.Artist = L"\u0410\u0411";
    return r;
}

// An old tag with a kept picture, audio, and an ID3v1 tag.
Bytes Original() {
    return Concat({Tag(3, {Frame23("TIT2", Latin1Text("old")), Frame23("APIC", Bytes(300, 0x42))}, 64), Audio(4000),
                   builders::V1Block({.title = "v1"})});
}

using Save = std::function<bool(const std::filesystem::path&)>;

Save GrowingSave() {
    return [](const std::filesystem::path& p) {
        static std::vector<uint8_t> block(700);  // several blocks for the remainder
        return WriteID3v2(p, LongTitle(), 0, false, true, block.data(), int32_t(block.size()));
    };
}

Save Removal() {
    return [](const std::filesystem::path& p) {
        static std::vector<uint8_t> block(700);
        return RemoveID3v2(p, true, block.data(), int32_t(block.size()));
    };
}

// The file that an undisturbed save makes of before.
Bytes SavedForm(const Bytes& before, const Save& save) {
    TempDir elsewhere;
    WriteFile(elsewhere / "f.mp3", before);
    EXPECT_TRUE(save(elsewhere / "f.mp3"));
    return ReadFile(elsewhere / "f.mp3");
}

enum class Interruption { OneStep, EveryStepFromThereOn };

// Runs save with file operation n failing (and, for a crash, every one after it), for
// n = 1, 2, ... until the save no longer reaches operation n. Returns the number of steps
// at which it was interrupted.
int InterruptAtEveryStep(const TempDir& dir, const Bytes& before, const Save& save, Interruption fault) {
    const Bytes after = SavedForm(before, save);
    EXPECT_NE(after, before);
    const auto path = dir / "song.mp3";
    for (int n = 1;; ++n) {
        SCOPED_TRACE("file operation " + std::to_string(n) + " fails");
        for (const std::string& name : Names(dir.path())) std::filesystem::remove(dir / name);
        WriteFile(path, before);
        int seen = 0;
        SetFileHook([&](FileOp) {
            ++seen;
            return fault == Interruption::OneStep ? seen != n : seen < n;
        });
        const bool ok = save(path);
        SetFileHook(nullptr);
        const Bytes now = ReadFile(path);
        EXPECT_TRUE(now == before || now == after) << "the file is neither the old nor the new one";
        if (ok) EXPECT_EQ(now, after);
        if (fault == Interruption::OneStep) EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
        if (seen < n) {
            EXPECT_TRUE(ok);
            return n - 1;
        }
        if (n > 1000) {
            ADD_FAILURE() << "the save never finishes";
            return n;
        }
    }
}

class SaveSafety : public ::testing::Test {
protected:
    void TearDown() override {
        SetFileHook(nullptr);
        SetKernelCopy(KernelCopy::WherePays);
    }
    TempDir dir;
};

}  // namespace

// Each with the audio copied by the kernel and through the block, as where the file
// system refuses the kernel's copy.
constexpr KernelCopy kCopies[] = {KernelCopy::Always, KernelCopy::Never};

TEST_F(SaveSafety, GrowingSaveInterruptedAtAnyStepLeavesOldOrNewFile) {
    for (KernelCopy copy : kCopies) {
        SetKernelCopy(copy);
        EXPECT_GE(InterruptAtEveryStep(dir, Original(), GrowingSave(), Interruption::OneStep), 20);
    }
}

TEST_F(SaveSafety, RemovalInterruptedAtAnyStepLeavesOldOrNewFile) {
    for (KernelCopy copy : kCopies) {
        SetKernelCopy(copy);
        EXPECT_GE(InterruptAtEveryStep(dir, Original(), Removal(), Interruption::OneStep), 15);
    }
}

// A crash: from some step on nothing more happens, not even the clean-up. A temporary
// file may be left, but the file itself is whole.
TEST_F(SaveSafety, CrashAtAnyStepLeavesOldOrNewFile) {
    for (KernelCopy copy : kCopies) {
        SetKernelCopy(copy);
        EXPECT_GE(InterruptAtEveryStep(dir, Original(), GrowingSave(), Interruption::EveryStepFromThereOn), 20);
        EXPECT_GE(InterruptAtEveryStep(dir, Original(), Removal(), Interruption::EveryStepFromThereOn), 15);
    }
}

// A real short write: with a file size limit the kernel writes what fits and refuses the
// rest, as on a full disk. The new file must never take the old one's name.
TEST_F(SaveSafety, FullDiskLeavesTheOriginalIntact) {
    const Bytes before = Concat({Tag(3, {Frame23("TIT2", Latin1Text("old"))}), Audio(20000)});
    const auto path = dir / "song.mp3";
    for (const Save& save : {GrowingSave(), Removal()}) {
        WriteFile(path, before);
        bool ok;
        {
            testutil::FileSizeLimit limit(8000);
            ok = save(path);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"song.mp3"});
    }
}

namespace {

// Runs fn in a child process without the superuser's privileges, so that a folder's
// permission bits bind even when the tests run as root. Gives fn's result.
bool RunUnprivileged(const std::function<bool()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        try {
            ::_exit(fn() ? 0 : 1);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ino_t InodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A folder where no new file may be made: the data moves inside the file instead, and the
// result is the same file a save beside it would have made.
TEST_F(SaveSafety, MovesTheDataInsideTheFileWhenTheFolderRefusesANewOne) {
    const bool root = ::geteuid() == 0;
    const auto folder = dir / "locked";
    const auto path = folder / "song.mp3";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the child must reach the folder
    struct Case {
        const char* what;
        Save save;
    };
    const Case cases[] = {
        {"growing save", GrowingSave()},
        {"removal", Removal()},
        {"growing save, 3-byte blocks",
         [](const std::filesystem::path& p) {
             std::vector<uint8_t> block(3);
             return WriteID3v2(p, LongTitle(), 1, false, true, block.data(), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes after = SavedForm(Original(), c.save);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        std::filesystem::remove(path);
        WriteFile(path, Original());
        if (root) ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody) | ::chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const ino_t inode = InodeOf(path);

        EXPECT_TRUE(RunUnprivileged([&] { return c.save(path); }));
        EXPECT_EQ(ReadFile(path), after);
        EXPECT_EQ(InodeOf(path), inode);  // the same file, changed where it is
        EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
    }
}

namespace {

// A second name for the file makes every save that moves the audio move it inside the file,
// as a folder that takes no new file does.
void LinkTwice(const std::filesystem::path& path) {
    std::filesystem::remove(path.parent_path() / "second.mp3");
    ASSERT_EQ(::link(path.c_str(), (path.parent_path() / "second.mp3").c_str()), 0);
}

}  // namespace

// Inside the file, a failure at any step moves back what was moved: false means the file is
// byte for byte the old one, the ID3v1 tag at its end included; true, the new one.
TEST_F(SaveSafety, AMoveInsideTheFileThatFailsAtAnyStepIsMovedBack) {
    const auto path = dir / "song.mp3";
    for (const Save& save : {GrowingSave(), Removal()}) {
        const Bytes before = Original();
        const Bytes after = SavedForm(before, save);
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("file operation " + std::to_string(n) + " fails");
            WriteFile(path, before);
            LinkTwice(path);
            const ino_t inode = InodeOf(path);
            int seen = 0;
            SetFileHook([&](FileOp) { return ++seen != n; });
            const bool ok = save(path);
            SetFileHook(nullptr);
            EXPECT_EQ(ReadFile(path), ok ? after : before);
            EXPECT_EQ(InodeOf(path), inode);
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"second.mp3", "song.mp3"}));
            if (seen < n) break;
            failed += !ok;
            ASSERT_LT(n, 1000) << "the save never finishes";
        }
        EXPECT_GE(failed, 10);
    }
}

// The common save: a changed title in a tag with room for it is one small write, at the
// title, and one flush. A change spread over many pages of the tag (here a picture that
// moves) goes through a new file, so that no kill can leave half of it.
TEST_F(SaveSafety, AnInPlaceChangeWithinOnePageIsOneWriteAndOneFlush) {
    const auto path = dir / "song.mp3";
    // Saved by this module: the picture stands in front of the title.
    const Bytes roomy = SavedForm(Concat({Tag(3, {Frame23("APIC", Bytes(20000, 0x42))}), Audio(4000)}), [](const auto& p) {
        ID3v2Tag r;
        r.Title = L"First title";
        return WriteID3v2(p, r, 0, false, true);
    });
    // As other taggers lay a tag out: the title in front of the picture.
    const Bytes titleFirst =
        Concat({Tag(3, {Frame23("TIT2", Concat({Latin1Text("First title"), {0}})), Frame23("APIC", Bytes(20000, 0x42))}, 1000),
                Audio(4000)});
    struct Case {
        const char* what;
        const Bytes& before;
        const wchar_t* title;
        int writes, syncs;
        bool newFile;
    };
    for (const Case& c : {Case{"saved here", roomy, L"Other title", 1, 1, false},
                          Case{"saved here", roomy, L"A title of another length", 1, 1, false},
                          Case{"title first", titleFirst, L"Other title", 1, 1, false},
                          Case{"title first", titleFirst, L"A title of another length", -1, -1, true}}) {
        SCOPED_TRACE(c.what + (": " + std::string(c.title, c.title + std::wcslen(c.title))));
        WriteFile(path, c.before);
        const ino_t inode = InodeOf(path);
        int writes = 0, syncs = 0;
        SetFileHook([&](FileOp op) {
            writes += op == FileOp::Write;
            syncs += op == FileOp::Sync;
            return true;
        });
        ID3v2Tag r;
        r.Title = c.title;
        EXPECT_TRUE(WriteID3v2(path, r, 0, false, true));
        SetFileHook(nullptr);
        if (c.writes >= 0) EXPECT_EQ(writes, c.writes);
        if (c.syncs >= 0) EXPECT_EQ(syncs, c.syncs);
        EXPECT_EQ(InodeOf(path) != inode, c.newFile);
        EXPECT_EQ(ReadFile(path).size(), c.before.size());
        ID3v2Tag back;
        ASSERT_TRUE(ReadID3v2(path, back));
        EXPECT_EQ(back.Title, c.title);
    }
}

// A cover as mutagen and Picard lay a tag out, behind the text frames: the first change of
// the title's length builds the file anew with the cover in front (and the TXXX, which no
// field reads, before the fields' frames), and from then on a title change of any length is
// one write in place, in both versions. The picture is seeded noise,
// as incompressible as a real one: a run of equal bytes shifted is mostly unchanged bytes.
TEST_F(SaveSafety, ATitleChangeBesideACoverIsOneWriteOnceTheCoverStandsInFront) {
    const auto path = dir / "song.mp3";
    std::mt19937 random(31);
    Bytes image = {0xFF, 0xD8, 0xFF, 0xE0};
    while (image.size() < 100 * 1024) image.push_back(uint8_t(random()));
    const Bytes cover = Concat({{0}, Ascii("image/jpeg"), {0, 3, 0}, image});
    for (const int32_t version : {0, 1}) {
        const uint8_t major = version == 0 ? 3 : 4;
        const auto frame = [&](const std::string& id, const Bytes& content) {
            return major == 3 ? Frame23(id, content) : Frame24(id, content);
        };
        WriteFile(path, Concat({Tag(major, {frame("TIT2", Latin1Text("Song")), frame("TPE1", Latin1Text("Artist")),
                                            frame("TXXX", Concat({Latin1Text("MusicBrainz Album Id"), {0}, Ascii("id")})),
                                            frame("APIC", cover)},
                                    1024),
                                Audio(4000)}));
        for (const wchar_t* title : {L"The first title", L"A second, longer title", L"Third"}) {
            const bool first = std::wcscmp(title, L"The first title") == 0;
            SCOPED_TRACE("v2." + std::to_string(major) + ": " + std::string(title, title + std::wcslen(title)));
            const ino_t inode = InodeOf(path);
            std::vector<FileOp> ops;
            SetFileHook([&](FileOp op) { return ops.push_back(op), true; });
            ID3v2Tag r;
            ASSERT_TRUE(ReadID3v2(path, r));
            r.Title = title;
            EXPECT_TRUE(WriteID3v2(path, r, version, false, true));
            SetFileHook(nullptr);
            const auto count = [&](FileOp op) { return std::count(ops.begin(), ops.end(), op); };
            EXPECT_EQ(count(FileOp::Create) + count(FileOp::Rename), first ? 2 : 0);
            EXPECT_EQ(InodeOf(path) != inode, first);
            if (!first) EXPECT_EQ(count(FileOp::Write), 1);
            const Bytes file = ReadFile(path);
            EXPECT_EQ(Ids(file), (std::vector<std::string>{"APIC", "TXXX", "TIT2", "TPE1"}));
            EXPECT_EQ(ContentsOf(file, "APIC"), std::vector<Bytes>{cover});
            ID3v2Tag back;
            ASSERT_TRUE(ReadID3v2(path, back));
            EXPECT_EQ(back.Title, title);
            EXPECT_EQ(back.Artist, L"Artist");
        }
    }
}

// Each way a save can fail, and the reason its report gives.
TEST_F(SaveSafety, TheReportSaysWhyASaveFailed) {
    const auto path = dir / "song.mp3";
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::filesystem::path file;
        Bytes content;  // written to file first when not empty
        FileOp failing;
        bool fail;
        Status status;
        int error;
    };
    const Bytes damaged = Concat({builders::V2Header(3, 0, 100000), Audio(100)});
    const Case cases[] = {
        {"missing", dir / "missing.mp3", {}, FileOp::Open, false, Status::CannotOpen, ENOENT},
        {"a folder", dir / "folder", {}, FileOp::Open, false, Status::NotRegularFile, 0},
        {"a FIFO", dir / "fifo", {}, FileOp::Open, false, Status::NotRegularFile, 0},
        {"a tag larger than the file", path, damaged, FileOp::Open, false, Status::TagPastEnd, 0},
        {"the file's open fails", path, Original(), FileOp::Open, true, Status::CannotOpen, EIO},
        {"a read fails", path, Original(), FileOp::Read, true, Status::IOError, EIO},
        {"the copy's write fails", path, Original(), FileOp::Write, true, Status::IOError, EIO},
        {"the lock cannot be had", path, Original(), FileOp::Lock, true, Status::IOError, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.content.empty()) WriteFile(c.file, c.content);
        Report report;
        {
            std::optional<testutil::FailFileOp> fail;
            if (c.fail) fail.emplace(c.failing);
            EXPECT_FALSE(WriteID3v2Ex(c.file, LongTitle(), 0, false, true, {}, report));
        }
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.error, c.error);
        EXPECT_FALSE(Succeeded(report));
        EXPECT_FALSE(Describe(report).empty());
        if (!c.content.empty()) EXPECT_EQ(ReadFile(c.file), c.content);
    }
    // 2 GiB and more: refused before anything is read.
    if (testutil::MakeSparseFile(dir / "big.mp3", kMaxFileSize)) {
        Report report;
        EXPECT_FALSE(RemoveID3v2Ex(dir / "big.mp3", true, {}, report));
        EXPECT_EQ(report.status, Status::TooLarge);
    }
}
