// The hidden names a save gives its new file on the way to the file's own name: the file's
// own, short whatever the file's name, or a spare one where something else stands under it;
// what killed saves leave under them removed by the next save of the file only when it is
// provably the module's own, the spare names looked for only while the hidden name is taken;
// a user's file is never removed, and no copy is made where it could not be removed again.
#include <sys/ioctl.h>
#include <linux/fs.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include "fs_support.h"
#include "mdlID3/file.h"

using namespace fstest;
using mdlID3::FileOp;
using mdlID3::Report;
using mdlID3::Status;

namespace {

class HiddenNames : public ::testing::Test {
protected:
    void TearDown() override { mdlID3::SetFileHook(nullptr); }
    TempDir dir;
};

#define MOUNT_OR_SKIP(m)                                                                       \
    if (!(m).ok()) GTEST_SKIP() << "cannot mount a file system for the test here (needs root, " \
                                   "a loop device and mkfs.ext4)"

// n times the UTF-8 character c.
std::string Repeat(const char* c, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += c;
    return out;
}

// The hidden name the module gives a growing save's new file of song, caught in the folder
// at the step before the rename.
std::string CaughtHiddenName(const std::filesystem::path& song) {
    std::string caught;
    const std::filesystem::path folder = song.parent_path();
    mdlID3::SetFileHook([&](FileOp op) {
        if (op == FileOp::Rename && caught.empty())
            for (const std::string& n : Names(folder))
                if (mdlID3::NewFile::IsHiddenNameOf(n, song.filename().string())) caught = n;
        return true;
    });
    Report report;
    const Bytes before = ReadFile(song);
    EXPECT_TRUE(Save(song, Grown(L'c'), report));
    mdlID3::SetFileHook(nullptr);
    WriteFile(song, before);
    return caught;
}

// A spare hidden name of the file whose hidden name is hidden, with random part eight.
std::string Spare(const std::string& hidden, const std::string& eight) {
    return hidden.substr(0, hidden.size() - std::string(".tagsave").size()) + "." + eight + ".tagsave";
}

}  // namespace

// Names of 250 bytes of Cyrillic and of CJK that agree on all but their last few bytes, as
// the tracks of one long album title do, saved eight at a time: every file keeps its own
// audio, and nothing is left beside them. A hidden name cut from the file's name was shared
// by all of them, and one save renamed another's new file over its own name.
TEST_F(HiddenNames, LongNamesThatAgreeAlmostWhollyKeepTheirOwnAudioInParallelSaves) {
    const std::string stems[] = {Repeat("\u0434", 120), Repeat("\u97f3", 80)};  // 240 bytes each
    std::vector<std::filesystem::path> songs;
    std::vector<Bytes> audio;
    for (const std::string& stem : stems)
        for (int i = 0; i < 24; ++i) {
            char tail[16];
            std::snprintf(tail, sizeof tail, " %02d.mp3", i);  // 7 bytes: 247 in all
            songs.push_back(dir / (stem + tail));
            // Each file's audio of its own length, so that another's audio shows.
            audio.push_back(Concat({Audio(20000 + 97 * songs.size()), V1Block({.title = "v1"})}));
            ASSERT_LE(songs.back().filename().string().size(), 255u);
            WriteFile(songs.back(), Concat({Tag(3, {Frame23("TIT2", Latin1Text("old"))}, 16), audio.back()}));
        }
    // The hidden name stays short, however long the file's name.
    const std::string caught = CaughtHiddenName(songs.front());
    EXPECT_FALSE(caught.empty());
    EXPECT_LT(caught.size(), 100u) << caught;
    for (int round = 0; round < 6; ++round) {
        std::atomic<size_t> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> savers;
        for (int t = 0; t < 8; ++t)
            savers.emplace_back([&] {
                for (size_t i; (i = next++) < songs.size();) {
                    Report report;
                    // Each round's tag is larger than the last: every save builds a new file.
                    mdlID3::ID3v2Tag r = Grown(wchar_t(L'a' + round));
                    r.Title.append(size_t(round) * 600, L'+');
                    if (!Save(songs[i], r, report)) ++failed;
                }
            });
        for (std::thread& t : savers) t.join();
        EXPECT_EQ(failed, 0);
        for (size_t i = 0; i < songs.size(); ++i) {
            const Bytes now = ReadFile(songs[i]);
            ASSERT_GE(now.size(), audio[i].size()) << "round " << round << ", file " << i;
            EXPECT_TRUE(std::equal(audio[i].begin(), audio[i].end(), now.end() - std::ptrdiff_t(audio[i].size())))
                << "round " << round << ": file " << i << " does not hold its own audio";
        }
        EXPECT_EQ(Names(dir.path()).size(), songs.size());
    }
}

