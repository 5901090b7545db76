// The frame editor behind "Frames…": any text, link, comment or user frame added, changed or
// removed by key, pictures of every type set, replaced, removed and saved as files; its edits
// checked by the module and saved with the boxes' edits on update.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tools.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

// The tests open a small generated file in the main window, change its frames through the editor
// and mostly press update, then read the file again with the module and compare what was stored. A
// step queued in editorSteps runs when the editor opens, and its return value decides whether the
// edits reach the window or are dropped. Accepted edits wait in the window beside whatever is
// typed into the boxes until update writes both. Files picked in dialogs come from choices and
// saveChoices, which must be filled before the click or call that uses them.
Bytes Frame24Text(const std::string& id, const std::string& text) { return builders::Frame24(id, Latin1Text(text)); }

// The frame of the key in the file, or nullptr (the returned tags must outlive the pointer).
const mdlID3::Frame* FrameIn(const mdlID3::FileTags& tags, const std::wstring& key) {
    return mdlID3::FindFrame(tags.Tag, key);
}

// A failed read is reported but does not stop the test: the tags come back anyway, so callers
// still assert that a frame exists before they dereference it. Pictures are asked for explicitly
// because PicturesIn's callers compare the image bytes.
mdlID3::FileTags ReadBack(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true}));
    return tags;
}

// The pictures are copied out in tag order. Callers may therefore pass a temporary ReadBack
// result, which FrameIn's pointers would not survive, and may index the result by position.
std::vector<mdlID3::Picture> PicturesIn(const mdlID3::FileTags& tags) {
    std::vector<mdlID3::Picture> pictures;
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture) pictures.push_back(f.Image);
    return pictures;
}

class FrameEditing : public WindowTest {
protected:
    // The step has to be queued before the click, since the click opens the editor and returns
    // after the step has run. Steps can capture the test's locals by reference for that reason.
    // Returning true keeps the edits, false cancels them. A step left in the queue means that the
    // editor never opened, and it would otherwise run at a later opening.
    void inEditor(std::function<bool(FrameEditor&)> step) {
        editorSteps.push_back(std::move(step));
        control<QPushButton>("cmdFrames")->click();
        EXPECT_TRUE(editorSteps.empty()) << "the editor did not open";
    }
};

