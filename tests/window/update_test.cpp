// Pressing "Update tags": what the file holds afterwards, and what the user is told.
#include <sys/stat.h>

#include <atomic>

#include "window_fixture.h"

namespace windowtest {
namespace {

using Updating = WindowTest;

bool EndsWithV1Block(const Bytes& bytes) {
    return bytes.size() >= 128 && bytes[bytes.size() - 128] == 'T' && bytes[bytes.size() - 127] == 'A' &&
           bytes[bytes.size() - 126] == 'G';
}
bool StartsWithV2Tag(const Bytes& bytes) {
    return bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
}
bool Holds(const Bytes& bytes, const Bytes& what) {
    return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
}

Bytes BothTags() { return Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}); }

// Each tag kind is written when its box is checked and removed when it is not; the audio
// stays as it was either way.
TEST_F(Updating, CarriesExactlyTheCheckedTagKinds) {
    struct Case {
        bool v1, v2;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "v1 " << c.v1 << ", v2 " << c.v2);
        const auto path = file("song.mp3", BothTags());
        open(path);
        edit("v1Title")->setText("New v1 title");
        edit("v2Title")->setText("New v2 title");
        if (!c.v1) box("chkv1")->click();
        if (!c.v2) box("chkv2")->click();
        update();

        const Message message = onlyMessage();
        EXPECT_EQ(message.kind, MessageKind::Information);
        EXPECT_EQ(message.text, "Tags were updated.");

        const Bytes after = testutil::ReadFile(path);
        EXPECT_EQ(EndsWithV1Block(after), c.v1);
        EXPECT_EQ(StartsWithV2Tag(after), c.v2);
        EXPECT_TRUE(Holds(after, Audio()));

        mdlID3::ID3v1Tag v1;
        EXPECT_EQ(mdlID3::ReadID3v1(path, v1), c.v1);
        if (c.v1) {
            EXPECT_EQ(v1.Title, L"New v1 title");
            EXPECT_EQ(v1.Artist, L"V1 Artist");
            EXPECT_EQ(v1.Track, L"7");
            EXPECT_EQ(v1.Genre, L"Rock");
        }
        mdlID3::ID3v2Tag v2;
        EXPECT_EQ(mdlID3::ReadID3v2(path, v2), c.v2);
        if (c.v2) {
            EXPECT_EQ(v2.Title, L"New v2 title");
            EXPECT_EQ(v2.Artist, L"V2 Artist");
            EXPECT_EQ(v2.Track, L"3/12");
            EXPECT_EQ(v2.Comment, L"V2 comment");
            EXPECT_EQ(v2.Encoder, L"Some Encoder");
        }
        // The window shows the file as it now is.
        EXPECT_EQ(label("lblv1Vers"), c.v1 ? "ID3 v1 tag: version 1.1" : "ID3 v1 tag: none");
        EXPECT_EQ(label("lblv2Vers"), c.v2 ? "ID3 v2 tag: version 2.3" : "ID3 v2 tag: none");
        EXPECT_EQ(box("chkv1")->isChecked(), c.v1);
        EXPECT_EQ(box("chkv2")->isChecked(), c.v2);
    }
}

