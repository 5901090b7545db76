// Choosing a file: what the window shows of it, and what carries over from the one before.
#include <unistd.h>

#include "window_fixture.h"

namespace windowtest {
namespace {

using Opening = WindowTest;

// Object names, not texts. The order matters: the string list in the first test is compared
// position by position, so a label added or moved here needs the same change there.
constexpr const char* kInfoLabels[] = {"lblMPEG", "lblLen", "lblkBit",     "lblFreq",   "lblCopy",
                                       "lblOrig", "lblCRC", "lblEmphasis", "lblv1Vers", "lblv2Vers"};

// Takes the label texts as one list, so that a snapshot from before an action can be compared with
// one from after it in a single check. Each name in the array must belong to a QLabel of the
// window, because the found pointer is used directly.
QStringList InfoTexts(const frmMain& window) {
    QStringList texts;
    for (const char* name : kInfoLabels)
        texts << window.findChild<QLabel*>(QLatin1String(name))->text();
    return texts;
}

// The two tags hold different values for the fields they share, "V1 Artist" against "V2 Artist",
// so a value shown in the wrong half of the window fails here. Genre is the exception: both show
// "Rock".
TEST_F(Opening, FileWithBothTagsShowsTheirFieldsAndItsAudio) {
    const auto path = file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}));
    open(path);

    // An assertion that stops the test, because the next two lines index the first entry. It also
    // shows that one choice of a file brings up one dialog.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "Select a mp3 file");
    EXPECT_EQ(dialogs[0].second, "MP3 files (*.mp3)");
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(path));

    // isHidden reads the state set on the widget itself. isVisible would also be false whenever
    // the window around it is not on screen.
    for (const char* name : {"chkv1", "chkv2"}) {
        EXPECT_FALSE(box(name)->isHidden()) << name;
        EXPECT_TRUE(box(name)->isChecked()) << name;
    }
    EXPECT_FALSE(control("frav1")->isHidden());
    EXPECT_FALSE(control("frav2")->isHidden());
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());

    EXPECT_EQ(edit("v1Artist")->text(), "V1 Artist");
    EXPECT_EQ(edit("v1Album")->text(), "V1 Album");
    EXPECT_EQ(edit("v1Title")->text(), "V1 Title");
    EXPECT_EQ(edit("v1TNR")->text(), "7");
    EXPECT_EQ(edit("v1Year")->text(), "1999");
    EXPECT_EQ(list("v1Genre")->currentText(), "Rock");
    EXPECT_EQ(edit("v1Comment")->text(), "V1 comment");

    EXPECT_EQ(edit("v2Artist")->text(), "V2 Artist");
    EXPECT_EQ(edit("v2Album")->text(), "V2 Album");
    EXPECT_EQ(edit("v2Title")->text(), "V2 Title");
    EXPECT_EQ(edit("v2TNR")->text(), "3/12");  // longer than its typing limit, shown whole
    EXPECT_EQ(edit("v2Year")->text(), "2001");
    EXPECT_EQ(list("v2Genre")->currentText(), "Rock");
    // In an editable box currentText is whatever the edit line holds. Reading the item at the
    // current index shows that the genre was also selected in the list; a genre that is not listed
    // leaves that index at -1.
    EXPECT_EQ(list("v2Genre")->itemText(list("v2Genre")->currentIndex()), "Rock");
    EXPECT_EQ(v2Comment(), "V2 comment");
    EXPECT_EQ(edit("v2Composer")->text(), "V2 Composer");
    EXPECT_EQ(edit("v2OrigArtist")->text(), "V2 Orig");
    EXPECT_EQ(edit("v2Copyright")->text(), "2001 Label");
    EXPECT_EQ(edit("v2LinkTo")->text(), "https://band.example/");
    EXPECT_EQ(edit("v2Encoder")->text(), "Some Encoder");

    // 16680 bytes of audio and the 128-byte block at 16000 bytes a second: 1 second.
    EXPECT_EQ(InfoTexts(window),
              QStringList({"version 1 layer 3", "Length: 0:01", "Bitrate: 128 kbit / sec, constant bit rate",
                           "Frequency: 44100 hz, joint stereo", "Copyrighted: no", "Original: yes",
                           "Uses checksums: no", "Uses emphasis: no", "ID3 v1 tag: version 1.1",
                           "ID3 v2 tag: version 2.3"}));
    // Sized to their text now.
    QLabel* kBit = control<QLabel>("lblkBit");
    // The equality alone could also hold for a label with no text, so the width check that follows
    // shows that the size comes from a real line of text.
    EXPECT_EQ(kBit->size(), kBit->sizeHint());
    EXPECT_GT(kBit->width(), 100);
    EXPECT_TRUE(messages.empty());
}

