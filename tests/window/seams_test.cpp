// The desktop's dialog and message box, as the program uses them.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "window_fixture.h"

namespace windowtest {
namespace {

// Runs check on the modal window that the next call opens, then lets the call return.
template <class Dialog, class Check>
void WhenOpen(Check check) {
    QTimer::singleShot(0, [check] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        check(dialog);
    });
}

TEST(DesktopSeams, MessageBoxIsCaptionedWithTheProductAndHasOneButton) {
    QWidget owner;
    for (const auto& [kind, icon] : {std::pair{MessageKind::Information, QMessageBox::Information},
                                     std::pair{MessageKind::Warning, QMessageBox::Warning}}) {
        bool seen = false;
        WhenOpen<QMessageBox>([&seen, icon = icon](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Tavrin MP3 Tagger");
            EXPECT_EQ(box->text(), "Tags were updated.");
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            box->button(QMessageBox::Ok)->click();
        });
        DesktopSeams().showMessage(&owner, kind, "Tags were updated.");
        EXPECT_TRUE(seen);
    }
}

TEST(DesktopSeams, FileDialogOffersOneFilterAndGivesThePathOrNothing) {
    testutil::TempDir dir;
    const auto song = dir / "song.mp3";
    testutil::WriteFile(song, Bytes(10, 0));
    QWidget owner;
    // Qt's own dialog, the one the offscreen platform has.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);

    WhenOpen<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select a mp3 file");
        EXPECT_EQ(dialog->nameFilters(), QStringList({"MP3 files (*.mp3)"}));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->reject();
    });
    EXPECT_EQ(DesktopSeams().chooseFile(&owner, "Select a mp3 file", "MP3 files (*.mp3)"), "");

    const QString path = QString::fromStdString(song.string());
    WhenOpen<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(DesktopSeams().chooseFile(&owner, "Select a mp3 file", "MP3 files (*.mp3)"), path);
}

}  // namespace
}  // namespace windowtest
