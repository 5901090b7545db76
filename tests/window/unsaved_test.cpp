// Unsaved edits: shown in the title, and asked about before the window leaves the file.
#include <QCloseEvent>

#include "window_fixture.h"

namespace windowtest {
namespace {

class Unsaved : public WindowTest {
protected:
    Bytes song() { return Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}); }
    mdlID3::Text storedV2Title(const std::filesystem::path& path) {
        mdlID3::ID3v2Tag tag;
        EXPECT_TRUE(mdlID3::ReadID3v2(path, tag));
        return tag.Title;
    }
    // What the title bar shows: Qt puts "*" where the title says "[*]" while the window is
    // marked modified.
    QString shownTitle() {
        QString title = window.windowTitle();
        return title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    }
};

// What opening put there, the link and encoder defaults included, is the starting point;
// every kind of control counts, and undoing an edit makes the window clean again.
TEST_F(Unsaved, EveryKindOfControlCountsFromWhatOpeningPutThere) {
    // No link and no encoder in the file: the window puts its defaults in.
    open(file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Title")}), Audio()})));
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(shownTitle(), "MP3 tagging demo app");
    EXPECT_FALSE(window.hasUnsavedEdits());

    const std::vector<std::pair<const char*, std::function<void(bool)>>> edits = {
        {"text box", [&](bool on) { edit("v2Title")->setText(on ? "Other" : "Title"); }},
        {"comment", [&](bool on) { control<QPlainTextEdit>("v2Comment")->setPlainText(on ? "Note" : ""); }},
        {"genre list", [&](bool on) { list("v1Genre")->setCurrentIndex(on ? 3 : 0); }},
        {"genre text", [&](bool on) { list("v2Genre")->setEditText(on ? "Chiptune" : ""); }},
        {"tag kind", [&](bool on) { box("chkv1")->setChecked(on); }},
        {"clear box", [&](bool on) { box("chkClear")->setChecked(on); }},
        {"version", [&](bool on) { list("cmbVersion")->setCurrentIndex(on ? 1 : 0); }},
        {"default link", [&](bool on) { edit("v2LinkTo")->setText(on ? "" : "https://tavrin-tagger.example/"); }},
    };
    for (const auto& [what, change] : edits) {
        SCOPED_TRACE(what);
        change(true);
        EXPECT_TRUE(window.hasUnsavedEdits());
        EXPECT_EQ(shownTitle(), "MP3 tagging demo app*");
        change(false);
        EXPECT_FALSE(window.hasUnsavedEdits());
        EXPECT_EQ(shownTitle(), "MP3 tagging demo app");
    }
}

TEST_F(Unsaved, UpdateMakesTheWindowCleanAndOpeningAsksNothing) {
    const auto path = file("song.mp3", song());
    open(path);
    edit("v2Title")->setText("Saved");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_FALSE(window.isWindowModified());
    open(file("next.mp3", Audio()));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(dir / "next.mp3"));
}

// Each way of opening another file, and closing, asks the same question; the answer decides.
TEST_F(Unsaved, OpeningOrClosingAsksToSaveDiscardOrCancel) {
    enum class Leave { Dialog, Drop, Named, Close };
    for (const Leave leave : {Leave::Dialog, Leave::Drop, Leave::Named, Leave::Close}) {
        for (const Answer answer : {Answer::Save, Answer::Discard, Answer::Cancel}) {
            SCOPED_TRACE(testing::Message() << "way " << int(leave) << ", answer " << int(answer));
            const auto path = file("song.mp3", song());
            const auto next = file("next.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Next")}), Audio()}));
            if (window.hasUnsavedEdits()) answers = {Answer::Discard};  // left so by the row before
            open(path);
            edit("v2Title")->setText("Edited");
            messages.clear();
            questions.clear();
            answers = {answer};

            bool closed = false;
            switch (leave) {
            case Leave::Dialog: open(next); break;
            case Leave::Drop: drop(next); break;
            case Leave::Named: window.openFile(Shown(next)); break;
            case Leave::Close: {
                QCloseEvent event;
                QApplication::sendEvent(&window, &event);
                closed = event.isAccepted();
                break;
            }
            }

            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].offered, QList<Answer>({Answer::Save, Answer::Discard, Answer::Cancel}));
            EXPECT_TRUE(questions[0].text.contains(Shown(path))) << questions[0].text.toStdString();
            EXPECT_TRUE(questions[0].text.contains("have not been saved")) << questions[0].text.toStdString();

            EXPECT_EQ(storedV2Title(path), answer == Answer::Save ? L"Edited" : L"V2 Title");
            const bool left = answer != Answer::Cancel;
            if (leave == Leave::Close) {
                EXPECT_EQ(closed, left);
            } else {
                EXPECT_EQ(edit("txtMp3File")->text(), Shown(left ? next : path));
                EXPECT_EQ(edit("v2Title")->text(), left ? "Next" : "Edited");
            }
            if (!left) {
                EXPECT_TRUE(window.hasUnsavedEdits());
            }
            EXPECT_EQ(messages.size(), answer == Answer::Save ? 1u : 0u);
        }
    }
}

// A save that fails keeps the window on the file, edits and all, so nothing is lost.
TEST_F(Unsaved, FailedSaveKeepsTheWindowOnTheFile) {
    const auto path = file("song.mp3", song());
    open(path);
    edit("v2Title")->setText("Edited");
    mdlID3::SetFileHook([](mdlID3::FileOp op) { return op != mdlID3::FileOp::Open; });
    answers = {Answer::Save};
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    mdlID3::SetFileHook({});
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(onlyMessage().kind, MessageKind::Warning);
    EXPECT_TRUE(window.hasUnsavedEdits());
    EXPECT_EQ(edit("v2Title")->text(), "Edited");
}

// A file another program changed since it was opened: the update asks first.
TEST_F(Unsaved, FileChangedOnDiskIsSavedOnlyWhenTheUserSaysSo) {
    for (const Answer answer : {Answer::Cancel, Answer::SaveAnyway}) {
        SCOPED_TRACE(int(answer));
        const auto path = file("song.mp3", song());
        if (window.hasUnsavedEdits()) answers = {Answer::Discard};  // left so by the row before
        open(path);
        edit("v2Title")->setText("Mine");
        // Another program's change: other bytes, another size.
        const Bytes theirs = Concat({builders::Tag(3, {TextFrame("TIT2", "Theirs")}, 16), Audio(), V1Block(ShownV1Fields())});
        testutil::WriteFile(path, theirs);
        questions.clear();
        answers = {answer};
        update();

        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].offered, QList<Answer>({Answer::SaveAnyway, Answer::Cancel}));
        EXPECT_EQ(questions[0].text, "\"" + Shown(path) +
                                         "\" was changed on disk since it was opened. Saving writes the window's "
                                         "fields over that change.");
        if (answer == Answer::Cancel) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(testutil::ReadFile(path), theirs);
            EXPECT_TRUE(window.hasUnsavedEdits());
        } else {
            EXPECT_EQ(onlyMessage().text, "Tags were updated.");
            EXPECT_EQ(storedV2Title(path), L"Mine");
        }
    }
    // Its own saves do not count as another program's change.
    questions.clear();
    edit("v2Title")->setText("Again");
    update();
    edit("v2Title")->setText("And again");
    update();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
}

}  // namespace
}  // namespace windowtest
