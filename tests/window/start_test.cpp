// The window as it stands after Load: lists, choices, what is hidden, layout and looks.
#include <QFontInfo>

#include "window_fixture.h"

namespace windowtest {
namespace {

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// Builds the expected order from the module's own names, apart from the lists in the window. The
// sort is stable, so names that differ only in case would keep their order by genre number.
QStringList SortedGenres() {
    QStringList names;
    for (int i = 0; i < 148; ++i) names << QString::fromStdWString(mdlID3::GenreName(i));
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

using StartState = WindowTest;

TEST_F(StartState, GenreListsHoldEveryNameSortedWithoutCase) {
    const QStringList genres = SortedGenres();
    ASSERT_EQ(genres.size(), 148);

    QComboBox* v1 = list("v1Genre");
    QStringList v1Expected = genres;
    // The empty entry moves each name one place down: the first of the 148 stands at index 1 and
    // the last, "Vocal", at index 148.
    v1Expected.prepend(QString());
    EXPECT_EQ(Items(v1), v1Expected);
    EXPECT_EQ(v1->itemText(1), "A capella");
    EXPECT_EQ(v1->itemText(2), "Acid");
    EXPECT_EQ(v1->itemText(3), "Acid Jazz");
    EXPECT_EQ(v1->itemText(148), "Vocal");
    // -1 means that nothing is chosen, which differs from the empty entry at index 0 being chosen.
    EXPECT_EQ(v1->currentIndex(), -1);
    EXPECT_FALSE(v1->isEditable());

    QComboBox* v2 = list("v2Genre");
    EXPECT_EQ(Items(v2), genres);  // no empty entry here
    EXPECT_EQ(v2->currentIndex(), -1);
    EXPECT_EQ(v2->currentText(), "");
    EXPECT_TRUE(v2->isEditable());
}

TEST_F(StartState, OffersVersion23AndNoClearing) {
    QComboBox* version = list("cmbVersion");
    EXPECT_EQ(Items(version), QStringList({"2.3", "2.4"}));
    EXPECT_EQ(version->currentText(), "2.3");
    EXPECT_FALSE(version->isEditable());
    EXPECT_FALSE(box("chkClear")->isChecked());
}

TEST_F(StartState, ShowsOnlyTheSelectButton) {
    for (const char* name : {"chkv1", "chkv2"}) {
        // isHidden reads the widget's own state, whereas isVisible would also be false for a
        // control whose window or frame is not shown.
        EXPECT_TRUE(box(name)->isHidden()) << name;
        EXPECT_FALSE(box(name)->isChecked()) << name;
    }
    EXPECT_TRUE(control("frav1")->isHidden());
    EXPECT_TRUE(control("frav2")->isHidden());

    // Compares both ways for each button: cmdPick must be enabled and each other button disabled,
    // so a new button that starts enabled fails here.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_EQ(button->isEnabled(), button->objectName() == "cmdPick") << button->objectName().toStdString();
    EXPECT_EQ(control<QPushButton>("cmdPick")->text(), "select");
    // The cover's buttons and "Frames…" come with a file, as the check boxes do.
    const char* const fileButtons[] = {"cmdSetCover", "cmdRemoveCover", "cmdSaveCover", "cmdFrames"};
    for (const char* name : fileButtons) EXPECT_TRUE(control(name)->isHidden()) << name;
    EXPECT_EQ(control<QPushButton>("cmdUpdate")->text(), "Update tags");

    for (const char* name : {"lblMPEG", "lblLen", "lblkBit", "lblFreq", "lblCopy", "lblOrig", "lblCRC", "lblEmphasis",
                             "lblv1Vers", "lblv2Vers"}) {
        EXPECT_EQ(label(name), "") << name;
        // These labels have a fixed size even while empty: 45 / 15 = 3 pixels wide and 195 / 15 =
        // 13 high.
        EXPECT_EQ(control(name)->size(), QSize(3, 13)) << name;  // 45 x 195 twips
    }
    EXPECT_EQ(edit("txtMp3File")->text(), "");

    // A cancelled file dialog must change nothing, so the buttons are still hidden; only a file
    // that is really opened brings them up.
    cancelDialog();
    for (const char* name : fileButtons) EXPECT_TRUE(control(name)->isHidden()) << name;
    open(file("bare.mp3", Audio()));
    for (const char* name : fileButtons) EXPECT_FALSE(control(name)->isHidden()) << name;
}

// Controls of a fixed size stand at their twips, 15 to the pixel; the left and top of a
// control in a frame count from the frame.
TEST_F(StartState, PlacesControlsAtTheirTwips) {
    // Sizes are kept in twips and divided by 15 when compared. For cmdPick, 1080, 1020, 1095 and
    // 375 become 72, 68, 73 and 25 pixels. Values have to be multiples of 15, or the integer
    // division drops the rest.
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    const Place places[] = {
        {"Label20", 180, 120, 10695, 435},  {"cmdPick", 1080, 1020, 1095, 375},
        {"txtMp3File", 2340, 1080, 8535, 255}, {"chkv1", 180, 1860, 1155, 255},
        {"chkv2", 5640, 1860, 1155, 255},   {"frav1", 180, 2340, 5235, 2235},
        {"frav2", 5640, 2340, 5235, 6075},  {"cmdUpdate", 180, 7920, 3135, 435},
        {"v1Artist", 1080, 360, 3975, 285}, {"v1Album", 1080, 720, 3975, 285},
        {"v1Title", 1080, 1080, 3975, 285}, {"v1TNR", 1080, 1440, 615, 285},
        {"v1Year", 2280, 1440, 615, 285},   {"v1Genre", 3660, 1440, 1395, 315},
        {"v1Comment", 1080, 1800, 3975, 285}, {"v2Artist", 1080, 360, 3975, 285},
        {"v2Album", 1080, 720, 3975, 285},  {"v2Title", 1080, 1080, 3975, 285},
        {"v2TNR", 1080, 1440, 615, 285},    {"v2Year", 2280, 1440, 615, 285},
        {"v2Genre", 3660, 1440, 1395, 315}, {"v2Comment", 1080, 1800, 3975, 1065},
        {"v2Composer", 1080, 2940, 3975, 285}, {"v2OrigArtist", 1080, 3300, 3975, 285},
        {"v2Copyright", 1080, 3660, 3975, 285}, {"v2LinkTo", 1080, 4020, 3975, 285},
        {"v2Encoder", 1080, 4380, 3975, 285}, {"cmbVersion", 2220, 4860, 1095, 315},
        {"Label22", 180, 5220, 4875, 435},  {"chkClear", 180, 5760, 4575, 195},
    };
    // geometry() counts from the parent widget, which is why v1Artist and v2Artist have the same
    // numbers although their frames stand side by side.
    for (const Place& p : places)
        EXPECT_EQ(control(p.name)->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15)) << p.name;

    // Labels sized to their text keep their left and top.
    struct Corner {
        const char* name;
        int left, top;
    };
    const Corner corners[] = {{"Label23", 180, 600}, {"lblMp3File", 180, 1080}, {"Label12", 180, 420},
                              {"Label7", 180, 1860},  {"Label1", 180, 420},      {"Label19", 180, 4440},
                              {"Label21", 180, 4920}, {"lblMPEG", 180, 4800},    {"lblv2Vers", 180, 6960}};
    for (const Corner& p : corners) EXPECT_EQ(control(p.name)->pos(), QPoint(p.left / 15, p.top / 15)) << p.name;

    // The line from (180, 1560) to (10860, 1560), three pixels thick.
    EXPECT_EQ(control("Line1")->geometry(), QRect(12, 103, 712, 3));

    EXPECT_EQ(window.size(), QSize(740, 569));  // 11100 x 8535 twips
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the fixed
    // positions above count on that.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(StartState, WearsItsCaptionsColoursAndFace) {
    // windowTitle() gives the text with its "[*]" placeholder still in it; Qt replaces that only
    // in the title it displays.
    EXPECT_EQ(window.windowTitle(), "MP3 tagging demo app[*]");  // "[*]": unsaved edits
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(224, 224, 224));
    // QFontInfo names the face really in use, not the one asked for, so the result depends on the
    // fonts installed and either of two is accepted.
    const QString face = QFontInfo(window.font()).family();
    EXPECT_TRUE(face == "MS Sans Serif" || face == "Liberation Sans") << face.toStdString();

