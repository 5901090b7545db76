// Typing limits hold what the user types, pastes or composes, never what the program puts in.
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include "window_fixture.h"

namespace windowtest {
namespace {

using TypingLimits = WindowTest;

// Types five characters more than each limit, one key at a time: v1TNR gets eight sevens and keeps
// three. The limit of 28 for v1Comment matches ID3v1.1, where the last two of the 30 comment bytes
// go to a zero and the track number.
TEST_F(TypingLimits, TypingStopsAtEachBoxLimit) {
    const std::pair<const char*, int> limited[] = {{"v1Artist", 30}, {"v1Album", 30}, {"v1Title", 30}, {"v1TNR", 3},
                                                   {"v1Year", 4},    {"v1Comment", 28}, {"v2TNR", 3},  {"v2Year", 4}};
    for (const auto& [name, limit] : limited) {
        QTest::keyClicks(edit(name), QString(limit + 5, u'7'));
        EXPECT_EQ(edit(name)->text(), QString(limit, u'7')) << name;
    }
    // For these boxes 100 is no limit, only a length well above the 30 of the ID3v1 boxes, to show
    // that typing is not cut there.
    for (const char* name : {"v2Artist", "v2Album", "v2Title", "v2Composer", "v2OrigArtist", "v2Copyright", "v2LinkTo",
                             "v2Encoder"}) {
        QTest::keyClicks(edit(name), QString(100, u'x'));
        EXPECT_EQ(edit(name)->text().size(), 100) << name;
    }
    // An editable list passes the keys on to its own text field, and the text need not match an
    // entry.
    QTest::keyClicks(list("v2Genre"), QString(100, u'g'));
    EXPECT_EQ(list("v2Genre")->currentText().size(), 100);
}

// The limit acts on input, not on the text itself. QLineEdit's own maxLength would not do, since
// it also cuts what setText puts in, and a 30-character comment would lose its end just by being
// opened.
TEST_F(TypingLimits, ProgramTextStaysWholeAndCanOnlyShrink) {
    V1BlockFields v1;
    v1.comment = "abcdefghijklmnopqrstuvwxyz12";
    v1.comment += "34";  // 30 characters: the ID3v1.0 comment, two more than the limit of 28
    open(file("long.mp3", Concat({Audio(), V1Block(v1)})));
    QLineEdit* comment = edit("v1Comment");
    ASSERT_EQ(comment->text().size(), 30);

    QTest::keyClick(comment, Qt::Key_End);
    // At 30 characters the box is already over its limit, so the key is refused and nothing is cut
    // from the text.
    QTest::keyClicks(comment, "x");
    EXPECT_EQ(comment->text(), "abcdefghijklmnopqrstuvwxyz1234");
    QTest::keyClick(comment, Qt::Key_Backspace);
    EXPECT_EQ(comment->text(), "abcdefghijklmnopqrstuvwxyz123");
    QTest::keyClicks(comment, "x");  // 29 is still over the limit
    EXPECT_EQ(comment->text(), "abcdefghijklmnopqrstuvwxyz123");
    // Two more deletions bring the length from 29 to 27, so the X makes 28 and the Y is refused.
    QTest::keyClick(comment, Qt::Key_Backspace);
    QTest::keyClick(comment, Qt::Key_Backspace);
    QTest::keyClicks(comment, "XY");  // room for one
    EXPECT_EQ(comment->text(), "abcdefghijklmnopqrstuvwxyz1X");

    // Replacing a selection with more than fits is refused whole; the selection stays.
    comment->setSelection(0, 1);
    // The box is full at 28, but the selected character gives up its place, so one typed character
    // fits and the length stays the same.
    QTest::keyClicks(comment, "Q");
    EXPECT_EQ(comment->text(), "Qbcdefghijklmnopqrstuvwxyz1X");
}

// Undo takes the text from 29 back to 30, which is growth past the limit, yet it must pass because
// it restores what the program put there.
TEST_F(TypingLimits, UndoMayBringBackTheProgramText) {
    V1BlockFields v1;
    v1.comment = std::string(30, 'c');
    open(file("long.mp3", Concat({Audio(), V1Block(v1)})));
    QLineEdit* comment = edit("v1Comment");
    QTest::keyClick(comment, Qt::Key_End);
    QTest::keyClick(comment, Qt::Key_Backspace);
    ASSERT_EQ(comment->text().size(), 29);
    comment->undo();
    EXPECT_EQ(comment->text(), QString(30, 'c'));
    // And the limit still holds after it.
    QTest::keyClicks(comment, "x");
    EXPECT_EQ(comment->text(), QString(30, 'c'));
}

// What fits is the limit less the text that stays, and the front of the pasted text is kept:
// "20045" in an empty year box leaves "2004".
TEST_F(TypingLimits, PasteKeepsWhatFits) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QLineEdit* year = edit("v1Year");
    clipboard->setText("20045");
    year->paste();
    EXPECT_EQ(year->text(), "2004");

    year->clear();
    QTest::keyClicks(year, "19");
    year->setCursorPosition(1);
    clipboard->setText("789");
    year->paste();
    EXPECT_EQ(year->text(), "1789");  // inserted in the middle: "78" fits, the tail stays

    QLineEdit* track = edit("v2TNR");
    QTest::keyClicks(track, "12");
    // The selected text is replaced, so its two characters do not count and all three places are
    // free.
    track->selectAll();
    clipboard->setText("123456");
    track->paste();
    EXPECT_EQ(track->text(), "123");
}

// An input method delivers its text in one event without key presses, so a limit that watched only
// keys would let all five characters in.
TEST_F(TypingLimits, ComposedTextIsHeldToo) {
    QLineEdit* track = edit("v1TNR");
    QInputMethodEvent compose;
    compose.setCommitString("12345");
    QApplication::sendEvent(track, &compose);
    EXPECT_EQ(track->text(), "123");
}

// Three of the four places are taken, so one UTF-16 unit is free while the character needs two.
// Half a pair would be invalid text, so nothing goes in and the last place stays empty.
TEST_F(TypingLimits, SurrogatePairIsNeverCut) {
    QLineEdit* year = edit("v2Year");
    QTest::keyClicks(year, "abc");
    QGuiApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x8E\xB5"));  // one character, two UTF-16 units
    year->paste();
    EXPECT_EQ(year->text(), "abc");
}

}  // namespace
}  // namespace windowtest
