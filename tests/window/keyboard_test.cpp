// Ctrl+O, Ctrl+S and Ctrl+Q, and the folder the open dialog starts in.
#include <QSettings>
#include <QTest>

#include "views/settings.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

class Keyboard : public WindowTest {
protected:
    Keyboard() {
        // Shortcuts reach the active window only.
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        forgetLastFolder();
    }
    static void forgetLastFolder() {
        QSettings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName).remove(frmMainSettings::LastFolderKey);
    }
    void press(Qt::Key key) { QTest::keyClick(&window, key, Qt::ControlModifier); }
    // A window of the next run: its dialog notes its folder and is cancelled.
    frmMainSeams SeamsOfAnotherWindow() {
        frmMainSeams seams = Seams();
        seams.chooseFile = [this](QWidget*, const QString&, const QString& folder, const QString&) {
            dialogFolders.push_back(folder);
            return QString();
        };
        return seams;
    }
};

TEST_F(Keyboard, CtrlOChoosesAFileAsSelectDoes) {
    const auto path = file("song.mp3", Concat({ShownV2Tag(), Audio()}));
    choices.push_back(Shown(path));
    press(Qt::Key_O);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "Select a mp3 file");
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(path));
    EXPECT_EQ(edit("v2Title")->text(), "V2 Title");
}

TEST_F(Keyboard, CtrlSUpdatesOnlyWhenUpdateIsEnabled) {
    press(Qt::Key_S);  // no file yet
    EXPECT_TRUE(messages.empty());

    const auto path = file("song.mp3", Concat({ShownV2Tag(), Audio()}));
    open(path);
    edit("v2Title")->setText("By keyboard");
    press(Qt::Key_S);
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    mdlID3::ID3v2Tag stored;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, stored));
    EXPECT_EQ(stored.Title, L"By keyboard");

    messages.clear();
    open(dir / "gone.mp3");  // cannot be read: nothing to update
    messages.clear();
    press(Qt::Key_S);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Keyboard, CtrlQClosesAfterAskingAboutUnsavedEdits) {
    open(file("song.mp3", Concat({ShownV2Tag(), Audio()})));
    edit("v2Title")->setText("Edited");
    answers = {Answer::Cancel};
    press(Qt::Key_Q);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(window.isVisible());

    answers = {Answer::Discard};
    press(Qt::Key_Q);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(window.isVisible());
}

// The folder of the current file; without one, the folder last used, kept across runs;
// without that, the working folder (an empty folder to the dialog).
TEST_F(Keyboard, DialogStartsInTheCurrentElseTheLastFolder) {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    const auto first = file("a/first.mp3", Audio());
    const auto second = file("b/second.mp3", Audio());

    open(first);
    EXPECT_EQ(dialogFolders.back(), "");
    open(second);
    EXPECT_EQ(dialogFolders.back(), Shown(dir / "a"));
    cancelDialog();
    EXPECT_EQ(dialogFolders.back(), Shown(dir / "b"));

    // The next run: a window with no file starts where the last one left off.
    {
        frmMain next(SeamsOfAnotherWindow());
        next.Load();
        next.findChild<QPushButton*>("cmdPick")->click();
        EXPECT_EQ(dialogFolders.back(), Shown(dir / "b"));
    }
    // A folder that is gone is not offered.
    std::filesystem::remove_all(dir / "b");
    {
        frmMain next(SeamsOfAnotherWindow());
        next.Load();
        next.findChild<QPushButton*>("cmdPick")->click();
        EXPECT_EQ(dialogFolders.back(), "");
    }
}

}  // namespace
}  // namespace windowtest