// What stands under a hidden name is removed by the next save of the file only when it is a
// save's new file for this one: the file's own audio behind a tag, whole or as far as a
// kill let it come. A user's file is left, under the name the module used before (which
// every save deleted) or under a name of the module's present form, and so is a link. The
// spare names, which a save takes only while something else stands under the hidden name,
// are looked for (a listing of the folder) only then.
TEST_F(HiddenNames, OnlyTheModulesOwnLeftoversAreRemovedNeverAUsersFile) {
    const auto song = dir / "song.mp3";
    WriteFile(song, Song());
    const std::string hidden = mdlID3::NewFile::HiddenNameOf("song.mp3");
    EXPECT_EQ(CaughtHiddenName(song), hidden);
    EXPECT_LT(hidden.size(), 100u);
    const Bytes notes = Ascii("my notes, not a song\n");
    const auto users = dir / "users.txt";
    WriteFile(users, notes);
    const Bytes saved = SavedForm(Song(), Grown());
    struct Entry {
        std::string what;
        std::optional<Bytes> bytes;  // none: a link to the user's file
        bool users;
    };
    const Entry kinds[] = {
        {"notesnot", notes, true},
        // Another song under a new tag, whose audio agrees with this one's for 30000 bytes.
        {"othersng", SavedForm(Song(30000), Grown()), true},
        {"linkedto", std::nullopt, true},
        {"wholecpy", saved, false},
        // Killed during the copy: the new tag and the first part of the audio.
        {"partcopy", Bytes(saved.begin(), saved.end() - 15000), false},
        {"emptyone", Bytes{}, false},
    };
    auto put = [&](const std::string& name, const Entry& e) {
        std::filesystem::remove(dir / name);
        if (e.bytes) WriteFile(dir / name, *e.bytes);
        else std::filesystem::create_symlink(users, dir / name);
    };
    auto stands = [&](const std::string& name, const Entry& e) {
        if (!e.bytes) return std::filesystem::is_symlink(dir / name);
        return std::filesystem::exists(dir / name) && ReadFile(dir / name) == *e.bytes;
    };
    struct Kind {
        const char* what;
        Bytes start;
        std::function<bool(Report&)> run;
        bool changes;
        bool grows = false;  // the new file, under the hidden name or a spare one, takes the file's place
    };
    const Kind saves[] = {
        {"a save that changes nothing", saved, [&](Report& r) { return Save(song, Grown(), r); }, false},
        {"a growing save", Song(), [&](Report& r) { return Save(song, Grown(), r); }, true, true},
        {"a save in place", saved, [&](Report& r) { return Save(song, Small(L"in place"), r); }, true},
        {"an ID3v1 write", Song(), [&](Report& r) { return mdlID3::WriteID3v1Ex(song, {.Title = L"One"}, true, r); }, true},
    };
    // Under the hidden name: nothing, or one of the kinds of entry.
    std::vector<std::optional<Entry>> underHidden = {std::nullopt};
    for (const Entry& e : kinds) underHidden.emplace_back(e);
    for (const Kind& save : saves)
        for (const std::optional<Entry>& atHidden : underHidden) {
            SCOPED_TRACE(std::string(save.what) + ", under the hidden name: " + (atHidden ? atHidden->what : "nothing"));
            WriteFile(song, save.start);
            WriteFile(dir / ".song.mp3.tagsave", notes);
            std::filesystem::remove(dir / hidden);
            if (atHidden) put(hidden, *atHidden);
            for (const Entry& e : kinds) put(Spare(hidden, e.what), e);
            int listings = 0;
            mdlID3::SetFileHook([&](FileOp op) {
                listings += op == FileOp::List;
                return true;
            });
            Report report;
            EXPECT_TRUE(save.run(report)) << mdlID3::Describe(report);
            mdlID3::SetFileHook(nullptr);
            if (save.grows) EXPECT_EQ(ReadFile(song), saved);
            const bool taken = atHidden && atHidden->users;
            EXPECT_EQ(listings, save.changes && taken ? 1 : 0);
            // What stays is all there is: nothing is left of the save's own new file either.
            std::set<std::string> expected = {"song.mp3", "users.txt", ".song.mp3.tagsave"};
            if (atHidden && (taken || !save.changes)) expected.insert(hidden);
            for (const Entry& e : kinds)
                if (e.users || !save.changes || !taken) expected.insert(Spare(hidden, e.what));
            const std::vector<std::string> names = Names(dir.path());
            EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
            if (atHidden && expected.count(hidden)) EXPECT_TRUE(stands(hidden, *atHidden));
            for (const Entry& e : kinds)
                if (expected.count(Spare(hidden, e.what))) EXPECT_TRUE(stands(Spare(hidden, e.what), e)) << e.what;
            EXPECT_EQ(ReadFile(dir / ".song.mp3.tagsave"), notes);
            EXPECT_EQ(ReadFile(users), notes);
        }
}

