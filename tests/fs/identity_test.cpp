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