// This has to be the first file of the window. After a tagged file the same bare file would leave
// the earlier values in the fields, as the next test shows.
TEST_F(Opening, FileWithoutTagsFirstShowsEmptyFieldsAndTheDefaults) {
    open(file("bare.mp3", Audio()));

    for (const char* name : {"chkv1", "chkv2"}) {
        EXPECT_FALSE(box(name)->isHidden()) << name;
        EXPECT_FALSE(box(name)->isChecked()) << name;
    }
    EXPECT_TRUE(control("frav1")->isHidden());
    EXPECT_TRUE(control("frav2")->isHidden());
    // A file without tags can still be given some, so the button is on although both boxes are
    // off. It stays off only where the file itself cannot be used.
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());

    for (const char* name : {"v1Artist", "v1Album", "v1Title", "v1TNR", "v1Year", "v1Comment", "v2Artist", "v2Album",
                             "v2Title", "v2TNR", "v2Year", "v2Composer", "v2OrigArtist", "v2Copyright"})
        EXPECT_EQ(edit(name)->text(), "") << name;
    // The first entry of the v1 list is the blank one, so index 0 means "no genre" rather than the
    // first named genre.
    EXPECT_EQ(list("v1Genre")->currentIndex(), 0);
    EXPECT_EQ(list("v1Genre")->currentText(), "");
    EXPECT_EQ(list("v2Genre")->currentText(), "");
    EXPECT_EQ(v2Comment(), "");
    // Link and encoder are the two text fields that do not start empty: with no tag to supply them
    // the window fills in its own defaults.
    EXPECT_EQ(edit("v2LinkTo")->text(), "https://tavrin-tagger.example/");
    EXPECT_EQ(edit("v2Encoder")->text(), "Tavrin MP3 Tagger");

    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: none");
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: none");
    EXPECT_TRUE(messages.empty()) << "a readable file without tags is no failure";
}

