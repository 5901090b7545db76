// The library view: a folder's files listed with the values mutagen reads, edited together,
// saved in the background (stopped halfway, failing for some), numbered, and the ways to it
// from the single-file window. Files are copies of the styled files and files built here;
// what a save did is checked by mutagen (library_check.py).
#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <atomic>

#include "app/windows.h"
#include "frmMain/frmMain.h"
#include "library_fixture.h"

namespace windowtest {
namespace {

const char* const kStyles[] = {"picard24", "itunes23", "itunes22"};


// The styled files list mutagen's values; a file that is not MP3 audio is greyed with its
// reason and cannot be selected; the subfolder's file goes with the toggle; the filter
// narrows the rows.
TEST_F(Library, ListsTheStyledFilesWithMutagensValuesAndGreysWhatIsNoAudio) {
    ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem();
    const auto album = dir / "album";
    std::vector<std::string> paths;
    for (const char* style : kStyles) paths.push_back(copyStyle(style, album).string());
    std::filesystem::create_directories(album / "disc 2");
    testutil::WriteFile(album / "disc 2" / "deep.mp3", Song("Deep", "Someone"));
    paths.push_back((album / "disc 2" / "deep.mp3").string());
    testutil::WriteFile(album / "cover.mp3", Encoded({8, 8}, Qt::red, "PNG"));
    testutil::WriteFile(album / "notes.txt", Bytes{'x'});
    open(album);

    ASSERT_EQ(view()->rowCount(), 5);
    std::vector<std::string> args = {"values"};
    args.insert(args.end(), paths.begin(), paths.end());
    const Outcome out = Check(args);
    ASSERT_EQ(out.status, 0) << out.output;
    const QJsonArray expected = QJsonDocument::fromJson(QByteArray::fromStdString(out.output)).array();
    ASSERT_EQ(expected.size(), 4);
    const QStringList names = {"picard24.mp3", "itunes23.mp3", "itunes22.mp3", "disc 2/deep.mp3"};
    const std::pair<const char*, int> columns[] = {{"title", LibraryModel::Title}, {"artist", LibraryModel::Artist},
                                                   {"album", LibraryModel::Album}, {"track", LibraryModel::Track},
                                                   {"year", LibraryModel::Year},   {"genre", LibraryModel::Genre}};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        for (const auto& [key, column] : columns)
            EXPECT_EQ(cell(names[i], column), expected[i].toObject().value(QLatin1String(key)).toString()) << key;
        EXPECT_FALSE(cell(names[i], LibraryModel::Length).isEmpty());
    }
    EXPECT_EQ(cell("picard24.mp3", LibraryModel::Versions), "ID3v2.4");
    EXPECT_EQ(cell("itunes22.mp3", LibraryModel::Versions), "ID3v2.2");

    const QModelIndex image = view()->index(rowNamed("cover.mp3"), LibraryModel::Name);
    EXPECT_FALSE(image.flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(image.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell("cover.mp3", LibraryModel::Note), "not MP3 audio: it looks like a PNG image");
    table()->selectAll();
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 4);
    EXPECT_FALSE(table()->selectionModel()->isRowSelected(image.row()));

