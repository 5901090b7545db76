// A file that is not MP3 audio (a picture, another audio format, an empty file, text) opens
// with its tags shown and one message, and nothing offers to change it.
#include <QBuffer>
#include <QCloseEvent>
#include <QTest>

#include "tools.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

class NotAudio : public WindowTest {
protected:
    // Ctrl+S reaches the active window only.
    void SetUp() override {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // ffmpeg's own output of a short tone in the format the name's extension gives.
    Bytes madeByFfmpeg(const std::string& name) {
        const auto path = dir / name;
        const Outcome out = RunTool({FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                                 path.string()});
        EXPECT_EQ(out.status, 0) << out.output;
        return std::filesystem::exists(path) ? testutil::ReadFile(path) : Bytes{};
    }

    static QString Expected(const std::filesystem::path& path, const QString& why) {
        return "\"" + Shown(path) + "\" is not MP3 audio (" + why + "); its tags are shown but it will not be changed.";
    }
};

Bytes Png() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

TEST_F(NotAudio, OpensWithOneMessageAndOffersNoUpdate) {
    const std::string letter = "This is a letter, not a song.\n";
    // A PNG chunk and a WAV data chunk that hold MPEG frames: the module goes by what the file
    // is, not by frames its bytes happen to contain.
    const Bytes pngWithFrames =
        Concat({Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                Bytes{0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0, 0x90, 0x91, 0x68, 0x36},
                Bytes{0, 0, 0x1A, 0x10, 'z', 'T', 'X', 't'}, Audio(16)});
    const Bytes wavWithMpeg = Concat({Ascii("RIFF"), Bytes{0x34, 0x1A, 0, 0}, Ascii("WAVEfmt "),
                                      Bytes{16, 0, 0, 0, 0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0},
                                      Ascii("data"), Bytes{0x10, 0x1A, 0, 0}, Audio(16)});
    const struct {
        const char* name;
        Bytes bytes;
        QString why;
        QString title;  // what v2Title shows: the file's own tag, where it has one
    } rows[] = {
        {"picture.mp3", Png(), "it looks like a PNG image", ""},
        {"frames in a picture.mp3", pngWithFrames, "it looks like a PNG image", ""},
        {"sound.mp3", madeByFfmpeg("tone.wav"), "it looks like a WAV file", ""},
        {"frames in a sound.mp3", wavWithMpeg, "it looks like a WAV file", ""},
        {"lossless.mp3", madeByFfmpeg("tone.flac"), "it looks like a FLAC file", ""},
        {"empty.mp3", Bytes{}, "it looks like an empty file", ""},
        {"letter.mp3", Bytes(letter.begin(), letter.end()), "no MPEG audio was found in it", ""},
        {"tagged picture.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "A tagged picture")}), Png()}),
         "it looks like a PNG image", "A tagged picture"},
        {"tagged letter.mp3", Concat({builders::Tag(4, {builders::Frame24("TIT2", Latin1Text("Letter"))}),
                                      Bytes(letter.begin(), letter.end())}),
         "no MPEG audio was found in it", "Letter"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = file(row.name, row.bytes);
        // A file with tags and audio first: what it showed must not linger.
        open(file("song.mp3", Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())})));
        messages.clear();
        open(path);

        const Message message = onlyMessage();
        EXPECT_EQ(message.kind, MessageKind::Warning);
        EXPECT_EQ(message.text, Expected(path, row.why));
        EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());
        for (const char* name : {"lblMPEG", "lblLen", "lblkBit", "lblFreq", "lblCopy", "lblOrig", "lblCRC",
                                 "lblEmphasis", "lblv1Vers", "lblv2Vers"})
            EXPECT_EQ(label(name), "") << name;
        EXPECT_EQ(box("chkv2")->isChecked(), !row.title.isEmpty());
        if (!row.title.isEmpty()) {
            EXPECT_EQ(edit("v2Title")->text(), row.title);
        }

        // Edits, Ctrl+S and closing change nothing, and nothing is asked.
        edit("v2Title")->setText("Never written");
        box("chkv1")->click();
        messages.clear();
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        control<QPushButton>("cmdUpdate")->click();
        EXPECT_FALSE(window.hasUnsavedEdits());
        QCloseEvent close;
        QApplication::sendEvent(&window, &close);
        EXPECT_TRUE(close.isAccepted());
        window.show();
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(testutil::ReadFile(path), row.bytes);
    }
}

// The file it was is no guide to the next: an MP3 opened afterwards can be updated again.
TEST_F(NotAudio, NextMp3CanBeUpdatedAgain) {
    open(file("empty.mp3", Bytes{}));
    const auto song = file("song.mp3", Concat({ShownV2Tag(), Audio()}));
    open(song);
    EXPECT_TRUE(control<QPushButton>("cmdUpdate")->isEnabled());
    EXPECT_EQ(label("lblv2Vers"), "ID3 v2 tag: version 2.3");
    edit("v2Title")->setText("Saved");
    messages.clear();
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    mdlID3::ID3v2Tag stored;
    ASSERT_TRUE(mdlID3::ReadID3v2(song, stored));
    EXPECT_EQ(stored.Title, L"Saved");
}

}  // namespace
}  // namespace windowtest