// The boxes, the path and the labels follow the new file while the fields keep the old one's
// values. That lets a user carry tags from one song to the next by checking a box and updating.
TEST_F(Opening, NextFileWithoutTagsKeepsTheShownValuesOfTheLast) {
    open(file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
    const auto bare = file("bare.mp3", Audio(20));
    open(bare);

    EXPECT_EQ(edit("txtMp3File")->text(), Shown(bare));
    EXPECT_FALSE(box("chkv1")->isChecked());
    EXPECT_FALSE(box("chkv2")->isChecked());
    EXPECT_TRUE(control("frav1")->isHidden());
    EXPECT_TRUE(control("frav2")->isHidden());
    EXPECT_EQ(edit("v1Artist")->text(), "V1 Artist");
    EXPECT_EQ(list("v1Genre")->currentText(), "Rock");
    EXPECT_EQ(edit("v1Comment")->text(), "V1 comment");
    EXPECT_EQ(edit("v2Title")->text(), "V2 Title");
    EXPECT_EQ(v2Comment(), "V2 comment");
    EXPECT_EQ(edit("v2Encoder")->text(), "Some Encoder");
    EXPECT_EQ(edit("v2LinkTo")->text(), "https://band.example/");
    // The labels describe the file just chosen.
    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: none");
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: none");

    // Checking a box shows the values it kept.
    box("chkv1")->click();
    // The click only reveals the frame. Had opening the bare file cleared the hidden fields, the
    // title below would be empty.
    EXPECT_FALSE(control("frav1")->isHidden());
    EXPECT_EQ(edit("v1Title")->text(), "V1 Title");
}

// Carrying over ends where the new file has a tag of its own. A field which that tag lacks is then
// cleared or set to its default, not left at the previous file's value: the artist goes from "V1
// Artist" to empty, the link from the band's address to the default.
TEST_F(Opening, NextFileWithTagsReplacesEveryShownValue) {
    open(file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
    V1BlockFields other;
    other.title = "Other";
    open(file("other.mp3", Concat({builders::Tag(4, {TextFrame("TIT2", "Other v2")}), Audio(), V1Block(other)})));

    EXPECT_TRUE(box("chkv1")->isChecked());
    EXPECT_TRUE(box("chkv2")->isChecked());
    EXPECT_EQ(edit("v1Title")->text(), "Other");
    EXPECT_EQ(edit("v1Artist")->text(), "");
    EXPECT_EQ(list("v1Genre")->currentIndex(), 0);  // genre byte 255
    EXPECT_EQ(edit("v1TNR")->text(), "");
    EXPECT_EQ(edit("v2Title")->text(), "Other v2");
    EXPECT_EQ(edit("v2Artist")->text(), "");
    EXPECT_EQ(v2Comment(), "");
    EXPECT_EQ(edit("v2LinkTo")->text(), "https://tavrin-tagger.example/");
    EXPECT_EQ(edit("v2Encoder")->text(), "Tavrin MP3 Tagger");
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: version 2.4");
    // The block is given no track number, so it reads as version 1.0 and the track field is empty.
    // The first file, with track 7, reads as version 1.1.
    EXPECT_EQ(label("lblv1Vers"), "ID3 v1 tag: version 1.0");
}

// The two fields treat spaces differently. An encoder of three spaces counts as missing and is
// replaced by the default, while a link keeps its surrounding spaces exactly.
TEST_F(Opening, BlankEncoderGetsTheDefaultAndALinkIsKept) {
    open(file("blank.mp3", Concat({builders::Tag(3, {TextFrame("TENC", "   "), UserLinkFrame("  x  ")}), Audio()})));
    EXPECT_EQ(edit("v2Encoder")->text(), "Tavrin MP3 Tagger");
    EXPECT_EQ(edit("v2LinkTo")->text(), "  x  ");
}

TEST_F(Opening, GenresOutsideTheListsShowAsTheyAre) {
    V1BlockFields v1;
    v1.genre = 200;  // no listed genre
    open(file("genres.mp3",
              Concat({builders::Tag(3, {TextFrame("TCON", "Chiptune")}), Audio(), V1Block(v1)})));
    // ID3v1 stores a genre as a number, so an unlisted one has no text to show and falls back to
    // the blank entry, the same result as byte 255.
    EXPECT_EQ(list("v1Genre")->currentIndex(), 0);
    EXPECT_EQ(list("v1Genre")->currentText(), "");
    EXPECT_EQ(list("v2Genre")->currentText(), "Chiptune");
    // Qt's value for no current item. The v2 genre is free text, so "Chiptune" stands in the edit
    // line without being added to or matched with a list entry.
    EXPECT_EQ(list("v2Genre")->currentIndex(), -1);
}

// A genre wider than its box reads from its start, as the text boxes do.
TEST_F(Opening, LongGenreShowsItsStart) {
    open(file("long_genre.mp3", Concat({builders::Tag(3, {TextFrame("TCON", "Synthpop/Electronic")}), Audio()})));
    EXPECT_EQ(list("v2Genre")->currentText(), "Synthpop/Electronic");
    // QLineEdit leaves the cursor at the end of a text set by code and scrolls to it, which would
    // show the tail of a long genre. Position 0 keeps the start in view.
    EXPECT_EQ(list("v2Genre")->lineEdit()->cursorPosition(), 0);
    edit("v2Title")->setFocus();  // what the box shows does not move when the focus leaves it
    EXPECT_EQ(list("v2Genre")->lineEdit()->cursorPosition(), 0);
}

// QLineEdit applies its maximum length to text set by code as well as to typing, so a plain limit
// would cut these values. A later update could then write the shortened text back to the file.
TEST_F(Opening, ShowsTextsLongerThanTheTypingLimitsWhole) {
    V1BlockFields v1;
    v1.comment = std::string(30, 'c');  // ID3v1.0: the comment takes all 30 bytes
    open(file("long.mp3", Concat({builders::Tag(3, {TextFrame("TRCK", "12/15"), TextFrame("TYER", "2004-05")}),
                                  Audio(), V1Block(v1)})));
    EXPECT_EQ(edit("v1Comment")->text(), QString(30, 'c'));
    EXPECT_EQ(edit("v2TNR")->text(), "12/15");
    EXPECT_EQ(edit("v2Year")->text(), "2004-05");
}

TEST_F(Opening, ShowsUnicodeTextAsTheTagHoldsIt) {
    // TIT2 in encoding 1: UTF-16 with a little-endian byte order mark. The text holds a
    // Greek word and U+1F3B5, which UTF-16 writes as a surrogate pair.
    const std::u16string title = u"Μουσική \U0001F3B5";
    // The encoding byte 1, then the byte order mark FF FE, which says that the low byte of each
    // unit comes first.
    Bytes content = {1, 0xFF, 0xFE};
    // Low byte before high byte, to match the mark. U+1F3B5 is the pair D83C DFB5 and so becomes
    // 3C D8 B5 DF. The ten units of the title give 20 bytes after the three already there.
    for (char16_t unit : title) content.insert(content.end(), {uint8_t(unit & 0xFF), uint8_t(unit >> 8)});
    open(file("unicode.mp3", Concat({builders::Tag(3, {Frame23("TIT2", content)}), Audio()})));
    EXPECT_EQ(edit("v2Title")->text(), QString::fromStdU16String(title));
}

TEST_F(Opening, CommentLinesShowAsLinesAndGoBackUnchanged) {
    const auto path = file("lines.mp3", Concat({builders::Tag(3, {LanguageFrame("COMM", "first\nsecond")}), Audio()}));
    open(path);
    EXPECT_EQ(v2Comment(), "first\nsecond");
    // Two blocks mean that the line feed became a real paragraph break in the editor, not a
    // character inside one line.
    EXPECT_EQ(control<QPlainTextEdit>("v2Comment")->document()->blockCount(), 2);

    // Both sides of the comparison come from the module's own reader, before and after an update
    // without edits. The test therefore holds whatever form of line break the reader returns.
    mdlID3::ID3v2Tag before;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, before));
    update();
    mdlID3::ID3v2Tag after;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, after));
    EXPECT_EQ(after.Comment, before.Comment);
}