TEST_F(FrameEditing, AddsChangesAndRemovesFramesAndSavesThemWithTheBoxes) {
    // Version 2.4 is used so that a list is stored as separate values, which the TPE2 check
    // further down relies on.
    const auto path = file("song.mp3", Concat({builders::Tag(4,
                                                             {Frame24Text("TIT2", "Title"),
                                                              builders::Frame24("COMM", Concat({Bytes{0}, Ascii("eng"), Bytes{0}, Ascii("old comment")})),
                                                              builders::Frame24("WOAR", Ascii("https://artist.example/")),
                                                              Frame24Text("TPE2", "Band"), Frame24Text("TCOM", "Composer")},
                                                             64),
                                               Audio()}));
    open(path);
    inEditor([](FrameEditor& editor) {
        QString why;
        EXPECT_TRUE(editor.setFrame("TXXX:MusicBrainz Album Id", "7e3f2b1a", why)) << why.toStdString();
        EXPECT_TRUE(editor.setFrame("COMM::eng", "new comment; with its semicolon", why)) << why.toStdString();
        EXPECT_TRUE(editor.removeFrame("WOAR", why)) << why.toStdString();
        EXPECT_TRUE(editor.removeFrame("TCOM", why)) << why.toStdString();
        // The same "; " is treated by field: here it separates two values, One and Two, while in
        // the comment above it is part of the text and the value stays whole. valueOf joins the
        // list again with "; ".
        EXPECT_TRUE(editor.setFrame("TPE2", "One; Two", why)) << why.toStdString();
        EXPECT_TRUE(editor.setFrame("WXXX:shop", "https://shop.example/", why)) << why.toStdString();
        EXPECT_EQ(editor.valueOf("TPE2"), "One; Two");
        // Changed frames keep their places, removed ones leave no gap, and new keys follow at the
        // end in the order they were added.
        const QList<FrameRow> expected = {{"TIT2", {"Title"}},
                                          {"COMM::eng", {"new comment; with its semicolon"}},
                                          {"TPE2", {"One", "Two"}},
                                          {"TXXX:MusicBrainz Album Id", {"7e3f2b1a"}},
                                          {"WXXX:shop", {"https://shop.example/"}}};
        EXPECT_EQ(editor.rows(), expected);
        return true;
    });
    // Accepting the editor marks the window as modified although nothing has been written yet; the
    // file changes on update.
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(v2Comment(), "new comment; with its semicolon") << "the box of a field the editor changed follows";
    EXPECT_EQ(edit("v2Composer")->text(), "");
    // This edit is made after the editor closed and in a field it did not touch, so one update has
    // to save edits from both sources.
    edit("v2Title")->setText("Typed");

    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_FALSE(window.isWindowModified());
    // The tags are held in a local because FrameIn returns pointers into them.
    const mdlID3::FileTags tags = ReadBack(path);
    ASSERT_NE(FrameIn(tags, L"TIT2"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TIT2")->Values, std::vector<std::wstring>({L"Typed"}));
    ASSERT_NE(FrameIn(tags, L"TXXX:MusicBrainz Album Id"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TXXX:MusicBrainz Album Id")->Values, std::vector<std::wstring>({L"7e3f2b1a"}));
    ASSERT_NE(FrameIn(tags, L"COMM::eng"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"COMM::eng")->Values, std::vector<std::wstring>({L"new comment; with its semicolon"}));
    EXPECT_EQ(FrameIn(tags, L"WOAR"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TCOM"), nullptr);
    ASSERT_NE(FrameIn(tags, L"TPE2"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TPE2")->Values, std::vector<std::wstring>({L"One", L"Two"}));
    ASSERT_NE(FrameIn(tags, L"WXXX:shop"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"WXXX:shop")->Values, std::vector<std::wstring>({L"https://shop.example/"}));
}

// A key or a value the module refuses is refused with its words and changes nothing; edits
// of an editor closed with Cancel are dropped.
TEST_F(FrameEditing, RefusesWhatTheModuleRefusesAndDropsWhatIsCancelled) {
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title")}, 64), Audio()}));
    open(path);
    const struct {
        const char* key;
        const char* value;
    } refused[] = {
        {"TIT2:x", "a description on a frame that has none"},
        {"tit2", "lower case"},
        {"MCDI", "not a frame set from text"},
        {"APIC:", "pictures by type only"},
        {"TRCK", "Kitchen Sink Deluxe"},
        {"TDRC", "last spring"},
    };
    // The step returns true although every edit in it is refused. The unmodified window afterwards
    // thus shows that refusals leave nothing pending, and not merely that a cancel dropped them.
    inEditor([&](FrameEditor& editor) {
        const QList<FrameRow> before = editor.rows();
        for (const auto& r : refused) {
            SCOPED_TRACE(r.key);
            // The expected words are taken from the module itself, by giving the same key and
            // value to an empty document. The test then holds the editor to passing them on
            // unchanged, without repeating the wording here.
            mdlID3::TagDocument fresh;
            std::string expected;
            EXPECT_FALSE(mdlID3::SetFrame(fresh, {QString(r.key).toStdWString(), {QString(r.value).toStdWString()}}, expected));
            QString why;
            EXPECT_FALSE(editor.setFrame(r.key, r.value, why));
            EXPECT_EQ(why.toStdString(), expected);
            EXPECT_FALSE(why.isEmpty());
        }
        EXPECT_EQ(editor.rows(), before);
        return true;
    });
    EXPECT_FALSE(window.isWindowModified());

    // The edit succeeds inside the editor, then false closes it as Cancel does, so neither the box
    // nor the modified mark may show it.
    editorSteps.push_back([](FrameEditor& editor) {
        QString why;
        EXPECT_TRUE(editor.setFrame("TIT2", "Cancelled", why));
        return false;
    });
    control<QPushButton>("cmdFrames")->click();
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(edit("v2Title")->text(), "Title");
}

// Pictures by type: a back cover and an artist's picture set, the front cover removed, one
// saved as a file; then one replaced in its place. mutagen sees every picture: each has a
// description of its own.
TEST_F(FrameEditing, SetsReplacesRemovesAndSavesPicturesOfEveryType) {
    // The images differ in size and colour, so their bytes differ and a picture stored under the
    // wrong type fails the comparisons below.
    const Bytes red = Encoded({32, 32}, Qt::red, "PNG");
    const Bytes back = Encoded({40, 30}, Qt::blue, "JPEG");
    const Bytes artist = Encoded({20, 20}, Qt::green, "PNG");
    const Bytes newBack = Encoded({10, 10}, Qt::yellow, "PNG");
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title"),
                                                                 PictureFrame("image/png", 3, red)}, 64),
                                               Audio()}));
    const auto backFile = file("back.jpg", back), artistFile = file("artist.png", artist);
    const auto notPicture = file("notes.txt", Ascii("no picture"));
    open(path);

    // The choices are used in order, one for each choosePicture call: type 4 gets the back cover,
    // type 8 the artist and type 9 the text file, which is refused.
    choices = {Shown(backFile), Shown(artistFile), Shown(notPicture)};
    saveChoices = {Shown(dir / "saved back.jpg")};
    inEditor([&](FrameEditor& editor) {
        editor.choosePicture(&window, 4);
        editor.choosePicture(&window, 8);
        editor.choosePicture(&window, 9);
        editor.removePictures(3);
        // Type 9 is absent because its file was refused, and type 3 because the picture the file
        // came with was removed.
        EXPECT_EQ(editor.pictureTypes(), QList<int>({4, 8}));
        editor.savePictureAs(&window, 4);
        return true;
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "\"" + Shown(notPicture) +
                                    "\" cannot be the picture (Conductor): it is not a picture this program can read.");
    ASSERT_EQ(saveDialogs.size(), 1u);
    // The suggested name is made from the picture's type and its stored format, here a JPEG of
    // type 4.
    EXPECT_EQ(saveDialogs[0].suggested, Shown(dir / "back_cover.jpg"));
    EXPECT_EQ(testutil::ReadFile(dir / "saved back.jpg"), back) << "saved as stored";

    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    std::vector<mdlID3::Picture> pictures = PicturesIn(ReadBack(path));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Type, 4);
    EXPECT_EQ(pictures[0].MimeType, "image/jpeg");
    EXPECT_EQ(pictures[0].Data, back);
    EXPECT_EQ(pictures[1].Type, 8);
    EXPECT_EQ(pictures[1].Data, artist);
    // ID3v2 allows several picture frames in a tag but not two with the same description, so
    // pictures added together need different ones.
    EXPECT_NE(pictures[0].Description, pictures[1].Description);

    // The new back cover is a PNG where a JPEG was. It must take over the first position, leaving
    // two pictures with type 8 still second.
    choices = {Shown(file("new back.png", newBack))};
    inEditor([&](FrameEditor& editor) {
        editor.choosePicture(&window, 4);
        return true;
    });
    update();
    pictures = PicturesIn(ReadBack(path));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Type, 4);
    EXPECT_EQ(pictures[0].Data, newBack);
    EXPECT_EQ(pictures[1].Type, 8);

    // An independent reader checks the written tag too, so a mistake shared by the module's writer
    // and reader would still show.
    const Outcome out = RunTool({INTEROP_PYTHON, "-B", WINDOW_TEST_DIR "/mutagen_frames.py", path.string()});
    ASSERT_EQ(out.status, 0) << out.output;
    QList<int> types;
    // Output that is not a JSON array parses to an empty one, which leaves types empty and fails
    // the comparison below.
    for (const QJsonValue& f : QJsonDocument::fromJson(QByteArray::fromStdString(out.output)).array())
        if (f["kind"].toString() == "picture") types << f["values"]["type"].toInt();
    EXPECT_EQ(types, QList<int>({4, 8}));
}

// What the boxes show is what the update writes: a box typed back to the file's value after the
// editor changed its field writes that value.
TEST_F(FrameEditing, ABoxTypedAfterTheEditorWins) {
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title")}, 64), Audio()}));
    open(path);
    inEditor([](FrameEditor& editor) {
        QString why;
        EXPECT_TRUE(editor.setFrame("TIT2", "From the editor", why));
        return true;
    });
    EXPECT_EQ(edit("v2Title")->text(), "From the editor");
    // "Title" is also what the file still holds. Comparing the box with the file alone would see
    // no edit here and let the editor's value be written.
    edit("v2Title")->setText("Title");
    update();
    const mdlID3::FileTags tags = ReadBack(path);
    ASSERT_NE(FrameIn(tags, L"TIT2"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TIT2")->Values, std::vector<std::wstring>({L"Title"}));
}

// Frames added to a file without an ID3v2 tag give it one, as a new cover does.
TEST_F(FrameEditing, AFileWithoutATagGetsOneForItsNewFrames) {
    const auto path = file("bare.mp3", Audio());
    open(path);
    inEditor([](FrameEditor& editor) {
        QString why;
        EXPECT_TRUE(editor.setFrame("TXXX:replaygain_track_gain", "-6.20 dB", why)) << why.toStdString();
        return true;
    });
    // Accepting the new frame ticks the ID3v2 box by itself; the test never clicks it before
    // update.
    EXPECT_TRUE(box("chkv2")->isChecked());
    update();
    const mdlID3::FileTags tags = ReadBack(path);
    ASSERT_NE(FrameIn(tags, L"TXXX:replaygain_track_gain"), nullptr);
    EXPECT_EQ(FrameIn(tags, L"TXXX:replaygain_track_gain")->Values, std::vector<std::wstring>({L"-6.20 dB"}));
}

// The front cover the cover's buttons set is in the editor; what the editor does to it last
// is what the update writes, and the thumbnail shows it.
TEST_F(FrameEditing, TakesOverTheCoverButtonsEdit) {
    const Bytes red = Encoded({32, 32}, Qt::red, "PNG");
    const Bytes blue = Encoded({32, 32}, Qt::blue, "PNG");
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title")}, 64), Audio()}));
    open(path);
    // The cover button takes the red file and the editor's choosePicture the blue one, so their
    // order here matters.
    choices = {Shown(file("red.png", red)), Shown(file("blue.png", blue))};
    control<QPushButton>("cmdSetCover")->click();
    inEditor([&](FrameEditor& editor) {
        // The red cover is listed before any update, so the editor starts from the window's
        // pending edits and not from the file, which has no picture.
        EXPECT_EQ(editor.pictureTypes(), QList<int>({3}));
        editor.choosePicture(&window, 3);
        return true;
    });
    EXPECT_TRUE(Near(CentreOf(Thumbnail(window)), Qt::blue));
    EXPECT_TRUE(window.isWindowModified());
    update();
    const std::vector<mdlID3::Picture> pictures = PicturesIn(ReadBack(path));
    // A single picture shows that blue replaced the pending red cover instead of being added
    // beside it.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Data, blue);
}

}  // namespace
}  // namespace windowtest
