// Installing: both programs with their manual pages, by cmake --install and in the Debian
// packages (the programs', the module's library and its -dev), which lintian passes without
// an error or a warning.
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

// The packages one build makes: the programs', the module's shared library and its -dev.
struct Debs {
    fs::path programs, library, development;
};

Debs MakePackages(const fs::path& dir) {
    const Ran made = clitest::Run({CPACK_COMMAND_PATH, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", dir.string()},
                         dir);
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    const std::string version = TAGGER_VERSION;
    const std::string suffix = "_" + version + "_";
    Debs debs;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".deb") continue;
        if (name.starts_with("tavrin-tagger" + suffix)) debs.programs = entry.path();
        else if (name.starts_with("libmdlid3-" + version.substr(0, version.find('.')) + suffix)) debs.library = entry.path();
        else if (name.starts_with("libmdlid3-dev" + suffix)) debs.development = entry.path();
        else ADD_FAILURE() << "a package nobody asked for: " << name;
    }
    return debs;
}

// What `dpkg-deb -c` lists as files and as links ("path -> target"), by path.
std::set<std::string> Contents(const fs::path& deb, const fs::path& dir) {
    const Ran listing = clitest::Run({"/usr/bin/dpkg-deb", "-c", deb.string()}, dir);
    EXPECT_EQ(listing.status, 0) << listing.err;
    std::set<std::string> files;
    // Lines of `dpkg-deb -c` as of tar: mode, owner, size, date, time, path; "-" marks a file,
    // "l" a link, whose path is followed by " -> target".
    for (const std::string& line : Lines(listing.out)) {
        if (line.empty() || (line[0] != '-' && line[0] != 'l')) continue;
        std::string path = line.substr(line.find(" ./") + 1);
        if (line[0] == 'l') path = path.substr(0, path.find(" -> "));
        files.insert(path);
    }
    return files;
}

std::string Field(const fs::path& deb, const char* name, const fs::path& dir) {
    std::string value = clitest::Run({"/usr/bin/dpkg-deb", "-f", deb.string(), name}, dir).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

void ExpectFiles(const std::set<std::string>& files, const std::vector<std::string>& expected, const fs::path& deb) {
    for (const std::string& file : expected) EXPECT_TRUE(files.count(file)) << file << " not in " << deb.filename();
}

TEST(Package, HoldsBothProgramsAndTheirPagesAndPassesLintian) {
    if (!fs::exists(BUILD_DIR "/CPackConfig.cmake")) GTEST_SKIP() << "the package is built with the window";
    if (!Found("lintian")) GTEST_SKIP() << "no lintian on this machine";
    const testutil::TempDir dir;
    const Debs debs = MakePackages(dir.path());
    ASSERT_FALSE(debs.programs.empty() || debs.library.empty() || debs.development.empty());

    ExpectFiles(Contents(debs.programs, dir.path()),
                {"./usr/bin/tavrin-tag", "./usr/bin/tavrin-tagger", "./usr/share/man/man1/tavrin-tag.1.gz",
                 "./usr/share/man/man1/tavrin-tagger.1.gz", "./usr/share/doc/tavrin-tagger/changelog.gz",
                 "./usr/share/doc/tavrin-tagger/copyright"},
                debs.programs);
    const std::string version = TAGGER_VERSION, major = version.substr(0, version.find('.'));
    const std::string library = Field(debs.library, "Package", dir.path());
    // The library's folder, /usr/lib or its multiarch folder, is where the SONAME stands.
    const std::set<std::string> libraryFiles = Contents(debs.library, dir.path());
    std::string lib;
    for (const std::string& file : libraryFiles)
        if (file.starts_with("./usr/lib/") && file.ends_with("/libmdlid3.so." + major)) lib = file.substr(0, file.rfind('/') + 1);
    ASSERT_FALSE(lib.empty()) << "no libmdlid3.so." << major << " in " << debs.library.filename();
    ExpectFiles(libraryFiles, {lib + "libmdlid3.so." + version, "./usr/share/doc/" + library + "/copyright"}, debs.library);
    EXPECT_EQ(libraryFiles.count(lib + "libmdlid3.so"), 0u);
    // Building against the module: its header and the export mark it includes, the link the
    // linker takes for -lmdlid3, and both ways of finding them.
    ExpectFiles(Contents(debs.development, dir.path()),
                {"./usr/include/mdlID3/mdlID3.h", "./usr/include/mdlID3/mdlID3_export.h", lib + "libmdlid3.so",
                 lib + "cmake/mdlID3/mdlID3Config.cmake", lib + "cmake/mdlID3/mdlID3ConfigVersion.cmake",
                 lib + "cmake/mdlID3/mdlID3Targets.cmake", lib + "pkgconfig/mdlid3.pc",
                 "./usr/share/doc/libmdlid3-dev/copyright"},
                debs.development);

    EXPECT_EQ(library, "libmdlid3-" + major);
    const std::string exact = library + " (= " + version + ")";
    EXPECT_NE(Field(debs.programs, "Depends", dir.path()).find(exact), std::string::npos);
    EXPECT_EQ(Field(debs.development, "Depends", dir.path()), exact);
    EXPECT_NE(Field(debs.library, "Depends", dir.path()).find("libc6"), std::string::npos);

    // Installed together (unpacked into one root), the programs run on the library package's
    // library: the loader finds it beside them, as in /usr.
    const fs::path root = dir / "root";
    for (const fs::path& deb : {debs.programs, debs.library, debs.development})
        ASSERT_EQ(clitest::Run({"/usr/bin/dpkg-deb", "-x", deb.string(), root.string()}, dir.path()).status, 0);
    const Ran ran = clitest::Run({(root / "usr/bin/tavrin-tag").string(), "--version"}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find(version), std::string::npos) << ran.out;

    // Lintian refuses nothing to root but says so on standard error; its findings go to
    // standard output, one a line, "E:" or "W:" first for errors and warnings.
    const Ran lint = clitest::Run({"/usr/bin/lintian", "--tag-display-limit", "0", debs.programs.string(), debs.library.string(),
                                   debs.development.string()},
                                  dir.path());
    for (const std::string& line : Lines(lint.out))
        EXPECT_TRUE(line.rfind("E:", 0) != 0 && line.rfind("W:", 0) != 0) << line;
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

}  // namespace
}  // namespace clitest