// Removing a tag kind the file does not have is done already, beside a tag of the other kind
// written or removed: the update says so and the window is clean.
TEST_F(Updating, RemovingATagKindTheFileNeverHadIsNoFailure) {
    const struct {
        const char* what;
        Bytes bytes;
        bool writeV2;
    } rows[] = {
        {"no tags, both removed", Audio(), false},
        {"no tags, ID3v2 written", Audio(), true},
        {"ID3v2 only, rewritten", Concat({ShownV2Tag(), Audio()}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = file("song.mp3", row.bytes);
        open(path);
        ASSERT_FALSE(box("chkv1")->isChecked());
        if (box("chkv2")->isChecked() != row.writeV2) box("chkv2")->click();
        if (row.writeV2) edit("v2Title")->setText("Written");
        update();
        EXPECT_EQ(onlyMessage().kind, MessageKind::Information);
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");
        EXPECT_FALSE(window.hasUnsavedEdits());
        const Bytes after = testutil::ReadFile(path);
        EXPECT_FALSE(EndsWithV1Block(after));
        EXPECT_EQ(StartsWithV2Tag(after), row.writeV2);
        mdlID3::ID3v2Tag v2;
        if (row.writeV2) {
            ASSERT_TRUE(mdlID3::ReadID3v2(path, v2));
            EXPECT_EQ(v2.Title, L"Written");
        } else {
            EXPECT_EQ(after, row.bytes);
        }
    }
}

// Whether removing an ID3v1 tag from a file too short to hold one succeeds is the module's
// answer: the window says what the module reports, in its words, and knows no rule of its own.
TEST_F(Updating, FileTooShortForID3v1GetsTheModulesAnswer) {
    // One MPEG-1 layer 3 frame at 32 kbit/s and 48000 Hz: 144 * 32000 / 48000 = 96 bytes.
    const Bytes tiny = MpegFrame({.bitrateIndex = 1, .sampleRateIndex = 1}, 96);
    const auto probe = file("probe.mp3", tiny);
    mdlID3::SaveRequest request;
    request.V1 = mdlID3::TagAction::Remove;
    request.V2 = mdlID3::TagAction::Remove;
    request.MakeWritable = true;
    mdlID3::Report report;
    const bool removed = mdlID3::SaveFile(probe, request, report);

    const auto path = file("tiny.mp3", tiny);
    open(path);
    messages.clear();
    update();
    if (removed) {
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    } else {
        EXPECT_EQ(onlyMessage().text, "The ID3 v1 and v2 tags could not be removed from \"" + Shown(path) +
                                          "\": " + QString::fromStdString(mdlID3::Describe(report)) + ".");
    }
    EXPECT_EQ(testutil::ReadFile(path), tiny);
}

TEST_F(Updating, WritesEveryShownFieldAsTheControlsHoldIt) {
    const auto path = file("bare.mp3", Audio());
    open(path);
    box("chkv1")->click();
    box("chkv2")->click();
    const std::pair<const char*, QString> texts[] = {
        {"v1Artist", "A1"}, {"v1Album", "B1"}, {"v1Title", "C1"}, {"v1TNR", "5"}, {"v1Year", "1987"},
        {"v1Comment", "D1"}, {"v2Artist", " A2 "}, {"v2Album", "B2"}, {"v2Title", "C2"}, {"v2TNR", "4/9"},
        {"v2Year", "2010"}, {"v2Composer", "E2"}, {"v2OrigArtist", "F2"}, {"v2Copyright", "G2"},
        {"v2LinkTo", "https://h2.example/"}, {"v2Encoder", "I2"}};
    for (const auto& [name, text] : texts) edit(name)->setText(text);
    list("v1Genre")->setCurrentIndex(list("v1Genre")->findText("Jazz"));
    list("v2Genre")->setEditText("Chiptune");  // typed, not a listed genre
    control<QPlainTextEdit>("v2Comment")->setPlainText("one\ntwo");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");

    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(path, v1));
    EXPECT_EQ(v1.Artist, L"A1");
    EXPECT_EQ(v1.Album, L"B1");
    EXPECT_EQ(v1.Title, L"C1");
    EXPECT_EQ(v1.Track, L"5");
    EXPECT_EQ(v1.Year, L"1987");
    EXPECT_EQ(v1.Genre, L"Jazz");
    EXPECT_EQ(v1.Comment, L"D1");

    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, v2));
    EXPECT_EQ(v2.Artist, L" A2 ");
    EXPECT_EQ(v2.Album, L"B2");
    EXPECT_EQ(v2.Title, L"C2");
    EXPECT_EQ(v2.Track, L"4/9");
    EXPECT_EQ(v2.Year, L"2010");
    EXPECT_EQ(v2.Genre, L"Chiptune");
    EXPECT_EQ(v2.Comment, L"one\r\ntwo");
    EXPECT_EQ(v2.Composer, L"E2");
    EXPECT_EQ(v2.OrigArtist, L"F2");
    EXPECT_EQ(v2.Copyright, L"G2");
    EXPECT_EQ(v2.Link, L"https://h2.example/");
    EXPECT_EQ(v2.Encoder, L"I2");
}

TEST_F(Updating, EmptyV1GenreEntryStoresNoGenre) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    list("v1Genre")->setCurrentIndex(0);
    update();
    const Bytes after = testutil::ReadFile(path);
    EXPECT_EQ(after.back(), 255);  // the genre byte of the ID3v1 block
}