    EXPECT_TRUE(label("Label20").startsWith("This MP3 tagging program reads, writes and deletes ID3 v 1.0, 1.1, 2.2, 2.3"));
    EXPECT_TRUE(control<QLabel>("Label20")->wordWrap());
    const QString notice = label("Label23");
    EXPECT_TRUE(notice.contains("Tavrin MP3 Tagger")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("https://tavrin-tagger.example/")) << notice.toStdString();
    EXPECT_EQ(label("lblMp3File"), "MP3 File");

    // Bold blue captions; the controls inside the frames are neither.
    for (const char* name : {"Label23", "lblMp3File", "frav1", "frav2"}) {
        EXPECT_TRUE(control(name)->font().bold()) << name;
        EXPECT_EQ(control(name)->palette().color(QPalette::WindowText), QColor(0, 0, 192)) << name;
    }
    EXPECT_EQ(control<QGroupBox>("frav1")->title(), "ID3 v1 tag");
    EXPECT_EQ(control<QGroupBox>("frav2")->title(), "ID3 v2 tag");
    for (const char* name : {"Label12", "v1Artist", "Label1", "Label22", "chkClear"}) {
        EXPECT_FALSE(control(name)->font().bold()) << name;
        EXPECT_NE(control(name)->palette().color(QPalette::WindowText), QColor(0, 0, 192)) << name;
    }
    EXPECT_FALSE(label("Label20").isEmpty());
    EXPECT_FALSE(control("Label20")->font().bold());
    // The line is a widget filled with its background colour, so its blue is found under the
    // Window role and not under WindowText.
    EXPECT_EQ(control("Line1")->palette().color(QPalette::Window), QColor(0, 0, 255));

