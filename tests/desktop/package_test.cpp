// The Debian package: what it installs and what it asks the system for.
#include <set>
#include <sstream>

#include "run_command.h"
#include "support.h"

namespace desktoptest {
namespace {

// The package built from the build folder, in a folder of the test's own.
class Package {
public:
    Package() {
        const Ran ran = RunProgram({CPACK_COMMAND_PATH, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B",
                                    dir_.path().string()},
                                   dir_.path());
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        // The programs' package beside the module's two (libmdlid3-N, libmdlid3-dev).
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.path().filename().string().starts_with("tavrin-tagger_")) debs_.push_back(entry.path());
    }
    const std::vector<std::filesystem::path>& debs() const { return debs_; }

    std::string run(const std::vector<std::string>& argv) const {
        const Ran ran = RunProgram(argv, dir_.path());
        EXPECT_EQ(ran.status, 0) << ran.err;
        return ran.out;
    }
    std::string field(const std::string& name) const {
        std::string value = run({DPKG_DEB, "-f", debs_.front().string(), name});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

private:
    testutil::TempDir dir_;
    std::vector<std::filesystem::path> debs_;
};

// The names of a Depends field, without their versions: "a (>= 1), b" gives {a, b}.
std::set<std::string> PackageNames(const std::string& depends) {
    std::set<std::string> names;
    std::istringstream in(depends);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t start = item.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        names.insert(item.substr(start, item.find_first_of(" (", start) - start));
    }
    return names;
}

// One package for both checks: building it takes the time of this test.
TEST(Package, InstallsTheProgramAndDependsOnTheQtLibrariesItLinks) {
    const Package package;
    ASSERT_EQ(package.debs().size(), 1u);
    std::set<std::string> files;
    // Lines of `dpkg-deb -c` as of tar: mode, owner, size, date, time, path; "-" marks a file.
    for (const std::string& line : Lines(package.run({DPKG_DEB, "-c", package.debs().front().string()})))
        if (!line.empty() && line[0] == '-') files.insert(line.substr(line.rfind(' ') + 1));
    for (const char* file : {"./usr/bin/tavrin-tagger", "./usr/share/applications/tavrin-tagger.desktop",
                             "./usr/share/icons/hicolor/scalable/apps/tavrin-tagger.svg"})
        EXPECT_TRUE(files.count(file)) << file;

    EXPECT_EQ(package.field("Package"), "tavrin-tagger");
    EXPECT_EQ(package.field("Version"), TAGGER_VERSION);
    EXPECT_EQ(package.field("Architecture") + "\n", package.run({"dpkg", "--print-architecture"}));

    // Computed from what the program links, each with the least version it needs.
    const std::string depends = package.field("Depends");
    const std::set<std::string> names = PackageNames(depends);
    for (const char* library : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"})
        EXPECT_TRUE(names.count(library)) << library << " not in: " << depends;
    // The module's shared library, of the programs' own version.
    const std::string version = TAGGER_VERSION;
    const std::string library = "libmdlid3-" + version.substr(0, version.find('.'));
    EXPECT_NE(depends.find(library + " (= " + version + ")"), std::string::npos) << depends;
    for (const char* versioned : {"libqt6widgets6 (>= ", "libqt6gui6 (>= ", "libqt6core6 (>= "})
        EXPECT_NE(depends.find(versioned), std::string::npos) << versioned << " not in: " << depends;
}

}  // namespace
}  // namespace desktoptest