    library.findChild<QLineEdit*>("libFilter")->setText("itunes");
    EXPECT_EQ(view()->rowCount(), 2);
    library.findChild<QLineEdit*>("libFilter")->clear();
    library.findChild<QCheckBox*>("libRecursive")->setChecked(false);
    settle();
    EXPECT_EQ(view()->rowCount(), 4);
    EXPECT_TRUE(messages.empty());
}

// Three of four selected, album and cover set, saved: in those three exactly the album and the
// front cover changed (mutagen compares every other frame, the audio and the ID3v1 block);
// the fourth file and the file that is no audio are byte for byte as they were.
TEST_F(Library, SavesTheAlbumAndCoverOfTheSelectedFilesAndNothingElse) {
    ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem();
    const auto album = dir / "album";
    for (const char* style : {"picard24", "itunes23", "itunes22", "picard23"}) copyStyle(style, album);
    testutil::WriteFile(album / "cover.mp3", Encoded({8, 8}, Qt::red, "PNG"));
    const auto originals = dir / "originals";
    std::filesystem::copy(album, originals);
    const Bytes picture = Encoded({20, 20}, Qt::blue, "PNG");
    testutil::WriteFile(dir / "front.png", picture);
    open(album);

    select({"picard24.mp3", "itunes23.mp3", "itunes22.mp3"});
    type("libAlbum", QStringLiteral("Tögether Ålbum"));
    choices.push_back(QString::fromStdString((dir / "front.png").string()));
    button("libSetCover")->click();
    EXPECT_TRUE(library.isWindowModified());
    EXPECT_TRUE(view()->index(rowNamed("itunes22.mp3"), 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(view()->index(rowNamed("picard23.mp3"), 0).data(Qt::FontRole).value<QFont>().bold());
    save();
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    EXPECT_FALSE(library.isWindowModified());

    for (const char* style : {"picard24", "itunes23", "itunes22"}) {
        SCOPED_TRACE(style);
        const std::string name = std::string(style) + ".mp3";
        const Outcome out = Check({"compare", (originals / name).string(), (album / name).string(),
                                   "--set", "TALB=Tögether Ålbum", "--cover", (dir / "front.png").string()});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_EQ(cell(QString::fromStdString(name), LibraryModel::Album), QStringLiteral("Tögether Ålbum"));
        EXPECT_EQ(cell(QString::fromStdString(name), LibraryModel::Cover), QStringLiteral("✓"));
    }
    EXPECT_EQ(Tags(album / "picard24.mp3").Tag.Version, 4);
    EXPECT_EQ(Tags(album / "itunes23.mp3").Tag.Version, 3);
    EXPECT_EQ(testutil::ReadFile(album / "picard23.mp3"), testutil::ReadFile(originals / "picard23.mp3"));
    EXPECT_EQ(testutil::ReadFile(album / "cover.mp3"), testutil::ReadFile(originals / "cover.mp3"));
}

// Where the selected files differ the box says so and stays empty; typing in another box
// changes that field alone, and each file keeps its own value of the first.
TEST_F(Library, LeavesDifferentValuesAsEachFileHasThem) {
    testutil::WriteFile(dir / "a.mp3", Song("First", "Band"));
    testutil::WriteFile(dir / "b.mp3", Song("Second", "Band"));
    open(dir.path());
    table()->selectAll();
    EXPECT_EQ(field("libTitle")->text(), "");
    EXPECT_EQ(field("libTitle")->placeholderText(), "(different values)");
    EXPECT_EQ(field("libArtist")->text(), "Band");
    EXPECT_EQ(field("libArtist")->placeholderText(), "");
    type("libArtist", "The Band");
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TIT2"), "First");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TIT2"), "Second");
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TPE1"), "The Band");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TPE1"), "The Band");
    // A selection of one shows its own values again.
    select({"b.mp3"});
    EXPECT_EQ(field("libTitle")->text(), "Second");
}

// "Number tracks" numbers the selected rows n/N in the order the table shows them.
TEST_F(Library, NumbersTracksInTheOrderShown) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) testutil::WriteFile(dir / name, Song(name, "Band", "9"));
    open(dir.path());
    table()->sortByColumn(LibraryModel::Name, Qt::DescendingOrder);
    table()->selectAll();
    button("libNumber")->click();
    EXPECT_EQ(cell("c.mp3", LibraryModel::Track), "1/3");
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "c.mp3", L"TRCK"), "1/3");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TRCK"), "2/3");
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TRCK"), "3/3");
}

