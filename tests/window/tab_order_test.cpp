// The Tab key walks the controls in the window's order, past what is hidden or disabled.
#include <QTest>

#include "window_fixture.h"

namespace windowtest {
namespace {

const QStringList kOrder = {"cmdPick",  "v1Artist",   "v1Album",      "v1Title",     "v1TNR",    "v1Year",
                            "v1Genre",  "v1Comment",  "v2Artist",     "v2Album",     "v2Title",  "v2TNR",
                            "v2Year",   "v2Genre",    "v2Comment",    "v2Composer",  "v2OrigArtist",
                            "v2Copyright", "v2LinkTo", "v2Encoder",   "txtMp3File",  "cmdUpdate", "cmdSetCover",
                            "cmdRemoveCover", "cmdSaveCover", "cmdFrames", "chkv1", "chkv2", "chkClear", "cmbVersion"};

// Both tag kinds and a front cover: every control has something to do.
Bytes Everything() {
    const Bytes cover = PictureFrame("image/png", 3, Encoded({32, 32}, Qt::blue, "PNG"));
    return Concat({builders::Tag(3,
                                 {TextFrame("TPE1", "V2 Artist"), TextFrame("TIT2", "V2 Title"),
                                  LanguageFrame("COMM", "V2 comment"), cover}),
                   Audio(), V1Block(ShownV1Fields())});
}

class TabOrder : public WindowTest {
protected:
    void SetUp() override {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The control that holds the focus; an editable list gives it to its own text field.
    static QString Focused() {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (kOrder.contains(w->objectName())) return w->objectName();
        return QStringLiteral("(none)");
    }

    // The controls that Tab visits from cmdPick until it comes back there.
    QStringList Walk() {
        control("cmdPick")->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int i = 0; i < 2 * kOrder.size(); ++i) {
            visited << Focused();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (Focused() == "cmdPick") break;
        }
        return visited;
    }
};

TEST_F(TabOrder, AtStartVisitsOnlyTheSelectButtonAndThePath) {
    EXPECT_EQ(Walk(), QStringList({"cmdPick", "txtMp3File"}));
}

TEST_F(TabOrder, WithBothFramesShownVisitsEveryControlInOrder) {
    open(file("both.mp3", Everything()));
    EXPECT_EQ(Walk(), kOrder);
}

// Without a cover, there is none to remove or save; without an ID3v2 tag, no frame to list.
TEST_F(TabOrder, SkipsWhatCannotBeDoneWithoutACover) {
    open(file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
    QStringList expected = kOrder;
    expected.removeAll("cmdRemoveCover");
    expected.removeAll("cmdSaveCover");
    EXPECT_EQ(Walk(), expected);

    // "Frames…" stays: the editor adds frames to a file without an ID3v2 tag.
    open(file("v1 only.mp3", Concat({Audio(), V1Block(ShownV1Fields())})));
    for (const QString& name : kOrder)
        if (name.startsWith("v2") || name == "chkClear" || name == "cmbVersion") expected.removeAll(name);
    EXPECT_EQ(Walk(), expected);
}

TEST_F(TabOrder, SkipsTheFieldsOfAHiddenFrame) {
    open(file("both.mp3", Everything()));
    box("chkv2")->click();
    QStringList expected;
    for (const QString& name : kOrder)
        if (!name.startsWith("v2") && name != "chkClear" && name != "cmbVersion") expected << name;
    EXPECT_EQ(Walk(), expected);
}

}  // namespace
}  // namespace windowtest
