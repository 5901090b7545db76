// After "Update tags": the window shows the file as it now is, says what ID3v1 could not
// store, and removes the frames of fields the user emptied.
#include <gmock/gmock.h>

#include "window_fixture.h"

namespace windowtest {
namespace {

using AfterUpdate = WindowTest;

Bytes Tag24(const std::vector<Bytes>& frames) { return builders::Tag(4, frames, 32); }
Bytes Frame24Text(const std::string& id, const std::string& text) {
    return builders::Frame24(id, Latin1Text(text));
}

TEST_F(AfterUpdate, ShowsTheVersionAndTagsTheFileNowHolds) {
    const auto path = file("song.mp3", Concat({Tag24({Frame24Text("TIT2", "Four")}), Audio(), V1Block(ShownV1Fields())}));
    open(path);
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: version 2.4");
    EXPECT_EQ(list("cmbVersion")->currentText(), "2.4");

    edit("v2Title")->setText("Three");
    list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText("2.3"));
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: version 2.3");
    EXPECT_EQ(list("cmbVersion")->currentText(), "2.3");
    EXPECT_EQ(edit("v2Title")->text(), "Three");
    EXPECT_FALSE(window.hasUnsavedEdits());

    // Both tags removed: the boxes follow the file, the labels say so.
    box("chkv1")->click();
    box("chkv2")->click();
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: none");
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: none");
    EXPECT_FALSE(box("chkv1")->isChecked());
    EXPECT_FALSE(box("chkv2")->isChecked());
    EXPECT_TRUE(control("frav2")->isHidden());
    EXPECT_EQ(label("lblLen"), "Length: 0:01");
}

// A track number makes the tag ID3v1.1, whose comment has 28 bytes: the box shows the cut.
TEST_F(AfterUpdate, ShowsAnID3v1TextCutAsTheFileHoldsIt) {
    V1BlockFields v1 = ShownV1Fields();
    v1.track = -1;
    v1.comment = "A comment of thirty characters";
    ASSERT_EQ(v1.comment.size(), 30u);
    const auto path = file("song.mp3", Concat({Audio(), V1Block(v1)}));
    open(path);
    EXPECT_EQ(edit("v1Comment")->text(), "A comment of thirty characters");
    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: version 1.0");

    edit("v1TNR")->setText("5");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(edit("v1Comment")->text(), "A comment of thirty characte");
    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: version 1.1");
}

TEST_F(AfterUpdate, NamesTheID3v1FieldsWhoseCharactersWereWrittenAsQuestionMarks) {
    const struct {
        const char* title;
        const char* artist;
        const char* comment;
        QString note;  // the second line of the message; empty: none
    } rows[] = {
        {"Plain", "Latin: café", "Why?", {}},
        {"Привет", "Artist", "Fine", "ID3 v1 cannot store some of the characters in Title; they were written as \"?\"."},
        {"Title", "Ωmega", "日本", "ID3 v1 cannot store some of the characters in Artist and Comment; they were written as \"?\"."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const auto path = file("song.mp3", Concat({Audio(), V1Block(ShownV1Fields())}));
        if (window.hasUnsavedEdits()) answers = {Answer::Discard};
        open(path);
        edit("v1Title")->setText(QString::fromUtf8(row.title));
        edit("v1Artist")->setText(QString::fromUtf8(row.artist));
        edit("v1Comment")->setText(QString::fromUtf8(row.comment));
        update();
        const Message message = onlyMessage();
        if (row.note.isEmpty()) {
            EXPECT_EQ(message.kind, MessageKind::Information);
            EXPECT_EQ(message.text, "Tags were updated.");
        } else {
            EXPECT_EQ(message.kind, MessageKind::Warning);
            EXPECT_EQ(message.text, "Tags were updated.\n" + row.note);
        }
        // The boxes show what the file holds.
        mdlID3::ID3v1Tag stored;
        ASSERT_TRUE(mdlID3::ReadID3v1(path, stored));
        EXPECT_EQ(edit("v1Title")->text(), QString::fromStdWString(stored.Title));
        EXPECT_EQ(edit("v1Artist")->text(), QString::fromStdWString(stored.Artist));
    }
    EXPECT_EQ(edit("v1Title")->text(), "Title");
    EXPECT_EQ(edit("v1Comment")->text(), "??");
}

// Emptying a field that showed a value removes that field's frame and nothing else: a
// comment of another description stays.
TEST_F(AfterUpdate, EmptiedFieldLosesItsFrame) {
    Bytes other = {0, 'e', 'n', 'g', 'i', 'T', 'u', 'n', 'N', 'O', 'R', 'M', 0, ' ', '0', '1'};
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title"), LanguageFrame("COMM", "Mine"),
                                                                 Frame23("COMM", other), TextFrame("TCOM", "Composer"),
                                                                 TextFrame("TYER", "2001")}),
                                               Audio()}));
    open(path);
    control<QPlainTextEdit>("v2Comment")->setPlainText("");
    edit("v2Year")->setText("");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");

    std::vector<mdlID3::ID3v2Frame> frames;
    ASSERT_TRUE(mdlID3::ReadID3v2Frames(path, frames));
    std::vector<std::wstring> ids;
    for (const auto& f : frames) ids.push_back(f.ID + (f.Description.empty() ? L"" : L":" + f.Description));
    EXPECT_THAT(ids, testing::Contains(L"COMM:iTunNORM"));
    EXPECT_THAT(ids, testing::Not(testing::Contains(L"COMM")));
    EXPECT_THAT(ids, testing::Not(testing::Contains(L"TYER")));
    EXPECT_THAT(ids, testing::Contains(L"TCOM"));
    EXPECT_THAT(ids, testing::Contains(L"TIT2"));
}

// A field that was empty after opening, left empty, asks for no removal: the module then
// carries the old frame over as it always does.
TEST_F(AfterUpdate, FieldEmptyFromTheStartRemovesNothing) {
    const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title")}), Audio()}));
    open(path);
    edit("v2Title")->setText("");
    edit("v2Title")->setText("Title");
    update();
    mdlID3::ID3v2Tag stored;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, stored));
    EXPECT_EQ(stored.Title, L"Title");
}

}  // namespace
}  // namespace windowtest