TEST_F(Updating, DefaultsPutIntoTheBoxesAreWritten) {
    const auto path = file("bare.mp3", Audio());
    open(path);
    box("chkv2")->click();
    update();
    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, v2));
    EXPECT_EQ(v2.Encoder, L"Tavrin MP3 Tagger");
    EXPECT_EQ(v2.Link, L"https://tavrin-tagger.example/");
}

TEST_F(Updating, VersionChoiceSetsTheWrittenVersion) {
    for (const auto& [choice, major] : {std::pair{"2.3", 3}, std::pair{"2.4", 4}}) {
        SCOPED_TRACE(choice);
        const auto path = file("song.mp3", BothTags());
        open(path);
        list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText(choice));
        update();
        const Bytes after = testutil::ReadFile(path);
        ASSERT_TRUE(StartsWithV2Tag(after));
        EXPECT_EQ(after[3], major);
    }
}

TEST_F(Updating, ClearChoiceDropsTheFramesTheWindowDoesNotModel) {
    // A private frame: no field models it, so only a rewrite that keeps the old frames
    // carries it over.
    const Bytes priv = Frame23("PRIV", testutil::Concat({testutil::Ascii("owner.example"), Bytes{0, 1, 2, 3}}));
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "kept");
        const auto path = file("song.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "T"), priv}), Audio()}));
        open(path);
        if (clear) box("chkClear")->click();
        update();
        EXPECT_EQ(Holds(testutil::ReadFile(path), testutil::Ascii("PRIV")), !clear);
        if (clear) box("chkClear")->click();
    }
}

// A read-only file is one its owner asked to keep: the update asks before it makes the file
// writable, and Cancel leaves the file, its mode and the window's edits as they were.
TEST_F(Updating, ReadOnlyFileIsChangedOnlyWhenTheUserSaysSo) {
    namespace fs = std::filesystem;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const Answer answer : {Answer::Cancel, Answer::Update}) {
        SCOPED_TRACE(int(answer));
        const auto path = file("song.mp3", BothTags());
        if (window.hasUnsavedEdits()) answers = {Answer::Discard};  // left so by the row before
        open(path);
        fs::permissions(path, readOnly);
        edit("v1Title")->setText("Changed");
        questions.clear();
        answers = {answer};
        update();

        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, "\"" + Shown(path) + "\" is read-only. Make it writable and update it?");
        EXPECT_EQ(questions[0].offered, QList<Answer>({Answer::Update, Answer::Cancel}));
        if (answer == Answer::Cancel) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(testutil::ReadFile(path), BothTags());
            EXPECT_EQ(fs::status(path).permissions(), readOnly);
            EXPECT_TRUE(window.hasUnsavedEdits());
            EXPECT_EQ(edit("v1Title")->text(), "Changed");
        } else {
            EXPECT_EQ(onlyMessage().text, "Tags were updated.");
            mdlID3::ID3v1Tag v1;
            ASSERT_TRUE(mdlID3::ReadID3v1(path, v1));
            EXPECT_EQ(v1.Title, L"Changed");
            EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
            EXPECT_FALSE(window.hasUnsavedEdits());
        }
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    }
    // A writable file is not asked about.
    questions.clear();
    edit("v1Title")->setText("Again");
    update();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
}

TEST_F(Updating, PressingAgainWritesTheSameAgain) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    update();
    const Bytes once = testutil::ReadFile(path);
    update();
    EXPECT_EQ(testutil::ReadFile(path), once);
}

// ---- Failures ----------------------------------------------------------------------------
//
// Both tag kinds go to the file in one save: a failure leaves both as they were, and the one
// message names what was asked of each.

