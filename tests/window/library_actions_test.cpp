// The library view's actions over the selection beyond typing: the cover removed, an edit
// taken back, a file's edits reverted, a file another program changed read again; the title
// and status line; closing at the keyboard; the layout it remembers; case conversion and
// find/replace with their previews.
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>

#include "library_fixture.h"

namespace windowtest {
namespace {

std::vector<int32_t> PictureTypes(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true}));
    std::vector<int32_t> types;
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture) types.push_back(f.Image.Type);
    return types;
}

Bytes WithPictures(const std::string& title, const std::vector<uint8_t>& types) {
    std::vector<Bytes> frames = {TextFrame("TIT2", title)};
    for (uint8_t type : types) frames.push_back(PictureFrame("image/png", type, Encoded({8, 8}, Qt::red, "PNG")));
    return Concat({builders::Tag(3, frames, 32), Audio()});
}

// The front cover goes from the selected files alone: the back cover stays, the file not
// selected is byte for byte as it was.
TEST_F(Library, RemovesTheFrontCoverOfTheSelectedFiles) {
    testutil::WriteFile(dir / "a.mp3", WithPictures("A", {3, 4}));
    testutil::WriteFile(dir / "b.mp3", WithPictures("B", {3}));
    testutil::WriteFile(dir / "c.mp3", WithPictures("C", {3}));
    const Bytes c = testutil::ReadFile(dir / "c.mp3");
    open(dir.path());
    select({"a.mp3", "b.mp3"});
    button("libRemoveCover")->click();
    EXPECT_EQ(cell("a.mp3", LibraryModel::Cover), "");
    EXPECT_EQ(cell("c.mp3", LibraryModel::Cover), "✓");
    EXPECT_EQ(library.findChild<QLabel*>("libCover")->text(), "No cover");
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PictureTypes(dir / "a.mp3"), std::vector<int32_t>{4});
    EXPECT_EQ(PictureTypes(dir / "b.mp3"), std::vector<int32_t>{});
    EXPECT_EQ(testutil::ReadFile(dir / "c.mp3"), c);
    EXPECT_EQ(cell("a.mp3", LibraryModel::Cover), "");
}

// Ctrl+Z takes back the last edit, then the one before: a run of keystrokes in one box is
// one edit; in a box it takes back the files' edit, not a keystroke, and the box shows it.
TEST_F(Library, UndoTakesBackTheLastEditOfTheFiles) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band", "7"));
    testutil::WriteFile(dir / "b.mp3", Song("B", "Band", "8"));
    open(dir.path());
    table()->selectAll();
    type("libAlbum", "New");
    button("libNumber")->click();
    EXPECT_EQ(cell("b.mp3", LibraryModel::Track), "2/2");
    QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(cell("a.mp3", LibraryModel::Track), "7");
    EXPECT_EQ(cell("b.mp3", LibraryModel::Track), "8");
    EXPECT_EQ(cell("b.mp3", LibraryModel::Album), "New");

    // Typed with the box keeping the focus, then Ctrl+Z there.
    QLineEdit* title = field("libTitle");
    title->setFocus();
    for (const QChar c : QStringLiteral("Same")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(title, &press);
    }
    EXPECT_EQ(cell("a.mp3", LibraryModel::Title), "Same");
    QTest::keySequence(title, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(cell("a.mp3", LibraryModel::Title), "A");
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(title->placeholderText(), "(different values)");

    QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(cell("a.mp3", LibraryModel::Album), "");
    EXPECT_FALSE(library.isWindowModified());
    EXPECT_FALSE(library.canUndo());
    save();
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TRCK"), "7");
}

// "Revert changes" drops the selected file's edits alone, back to the file as read; undo
// brings them back; a save then writes them.
TEST_F(Library, RevertDropsTheSelectedFilesEditsAndUndoBringsThemBack) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band"));
    testutil::WriteFile(dir / "b.mp3", Song("B", "Band"));
    open(dir.path());
    table()->selectAll();
    type("libArtist", "Other");
    choices.push_back(QString::fromStdString((dir / "front.png").string()));
    testutil::WriteFile(dir / "front.png", Encoded({8, 8}, Qt::blue, "PNG"));
    button("libSetCover")->click();
    select({"a.mp3"});
    button("libRevert")->click();
    EXPECT_EQ(cell("a.mp3", LibraryModel::Artist), "Band");
    EXPECT_EQ(cell("a.mp3", LibraryModel::Cover), "");
    EXPECT_EQ(cell("b.mp3", LibraryModel::Artist), "Other");
    EXPECT_EQ(field("libArtist")->text(), "Band");
    EXPECT_TRUE(library.isWindowModified());
    QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(cell("a.mp3", LibraryModel::Artist), "Other");
    select({"a.mp3"});
    button("libRevert")->click();
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TPE1"), "Band");
    EXPECT_EQ(PictureTypes(dir / "a.mp3"), std::vector<int32_t>{});
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TPE1"), "Other");
}