// "Tags from file names": the preview shows what each selected name gives, a name that does
// not fit or gives a value its field refuses is left alone, and the values are pending edits
// that Ctrl+S writes; a pattern that cannot be used is named and changes nothing.
TEST_F(Library, TakesTagsFromFileNamesIntoThePendingEdits) {
    testutil::WriteFile(dir / "03 - Band - Song.mp3", Song("x", "y", "9"));
    testutil::WriteFile(dir / "04 - Other Band - Tune.mp3", Song("x", "y", "9"));
    testutil::WriteFile(dir / "loose.mp3", Song("Loose", "Them", "9"));
    testutil::WriteFile(dir / "Side A - Band - Song.mp3", Song("x", "y", "9"));
    open(dir.path());
    table()->selectAll();
    patterns = {QStringLiteral("%{track}%{title}")};
    button("libTagsFromNames")->click();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(previews[0].problem.isEmpty());
    EXPECT_FALSE(library.isWindowModified());

    patterns = {QStringLiteral("%{track} - %{artist} - %{title}")};
    button("libTagsFromNames")->click();
    ASSERT_EQ(previews.size(), 2u);
    const PatternPreview& shown = previews[1];
    EXPECT_TRUE(shown.problem.isEmpty());
    ASSERT_EQ(shown.rows.size(), 4);
    EXPECT_EQ(shown.rows[0].file, "03 - Band - Song.mp3");
    EXPECT_EQ(shown.rows[0].result, "Track: 03 · Artist: Band · Title: Song");
    // A value the field cannot hold leaves the file alone, with the field's reason.
    EXPECT_TRUE(shown.rows[2].result.startsWith("left alone: track: \"Side A\" is not a number"))
        << shown.rows[2].result.toStdString();
    EXPECT_TRUE(shown.rows[3].result.startsWith("left alone: ")) << shown.rows[3].result.toStdString();
    EXPECT_EQ(cell("04 - Other Band - Tune.mp3", LibraryModel::Artist), "Other Band");
    EXPECT_EQ(TextOf(dir / "04 - Other Band - Tune.mp3", L"TPE1"), "y");  // pending until saved
    EXPECT_TRUE(library.isWindowModified());
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "03 - Band - Song.mp3", L"TRCK"), "03");
    EXPECT_EQ(TextOf(dir / "03 - Band - Song.mp3", L"TIT2"), "Song");
    EXPECT_EQ(TextOf(dir / "04 - Other Band - Tune.mp3", L"TPE1"), "Other Band");
    EXPECT_EQ(TextOf(dir / "loose.mp3", L"TIT2"), "Loose");
    EXPECT_EQ(TextOf(dir / "Side A - Band - Song.mp3", L"TRCK"), "9");
    EXPECT_EQ(TextOf(dir / "Side A - Band - Song.mp3", L"TIT2"), "x");
}

