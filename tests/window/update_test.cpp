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

TEST_F(Updating, RemovingTagsAFileNeverHadIsNoFailure) {
    const auto path = file("bare.mp3", Audio());
    open(path);
    update();
    EXPECT_EQ(onlyMessage().kind, MessageKind::Information);
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(testutil::ReadFile(path), Audio());
}

// Whether removing an ID3v1 tag from a file too short to hold one succeeds is the module's
// answer: the window says what the module reports, in its words, and knows no rule of its own.
TEST_F(Updating, FileTooShortForID3v1GetsTheModulesAnswer) {
    const Bytes tiny(40, 0);
    const auto probe = file("probe.mp3", tiny);
    mdlID3::Report report;
    const bool removed = mdlID3::RemoveID3v1Ex(probe, true, report);

    const auto path = file("tiny.mp3", tiny);
    open(path);
    messages.clear();
    update();
    if (removed) {
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    } else {
        EXPECT_EQ(onlyMessage().text, "The ID3 v1 tag could not be removed from \"" + Shown(path) +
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

TEST_F(Updating, ReadOnlyFileIsMadeWritable) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    edit("v1Title")->setText("Changed");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(path, v1));
    EXPECT_EQ(v1.Title, L"Changed");
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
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

TEST_F(Updating, DeletedFileIsReportedForEachTagKind) {
    const auto path = file("song.mp3", BothTags());
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "writing" : "removing");
        testutil::WriteFile(path, BothTags());
        open(path);
        if (!write) {
            box("chkv1")->click();
            box("chkv2")->click();
        }
        std::filesystem::remove(path);
        update();

        const Message message = onlyMessage();
        EXPECT_EQ(message.kind, MessageKind::Warning);
        const QString file = "\"" + Shown(path) + "\"";
        const QString expected =
            write ? "The ID3 v1 tag could not be written to " + file + ": no such file or directory.\n" +
                        "The ID3 v2 tag could not be written to " + file + ": no such file or directory."
                  : "The ID3 v1 tag could not be removed from " + file + ": no such file or directory.\n" +
                        "The ID3 v2 tag could not be removed from " + file + ": no such file or directory.";
        EXPECT_EQ(message.text, expected);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing may create the file anew";
    }
}

// The file layer fails the way a disk does: the error it leaves is the reason given.
TEST_F(Updating, FailureOfOneKindIsReportedAndTheOtherStillWritten) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    edit("v2Title")->setText("Still written");
    auto opens = std::make_shared<int>(0);
    // The first open (the ID3v1 write) fails; the ID3v2 write goes ahead.
    mdlID3::SetFileHook([opens](mdlID3::FileOp op) { return op != mdlID3::FileOp::Open || ++*opens > 1; });
    update();
    mdlID3::SetFileHook({});

    const Message message = onlyMessage();
    EXPECT_EQ(message.kind, MessageKind::Warning);
    EXPECT_EQ(message.text,
              "The ID3 v1 tag could not be written to \"" + Shown(path) + "\": input/output error.");
    mdlID3::ID3v2Tag v2;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, v2));
    EXPECT_EQ(v2.Title, L"Still written");
}

TEST_F(Updating, FailureAfterASuccessIsReported) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    box("chkv2")->click();  // remove the ID3v2 tag
    auto opens = std::make_shared<int>(0);
    mdlID3::SetFileHook([opens](mdlID3::FileOp op) { return op != mdlID3::FileOp::Open || ++*opens == 1; });
    update();
    mdlID3::SetFileHook({});

    EXPECT_EQ(onlyMessage().text,
              "The ID3 v2 tag could not be removed from \"" + Shown(path) + "\": input/output error.");
    EXPECT_TRUE(StartsWithV2Tag(testutil::ReadFile(path)));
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
    EXPECT_EQ(message.text, "The ID3 v1 tag could not be written to \"" + Shown(path) +
                                "\": there was not enough memory.\nThe ID3 v2 tag was not changed.");
    EXPECT_EQ(testutil::ReadFile(path), BothTags());

    // The window goes on as it was.
    EXPECT_EQ(edit("v2Title")->text(), "Never written");
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
}

TEST_F(Updating, FaultInTheSecondStepIsReportedForIt) {
    const auto path = file("song.mp3", BothTags());
    open(path);
    auto opens = std::make_shared<int>(0);
    mdlID3::SetFileHook([opens](mdlID3::FileOp op) -> bool {
        if (op == mdlID3::FileOp::Open && ++*opens > 1) throw std::runtime_error("size out of range");
        return true;
    });
    update();
    mdlID3::SetFileHook({});
    EXPECT_EQ(onlyMessage().text, "The ID3 v2 tag could not be written to \"" + Shown(path) +
                                      "\": the operation stopped at a fault (size out of range).");
}

}  // namespace
}  // namespace windowtest