// The path goes to the module as the same bytes the file system has, and is not trimmed:
// a name may end in a space.
TEST_F(Opening, FileNameWithAnyCharactersNamesThatFile) {
    const auto path = file("  Μουσική – 曲 \"x\" 'y'.mp3 ", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}));
    // A decoy without tags. If the trailing space were lost on the way, the open would still
    // succeed, but on this file, and the titles checked below would be missing.
    file("  Μουσική – 曲 \"x\" 'y'.mp3", Audio());  // the trimmed name names another file
    open(path);
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(path));
    EXPECT_EQ(edit("v1Title")->text(), "V1 Title");
    EXPECT_EQ(edit("v2Title")->text(), "V2 Title");

    // The write must reach the same name as the read did, so the title is read back from the exact
    // path.
    edit("v1Title")->setText("Renamed");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    mdlID3::ID3v1Tag v1;
    ASSERT_TRUE(mdlID3::ReadID3v1(path, v1));
    EXPECT_EQ(v1.Title, L"Renamed");
}

// Cancelling is tried from both states: before any file was chosen, where the window must stay in
// its starting state, and with a file loaded, where fields, boxes, labels and path must stay as
// they were.
TEST_F(Opening, CancelChangesNothing) {
    cancelDialog();
    EXPECT_TRUE(box("chkv1")->isHidden());
    EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());
    EXPECT_EQ(edit("txtMp3File")->text(), "");

    const auto path = file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}));
    open(path);
    const QStringList infoBefore = InfoTexts(window);
    cancelDialog();
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(path));
    EXPECT_EQ(edit("v1Artist")->text(), "V1 Artist");
    EXPECT_EQ(edit("v2Artist")->text(), "V2 Artist");
    EXPECT_TRUE(box("chkv1")->isChecked());
    EXPECT_FALSE(box("chkv1")->isHidden());
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
    EXPECT_EQ(InfoTexts(window), infoBefore);
    EXPECT_TRUE(messages.empty());

    // The path still names the file: updating writes to it.
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
}