// "Rename from tags": the preview shows each new name; the files are renamed at once, the
// pending title included, in the order shown, a character no file system takes replaced;
// the second file given a taken name is not renamed and is named in a message; the rows
// follow the new names; "Undo rename" moves the run's files back, once.
TEST_F(Library, RenamesFromTagsNeverOverAFileAndUndoesTheRunOnce) {
    testutil::WriteFile(dir / "a.mp3", Song("Intro", "Band", "1"));
    testutil::WriteFile(dir / "b.mp3", Song("x", "Band", "2"));
    testutil::WriteFile(dir / "c.mp3", Song("Intro", "Band", "1/9"));
    testutil::WriteFile(dir / "d.mp3", Song("Taken", "Band", "4"));
    testutil::WriteFile(dir / "04 Taken.mp3", Song("Other", "Band", "7"));
    const Bytes c = testutil::ReadFile(dir / "c.mp3"), taken = testutil::ReadFile(dir / "04 Taken.mp3");
    open(dir.path());
    select({"b.mp3"});
    type("libTitle", "AC/DC: Live?");
    select({"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
    EXPECT_FALSE(button("libUndoRename")->isEnabled());
    patterns = {QStringLiteral("%{track:02} %{title}")};
    button("libRename")->click();
    ASSERT_EQ(previews.size(), 1u);
    QList<PatternPreview::Row> expected = {{"a.mp3", "01 Intro.mp3"},
                                           {"b.mp3", "02 AC_DC_ Live_.mp3"},
                                           {"c.mp3", "01 Intro.mp3"},
                                           {"d.mp3", "04 Taken.mp3"}};
    EXPECT_EQ(previews[0].rows, expected);

    EXPECT_TRUE(std::filesystem::exists(dir / "01 Intro.mp3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "02 AC_DC_ Live_.mp3"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mp3"));
    EXPECT_EQ(testutil::ReadFile(dir / "c.mp3"), c);
    EXPECT_EQ(testutil::ReadFile(dir / "04 Taken.mp3"), taken);
    EXPECT_TRUE(std::filesystem::exists(dir / "d.mp3"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(messages[0].text.contains("c.mp3: not renamed: ")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains("d.mp3: not renamed: ")) << messages[0].text.toStdString();
    EXPECT_EQ(cell("01 Intro.mp3", LibraryModel::Title), "Intro");
    EXPECT_EQ(cell("02 AC_DC_ Live_.mp3", LibraryModel::Title), "AC/DC: Live?");
    EXPECT_EQ(view()->rowCount(), 5);

    // The pending title is saved into the renamed file.
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "02 AC_DC_ Live_.mp3", L"TIT2"), "AC/DC: Live?");

    ASSERT_TRUE(button("libUndoRename")->isEnabled());
    button("libUndoRename")->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "a.mp3"));
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TIT2"), "AC/DC: Live?");
    EXPECT_FALSE(std::filesystem::exists(dir / "01 Intro.mp3"));
    EXPECT_FALSE(std::filesystem::exists(dir / "02 AC_DC_ Live_.mp3"));
    EXPECT_EQ(cell("b.mp3", LibraryModel::Title), "AC/DC: Live?");
    EXPECT_EQ(cell("a.mp3", LibraryModel::Track), "1");
    EXPECT_FALSE(button("libUndoRename")->isEnabled());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 5);
}

// A folder link planted where the pattern names a folder is refused by its name, and the
// file stays; an undo moves back only the file the rename moved: another file that took the
// new name since is left alone and named.
TEST_F(Library, RenamesThroughNoLinkAndUndoesOnlyWhatItMoved) {
    testutil::TempDir elsewhere;
    testutil::WriteFile(dir / "a.mp3", Song("Intro", "Band", "1"));
    testutil::WriteFile(dir / "b.mp3", Song("Outro", "Group", "2"));
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "Band");
    open(dir.path());
    select({"a.mp3", "b.mp3"});
    patterns = {QStringLiteral("%{artist}/%{title}")};
    button("libRename")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Some files were not renamed:\na.mp3: not renamed: %1 is a symbolic link, "
                                               "which a rename never follows")
                                    .arg(QString::fromStdString((dir / "Band").string())));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.mp3"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    ASSERT_TRUE(std::filesystem::exists(dir / "Group/Outro.mp3"));

    // Another program moves the renamed file away and puts a file of its own under the name.
    const Bytes other = Song("Other", "Them");
    std::filesystem::rename(dir / "Group/Outro.mp3", elsewhere / "moved.mp3");
    testutil::WriteFile(dir / "Group/Outro.mp3", other);
    messages.clear();
    button("libUndoRename")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Some files were not moved back:\nGroup/Outro.mp3: not renamed: %1 is another "
                                               "file now, left alone")
                                    .arg(QString::fromStdString((dir / "Group/Outro.mp3").string())));
    EXPECT_EQ(testutil::ReadFile(dir / "Group/Outro.mp3"), other);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.mp3"));
}