// A file another program changed is refused at the save; "Reload from disk" asks before it
// drops the row's edits, shows the file as it now is, and an edit of it saves again.
TEST_F(Library, ReloadReadsAFileAnotherProgramChanged) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band"));
    open(dir.path());
    select({"a.mp3"});
    type("libAlbum", "Mine");
    testutil::WriteFile(dir / "a.mp3", Song("Theirs", "Band"));
    save();
    ASSERT_EQ(messages.size(), 1u);
    answers = {Answer::Cancel};
    QTest::keyClick(&library, Qt::Key_F5);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains("drops its unsaved changes")) << questions[0].text.toStdString();
    EXPECT_EQ(cell("a.mp3", LibraryModel::Album), "Mine");
    answers = {Answer::Discard};
    button("libReload")->click();
    EXPECT_EQ(cell("a.mp3", LibraryModel::Title), "Theirs");
    EXPECT_EQ(cell("a.mp3", LibraryModel::Album), "");
    EXPECT_FALSE(library.isWindowModified());
    select({"a.mp3"});
    type("libAlbum", "Mine");
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TALB"), "Mine");
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TIT2"), "Theirs");
}

// The title names the folder and marks changes; the status line counts the files, the
// selected and the changed.
TEST_F(Library, TitleAndStatusLineCountTheFilesTheSelectionAndTheChanges) {
    const auto album = dir / "Coastal Songs";
    std::filesystem::create_directories(album);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) testutil::WriteFile(album / name, Song(name, "Band"));
    testutil::WriteFile(album / "d.mp3", Encoded({8, 8}, Qt::red, "PNG"));
    open(album);
    const QLabel* status = library.findChild<QLabel*>("libStatus");
    EXPECT_TRUE(library.windowTitle().startsWith("Coastal Songs — Library")) << library.windowTitle().toStdString();
    EXPECT_TRUE(status->text().endsWith("4 files · 0 selected · 0 changed")) << status->text().toStdString();
    select({"a.mp3", "b.mp3", "d.mp3"});
    type("libAlbum", "X");
    EXPECT_TRUE(status->text().endsWith("4 files · 2 selected · 2 changed")) << status->text().toStdString();
    EXPECT_TRUE(library.isWindowModified());
    save();
    EXPECT_TRUE(status->text().endsWith("4 files · 2 selected · 0 changed")) << status->text().toStdString();
}

// Ctrl+W and Ctrl+Q close the view, asking first about unsaved edits as closing does.
TEST_F(Library, CtrlWAndCtrlQCloseAskingAboutUnsavedEdits) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band"));
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_Q}) {
        SCOPED_TRACE(key == Qt::Key_W ? "Ctrl+W" : "Ctrl+Q");
        activate(&library);
        answers = {Answer::Discard};  // the edits the view was closed on, asked about again
        open(dir.path());
        table()->selectAll();
        type("libTitle", "B");
        questions.clear();
        answers = {Answer::Cancel};
        QTest::keySequence(&library, QKeySequence(Qt::CTRL | key));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].text.contains("have not been saved"));
        EXPECT_TRUE(library.isVisible());
        answers = {Answer::Discard};
        QTest::keySequence(&library, QKeySequence(Qt::CTRL | key));
        EXPECT_FALSE(library.isVisible());
    }
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TIT2"), "A");
}