TEST_F(Opening, FileThatCannotBeReadIsReportedAndShownEmpty) {
    const auto path = file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}));
    open(path);
    // Never created, so the open fails on a path that does not exist.
    const auto gone = dir / "gone.mp3";
    open(gone);

    const Message message = onlyMessage();
    EXPECT_EQ(message.kind, MessageKind::Warning);
    // The path, the failed action and the system's reason are looked for separately, which leaves
    // the wording between them free.
    EXPECT_TRUE(message.text.contains(Shown(gone))) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains("could not be opened for reading")) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains("no such file or directory")) << message.text.toStdString();

    // Otherwise the window does what it does for any file the module cannot read.
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(gone));
    EXPECT_FALSE(box("chkv1")->isChecked());
    EXPECT_FALSE(box("chkv2")->isChecked());
    EXPECT_TRUE(control("frav1")->isHidden());
    EXPECT_TRUE(control("frav2")->isHidden());
    EXPECT_EQ(edit("v1Artist")->text(), "V1 Artist");
    EXPECT_EQ(edit("v2Artist")->text(), "V2 Artist");
    // Nothing is invented about a file that could not be read, and nothing that could only
    // fail is offered.
    for (const char* name : kInfoLabels) EXPECT_EQ(label(name), "") << name;
    // This differs from a readable file without tags, where the boxes are off as well but the
    // button stays on.
    EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());

    // A readable file makes the window whole again.
    open(path);
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: version 2.3");
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
}

TEST_F(Opening, FolderIsReportedAsNoRegularFile) {
    std::filesystem::create_directory(dir / "folder.mp3");
    open(dir / "folder.mp3");
    EXPECT_EQ(onlyMessage().text,
              "\"" + Shown(dir / "folder.mp3") + "\" could not be opened for reading: it is not a regular file.");
    // Empty, not "ID3 v1 tag: none": that text would be a statement about a file that was never
    // read.
    EXPECT_EQ(label("lblv1Vers"), "");
    EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());
}

TEST_F(Opening, FileWithoutReadPermissionIsReported) {
    // The superuser can read a file whatever its permission bits say, so the open would succeed
    // and there would be no message to check.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const auto locked = file("locked.mp3", Audio());
    // The default option replaces the permissions, so this clears the owner's read bit too.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    open(locked);
    EXPECT_TRUE(onlyMessage().text.contains("permission denied")) << onlyMessage().text.toStdString();
}

