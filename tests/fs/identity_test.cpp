// A save that moves the audio keeps everything that makes the file the same file to its
// users: owner and group, permission bits, ACLs and extended attributes, hard links. It goes
// through a new file only when that new file can carry all of them; otherwise it moves the
// data inside the file.
#include "fs_support.h"

using namespace fstest;
using mdlID3::Report;
using mdlID3::Status;

namespace {

class Identity : public ::testing::Test {
protected:
    void SetUp() override {
        folder = OpenFolder(dir, "music");
        song = folder / "song.mp3";
        WriteFile(song, Song());
    }
    TempDir dir;
    std::filesystem::path folder, song;
};

}  // namespace

// A 0640 file with an ACL that lets one more user read and write, and attributes of the
// user's own: the new file carries the same ACL (mask included), bits and attributes.
TEST_F(Identity, AGrowingSaveKeepsModeAclAndExtendedAttributes) {
    ASSERT_EQ(::chmod(song.c_str(), 0640), 0);
    if (!Shell("setfacl -m u:nobody:rw " + Quoted(song)) || !Shell("setfattr -n user.rating -v 5 " + Quoted(song)))
        GTEST_SKIP() << "the temporary folder's file system takes no ACLs or user attributes";
    // Attributes only a privileged process sees and sets: root's save carries them too.
    if (::geteuid() == 0) ASSERT_TRUE(Shell("setfattr -n trusted.origin -v box " + Quoted(song)));
    const std::string acl = Output("getfacl -cp " + Quoted(song));
    const std::string attrs = Output("getfattr -d -m - " + Quoted(song) + " | grep -v '^#'");
    ASSERT_FALSE(acl.empty());
    const ino_t before = StatOf(song).st_ino;
    const mode_t mode = StatOf(song).st_mode & 07777;  // the group bits show the ACL's mask

    Report report;
    EXPECT_TRUE(Save(song, Grown(), report));
    EXPECT_EQ(report.status, Status::Done);

    EXPECT_EQ(Output("getfacl -cp " + Quoted(song)), acl);
    EXPECT_EQ(Output("getfattr -d -m - " + Quoted(song) + " | grep -v '^#'"), attrs);
    EXPECT_EQ(StatOf(song).st_mode & 07777, mode);
    EXPECT_NE(StatOf(song).st_ino, before) << "expected the save through a new file";
    EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
    // The named user still reads and writes it.
    EXPECT_EQ(RunAsNobody([&] { return ::access(song.c_str(), R_OK | W_OK) == 0 ? 0 : 1; }), 0);
}

// A folder whose default ACL would pass itself on to a new file: the file had no ACL, and
// the saved one has none either.
TEST_F(Identity, AFolderDefaultAclDoesNotReachTheSavedFile) {
    if (!Shell("setfacl -d -m u:nobody:rwx " + Quoted(folder)))
        GTEST_SKIP() << "the temporary folder's file system takes no ACLs";
    const std::string acl = Output("getfacl -cp " + Quoted(song));
    Report report;
    EXPECT_TRUE(Save(song, Grown(), report));
    EXPECT_EQ(Output("getfacl -cp " + Quoted(song)), acl);
}

// Two names for one file: a new file would part them, so the data moves inside the file
// and both names show the new tag.
TEST_F(Identity, AFileWithTwoLinksIsChangedWhereItIs) {
    ASSERT_EQ(::link(song.c_str(), (folder / "other.mp3").c_str()), 0);
    const ino_t before = StatOf(song).st_ino;
    const Bytes expected = SavedForm(Song(), Grown());
    Report report;
    EXPECT_TRUE(Save(song, Grown(), report));
    EXPECT_EQ(StatOf(song).st_ino, before);
    EXPECT_EQ(ReadFile(song), expected);
    EXPECT_EQ(ReadFile(folder / "other.mp3"), expected);
    EXPECT_EQ(StatOf(song).st_nlink, 2u);
}