// The columns fit what they show once the folder is read; a width set by hand, the sort, the
// window's size, the sub-folder choice and the folder come back in a new view.
TEST_F(Library, RemembersTheLayoutAndTheFolderInANewView) {
    const std::string longName = "01 A title long enough to need a wide column of its own.mp3";
    testutil::WriteFile(dir / longName, Song("Long", "Band"));
    testutil::WriteFile(dir / "b.mp3", Song("B", "Band"));
    open(dir.path());
    QHeaderView* header = table()->horizontalHeader();
    EXPECT_GE(header->sectionSize(LibraryModel::Name),
              table()->fontMetrics().horizontalAdvance(QString::fromStdString(longName)));
    header->resizeSection(LibraryModel::Artist, 333);  // as a drag of its edge does
    table()->sortByColumn(LibraryModel::Title, Qt::DescendingOrder);
    library.findChild<QCheckBox*>("libRecursive")->setChecked(false);
    settle();
    library.resize(900, 640);
    ASSERT_TRUE(library.close());

    frmLibrary again(Seams());
    again.show();
    const QHeaderView* restored = again.findChild<QTableView*>("libTable")->horizontalHeader();
    EXPECT_EQ(restored->sectionSize(LibraryModel::Artist), 333);
    EXPECT_EQ(restored->sortIndicatorSection(), LibraryModel::Title);
    EXPECT_EQ(restored->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(again.findChild<QCheckBox*>("libRecursive")->isChecked());
    EXPECT_EQ(again.size(), QSize(900, 640));
    again.findChild<QPushButton*>("libOpenFolder")->click();
    ASSERT_EQ(folderStarts.size(), 1u);
    EXPECT_EQ(folderStarts[0], QString::fromStdString(dir.path().string()));
    // The hand-set width stays when a folder is read; the others fit it.
    ASSERT_TRUE(again.openFolder(QString::fromStdString(dir.path().string())));
    while (again.isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(restored->sectionSize(LibraryModel::Artist), 333);
    EXPECT_EQ(again.findChild<QTableView*>("libTable")->model()->index(0, LibraryModel::Title).data().toString(), "Long");
}

// Every button and box of the view has an Alt key, and no two share one.
TEST_F(Library, EveryButtonHasAnAltKeyOfItsOwn) {
    QStringList keys;
    const auto keyOf = [](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text.mid(at + 1, 1).toLower() : QString();
    };
    QList<const QAbstractButton*> buttons;
    for (const QPushButton* b : library.findChildren<QPushButton*>()) buttons << b;
    for (const QCheckBox* b : library.findChildren<QCheckBox*>()) buttons << b;
    for (const QAbstractButton* b : buttons) {
        if (b->objectName() == "libCancel") continue;  // only while saving, when the rest are disabled
        EXPECT_FALSE(keyOf(b->text()).isEmpty()) << b->text().toStdString();
        keys << keyOf(b->text());
    }
    for (const QLabel* label : library.findChildren<QLabel*>())
        if (label->buddy()) keys << keyOf(label->text());
    EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(' ').toStdString();
}

// Text frame content in encoding 3 (UTF-8, ID3v2.4).
Bytes Utf8Text(const std::string& text) {
    Bytes c = {3};
    c.insert(c.end(), text.begin(), text.end());
    return c;
}

FieldsEdit CaseEdit(FieldsEdit::Case form, const QStringList& fields = {"Title"}) {
    FieldsEdit e;
    e.kind = FieldsEdit::Kind::Case;
    e.form = form;
    e.fields = fields;
    return e;
}

FieldsEdit ReplaceEdit(const QString& find, const QString& replace, bool expression, const QStringList& fields) {
    FieldsEdit e;
    e.kind = FieldsEdit::Kind::Replace;
    e.find = find;
    e.replace = replace;
    e.regularExpression = expression;
    e.fields = fields;
    return e;
}

// Each case form on the titles of its table, as the preview lists them; a file the form
// leaves as it is is not listed. Applied, the new values are pending edits that a save writes
// and undo takes back.
TEST_F(Library, ChangesTheCaseOfChosenFieldsWithAPreview) {
    struct Row {
        FieldsEdit::Case form;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        {FieldsEdit::Case::Title, "the long and winding road", "The Long And Winding Road"},
        {FieldsEdit::Case::Title, "don't STOP me (live) - part 2", "Don't Stop Me (Live) - Part 2"},
        {FieldsEdit::Case::Sentence, "HELLO world. again", "Hello world. again"},
        {FieldsEdit::Case::Sentence, "  ...and then", "  ...And then"},
        {FieldsEdit::Case::Lower, "ÄBC Déf", "äbc déf"},
        {FieldsEdit::Case::Upper, "straße", "STRASSE"},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        testutil::WriteFile(dir / ("song" + std::to_string(i) + ".mp3"),
                            Concat({builders::Tag(4, {Frame24("TIT2", Utf8Text(rows[i].before))}, 32), Audio()}));
    testutil::WriteFile(dir / "same.mp3", Song("1999", "Band"));  // no form changes it
    open(dir.path());
    applyFieldsEdit = false;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].before);
        const QString name = QStringLiteral("song%1.mp3").arg(i);
        select({name, "same.mp3"});
        fieldsEdits = {CaseEdit(rows[i].form)};
        button("libCase")->click();
        ASSERT_EQ(previews.back().rows.size(), 1);
        EXPECT_EQ(previews.back().rows[0].file, name);
        EXPECT_EQ(previews.back().rows[0].result,
                  QStringLiteral("Title: “%1” → “%2”").arg(QString::fromUtf8(rows[i].before), QString::fromUtf8(rows[i].after)));
    }
    EXPECT_EQ(fieldsOffered.size(), 10);
    EXPECT_FALSE(library.isWindowModified());

    applyFieldsEdit = true;
    select({"song0.mp3", "same.mp3"});
    fieldsEdits = {CaseEdit(FieldsEdit::Case::Upper, {"Title", "Artist"})};
    button("libCase")->click();
    EXPECT_EQ(previews.back().rows.size(), 2);
    EXPECT_EQ(cell("same.mp3", LibraryModel::Artist), "BAND");
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "song0.mp3", L"TIT2"), "THE LONG AND WINDING ROAD");
    EXPECT_EQ(TextOf(dir / "same.mp3", L"TPE1"), "BAND");
    fieldsEdits = {CaseEdit(FieldsEdit::Case::Lower)};
    button("libCase")->click();
    QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_FALSE(library.isWindowModified());
}