    QLineEdit* path = edit("txtMp3File");
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_FALSE(path->hasFrame());
    // With no frame and the window's own grey behind it, the read-only path looks like plain text
    // while still being a line edit.
    EXPECT_EQ(path->palette().color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_EQ(control<QPlainTextEdit>("v2Comment")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(StartState, FrameFollowsItsCheckBoxWhoeverChangesIt) {
    for (auto [boxName, frameName] : {std::pair{"chkv1", "frav1"}, std::pair{"chkv2", "frav2"}}) {
        QCheckBox* check = box(boxName);
        QWidget* frame = control(frameName);
        // setChecked emits toggled but not clicked, while click() emits both. The frame therefore
        // has to follow toggled; tied to clicked alone, it would stay hidden at this step.
        check->setChecked(true);  // by the program
        EXPECT_FALSE(frame->isHidden()) << frameName;
        check->click();  // by the user
        EXPECT_TRUE(frame->isHidden()) << frameName;
        check->click();
        EXPECT_FALSE(frame->isHidden()) << frameName;
        check->setChecked(false);
        EXPECT_TRUE(frame->isHidden()) << frameName;
    }
}

TEST_F(StartState, HidingAFrameKeepsItsValues) {
    // The file holds a v2 tag, then audio, then the v1 block at its end, so opening it ticks chkv1
    // and the first click below hides the frame.
    open(file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
    edit("v1Artist")->setText("Edited");
    box("chkv1")->click();
    EXPECT_TRUE(control("frav1")->isHidden());
    box("chkv1")->click();
    EXPECT_FALSE(control("frav1")->isHidden());
    // The typed text must survive, not the artist read from the file: showing the frame again must
    // not reload its fields. The untouched title shows that they are not cleared either.
    EXPECT_EQ(edit("v1Artist")->text(), "Edited");
    EXPECT_EQ(edit("v1Title")->text(), "V1 Title");
}

}  // namespace
}  // namespace windowtest