// Stopped while the third file is being saved: the save stops between two files, so each file
// holds either its old tag or the new album, whole, and the rows unsaved stay changed.
TEST_F(Library, ASaveStoppedHalfwayLeavesEachFileOldOrNew) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir / ("song" + std::to_string(i) + ".mp3"));
        testutil::WriteFile(files.back(), Song("Song " + std::to_string(i), "Band"));
    }
    std::vector<Bytes> before;
    for (const auto& f : files) before.push_back(testutil::ReadFile(f));
    open(dir.path());
    table()->selectAll();
    type("libAlbum", "New");

    std::atomic<int> locks = 0;
    mdlID3::SetFileHook([this, &locks](mdlID3::FileOp op) {
        // On the save's thread: the user presses the button while the third file is saved.
        if (op == mdlID3::FileOp::Lock && ++locks == 3)
            QMetaObject::invokeMethod(&library, [this] { button("libCancel")->click(); }, Qt::BlockingQueuedConnection);
        return true;
    });
    save();
    mdlID3::SetFileHook({});

    int saved = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Bytes now = testutil::ReadFile(files[i]);
        if (now == before[i]) continue;
        ++saved;
        EXPECT_EQ(TextOf(files[i], L"TALB"), "New") << i;
        EXPECT_EQ(TextOf(files[i], L"TIT2"), QStringLiteral("Song %1").arg(i)) << i;
    }
    EXPECT_EQ(saved, 3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Saving was stopped after 3 of 6 files; the others keep their changes unsaved.");
    EXPECT_TRUE(library.isWindowModified());
    // Saving again writes the rest.
    save();
    for (const auto& f : files) EXPECT_EQ(TextOf(f, L"TALB"), "New");
}

// Files that cannot be saved are named with the reason, one line each, and Reload named for
// the one changed on disk; the others are saved and the failed keep their edits.
TEST_F(Library, ReportsEachFileThatFailedByNameAndReason) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) testutil::WriteFile(dir / name, Song(name, "Band"));
    open(dir.path());
    table()->selectAll();
    type("libAlbum", "New");
    ASSERT_EQ(::chmod((dir / "a.mp3").c_str(), 0444), 0);
    // Changed by another program since it was read.
    testutil::WriteFile(dir / "c.mp3", Song("c.mp3", "Other band"));
    const Bytes a = testutil::ReadFile(dir / "a.mp3"), c = testutil::ReadFile(dir / "c.mp3");
    save();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Warning);
    const QStringList lines = messages[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << messages[0].text.toStdString();
    EXPECT_EQ(lines[0], "These files could not be saved:");
    EXPECT_TRUE(lines[1].startsWith("a.mp3: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("c.mp3: ")) << lines[2].toStdString();
    EXPECT_NE(lines[1], lines[2]);
    // The file another program changed is offered the way to read it again.
    EXPECT_TRUE(lines[3].contains("\"Reload from disk\" (F5)")) << lines[3].toStdString();
    EXPECT_EQ(testutil::ReadFile(dir / "a.mp3"), a);
    EXPECT_EQ(testutil::ReadFile(dir / "c.mp3"), c);
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TALB"), "New");
    EXPECT_EQ(cell("a.mp3", LibraryModel::Album), "New");
    EXPECT_TRUE(library.isWindowModified());
}

// Closing with unsaved edits asks; Cancel keeps the view, Discard closes it. A double-click
// opens the file in the single-file window.
TEST_F(Library, AsksBeforeClosingWithUnsavedEditsAndOpensARowOnDoubleClick) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band"));
    open(dir.path());
    emit table()->doubleClicked(view()->index(0, LibraryModel::Title));
    EXPECT_EQ(opened, QStringList{QString::fromStdString((dir / "a.mp3").string())});
    table()->selectAll();
    type("libTitle", "B");
    answers = {Answer::Cancel, Answer::Discard};
    EXPECT_FALSE(library.close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains("have not been saved"));
    EXPECT_TRUE(library.close());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TIT2"), "A");
}

// The program's windows open each other (app/windows.h): the single-file window opens a
// library view for a folder chosen with Ctrl+Shift+O or dropped on it; the library's
// double-click opens a single-file window with the file.
TEST_F(Library, OpensFromTheSingleFileWindowAndBack) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band"));
    const QString folder = QString::fromStdString(dir.path().string());
    auto libraries = [this] {
        QList<frmLibrary*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<frmLibrary*>(w); l && l != &library && l->isVisible()) found << l;
        return found;
    };
    frmMain* window = OpenSingleFileWindow(Seams());
    activate(window);
    choices.push_back(folder);
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    ASSERT_EQ(libraries().size(), 1);
    EXPECT_EQ(libraries().front()->folder(), folder);
    libraries().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCoreApplication::processEvents();
    ASSERT_EQ(libraries().size(), 1);
    frmLibrary* opened = libraries().front();
    while (opened->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The library's own opener: a single-file window with the file.
    auto* table = opened->findChild<QTableView*>("libTable");
    emit table->doubleClicked(table->model()->index(0, 0));
    frmMain* single = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmMain*>(w); m && m != window && m->isVisible()) single = m;
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->findChild<QLineEdit*>("txtMp3File")->text(), QString::fromStdString((dir / "a.mp3").string()));
    single->close();
    opened->close();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The comment box is the file's comment without description in its own language: a file
