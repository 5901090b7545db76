// The moves of rename and the library view: into folders made on the way, never through a
// symbolic link, never over another file, only the file expected; on file systems with a
// no-replace rename, on those without it (exFAT through FUSE) and on those without hard
// links either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tagnames/names.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using tavrintag::RenameSupport;
using testutil::ReadFile;
using testutil::WriteFile;

// lstat describes the path itself, so a symbolic link gives its own device and inode, not its
// target's. A failed lstat marks the test failed but still returns, with zeros from the empty
// struct.
tavrintag::FileIdentity IdentityOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Each test runs once per RenameSupport value, on a fresh temporary folder that SetUp fills the
// same way.
class Moves : public ::testing::TestWithParam<RenameSupport> {
protected:
    void SetUp() override {
        tavrintag::SetRenameSupport(GetParam());
        fs::create_directories(root / "in");
        // This folder lies outside root but inside the temporary folder, so Listing would also
        // show a file that a move had wrongly put there through the Band link.
        fs::create_directories(dir / "elsewhere");
        WriteFile(root / "a.mp3", {'a'});
        WriteFile(root / "in" / "b.mp3", {'b'});
        WriteFile(root / "taken.mp3", {'t'});
        fs::create_directory_symlink(dir / "elsewhere", root / "Band");
    }
    // The setting outlives the fixture object, so it goes back to Full for whatever test runs next
    // in the process.
    void TearDown() override { tavrintag::SetRenameSupport(RenameSupport::Full); }
    // Everything under the folder of the test, links as links.
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.push_back(fs::relative(e.path(), dir.path()));
        // Directory iteration has no fixed order; without sorting, two listings of the same tree
        // could differ.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Must stay declared before root, whose initializer uses it: members are initialised in
    // declaration order.
    testutil::TempDir dir;
    const fs::path root = dir / "shared";
};

TEST_P(Moves, MakeTheFoldersAndKeepTheFile) {
    // Taken before the move, since the old path no longer exists afterwards.
    const tavrintag::FileIdentity a = IdentityOf(root / "a.mp3");
    const tavrintag::Moved moved = tavrintag::MoveWithin(root, "a.mp3", "New/Sub/Song.mp3");
    EXPECT_EQ(moved.failure, "");
    // Equal device and inode show that the file itself moved; a copy under the new name would have
    // another inode.
    EXPECT_EQ(moved.identity, a);
    EXPECT_EQ(ReadFile(root / "New/Sub/Song.mp3"), testutil::Bytes{'a'});
    EXPECT_FALSE(fs::exists(root / "a.mp3"));
    // Back again, from a folder below, as the file it is.
    EXPECT_EQ(tavrintag::MoveWithin(root, "New/Sub/Song.mp3", "a.mp3", &a).failure, "");
    EXPECT_EQ(ReadFile(root / "a.mp3"), testutil::Bytes{'a'});
}

TEST_P(Moves, RefuseLinksTakenNamesAndOtherFiles) {
    const auto before = Listing();
    const tavrintag::FileIdentity other = IdentityOf(root / "taken.mp3");
    // A refused move changes nothing, so the cases can share a.mp3 as their source.
    const struct {
        const char* from;
        const char* to;
        std::string failure;
    } cases[] = {
        {"a.mp3", "Band/Song.mp3", "not renamed: " + (root / "Band").string() + " is a symbolic link, which a rename never follows"},
        {"a.mp3", "Band/New/Song.mp3", "not renamed: " + (root / "Band").string() + " is a symbolic link, which a rename never follows"},
        {"Band/x.mp3", "x.mp3", "not renamed: " + (root / "Band").string() + " is a symbolic link, which a rename never follows"},
        {"a.mp3", "taken.mp3", "not renamed: " + (root / "taken.mp3").string() + " exists"},
        {"in/b.mp3", "taken.mp3", "not renamed: " + (root / "taken.mp3").string() + " exists"},
        {"a.mp3", "../a.mp3", "not renamed: the folder " + (root / "..").string() + " lies outside " + root.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(tavrintag::MoveWithin(root, c.from, c.to).failure, c.failure);
    }
    // The target b.mp3 is free, so only the identity, that of taken.mp3, can cause this refusal.
    EXPECT_EQ(tavrintag::MoveWithin(root, "a.mp3", "b.mp3", &other).failure,
              "not renamed: " + (root / "a.mp3").string() + " is another file now, left alone");
    // One comparison covers all the refusals above, including folders such as New made before a
    // move was turned down.
    EXPECT_EQ(Listing(), before);
    // Listing compares names only, so an overwritten taken.mp3 would show only in its content.
    EXPECT_EQ(ReadFile(root / "taken.mp3"), testutil::Bytes{'t'});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Moves,
                         ::testing::Values(RenameSupport::Full, RenameSupport::NoExclusiveRename,
                                           RenameSupport::NoExclusiveRenameNorLinks),
                         [](const auto& info) {
                             // GoogleTest needs these suffixes to be unique and free of spaces and
                             // punctuation.
                             switch (info.param) {
                                 case RenameSupport::Full: return "NoReplaceRename";
                                 case RenameSupport::NoExclusiveRename: return "LinksOnly";
                                 default: return "NeitherNoReplaceRenameNorLinks";
                             }
                         });

}  // namespace