// The module's offsets are signed 32-bit: a file of 2 GiB opens, but the module refuses it.
TEST_F(Opening, FileOfTwoGiBIsReportedAsTooLarge) {
    const auto big = file("big.mp3", Audio(1));
    std::error_code ec;
    // 1 << 31 is 2147483648, one more than the largest signed 32-bit value, so this is the
    // smallest size that must be refused. The shift is done in uintmax_t because the result does
    // not fit a 32-bit int.
    std::filesystem::resize_file(big, std::uintmax_t{1} << 31, ec);  // sparse: no disk space taken
    if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
    open(big);
    EXPECT_EQ(onlyMessage().text, "\"" + Shown(big) +
                                      "\" could not be opened for reading: the file is 2 GiB or larger, more than "
                                      "this program handles.");
    EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());
    // An update attempted on the refused file must stay silent and leave its size as it was.
    update();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(std::filesystem::file_size(big), std::uintmax_t{1} << 31);
}

TEST_F(Opening, FaultInAReadEndsThatStepOnly) {
    open(file("both.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
    const auto other = file("other.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Other")}), Audio()}));
    // Every read of the file fails with a fault.
    mdlID3::SetFileHook([](mdlID3::FileOp op) -> bool {
        // Only reads throw; for other operations the hook returns true. The exception stands for a
        // fault inside a step, unlike a file that cannot be opened, which is reported and turns
        // the button off.
        if (op == mdlID3::FileOp::Read) throw std::bad_alloc();
        return true;
    });
    open(other);
    // The hook is set through a free function and not on the window, so it is removed at once,
    // before it can affect later reads.
    mdlID3::SetFileHook({});

    // The boxes keep their states, the fields show the records, the labels the fresh
    // audio record, and the update button is enabled; nothing is reported.
    EXPECT_TRUE(box("chkv1")->isChecked());
    EXPECT_TRUE(box("chkv2")->isChecked());
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(dir / "other.mp3"));
    // The first file showed 0:01. Zero shows that the label was filled from a new record and not
    // left over.
    EXPECT_EQ(label("lblLen"), "Length: 0:00");
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
    EXPECT_TRUE(messages.empty());
}

// Only the twelve fields on screen carry over to the next file; the others hold what the
// file's own tag holds, so updating never writes one song's lyrics into another.
TEST_F(Opening, UnshownFieldsNeverReachAnotherFile) {
    open(file("first.mp3",
              Concat({builders::Tag(3, {TextFrame("TIT2", "First"), LanguageFrame("USLT", "First lyrics"),
                                        TextFrame("TSRC", "GBAAA0000001"), LinkFrame("WOAR", "https://first.example/"),
                                        TextFrame("TPE2", "First band")}),
                      Audio()})));
    const auto second = file("second.mp3", Audio());
    open(second);
    // Opening a file without tags unchecked this box. It has to be checked again for the update to
    // write a v2 tag, which the read below relies on.
    box("chkv2")->click();
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");

    mdlID3::ID3v2Tag written;
    ASSERT_TRUE(mdlID3::ReadID3v2(second, written));
    EXPECT_EQ(written.Title, L"First");  // shown, so it carries over
    // This and the next three values had frames in the first file but have no field in the window,
    // so they must not follow the title into the second file.
    EXPECT_EQ(written.Lyrics, L"");
    EXPECT_EQ(written.ISRC, L"");
    EXPECT_EQ(written.ArtistURL, L"");
    EXPECT_EQ(written.Band, L"");
    EXPECT_EQ(written.Encoder, L"Tavrin MP3 Tagger");
}

// The counterpart of the test above: an update without edits rewrites the file's own tag, and the
// frames that have no field in the window must survive it.
TEST_F(Opening, UnshownFieldsOfTheFileItselfAreKept) {
    const auto path = file("own.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Own"), LanguageFrame("USLT", "Own lyrics"),
                                                                TextFrame("TPE2", "Own band")}),
                                              Audio()}));
    open(path);
    update();
    mdlID3::ID3v2Tag written;
    ASSERT_TRUE(mdlID3::ReadID3v2(path, written));
    EXPECT_EQ(written.Lyrics, L"Own lyrics");
    EXPECT_EQ(written.Band, L"Own band");
}

}  // namespace
}  // namespace windowtest