// whose only comment is German shows it, and a save overwrites that one, adding no English.
TEST_F(Library, ShowsAndOverwritesTheCommentInTheFilesOwnLanguage) {
    const Bytes german = {0, 'd', 'e', 'u', 0, 'K', 'o', 'm', 'm', 'e', 'n', 't', 'a', 'r'};
    testutil::WriteFile(dir / "a.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "A"), Frame23("COMM", german)}, 32), Audio()}));
    open(dir.path());
    select({"a.mp3"});
    EXPECT_EQ(field("libComment")->text(), "Kommentar");
    type("libComment", "Neu");
    save();
    EXPECT_TRUE(messages.empty());
    const mdlID3::FileTags tags = Tags(dir / "a.mp3");
    const mdlID3::Frame* comment = mdlID3::FindFrame(tags.Tag, L"COMM::deu");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Values, std::vector<mdlID3::Text>{L"Neu"});
    EXPECT_EQ(mdlID3::FindFrame(tags.Tag, L"COMM::eng"), nullptr);
}

// What is typed is stored in the form each version has for it: "A; B" a list, the genre by
// its number in ID3v2.3 and by name in ID3v2.4. A full date shows whole in the Year box (its
// year in the table) and stays through a save of other fields.
TEST_F(Library, StoresListsAndGenresInEachVersionsFormAndKeepsAFullDate) {
    testutil::WriteFile(dir / "v23.mp3", Concat({builders::Tag(3, {TextFrame("TPE1", "Old"), TextFrame("TYER", "2003"),
                                                                   TextFrame("TDAT", "0105")}, 32), Audio()}));
    testutil::WriteFile(dir / "v24.mp3", Concat({builders::Tag(4, {Frame24("TPE1", Latin1Text("Old")),
                                                                   Frame24("TDRC", Latin1Text("2003-05-01"))}, 32), Audio()}));
    open(dir.path());
    table()->selectAll();
    EXPECT_EQ(field("libYear")->text(), "2003-05-01");
    EXPECT_EQ(cell("v24.mp3", LibraryModel::Year), "2003");
    type("libArtist", "A; B");
    type("libGenre", "Jazz");
    EXPECT_EQ(cell("v23.mp3", LibraryModel::Artist), "A; B");
    save();
    EXPECT_TRUE(messages.empty());
    const mdlID3::FileTags v24 = Tags(dir / "v24.mp3");
    ASSERT_NE(mdlID3::FindFrame(v24.Tag, L"TPE1"), nullptr);
    EXPECT_EQ(mdlID3::FindFrame(v24.Tag, L"TPE1")->Values, (std::vector<mdlID3::Text>{L"A", L"B"}));
    EXPECT_EQ(TextOf(dir / "v24.mp3", L"TCON"), "Jazz");
    EXPECT_EQ(TextOf(dir / "v24.mp3", L"TDRC"), "2003-05-01");
    EXPECT_EQ(TextOf(dir / "v23.mp3", L"TCON"), "(8)Jazz");
    EXPECT_EQ(TextOf(dir / "v23.mp3", L"TDAT"), "0105");
    EXPECT_EQ(cell("v24.mp3", LibraryModel::Genre), "Jazz");
    EXPECT_EQ(cell("v23.mp3", LibraryModel::Genre), "Jazz");
    // ID3v2.3 has no list: its artists are one text, as other taggers join them.
    EXPECT_EQ(cell("v24.mp3", LibraryModel::Artist), "A; B");
    EXPECT_EQ(cell("v23.mp3", LibraryModel::Artist), "A/B");
}

