// Saves killed (SIGKILL) at random moments: a child process makes the save while the test
// kills it after a random delay within the save's own duration. A save through a new file
// leaves the old file or the new one, byte for byte, and nothing beside it but, when the
// kill falls before the rename, the new file (whole, or without /proc as far as it was
// written) under one of the module's hidden names, which the next save of the file removes.
// A save inside the file (a folder that takes no new file) cannot promise that, and says so
// in the README; here it must at least leave nothing beside the file and keep the file itself.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <random>

#include "fs_support.h"
#include "mdlID3/file.h"

using namespace fstest;
using mdlID3::Report;

namespace {

struct Ending {
    bool killed = false;  // the kill came before the save's end
    int64_t us = 0;       // from the start of the child to its end
};

// Starts the file as before, runs save in a child and kills it after delayUs (never when
// negative).
Ending SaveAndKill(const std::filesystem::path& song, const Bytes& before, const std::function<void()>& save,
                   int64_t delayUs, uid_t owner) {
    WriteFile(song, before);
    ::chown(song.c_str(), owner, owner);
    ::sync();  // the start file's own write-back must not fall into the save
    std::fflush(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        save();
        ::_exit(0);
    }
    if (delayUs >= 0) {
        const timespec pause{time_t(delayUs / 1000000), long(delayUs % 1000000) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    return {!WIFEXITED(status), us.count()};
}

// How long one undisturbed save takes, child and all, in microseconds.
int64_t SaveDurationUs(const std::filesystem::path& song, const Bytes& before, const std::function<void()>& save,
                       uid_t owner) {
    int64_t longest = 0;
    for (int i = 0; i < 3; ++i) longest = std::max(longest, SaveAndKill(song, before, save, -1, owner).us);
    return longest;
}

struct Scenario {
    const char* what;
    Bytes before;
    mdlID3::ID3v2Tag record;
    bool inside;  // the folder takes no new file: the data moves inside the file
    int kills;
    bool noProc = false;  // in a sandbox without /proc: the new file has a name from the start
    bool v1 = false;      // an ID3v1 write instead of the ID3v2 save of record
};

const mdlID3::ID3v1Tag kV1{.Title = L"killed", .Track = L"7"};

void Write(const Scenario& s, const std::filesystem::path& song) {
    Report report;
    if (s.v1)
        mdlID3::WriteID3v1Ex(song, kV1, true, report);
    else
        Save(song, s.record, report);
}

class KilledSaves : public ::testing::Test {
protected:
    void Run(const Scenario& s) {
        if (s.inside && ::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
        if (s.noProc && !CanHideProc()) GTEST_SKIP() << "cannot make a sandbox without /proc here (a mount namespace)";
        const auto folder = OpenFolder(dir, "music", 0755);
        const auto song = folder / "song.mp3";
        Bytes after;
        {
            TempDir elsewhere;
            WriteFile(elsewhere / "f.mp3", s.before);
            Write(s, elsewhere / "f.mp3");
            after = ReadFile(elsewhere / "f.mp3");
        }
        ASSERT_NE(after, s.before);
        const uid_t owner = s.inside ? kNobody : ::geteuid();
        auto save = [&] {
            if (s.noProc && !HideProc()) ::_exit(3);
            if (s.inside && (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
            Write(s, song);
        };
        if (s.inside) ::chmod(folder.c_str(), 0555);
        const int64_t duration = SaveDurationUs(song, s.before, save, owner);
        EXPECT_EQ(ReadFile(song), after) << "an undisturbed save did not give the saved form";
        std::mt19937 random(20260101);
        int killed = 0, asOld = 0, asNew = 0, mixed = 0, leftovers = 0;
        // A loaded machine can make the measured save far longer than the saves that follow;
        // where no kill fell within a save, the delays are drawn again from a quarter of the
        // range, at most three times.
        int64_t range = duration + duration / 5;
        for (int i = 0; i < s.kills || (killed == 0 && i < 4 * s.kills); ++i) {
            if (i > 0 && i % s.kills == 0) range /= 4;
            const int64_t us = std::uniform_int_distribution<int64_t>(0, range)(random);
            killed += SaveAndKill(song, s.before, save, us, owner).killed;
            const Bytes now = ReadFile(song);
            const bool old = now == s.before, isNew = now == after;
            asOld += old;
            asNew += isNew;
            mixed += !old && !isNew;
            if (!s.inside) {
                EXPECT_TRUE(old || isNew) << "killed after " << us << " us: neither the old nor the new file";
            }
            EXPECT_EQ(StatOf(song).st_uid, owner);
            // A kill before the rename can leave the new file, whole or as far as it was
            // written, under one of the module's hidden names; the next save removes it.
            // Nothing else may stay beside the file.
            std::vector<std::string> names = Names(folder);
            const auto hidden = std::find_if(names.begin(), names.end(),
                                             [](const std::string& n) { return mdlID3::NewFile::IsHiddenNameOf(n, "song.mp3"); });
            if (hidden != names.end()) {
                ++leftovers;
                const Bytes left = ReadFile(folder / *hidden);
                EXPECT_TRUE(left.size() <= after.size() && std::equal(left.begin(), left.end(), after.begin()))
                    << "a leftover that is not the new file as far as it went";
                EXPECT_TRUE(old);
                names.erase(hidden);
                // The next save of the file clears it.
                SaveAndKill(song, s.before, save, -1, owner);
                EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
            }
            EXPECT_EQ(names, std::vector<std::string>{"song.mp3"}) << "killed after " << us << " us";
        }
        ::chmod(folder.c_str(), 0755);
        RecordProperty("killed", killed);
        RecordProperty("old", asOld);
        RecordProperty("new", asNew);
        RecordProperty("mixed", mixed);
        RecordProperty("leftovers", leftovers);
        std::printf("%s: %d kills before the end of %d saves of %lld us; old %d, new %d, mixed %d, left between "
                    "link and rename %d\n",
                    s.what, killed, s.kills, static_cast<long long>(duration), asOld, asNew, mixed, leftovers);
        // How many kills land inside a save depends on the machine's load; none at all means
        // the delays missed the saves and nothing was shown.
        EXPECT_GT(killed, 0) << "the kills should fall within the saves";
    }
    TempDir dir;
};

}  // namespace

// A tag with a large cover and room to spare, rewritten with a title of another length: the
// cover moves inside the tag, so most of the tag's pages change.
TEST_F(KilledSaves, InPlaceRewritesOfALargeTagAreOldOrNew) {
    const Bytes roomy = SavedForm(Song(512 * 1024, 256 * 1024), Grown());
    Run({"in-place rewrite of a large tag", roomy, Small(L"a much shorter title"), false, 40});
}

TEST_F(KilledSaves, GrowingSavesAreOldOrNew) {
    Run({"growing save", Song(1024 * 1024, 300), Grown(), false, 40});
}

TEST_F(KilledSaves, SavesInsideTheFileLeaveNothingBeside) {
    Run({"growing save inside the file", Song(1024 * 1024, 300), Grown(), true, 20});
}

// Without /proc the new file cannot be nameless (it could not be linked in): it has a hidden
// name from the start, and a kill during the copy leaves it there, as far as it was written,
// for the next save to remove. The file itself is the old one or the new one.
TEST_F(KilledSaves, GrowingSavesWithoutProcAreOldOrNew) {
    Run({"growing save without /proc", Song(1024 * 1024, 300), Grown(), false, 40, true});
}

TEST_F(KilledSaves, ID3v1WritesAreOldOrNew) {
    Run({"ID3v1 write", Song(256 * 1024, 300), {}, false, 30, false, true});
}

// A signal that ends the process by default, arriving after the new file got its hidden name
// and before the rename (raised from the seam, at the rename): it waits for the rename, so
// the save ends with the new file under the song's name and nothing beside it.
TEST_F(KilledSaves, AStopSignalBetweenTheLinkAndTheRenameWaitsForTheRename) {
    const auto folder = OpenFolder(dir, "music", 0755);
    const auto song = folder / "song.mp3";
    const Bytes before = Song(64 * 1024, 300);
    const Bytes after = SavedForm(before, Grown());
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        WriteFile(song, before);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(sig, SIG_DFL);
            mdlID3::SetFileHook([sig](mdlID3::FileOp op) {
                if (op == mdlID3::FileOp::Rename) ::raise(sig);
                return true;
            });
            Report report;
            Save(song, Grown(), report);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
        EXPECT_TRUE(ReadFile(song) == after) << "the song is not the saved one";
    }
}
