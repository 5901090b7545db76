// What a save is asked for starts afresh with every file: its old frames kept, in the
// version the file has, so that a plain update changes only what the user changed.
#include "window_fixture.h"

namespace windowtest {
namespace {

using Choices = WindowTest;

Bytes Private() { return Frame23("PRIV", Concat({Ascii("owner.example"), Bytes{0, 1, 2, 3}})); }

// "Clear existing ID3 v2 tag" applies to the save it was ticked for: the next file opens with
// it unticked and keeps the frames the window does not show.
TEST_F(Choices, ClearingIsUntickedForEveryFileOpened) {
    const auto first = file("first.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "First"), Private()}), Audio()}));
    const auto second = file("second.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Second"), Private()}), Audio()}));
    open(first);
    box("chkClear")->click();
    ASSERT_TRUE(box("chkClear")->isChecked());
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_FALSE(box("chkClear")->isChecked()) << "the file shown after the update is opened afresh";

    box("chkClear")->click();
    answers = {Answer::Discard};  // the ticked box is an unsaved choice
    open(second);
    EXPECT_FALSE(box("chkClear")->isChecked());
    EXPECT_FALSE(window.hasUnsavedEdits());
    edit("v2Title")->setText("Second, fixed");
    update();

    std::vector<mdlID3::ID3v2Frame> frames;
    ASSERT_TRUE(mdlID3::ReadID3v2Frames(second, frames));
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.ID == L"PRIV"; }));
    ASSERT_TRUE(mdlID3::ReadID3v2Frames(first, frames));
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(), [](const auto& f) { return f.ID == L"PRIV"; }));
}

// The version box shows the file's ID3v2 version where a save can write it, and 2.3 for a new
// tag and for ID3v2.2, which no save writes; a plain update keeps the file's version.
TEST_F(Choices, VersionFollowsTheFileOpened) {
    const struct {
        const char* what;
        Bytes tag;
        QString shown;
        uint8_t written;
    } rows[] = {
        {"ID3v2.4", builders::Tag(4, {builders::Frame24("TIT2", Latin1Text("Four"))}, 32), "2.4", 4},
        {"ID3v2.3", builders::Tag(3, {TextFrame("TIT2", "Three")}, 32), "2.3", 3},
        {"ID3v2.4 again", builders::Tag(4, {builders::Frame24("TIT2", Latin1Text("Four"))}, 32), "2.4", 4},
        {"ID3v2.2", builders::Tag(2, {builders::Frame22("TT2", Latin1Text("Two"))}, 32), "2.3", 3},
        {"no tag after ID3v2.4", {}, "2.3", 3},
    };
    open(file("four.mp3", Concat({rows[0].tag, Audio()})));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = file("song.mp3", Concat({row.tag, Audio()}));
        open(path);
        EXPECT_EQ(list("cmbVersion")->currentText(), row.shown);
        EXPECT_FALSE(window.hasUnsavedEdits());
        if (!box("chkv2")->isChecked()) box("chkv2")->click();
        update();
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");
        const Bytes after = testutil::ReadFile(path);
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(after[3], row.written);
        EXPECT_EQ(list("cmbVersion")->currentText(), row.shown);
    }
}

}  // namespace
}  // namespace windowtest