// Plain text (case ignored unless asked) and regular expressions with groups; what cannot be
// used is named and changes nothing; a value a field refuses leaves that file alone with the
// field's reason; the rest become pending edits.
TEST_F(Library, FindsAndReplacesInChosenFieldsWithAPreview) {
    testutil::WriteFile(dir / "a.mp3", Song("Song (Feat. Guest)", "Beatles, The", "3"));
    testutil::WriteFile(dir / "b.mp3", Song("Tune feat. Other", "Kinks, The", "13"));
    open(dir.path());
    table()->selectAll();
    struct Row {
        FieldsEdit edit;
        QString problem;
        QList<PatternPreview::Row> rows;
    };
    const Row cases[] = {
        {ReplaceEdit("feat.", "ft.", false, {"Title"}), "",
         {{"a.mp3", "Title: “Song (Feat. Guest)” → “Song (ft. Guest)”"},
          {"b.mp3", "Title: “Tune feat. Other” → “Tune ft. Other”"}}},
        {ReplaceEdit("^(.*), The$", "The \\1", true, {"Artist", "Title"}), "",
         {{"a.mp3", "Artist: “Beatles, The” → “The Beatles”"}, {"b.mp3", "Artist: “Kinks, The” → “The Kinks”"}}},
        {ReplaceEdit("3", "three", false, {"Track"}), "",
         {{"a.mp3", "left alone: track: \"three\" is not a number, or a number and a count such as 3/12"},
          {"b.mp3", "left alone: track: \"1three\" is not a number, or a number and a count such as 3/12"}}},
        {ReplaceEdit("(unclosed", "", true, {"Title"}), "The expression is not valid: missing closing parenthesis (at character 10).", {}},
        {ReplaceEdit("", "x", false, {"Title"}), "Type the text to find.", {}},
        {ReplaceEdit("a", "b", false, {}), "Choose the fields to change.", {}},
        {ReplaceEdit(QString(1001, u'a'), "b", false, {"Title"}), "The text to find is longer than 1000 characters.", {}},
    };
    applyFieldsEdit = false;
    for (const Row& row : cases) {
        SCOPED_TRACE(row.edit.find.left(20).toStdString());
        fieldsEdits = {row.edit};
        button("libReplace")->click();
        EXPECT_EQ(previews.back().problem, row.problem);
        EXPECT_EQ(previews.back().rows, row.rows);
    }
    EXPECT_FALSE(library.isWindowModified());

    applyFieldsEdit = true;
    fieldsEdits = {ReplaceEdit("^(.*), The$", "The \\1", true, {"Artist"})};
    button("libReplace")->click();
    fieldsEdits = {ReplaceEdit("1", "", false, {"Track"})};
    button("libReplace")->click();
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TPE1"), "The Beatles");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TPE1"), "The Kinks");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TRCK"), "3");
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TIT2"), "Song (Feat. Guest)");
}

}  // namespace
}  // namespace windowtest
