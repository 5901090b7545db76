// A file without a tag kind shows the values the previous file left in that kind's record;
// the frame says whose they are, until they are the file's own.
#include "window_fixture.h"

namespace windowtest {
namespace {

class Carried : public WindowTest {
protected:
    QLabel* note(const char* name) { return control<QLabel>(name); }
    // The note as the user meets it: shown with its frame, or nothing.
    QString shown(const char* name) { return note(name)->isHidden() ? QString() : note(name)->text(); }

    std::filesystem::path both() { return file("a.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})); }
};

TEST_F(Carried, NothingAtAFreshStartOrForAFileWithBothTags) {
    open(file("bare.mp3", Audio()));
    box("chkv1")->click();
    box("chkv2")->click();
    EXPECT_EQ(shown("lblv1Carried"), "");
    EXPECT_EQ(shown("lblv2Carried"), "") << "the link and encoder defaults are no other file's values";

    answers.push_back(Answer::Discard);  // the checked boxes are unsaved edits
    open(both());
    EXPECT_EQ(shown("lblv1Carried"), "");
    EXPECT_EQ(shown("lblv2Carried"), "");
}

TEST_F(Carried, NamesTheOtherFileUntilAnUpdateWritesThatKind) {
    open(both());
    const auto bare = file("bare.mp3", Audio());
    const auto v2only = file("v2only.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Own title")}, 64), Audio()}));

    open(bare);
    EXPECT_EQ(shown("lblv1Carried"), "These values are from \"a.mp3\"");
    EXPECT_EQ(shown("lblv2Carried"), "These values are from \"a.mp3\"");
    EXPECT_TRUE(note("lblv1Carried")->toolTip().contains(Shown(dir / "a.mp3")));
    // In its frame, over none of its fields.
    for (auto [frameName, noteName] : {std::pair{"frav1", "lblv1Carried"}, std::pair{"frav2", "lblv2Carried"}}) {
        QWidget* frame = control(frameName);
        QLabel* line = note(noteName);
        EXPECT_EQ(line->parentWidget(), frame);
        EXPECT_TRUE(frame->rect().contains(line->geometry()));
        for (QWidget* field : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (field == line || qobject_cast<QLabel*>(field)) continue;
            EXPECT_FALSE(field->geometry().intersects(line->geometry())) << field->objectName().toStdString();
        }
    }

    open(v2only);
    EXPECT_EQ(shown("lblv1Carried"), "These values are from \"a.mp3\"");
    EXPECT_EQ(shown("lblv2Carried"), "");
    EXPECT_EQ(edit("v1Title")->text(), "V1 Title");  // the values themselves stay, as ever

    box("chkv1")->click();
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(shown("lblv1Carried"), "");
    mdlID3::ID3v1Tag written;
    ASSERT_TRUE(mdlID3::ReadID3v1(v2only, written));
    EXPECT_EQ(written.Title, L"V1 Title");

    // The ID3v2 record now holds v2only's values, and bare still has no tag of either kind.
    open(bare);
    EXPECT_EQ(shown("lblv1Carried"), "These values are from \"v2only.mp3\"");
    EXPECT_EQ(shown("lblv2Carried"), "These values are from \"v2only.mp3\"");
    box("chkv2")->click();
    update();
    EXPECT_EQ(shown("lblv2Carried"), "");
    EXPECT_EQ(shown("lblv1Carried"), "These values are from \"v2only.mp3\"") << "its ID3v1 was not written";
}

}  // namespace
}  // namespace windowtest
