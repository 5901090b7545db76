// Installing: the program, its desktop entry and its icon, where desktops look for them.
#include <QFile>
#include <QXmlStreamReader>
#include <fstream>
#include <map>
#include <set>

#include "app/command_line.h"
#include "views/settings.h"
#include "qt_printers.h"
#include "run_command.h"
#include "support.h"

namespace desktoptest {
namespace {

const std::string kPrefix = "/usr/local";

// The build installed into stage/DESTDIR as a packager does it, under kPrefix.
class Installed {
public:
    Installed() {
        const Ran ran = RunProgram({CMAKE_COMMAND_PATH, "--install", BUILD_DIR, "--prefix", kPrefix}, dir_.path(),
                                   {{"DESTDIR", root().string()}});
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    }
    std::filesystem::path root() const { return dir_ / "stage"; }
    std::filesystem::path operator/(const std::string& relative) const { return root() / (kPrefix.substr(1) + "/" + relative); }
    const testutil::TempDir& dir() const { return dir_; }

    // Every file the install made, as a path under the stage.
    std::set<std::string> files() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
            if (!entry.is_directory()) found.insert(std::filesystem::relative(entry.path(), root()).string());
        return found;
    }

private:
    testutil::TempDir dir_;
};

// The keys of the entry's main group; the entry has no other.
std::map<std::string, std::string> DesktopEntryKeys(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> keys;
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        EXPECT_EQ(group, "[Desktop Entry]") << line;
        const size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "repeated: " << line;
    }
    return keys;
}

TEST(Install, PutsTheProgramItsEntryAndItsIconUnderThePrefix) {
    const Installed installed;
    const std::string program = ProgramName.toStdString();
    const std::set<std::string> files = installed.files();
    for (const std::string& file : {"usr/local/bin/" + program, "usr/local/share/applications/" + program + ".desktop",
                                    "usr/local/share/icons/hicolor/scalable/apps/" + program + ".svg"})
        EXPECT_TRUE(files.count(file)) << file;

    const Ran ran = RunProgram({(installed / ("bin/" + program)).string(), "--version"}, installed.dir().path(),
                               {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, VersionLine().toStdString() + "\n");
}

// The entry and the icon as they are installed, copied unchanged.
const std::filesystem::path kEntry = std::filesystem::path(SOURCE_DIR) / "app/tavrin-tagger.desktop";
const std::filesystem::path kIcon = std::filesystem::path(SOURCE_DIR) / "app/tavrin-tagger.svg";

TEST(DesktopEntry, PassesTheValidator) {
    testutil::TempDir dir;
    const Ran ran = RunProgram({DESKTOP_FILE_VALIDATE, kEntry.string()}, dir.path());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out + ran.err, "");  // not even a hint
}

// The menu shows the product's name, as the window's message boxes do; the title of the
// window itself is the line it was given, which describes rather than names it.
TEST(DesktopEntry, NamesTheProductAndStartsTheProgramWithTheFile) {
    auto keys = DesktopEntryKeys(kEntry);
    const std::string program = ProgramName.toStdString();
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], frmMainSettings::ProductName.toStdString());
    EXPECT_EQ(keys["Exec"], program + " %f");
    EXPECT_EQ(keys["TryExec"], program);
    EXPECT_EQ(keys["StartupWMClass"], program);
    EXPECT_EQ(keys["MimeType"], "audio/mpeg;");
    EXPECT_EQ(keys["Categories"], "AudioVideo;Audio;");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Icon"] + ".svg", kIcon.filename().string());
}

TEST(Icon, IsASquareScalableDrawing) {
    QFile file(QString::fromStdString(kIcon.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"svg");
    EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg");
    const QStringList box = xml.attributes().value(QLatin1String("viewBox")).toString().split(u' ');
    ASSERT_EQ(box.size(), 4);
    EXPECT_EQ(box[2], box[3]);
    int drawn = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement) ++drawn;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace desktoptest
