// The desktop's dialog and message box, as the program uses them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "window_fixture.h"

namespace windowtest {
namespace {

// Runs check on the modal window that the next call opens, then lets the call return.
template <class Dialog, class Check>
void WhenOpen(Check check) {
    // The calls under test block in a modal loop, so the check has to be queued beforehand: the
    // zero timer fires once that loop runs. Call this immediately before the call that opens the
    // window. The check is copied into the timer, but anything it captured by reference must live
    // until that call returns, and it must close the dialog itself or the call never comes back.
    QTimer::singleShot(0, [check] {
        // The cast gives null both when no modal window is open and when the open one is of
        // another class, so the assertion also checks the kind of window.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        check(dialog);
    });
}

// Runs once for each kind of message, because the kind may change only the icon; caption, text and
// the single OK button stay the same.
TEST(DesktopSeams, MessageBoxIsCaptionedWithTheProductAndHasOneButton) {
    QWidget owner;
    for (const auto& [kind, icon] : {std::pair{MessageKind::Information, QMessageBox::Information},
                                     std::pair{MessageKind::Warning, QMessageBox::Warning}}) {
        // The checks sit inside the callback, so a call that returned without opening a box would
        // skip them all and still pass. The flag is tested after the call to catch that.
        bool seen = false;
        // A structured binding cannot be captured directly in C++17, hence the copy made by "icon
        // = icon". The flag is captured by reference because it is read after the box has closed.
        WhenOpen<QMessageBox>([&seen, icon = icon](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Tavrin MP3 Tagger");
            EXPECT_EQ(box->text(), "Tags were updated.");
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            // The click is what ends the modal loop and lets showMessage return.
            box->button(QMessageBox::Ok)->click();
        });
        DesktopSeams().showMessage(&owner, kind, "Tags were updated.");
        EXPECT_TRUE(seen);
    }
}

TEST(DesktopSeams, FileDialogOffersOneFilterAndGivesThePathOrNothing) {
    testutil::TempDir dir;
    const auto song = dir / "song.mp3";
    // The file has to exist, since a dialog in ExistingFile mode does not accept a name that is
    // not there. Its ten zero bytes do not matter here: only the path is compared.
    testutil::WriteFile(song, Bytes(10, 0));
    QWidget owner;
    // Qt's own dialog, the one the offscreen platform has.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);

    const QString folder = QString::fromStdString(dir.path().string());
    WhenOpen<QFileDialog>([folder](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select a mp3 file");
        EXPECT_EQ(dialog->directory().absolutePath(), folder);
        EXPECT_EQ(dialog->nameFilters(), QStringList({"MP3 files (*.mp3)"}));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // Rejecting stands for the user cancelling; the call must then give an empty path instead
        // of the folder it started in.
        dialog->reject();
    });
    // Comparing with "" accepts a null string as well as an empty one, so this test does not fix
    // which of the two a cancelled dialog gives.
    EXPECT_EQ(DesktopSeams().chooseFile(&owner, "Select a mp3 file", folder, "MP3 files (*.mp3)"), "");

    const QString path = QString::fromStdString(song.string());
    WhenOpen<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        // accept() is a protected slot of QFileDialog, so it cannot be called directly from here;
        // the meta-object reaches it by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(DesktopSeams().chooseFile(&owner, "Select a mp3 file", folder, "MP3 files (*.mp3)"), path);
}

// Each offered answer is a button; Escape (closing the box) answers Cancel.
TEST(DesktopSeams, QuestionOffersItsAnswersAndCancelsOnEscape) {
    QWidget owner;
    const QList<Answer> offered = {Answer::Save, Answer::Discard, Answer::Cancel};
    // Each row pairs a way of closing the box with the answer it must give. Cancel is expected
    // twice: once from its button and once from Escape.
    const struct {
        QMessageBox::StandardButton button;  // NoButton: Escape
        Answer answer;
    } rows[] = {{QMessageBox::Save, Answer::Save},
                {QMessageBox::Discard, Answer::Discard},
                {QMessageBox::Cancel, Answer::Cancel},
                {QMessageBox::NoButton, Answer::Cancel}};
    for (const auto& row : rows) {
        // Capturing the row by reference is sound because ask runs the callback before it returns,
        // while the loop still stands on that row.
        WhenOpen<QMessageBox>([&row](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Tavrin MP3 Tagger");
            EXPECT_EQ(box->text(), "Save?");
            EXPECT_EQ(box->standardButtons(), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            // NoButton is not a button that could be looked up in the box, so this row must take
            // the keyboard branch.
            if (row.button == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(row.button)->click();
        });
        EXPECT_EQ(DesktopSeams().ask(&owner, "Save?", offered), row.answer);
    }

    // "Save anyway" is found by its caption, so this part fixes the wording as well as the answer.
    // The count of two shows that only the offered answers become buttons.
    WhenOpen<QMessageBox>([](QMessageBox* box) {
        ASSERT_EQ(box->buttons().size(), 2);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Save anyway") button->click();
    });
    EXPECT_EQ(DesktopSeams().ask(&owner, "Changed.", {Answer::SaveAnyway, Answer::Cancel}), Answer::SaveAnyway);

    // "Update" is likewise known only by its caption. All captions are compared here, so a third
    // button or a different wording for Cancel fails too.
    WhenOpen<QMessageBox>([](QMessageBox* box) {
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        // Sorted so that the comparison does not depend on the order in which the box lists its
        // buttons.
        texts.sort();
        EXPECT_EQ(texts, QStringList({"Cancel", "Update"}));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Update") button->click();
    });
    EXPECT_EQ(DesktopSeams().ask(&owner, "Read-only.", {Answer::Update, Answer::Cancel}), Answer::Update);
}

TEST(DesktopSeams, SaveDialogStartsAtTheSuggestedNameAndGivesThePathOrNothing) {
    testutil::TempDir dir;
    QWidget owner;
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const QString folder = QString::fromStdString(dir.path().string());
    // The test never writes cover.jpg, so accepting this name does not have to get past a question
    // about replacing a file.
    const QString suggested = folder + "/cover.jpg";
    // Two semicolons part one filter from the next, so this one string must appear as the two name
    // filters checked below.
    const QString filter = "JPEG pictures (*.jpg *.jpeg);;All files (*)";

    WhenOpen<QFileDialog>([folder](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Save the cover as");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->directory().absolutePath(), folder);
        EXPECT_EQ(dialog->nameFilters(), QStringList({"JPEG pictures (*.jpg *.jpeg)", "All files (*)"}));
        dialog->reject();
    });
    EXPECT_EQ(DesktopSeams().chooseSaveFile(&owner, "Save the cover as", suggested, filter), "");

    // Nothing is typed or selected before accepting, so the path that comes back can only be the
    // suggested one: the folder and the file name both have to be filled in from the start.
    WhenOpen<QFileDialog>([](QFileDialog* dialog) { QMetaObject::invokeMethod(dialog, "accept"); });
    EXPECT_EQ(DesktopSeams().chooseSaveFile(&owner, "Save the cover as", suggested, filter), suggested);
}

// The frames in a read-only table, a list's values marked as its items; closed by its button.
TEST(DesktopSeams, FrameListShowsEveryRowReadOnly) {
    QWidget owner;
    // One row for each case of showing values: a single value, a list of two, and a text with a
    // Windows line break.
    const QList<FrameRow> rows = {{"TIT2", {"Title"}}, {"TPE1", {"One", "Two"}}, {"COMM::eng", {"first\r\nsecond"}}};
    bool seen = false;
    WhenOpen<QDialog>([&seen](QDialog* list) {
        seen = true;
        EXPECT_EQ(list->windowTitle(), "Tavrin MP3 Tagger");
        auto* heading = list->findChild<QLabel*>();
        ASSERT_NE(heading, nullptr);
        // The heading is the caption passed to showFrames with the dialog's own words after it, so
        // only its beginning is compared.
        EXPECT_TRUE(heading->text().startsWith("The ID3v2.3 tag of \"song.mp3\": every frame")) << heading->text().toStdString();
        auto* table = list->findChild<QTreeWidget*>();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        ASSERT_EQ(table->topLevelItemCount(), 3);
        const QStringList keys = {"TIT2", "TPE1", "COMM::eng"};
        // A single value is shown bare, while a list puts a bullet before each item and each item
        // on its own line: {"One", "Two"} becomes "• One\n• Two". The "\r\n" inside the comment is
        // shown as "\n", and the line break does not turn one value into two items.
        const QStringList values = {"Title", "• One\n• Two", "first\nsecond"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(table->topLevelItem(i)->text(0), keys[i]);
            EXPECT_EQ(table->topLevelItem(i)->text(1), values[i]);
        }
        auto* buttons = list->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Close)->click();
    });
    DesktopSeams().showFrames(&owner, "The ID3v2.3 tag of \"song.mp3\"", rows);
    EXPECT_TRUE(seen);
}

// The editor's table shows the document's frames; a chosen row fills the key and value boxes,
// Set stores what they hold or shows the module's refusal, Remove takes the frame away, and OK
// gives the edits back.
TEST(DesktopSeams, FrameEditorSetsAndRemovesFramesFromItsBoxes) {
    QWidget owner;
    mdlID3::TagDocument document;
    frmMainSeams seams = DesktopSeams();
    // The editor works on the document given here and reports through the same seams that later
    // open its dialog.
    FrameEditor editor(document, seams);
    QString why;
    ASSERT_TRUE(editor.setFrame("TIT2", "Title", why));
    // The semicolon separates values: "One; Two" is stored as the two values "One" and "Two", as
    // the final rows show, and the value box joins them again in the same form.
    ASSERT_TRUE(editor.setFrame("TPE1", "One; Two", why));
    bool seen = false;
    WhenOpen<QDialog>([&seen](QDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->objectName(), "frameEditor");
        auto* table = dialog->findChild<QTreeWidget*>("frameTable");
        auto* key = dialog->findChild<QLineEdit*>("frameKey");
        auto* value = dialog->findChild<QPlainTextEdit*>("frameValue");
        auto* problem = dialog->findChild<QLabel*>("frameProblem");
        // The pointers are used without further checks below, so a renamed control has to stop the
        // callback here.
        ASSERT_TRUE(table && key && value && problem);
        ASSERT_EQ(table->topLevelItemCount(), 2);
        // Making a row current is enough to fill both boxes; no click or Enter is needed.
        table->setCurrentItem(table->topLevelItem(1));
        EXPECT_EQ(key->text(), "TPE1");
        EXPECT_EQ(value->toPlainText(), "One; Two");

        // The key is not in the document yet, so Set adds a row instead of changing the chosen
        // TPE1 row: two rows become three, and the new one stands last.
        key->setText("TXXX:Mood");
        value->setPlainText("calm");
        dialog->findChild<QPushButton*>("frameSet")->click();
        ASSERT_EQ(table->topLevelItemCount(), 3);
        EXPECT_EQ(table->topLevelItem(2)->text(1), "calm");
        EXPECT_TRUE(problem->isHidden());

        // A refused value must leave the table as it was: still three rows, with no TRCK among
        // them. The reason appears in the dialog's own label, which was hidden after the
        // successful Set above.
        key->setText("TRCK");
        value->setPlainText("Kitchen Sink Deluxe");
        dialog->findChild<QPushButton*>("frameSet")->click();
        EXPECT_FALSE(problem->isHidden());
        EXPECT_TRUE(problem->text().startsWith("TRCK: \"Kitchen Sink Deluxe\" is not a number")) << problem->text().toStdString();
        EXPECT_EQ(table->topLevelItemCount(), 3);

        // Row 0 is TIT2, so removing it leaves TPE1 and TXXX:Mood, the two rows expected at the
        // end.
        table->setCurrentItem(table->topLevelItem(0));
        dialog->findChild<QPushButton*>("frameRemove")->click();
        EXPECT_EQ(table->topLevelItemCount(), 2);
        EXPECT_FALSE(dialog->findChild<QPushButton*>("pictureRemove")->isEnabled()) << "no picture of the type";
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(seams.editFrames(&owner, "A new ID3v2 tag of \"song.mp3\"", editor));
    EXPECT_TRUE(seen);
    // Read after the dialog has closed, so this shows that the edits reached the editor and were
    // not merely drawn in the table.
    EXPECT_EQ(editor.rows(), QList<FrameRow>({{"TPE1", {"One", "Two"}}, {"TXXX:Mood", {"calm"}}}));
}

// Over two files whose titles differ, the title's row shows an empty box marked as such, and
// Set with the box left empty leaves each file its own title (an empty value would remove it).
TEST(DesktopSeams, FrameEditorOverFilesThatDifferKeepsTheirValuesOnAnEmptySet) {
    QWidget owner;
    mdlID3::TagDocument a, b;
    frmMainSeams seams = DesktopSeams();
    QString why;
    // Each title is set through a temporary editor that is gone by the end of the line, so the
    // value has to be written to the document itself.
    ASSERT_TRUE(FrameEditor(a, seams).setFrame("TIT2", "A", why));
    ASSERT_TRUE(FrameEditor(b, seams).setFrame("TIT2", "B", why));
    // The editor takes pointers to both documents, which must outlive it. A key found in both
    // files gives one row, not two.
    FrameEditor editor({&a, &b}, seams);
    WhenOpen<QDialog>([](QDialog* dialog) {
        auto* table = dialog->findChild<QTreeWidget*>("frameTable");
        auto* value = dialog->findChild<QPlainTextEdit*>("frameValue");
        ASSERT_TRUE(table && value);
        ASSERT_EQ(table->topLevelItemCount(), 1);
        EXPECT_EQ(table->topLevelItem(0)->text(1), "(different values)");
        table->setCurrentItem(table->topLevelItem(0));
        // The marker is only the box's placeholder and not its text. Were it real text, Set would
        // write "(different values)" into both files as their title.
        EXPECT_EQ(value->toPlainText(), "");
        EXPECT_EQ(value->placeholderText(), "(different values)");
        dialog->findChild<QPushButton*>("frameSet")->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(seams.editFrames(&owner, "The frames of 2 files", editor));
    // Both documents are checked, since a slip that copied one file's title to the other would
    // leave one of them looking right.
    EXPECT_EQ(mdlID3::ValuesOf(a, L"TIT2"), std::vector<mdlID3::Text>{L"A"});
    EXPECT_EQ(mdlID3::ValuesOf(b, L"TIT2"), std::vector<mdlID3::Text>{L"B"});
}

// The pattern box previews what is typed, row by row; Apply is refused a pattern that cannot
// be used and gives the one that can; Cancel gives the null text.
TEST(DesktopSeams, PatternBoxPreviewsWhatIsTypedAndAppliesOnlyAUsablePattern) {
    QWidget owner;
    const auto preview = [](const QString& pattern) {
        PatternPreview shown;
        if (!pattern.contains('%')) shown.problem = "the pattern names no key";
        shown.rows = {{"a.mp3", pattern + " of a"}, {"b.mp3", pattern + " of b"}};
        return shown;
    };
    WhenOpen<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Tavrin MP3 Tagger");
        auto* box = dialog->findChild<QLineEdit*>("patternBox");
        auto* rows = dialog->findChild<QTableWidget*>();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(box && rows && buttons);
        // The starting pattern must already be previewed when the box opens, before anything is
        // typed.
        EXPECT_EQ(box->text(), "%{title}");
        ASSERT_EQ(rows->rowCount(), 2);
        EXPECT_EQ(rows->item(1, 0)->text(), "b.mp3");
        EXPECT_EQ(rows->item(1, 1)->text(), "%{title} of b");
        // "plain" has no '%', so the preview reports a problem: the rows still follow the text,
        // the problem label appears and Apply is disabled.
        box->setText("plain");
        EXPECT_EQ(rows->item(0, 1)->text(), "plain of a");
        EXPECT_FALSE(dialog->findChild<QLabel*>("patternProblem")->isHidden());
        EXPECT_FALSE(buttons->button(QDialogButtonBox::Apply)->isEnabled());
        box->setText("%{artist}");
        // Clicking a disabled button does nothing, so Apply must be seen to be enabled again
        // before it is used to close the box.
        ASSERT_TRUE(buttons->button(QDialogButtonBox::Apply)->isEnabled());
        buttons->button(QDialogButtonBox::Apply)->click();
    });
    EXPECT_EQ(DesktopSeams().askPattern(&owner, "Rename from tags", "%{title}", preview), "%{artist}");
    WhenOpen<QDialog>([](QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    // Null, not merely empty, is what tells Cancel from a pattern that was left blank.
    EXPECT_TRUE(DesktopSeams().askPattern(&owner, "Rename from tags", "%{title}", preview).isNull());
}

// The fields dialog previews each choice (the fields ticked, the text to find, the case) and
// gives back what was chosen on Apply, which a change that cannot be made does not offer;
// Cancel gives false.
TEST(DesktopSeams, FieldsDialogPreviewsEachChoiceAndGivesItBackOnApply) {
    QWidget owner;
    const QStringList fields = {"Title", "Artist", "Album"};
    // Keeps each choice the dialog asked to preview, so the last one can be compared with what the
    // dialog gives back.
    std::vector<FieldsEdit> asked;
    const auto preview = [&](const FieldsEdit& edit) {
        asked.push_back(edit);
        PatternPreview shown;
        // Only a replacement needs a text to find; a change of case with an empty one is allowed,
        // and the second dialog below relies on that.
        if (edit.kind == FieldsEdit::Kind::Replace && edit.find.isEmpty()) shown.problem = "Type the text to find.";
        shown.rows = {{"a.mp3", edit.fields.join(',') + ": " + edit.find}};
        return shown;
    };
    FieldsEdit replace;
    replace.kind = FieldsEdit::Kind::Replace;
    replace.fields = {"Title"};
    WhenOpen<QDialog>([](QDialog* dialog) {
        auto* rows = dialog->findChild<QTableWidget*>();
        auto* apply = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply);
        ASSERT_TRUE(rows && apply);
        // The dialog opens with nothing to find, so the first preview already reports a problem
        // and Apply starts disabled.
        EXPECT_FALSE(apply->isEnabled());
        dialog->findChild<QLineEdit*>("fieldsFind")->setText("feat.");
        dialog->findChild<QLineEdit*>("fieldsReplace")->setText("ft.");
        // The boxes are picked by their captions. Title is ticked already from the edit passed in,
        // so ticking Artist gives the two fields "Title,Artist" in the preview's row.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == "Artist" || box->text().startsWith("Regular")) box->setChecked(true);
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(rows->item(0, 1)->text(), "Title,Artist: feat.");
        ASSERT_TRUE(apply->isEnabled());
        apply->click();
    });
    // The edit is both input and result: its fields set the dialog's first state, and Apply writes
    // the choices back into it.
    ASSERT_TRUE(DesktopSeams().askFieldsEdit(&owner, fields, replace, preview));
    EXPECT_EQ(replace.fields, (QStringList{"Title", "Artist"}));
    EXPECT_EQ(replace.find, "feat.");
    EXPECT_EQ(replace.replace, "ft.");
    EXPECT_TRUE(replace.regularExpression);
    EXPECT_FALSE(replace.matchCase);

    // The kind keeps its default here. Apply works with no text to find, so the preview did not
    // take this edit for a replacement.
    FieldsEdit cased;
    cased.fields = {"Album"};
    WhenOpen<QDialog>([](QDialog* dialog) {
        dialog->findChild<QComboBox*>("fieldsCase")->setCurrentText("UPPER CASE");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
    });
    ASSERT_TRUE(DesktopSeams().askFieldsEdit(&owner, fields, cased, preview));
    EXPECT_EQ(cased.form, FieldsEdit::Case::Upper);
    // The preview must have been asked with the new case as well; checking the result alone would
    // miss a table that was not refreshed.
    EXPECT_EQ(asked.back().form, FieldsEdit::Case::Upper);
    WhenOpen<QDialog>([](QDialog* dialog) { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_FALSE(DesktopSeams().askFieldsEdit(&owner, fields, cased, preview));
}

}  // namespace
}  // namespace windowtest