// A save whose rename fails removes its new file again, but not what another program put
// under that name meanwhile.
TEST_F(HiddenNames, AFailedSaveLeavesWhatTookItsNewFilesNameMeanwhile) {
    const auto song = dir / "song.mp3";
    WriteFile(song, Song());
    const Bytes notes = Ascii("put here meanwhile\n");
    std::string taken;
    mdlID3::SetFileHook([&](FileOp op) {
        if (op != FileOp::Rename) return true;
        for (const std::string& n : Names(dir.path()))
            if (mdlID3::NewFile::IsHiddenNameOf(n, "song.mp3")) taken = n;
        if (!taken.empty()) {
            std::filesystem::remove(dir / taken);
            WriteFile(dir / taken, notes);
        }
        return false;
    });
    Report report;
    EXPECT_FALSE(Save(song, Grown(), report));
    mdlID3::SetFileHook(nullptr);
    ASSERT_FALSE(taken.empty()) << "no new file seen under a hidden name before the rename";
    EXPECT_EQ(ReadFile(song), Song());
    ASSERT_TRUE(std::filesystem::exists(dir / taken));
    EXPECT_EQ(ReadFile(dir / taken), notes);
}

// A folder that takes new files but lets none be removed or renamed over another (chattr +a):
// a copy made there could never go again. The save finds that out before it copies and
// changes the file where it is.
TEST_F(HiddenNames, AnAppendOnlyFolderGetsNoCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system and set the append-only flag";
    Mount disk = Mount::Ext4(dir / "disk", dir / "ext4.img", 32 << 20);
    MOUNT_OR_SKIP(disk);
    const auto folder = disk.path() / "appendonly";
    std::filesystem::create_directory(folder);
    const auto song = folder / "song.mp3";
    WriteFile(song, Song());
    const ino_t before = StatOf(song).st_ino;
    ASSERT_TRUE(Shell("chattr +a " + Quoted(folder)));
    Report report;
    const bool ok = Save(song, Grown(), report);
    const std::vector<std::string> names = Names(folder);
    (void)Shell("chattr -a " + Quoted(folder));
    EXPECT_TRUE(ok) << mdlID3::Describe(report);
    EXPECT_EQ(ReadFile(song), SavedForm(Song(), Grown()));
    EXPECT_EQ(StatOf(song).st_ino, before);
    EXPECT_EQ(names, std::vector<std::string>{"song.mp3"});
}

// A folder with the sticky bit (as /tmp) lets only the owner of a file, or of the folder,
// rename over it. Another user's save of a file it may write changes the file where it is,
// and makes no copy first that the rename would then refuse.
TEST_F(HiddenNames, AStickyFolderOfAnotherOwnerGetsNoCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the save as another user";
    const auto folder = OpenFolder(dir, "shared", 01777);
    const auto song = folder / "song.mp3";
    WriteFile(song, Song());
    ASSERT_EQ(::chmod(song.c_str(), 0666), 0);
    const ino_t before = StatOf(song).st_ino;
    const int status = RunAsNobody([&] {
        int creates = 0;
        mdlID3::SetFileHook([&](FileOp op) {
            creates += op == FileOp::Create;
            return true;
        });
        Report report;
        const bool ok = Save(song, Grown(), report);
        return (ok ? 0 : 1) + (creates == 0 ? 0 : 2);
    });
    EXPECT_EQ(status, 0) << "1: the save failed; 2: a copy was begun";
    EXPECT_EQ(ReadFile(song), SavedForm(Song(), Grown()));
    EXPECT_EQ(StatOf(song).st_ino, before);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
}
