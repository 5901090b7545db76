// Installing: both programs with their manual pages, by cmake --install and in the Debian
// package, which lintian passes without an error or a warning.
#include <gtest/gtest.h>

#include <set>

#include "cli_support.h"

namespace clitest {
namespace {

bool Found(const char* program) { return ::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

TEST(Install, ManualPagesOfBothProgramsOpenWithMan) {
    if (!Found("man")) GTEST_SKIP() << "no man on this machine";
    const testutil::TempDir dir;
    const fs::path stage = dir / "stage";
    const Ran installed = clitest::Run({"/usr/bin/env", "DESTDIR=" + stage.string(), CMAKE_COMMAND_PATH, "--install", BUILD_DIR,
                               "--prefix", "/usr"},
                              dir.path());
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_TRUE(fs::exists(stage / "usr/bin/tavrin-tag"));
    const bool window = fs::exists(stage / "usr/bin/tavrin-tagger");
    for (const std::string program : {"tavrin-tag", "tavrin-tagger"}) {
        if (program == "tavrin-tagger" && !window) continue;  // a build without the window
        if (!fs::exists(stage / ("usr/share/man/man1/" + program + ".1.gz"))) GTEST_SKIP() << "built without help2man";
        const Ran ran = clitest::Run({"/usr/bin/env", "MANWIDTH=80", "MAN_KEEP_FORMATTING=0", "/usr/bin/man",
                             "--manpath=" + (stage / "usr/share/man").string(), program},
                            dir.path());
        EXPECT_EQ(ran.status, 0) << ran.err;
        // Bold and underline reach a file as "c\bc" and "_\bc": the plain text is what follows.
        std::string page;
        for (const char c : ran.out) {
            if (c == '\b' && !page.empty()) page.pop_back();
            else page += c;
        }
        EXPECT_NE(page.find("NAME"), std::string::npos) << page;
        EXPECT_NE(page.find("NAME\n       " + program + " "), std::string::npos) << page;
        EXPECT_NE(page.find(TAGGER_VERSION), std::string::npos) << page;
        if (program != "tavrin-tag") continue;
        // Every command and everyday key name, and the examples one a line.
        for (const char* word : {"show", "set", "remove", "copy", "rename", "tag-from-name", "extract-picture", "--from-json",
                                 "--dry-run", "--force-writable", "musicbrainz_albumid", "TXXX:MusicBrainz Album Id", "COMM::eng",
                                 "albumartist", "compilation"})
            EXPECT_NE(page.find(word), std::string::npos) << word;
        for (const char* example : {"       $ tavrin-tag show ~/Music/album\n",
                                    "       $ tavrin-tag set --picture cover.jpg -r ~/Music/album\n",
                                    "       $ tavrin-tag extract-picture -o ~/covers/ song.mp3\n"})
            EXPECT_NE(page.find(example), std::string::npos) << example;
    }
}

TEST(Package, HoldsBothProgramsAndTheirPagesAndPassesLintian) {
    if (!fs::exists(BUILD_DIR "/CPackConfig.cmake")) GTEST_SKIP() << "the package is built with the window";
    if (!Found("lintian")) GTEST_SKIP() << "no lintian on this machine";
    const testutil::TempDir dir;
    const Ran made = clitest::Run({CPACK_COMMAND_PATH, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", dir.path().string()},
                         dir.path());
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty());

    const Ran listing = clitest::Run({"/usr/bin/dpkg-deb", "-c", deb.string()}, dir.path());
    std::set<std::string> files;
    for (const std::string& line : Lines(listing.out))
        if (!line.empty() && line[0] == '-') files.insert(line.substr(line.rfind(' ') + 1));
    for (const char* file : {"./usr/bin/tavrin-tag", "./usr/bin/tavrin-tagger", "./usr/share/man/man1/tavrin-tag.1.gz",
                             "./usr/share/man/man1/tavrin-tagger.1.gz", "./usr/share/doc/tavrin-tagger/changelog.gz",
                             "./usr/share/doc/tavrin-tagger/copyright"})
        EXPECT_TRUE(files.count(file)) << file << " not in:\n" << listing.out;

    // Lintian refuses nothing to root but says so on standard error; its findings go to
    // standard output, one a line, "E:" or "W:" first for errors and warnings.
    const Ran lint = clitest::Run({"/usr/bin/lintian", "--no-tag-display-limit", deb.string()}, dir.path());
    for (const std::string& line : Lines(lint.out))
        EXPECT_TRUE(line.rfind("E:", 0) != 0 && line.rfind("W:", 0) != 0) << line;
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

}  // namespace
}  // namespace clitest
