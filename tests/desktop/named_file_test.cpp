// A file named when the program starts opens as if the user had chosen it in the dialog.
#include <QDir>

#include "app/command_line.h"
#include "desktop_fixture.h"

namespace desktoptest {
namespace {

// The current folder of the process for one test.
class InFolder {
public:
    // The old folder is read in the initializer, before the switch, as afterwards it could no
    // longer be asked for.
    explicit InFolder(const std::filesystem::path& folder) : before_(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(Shown(folder)));
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. An InFolder declared after its TempDir is undone first.
    ~InFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

// One or more files opened in turn, so that what carries over from the file before is
// compared as well.
TEST(NamedFile, OpensAsTheDialogWould) {
    testutil::TempDir dir;
    const Files f(dir);
    // The rows of two run in both orders and also end on a missing file, so that fields left over
    // from the first file would show.
    const std::vector<std::vector<std::filesystem::path>> rows = {
        {f.both}, {f.bare}, {f.gone}, {f.folder}, {f.both, f.bare}, {f.bare, f.both}, {f.both, f.gone},
    };
    for (const auto& files : rows) {
        SCOPED_TRACE(files.back().filename().string() + " after " + std::to_string(files.size() - 1) + " other(s)");
        // Both windows are new for each row, so nothing carries over from an earlier row. The
        // dialog's window is the reference: no expected values are written out here.
        TestWindow byDialog, named;
        for (const auto& file : files) {
            byDialog.openByDialog(Shown(file));
            named.openNamed(Shown(file));
        }
        EXPECT_EQ(named.snapshot(), byDialog.snapshot());
        EXPECT_EQ(named.messages(), byDialog.messages());
        EXPECT_EQ(named.control<QLineEdit>("txtMp3File")->text(), Shown(files.back()));
    }
}

TEST(NamedFile, NameGivenAtStartIsTakenFromTheCurrentFolder) {
    testutil::TempDir dir;
    const Files f(dir);
    std::filesystem::create_directory(dir / "sub");
    InFolder here(dir / "sub");

    // The names are parsed while sub is the current folder. Only the first is opened:
    // "../both.mp3" becomes sub/../both.mp3, with the ".." kept in the text shown.
    const CommandLine line = ParseCommandLine({QStringLiteral("../both.mp3"), QStringLiteral("bare.mp3")});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    TestWindow window;
    window.openNamed(line.file);

    EXPECT_EQ(window.control<QLineEdit>("txtMp3File")->text(), Shown(dir / "sub" / ".." / "both.mp3"));
    EXPECT_EQ(window.control<QLineEdit>("v1Title")->text(), "V1 Title");
    EXPECT_EQ(window.control<QLineEdit>("v2Title")->text(), "V2 Title");
    EXPECT_TRUE(window.messages().isEmpty());
}

TEST(NamedFile, MissingFileIsReportedAndTheWindowStaysUsable) {
    testutil::TempDir dir;
    const Files f(dir);
    TestWindow window;
    window.openNamed(Shown(f.gone));
    EXPECT_EQ(window.messages(),
              QStringList({"warning: \"" + Shown(f.gone) + "\" could not be opened for reading: no such file or directory."}));

    // The same window goes on to open, change and save a good file, which shows that the failed
    // start left nothing blocked.
    window.openByDialog(Shown(f.both));
    EXPECT_EQ(window.control<QLineEdit>("v1Title")->text(), "V1 Title");
    window.control<QLineEdit>("v1Title")->setText("Changed");
    window.control<QPushButton>("cmdUpdate")->click();
    // The earlier warning may still be in the list, so only the last message is compared.
    EXPECT_EQ(window.messages().last(), "information: Tags were updated.");
    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(f.both, v1));
    EXPECT_EQ(v1.Title, L"Changed");
}

}  // namespace
}  // namespace desktoptest