// A value the field cannot hold is refused with the reason at the box, whether it is refused
// at the first character or after some were taken: the files keep what they held, the edits
// made before stay pending, and a save writes those alone.
TEST_F(Library, RefusesATrackThatIsNoNumberWithTheReasonAtTheBox) {
    testutil::WriteFile(dir / "a.mp3", Song("A", "Band", "1"));
    testutil::WriteFile(dir / "b.mp3", Song("B", "Band", "2"));
    open(dir.path());
    table()->selectAll();
    type("libArtist", "Other");
    for (const char* text : {"Kitchen Sink Deluxe", "7 of 9"}) {
        SCOPED_TRACE(text);
        type("libTrack", text);
        EXPECT_TRUE(field("libTrack")->toolTip().contains(QStringLiteral("\"%1\" is not a number").arg(text)))
            << field("libTrack")->toolTip().toStdString();
        const QLabel* reason = library.findChild<QLabel*>("libRefused");
        EXPECT_TRUE(reason->isVisibleTo(&library));
        EXPECT_EQ(reason->text(), field("libTrack")->toolTip());
        EXPECT_EQ(cell("a.mp3", LibraryModel::Track), "1");
        EXPECT_EQ(cell("b.mp3", LibraryModel::Track), "2");
    }
    EXPECT_TRUE(button("libSave")->isEnabled());
    save();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TPE1"), "Other");
    EXPECT_EQ(TextOf(dir / "a.mp3", L"TRCK"), "1");
    EXPECT_EQ(TextOf(dir / "b.mp3", L"TRCK"), "2");
    EXPECT_FALSE(library.isWindowModified());
    // A new selection clears the mark.
    select({"a.mp3"});
    EXPECT_TRUE(field("libTrack")->toolTip().isEmpty());
    EXPECT_FALSE(library.findChild<QLabel*>("libRefused")->isVisibleTo(&library));
}

// Where a file has an ID3v1 block, the fields it holds follow the edits; a file with only
// ID3v1 shows its values, and its new ID3v2 tag starts from them.
TEST_F(Library, KeepsTheID3v1BlockInStepWithTheEdits) {
    const auto block = [](const std::string& title) {
        return builders::V1Block({.title = title, .artist = "Band", .album = "Old", .year = "1999", .comment = ""});
    };
    testutil::WriteFile(dir / "both.mp3", Concat({Song("Both", "Band"), block("Both")}));
    testutil::WriteFile(dir / "v1.mp3", Concat({Audio(), block("Only v1")}));
    open(dir.path());
    EXPECT_EQ(cell("v1.mp3", LibraryModel::Title), "Only v1");
    table()->selectAll();
    type("libAlbum", "New");
    save();
    EXPECT_TRUE(messages.empty());
    for (const char* name : {"both.mp3", "v1.mp3"}) {
        SCOPED_TRACE(name);
        const mdlID3::FileTags tags = Tags(dir / name);
        EXPECT_EQ(tags.V1.Album, L"New");
        EXPECT_EQ(TextOf(dir / name, L"TALB"), "New");
    }
    EXPECT_EQ(TextOf(dir / "v1.mp3", L"TIT2"), "Only v1");
    EXPECT_EQ(TextOf(dir / "v1.mp3", L"TPE1"), "Band");
    EXPECT_EQ(Tags(dir / "both.mp3").V1.Title, L"Both");
}

}  // namespace
}  // namespace windowtest