TEST_F(Updating, DeletedFileIsReportedOnceForBothTagKinds) {
    const auto path = file("song.mp3", BothTags());
    const QString file = "\"" + Shown(path) + "\"";
    const struct {
        bool v1, v2;
        QString expected;
    } rows[] = {
        {true, true, "The ID3 v1 and v2 tags could not be written to " + file + ": no such file or directory."},
        {false, false, "The ID3 v1 and v2 tags could not be removed from " + file + ": no such file or directory."},
        {true, false, "The ID3 v1 tag could not be written to " + file + ", nor the ID3 v2 tag removed: no such file or directory."},
        {false, true, "The ID3 v2 tag could not be written to " + file + ", nor the ID3 v1 tag removed: no such file or directory."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        testutil::WriteFile(path, BothTags());
        if (window.hasUnsavedEdits()) answers = {Answer::Discard};  // left so by the row before
        open(path);
        if (!row.v1) box("chkv1")->click();
        if (!row.v2) box("chkv2")->click();
        std::filesystem::remove(path);
        update();

        const Message message = onlyMessage();
        EXPECT_EQ(message.kind, MessageKind::Warning);
        EXPECT_EQ(message.text, row.expected);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing may create the file anew";
    }
}

// The file layer fails the way a disk does: the error it leaves is the reason given.
TEST_F(Updating, FailedOpenLeavesBothKindsAsTheyWere) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v1Title")->setText("Not written");
    edit("v2Title")->setText("Not written either");
    mdlID3::SetFileHook([](mdlID3::FileOp op) { return op != mdlID3::FileOp::Open; });
    update();
    mdlID3::SetFileHook({});

    const Message message = onlyMessage();
    EXPECT_EQ(message.kind, MessageKind::Warning);
    EXPECT_EQ(message.text, "The ID3 v1 and v2 tags could not be written to \"" + Shown(path) + "\": input/output error.");
    EXPECT_EQ(testutil::ReadFile(path), BothTags());
    EXPECT_TRUE(window.hasUnsavedEdits());
}

// The new file is built whole beside the old one; a failure to put it in place leaves the old
// one, both tags as they were, and no copy behind.
TEST_F(Updating, FailureLateInTheSaveLeavesTheFileAsItWas) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v1Title")->setText("Changed");
    box("chkv2")->click();  // remove the ID3v2 tag
    mdlID3::SetFileHook([](mdlID3::FileOp op) { return op != mdlID3::FileOp::Rename; });
    update();
    mdlID3::SetFileHook({});

    EXPECT_EQ(onlyMessage().text, "The ID3 v1 tag could not be written to \"" + Shown(path) +
                                      "\", nor the ID3 v2 tag removed: input/output error.");
    EXPECT_EQ(testutil::ReadFile(path), BothTags());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A fault ends the update where it arose: what came after it does not run.
TEST_F(Updating, FaultStopsTheUpdateAndIsReported) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v2Title")->setText("Never written");
    mdlID3::SetFileHook([](mdlID3::FileOp op) -> bool {
        if (op == mdlID3::FileOp::Open) throw std::bad_alloc();
        return true;
    });
    update();
    mdlID3::SetFileHook({});

    const Message message = onlyMessage();
    EXPECT_EQ(message.kind, MessageKind::Warning);
    EXPECT_EQ(message.text,
              "The ID3 v1 and v2 tags could not be written to \"" + Shown(path) + "\": there was not enough memory.");
    EXPECT_EQ(testutil::ReadFile(path), BothTags());

    // The window goes on as it was.
    EXPECT_EQ(edit("v2Title")->text(), "Never written");
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
}

// A fault while the new file is written: the old one stays, and the fault is named in its words.
TEST_F(Updating, FaultInTheMiddleOfTheSaveLeavesTheFileAsItWas) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v1Title")->setText("Changed");
    edit("v2Title")->setText("Changed too");
    mdlID3::SetFileHook([](mdlID3::FileOp op) -> bool {
        if (op == mdlID3::FileOp::Write) throw std::runtime_error("size out of range");
        return true;
    });
    update();
    mdlID3::SetFileHook({});
    EXPECT_EQ(onlyMessage().text, "The ID3 v1 and v2 tags could not be written to \"" + Shown(path) +
                                      "\": the operation stopped at a fault (size out of range).");
    EXPECT_EQ(testutil::ReadFile(path), BothTags());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// The change is in the file, but the disk may not hold it yet: the user is told so.
TEST_F(Updating, FailedFlushIsNotedBesideTheSuccess) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v2Title")->setText("Written");
    mdlID3::SetFileHook([](mdlID3::FileOp op) { return op != mdlID3::FileOp::Sync; });
    update();
    mdlID3::SetFileHook({});

    const Message message = onlyMessage();
    EXPECT_EQ(message.kind, MessageKind::Warning);
    EXPECT_EQ(message.text,
              "Tags were updated.\nThe ID3 v1 and v2 tags: the change was made, but it could not be flushed to the disk.");
    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, v2));
    EXPECT_EQ(v2.Title, L"Written");
    EXPECT_FALSE(window.hasUnsavedEdits());
}

}  // namespace
}  // namespace windowtest
