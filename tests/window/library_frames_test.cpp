// "Frames…" over the library's selection: one editor for every selected file, what differs
// between them shown as such, its edits pending with the others, one edit for undo.
#include "library_fixture.h"
#include "views/texts.h"

namespace windowtest {
namespace {

// Drives the library's frame editor over three MP3 files built in the test's folder, then reads
// the saved files back from disk and compares their frames. The user's part is played by functions
// queued in editorSteps: the fixture takes the front one when the editor opens, and its return
// value says whether the edits are kept. A step has to be queued before the shortcut or click that
// opens the editor, since an empty queue fails the test. The edits stay pending in the view until
// save().
mdlID3::FileTags WithPictures(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true})) << path;
    return tags;
}

// A missing frame gives an empty list, so absence can be compared like a value. A frame without
// values gives the same, which is why the removed TCOM is checked with FindFrame instead.
std::vector<std::wstring> ValuesIn(const mdlID3::FileTags& tags, const wchar_t* key) {
    const mdlID3::Frame* frame = mdlID3::FindFrame(tags.Tag, key);
    return frame ? frame->Values : std::vector<std::wstring>{};
}

// Three files: a TXXX added to all, the composer removed from all, a back cover set for all;
// a key the module refuses changes none; undo takes the whole editing back. Then the comment
// of two whose comments differ made one; saved, every file holds what was asked and the
// front cover it had.
TEST_F(Library, EditsAnyFrameOfTheSelectedFilesTogether) {
    // The two pictures differ in size and colour, so their bytes tell at the end which one a file
    // holds.
    const Bytes front = Encoded({16, 16}, Qt::red, "PNG"), back = Encoded({20, 10}, Qt::blue, "PNG");
    testutil::WriteFile(dir / "a.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "A"), LanguageFrame("COMM", "first"),
                                                                 TextFrame("TCOM", "Composer"), PictureFrame("image/png", 3, front)},
                                                             64),
                                               Audio()}));
    testutil::WriteFile(dir / "b.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "B"), LanguageFrame("COMM", "second"),
                                                                 TextFrame("TCOM", "Composer")},
                                                             64),
                                               Audio()}));
    // Song writes a title, an artist and a track only, which makes c the file without comment,
    // composer or picture.
    testutil::WriteFile(dir / "c.mp3", Song("C", "Band"));
    const auto backFile = dir / "back.png";
    testutil::WriteFile(backFile, back);
    open(dir.path());
    select({"a.mp3", "b.mp3", "c.mp3"});

    // Run twice, before and after the undo. The second run expects the same starting rows, so it
    // also shows that the undo brought TCOM back.
    const auto allThree = [&](FrameEditor& editor) {
        // Read before the edits below, so the rows show what the files held when the editor
        // opened.
        const QList<FrameRow> rows = editor.rows();
        const auto row = [&](const QString& key) {
            for (const FrameRow& r : rows)
                if (r.key == key) return r.values;
            return QStringList{"(missing)"};
        };
        EXPECT_EQ(row("TIT2"), QStringList{kDifferentValues});
        EXPECT_EQ(row("COMM::eng"), QStringList{kDifferentValues}) << "c has none";
        EXPECT_EQ(row("TCOM"), QStringList{kDifferentValues}) << "c has none, the others agree";
        EXPECT_TRUE(editor.differs("COMM::eng"));
        // The value is empty where the files differ, so only differs() tells this from a frame
        // that is really empty.
        EXPECT_EQ(editor.valueOf("COMM::eng"), "");
        QString why;
        EXPECT_TRUE(editor.setFrame("TXXX:Catalog", "CAT-1", why)) << why.toStdString();
        EXPECT_TRUE(editor.removeFrame("TCOM", why)) << why.toStdString();
        EXPECT_FALSE(editor.setFrame("TRCK", "Kitchen Sink Deluxe", why));
        EXPECT_FALSE(why.isEmpty());
        // The fixture's chooseFile takes its answer out of this queue, so the path is put in again
        // on each run.
        choices = {QString::fromStdString(backFile.string())};
        editor.choosePicture(&library, 4);
        // The types are gathered over the whole selection: 3 comes from a alone, 4 from the
        // picture just set.
        EXPECT_EQ(editor.pictureTypes(), QList<int>({3, 4}));
        EXPECT_FALSE(editor.differs("TXXX:Catalog"));
        EXPECT_EQ(editor.valueOf("TXXX:Catalog"), "CAT-1");
        return true;
    };
    // An edit is accepted before the cancel, so the check that follows shows it being dropped.
    editorSteps = {[](FrameEditor& editor) {
        QString why;
        EXPECT_TRUE(editor.setFrame("TIT2", "Cancelled", why));
        return false;
    }};
    QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_FALSE(library.hasUnsavedEdits()) << "a cancelled editor changes nothing";

    editorSteps = {allThree};
    button("libFrames")->click();
    EXPECT_EQ(editorTitles.back(), "The frames of 3 files");
    EXPECT_TRUE(library.hasUnsavedEdits());
    // One call has to take back the added TXXX, the removed TCOM and the back cover together.
    library.undo();
    EXPECT_FALSE(library.hasUnsavedEdits()) << "undo takes the editing back as one edit";
    editorSteps = {allThree};
    button("libFrames")->click();

    select({"a.mp3", "b.mp3"});
    editorSteps = {[](FrameEditor& editor) {
        EXPECT_TRUE(editor.differs("COMM::eng"));
        QString why;
        EXPECT_TRUE(editor.setFrame("COMM::eng", "shared", why)) << why.toStdString();
        return true;
    }};
    button("libFrames")->click();
    EXPECT_EQ(field("libComment")->text(), "shared") << "the panel shows what the editor set";
    save();
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();

    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        SCOPED_TRACE(name);
        const mdlID3::FileTags tags = WithPictures(dir / name);
        EXPECT_EQ(ValuesIn(tags, L"TXXX:Catalog"), std::vector<std::wstring>{L"CAT-1"});
        EXPECT_EQ(mdlID3::FindFrame(tags.Tag, L"TCOM"), nullptr);
        EXPECT_EQ(ValuesIn(tags, L"COMM::eng"),
                  name == std::string("c.mp3") ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"shared"});
        std::vector<std::pair<int32_t, Bytes>> pictures;
        for (const mdlID3::Frame& f : tags.Tag.Frames)
            if (f.Kind == mdlID3::FrameKind::Picture) pictures.push_back({f.Image.Type, f.Image.Data});
        // The comparison depends on order: a.mp3 must give type 3 and then 4, the others type 4
        // alone.
        std::vector<std::pair<int32_t, Bytes>> expected = {{4, back}};
        if (name == std::string("a.mp3")) expected.insert(expected.begin(), {3, front});
        EXPECT_EQ(pictures, expected);
    }
}

}  // namespace
}  // namespace windowtest