// Another user's group-writable file, saved by a member of its group: the saver can give a
// new file neither the owner nor (here) the group, so the file stays the owner's own.
TEST_F(Identity, AnotherUsersGroupWritableFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to other users";
    constexpr gid_t kGroup = 4242;  // a group nobody is given below, besides its own
    ASSERT_EQ(::chown(song.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(song.c_str(), 0664), 0);
    const ino_t before = StatOf(song).st_ino;
    const Bytes expected = SavedForm(Song(), Grown());
    EXPECT_EQ(RunAs(kNobody, kNogroup, {kNogroup, kGroup}, [&] {
                  Report report;
                  return Save(song, Grown(), report) ? 0 : 1;
              }),
              0);
    const struct stat st = StatOf(song);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(ReadFile(song), expected);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
}

// The saver's own file in a group the saver is in: the new file can carry everything, so
// the save goes through it, group and set-group bit included.
TEST_F(Identity, TheSaversOwnFileKeepsItsGroupThroughANewFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to other users";
    constexpr gid_t kGroup = 4243;
    ASSERT_EQ(::chown(song.c_str(), kNobody, kGroup), 0);
    ASSERT_EQ(::chmod(song.c_str(), 02640), 0);
    const ino_t before = StatOf(song).st_ino;
    EXPECT_EQ(RunAs(kNobody, kNogroup, {kNogroup, kGroup}, [&] {
                  Report report;
                  return Save(song, Grown(), report) ? 0 : 1;
              }),
              0);
    const struct stat st = StatOf(song);
    EXPECT_NE(st.st_ino, before);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
}

namespace {

// The file's capabilities as getcap prints them, "" when it has none.
std::string Capabilities(const std::filesystem::path& p) { return Output("getcap " + Quoted(p)); }

}  // namespace

// A file with capabilities (setcap): the kernel removes them on every write to the file,
// whoever writes, the new file's as well as the old one's. Every kind of save sets them again.
TEST_F(Identity, CapabilitiesSurviveEverySave) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set capabilities";
    if (!Shell("setcap cap_net_raw+ep " + Quoted(song))) GTEST_SKIP() << "the file system takes no capabilities";
    const std::string caps = Capabilities(song);
    ASSERT_NE(caps.find("cap_net_raw"), std::string::npos);
    struct Kind {
        const char* what;
        Bytes start;
        std::function<bool(Report&)> run;
    };
    const Bytes roomy = SavedForm(Song(), Grown());
    const Kind kinds[] = {
        {"a growing save", Song(), [&](Report& r) { return Save(song, Grown(), r); }},
        {"a save in place", roomy, [&](Report& r) { return Save(song, Small(L"in place"), r); }},
        {"an ID3v1 write", Song(), [&](Report& r) { return mdlID3::WriteID3v1Ex(song, {.Title = L"One"}, true, r); }},
        {"an ID3v1 removal", Song(), [&](Report& r) { return mdlID3::RemoveID3v1Ex(song, true, r); }},
        {"a save inside the file (a second link)", Song(),
         [&](Report& r) {
             std::filesystem::remove(folder / "other.mp3");
             std::filesystem::create_hard_link(song, folder / "other.mp3");
             const bool ok = Save(song, Grown(), r);
             std::filesystem::remove(folder / "other.mp3");
             return ok;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        WriteFile(song, kind.start);
        ASSERT_TRUE(Shell("setcap cap_net_raw+ep " + Quoted(song)));
        Report report;
        EXPECT_TRUE(kind.run(report)) << mdlID3::Describe(report);
        EXPECT_EQ(Capabilities(song), caps);
    }
}

// A user's own file with capabilities (given by root): the user can neither give them to a
// new file nor set them again after a write in place. The save is refused, with the reason,
// before anything is written.
TEST_F(Identity, AUsersSaveThatWouldDropCapabilitiesIsRefusedWithTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set capabilities and run the save as another user";
    ASSERT_EQ(::chown(song.c_str(), kNobody, kNogroup), 0);
    if (!Shell("setcap cap_net_raw+ep " + Quoted(song))) GTEST_SKIP() << "the file system takes no capabilities";
    const std::string caps = Capabilities(song);
    std::string why;
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    const int status = RunAsNobody([&] {
        Report report;
        const bool ok = Save(song, Grown(), report);
        const std::string words = mdlID3::Describe(report);
        (void)!::write(pipes[1], words.data(), words.size());
        return ok ? 1 : 0;
    });
    ::close(pipes[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) why.append(buffer, size_t(n));
    ::close(pipes[0]);
    EXPECT_EQ(status, 0) << "the save went ahead";
    EXPECT_NE(why.find("capabilities"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(song), Song());
    EXPECT_EQ(Capabilities(song), caps);
}

// The set-group-id bit, which a write by an unprivileged process clears: a save inside the
// file sets it again where its owner may (in the file's group), and a save that could only
// lose it is refused with the reason. The set-user-id bit likewise.
TEST_F(Identity, SpecialModeBitsAreKeptOrTheSaveIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to other users";
    constexpr gid_t kGroup = 4244;
    struct Case {
        const char* what;
        mode_t mode;
        bool inGroup;        // the saver is in the file's group
        bool folderWritable; // else the save moves the data inside the file
        bool done;
    };
    const Case cases[] = {
        {"set-group-id, the owner in the group, a folder it may not write", 02775, true, false, true},
        {"set-group-id, the owner not in the group, a writable folder", 02775, false, true, false},
        {"set-group-id, the owner not in the group, a folder it may not write", 02775, false, false, false},
        {"set-user-id, a folder it may not write", 04755, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        WriteFile(song, Song());
        ASSERT_EQ(::chown(song.c_str(), kNobody, kGroup), 0);
        ASSERT_EQ(::chmod(song.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderWritable ? 0777 : 0755), 0);
        std::vector<gid_t> groups = {kNogroup};
        if (c.inGroup) groups.push_back(kGroup);
        const int status = RunAs(kNobody, kNogroup, groups, [&] {
            Report report;
            const bool ok = Save(song, Grown(), report);
            if (ok) return 0;
            return report.status == Status::IdentityNotKept && !report.detail.empty() ? 1 : 2;
        });
        EXPECT_EQ(status, c.done ? 0 : 1);
        EXPECT_EQ(StatOf(song).st_mode & 07777, c.mode);
        EXPECT_EQ(ReadFile(song), c.done ? SavedForm(Song(), Grown()) : Song());
        EXPECT_EQ(Names(folder), std::vector<std::string>{"song.mp3"});
    }
    ::chmod(folder.c_str(), 0777);
}
