// "Frames…" and Ctrl+I: every frame of the ID3v2 tag as the file holds it, in the editor where
// the file can be updated and read-only where it cannot, so that the user sees what an update
// keeps. On files tagged as Picard and iTunes tag them, the list holds every frame mutagen
// reads, in its order, with mutagen's values.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "tools.h"
#include "window_fixture.h"

namespace windowtest {
namespace {

// Opens built and real tagged files in the window, asks for the frame list by the button or
// Ctrl+I, and compares the rows captured in frameLists with the expected ones. FramesList makes
// the window active; RealFrames adds the check that the styled files can be used and takes one
// style's name as its parameter. Each list shown adds one entry to frameLists, which a test does
// not empty, so its size is checked after a request and before an entry is read. For the real
// files the expected rows are the JSON a Python script prints, matched by position.
class FramesList : public WindowTest {
protected:
    void SetUp() override {
        // Ctrl+I reaches the active window only.
        window.show();
        QApplication::setActiveWindow(&window);
        // A fatal failure in SetUp keeps the test body from running, so no check below fails
        // merely because the key press reached no window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void pressCtrlI() { QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier); }
};

TEST_F(FramesList, ShowsEachKindOfFrameAsTheTagHoldsIt) {
    const Bytes png = Encoded({24, 16}, Qt::blue, "PNG");
    auto text24 = [](const std::string& id, const std::string& text) { return builders::Frame24(id, Latin1Text(text)); };
    // ID3v2.4 text frames: encoding 0, strings separated by a zero byte.
    const Bytes list = builders::Frame24("TPE1", Concat({Bytes{0}, Ascii("One"), Bytes{0}, Ascii("Two")}));
    const Bytes comment = builders::Frame24("COMM", Concat({Bytes{0}, Ascii("eng"), Bytes{0}, Ascii("first\r\nsecond")}));
    const Bytes user = builders::Frame24("TXXX", Concat({Bytes{0}, Ascii("replaygain_track_gain"), Bytes{0}, Ascii("-6.20 dB")}));
    auto picture24 = [](const std::string& mime, uint8_t type, const std::string& desc, const Bytes& data) {
        return builders::Frame24("APIC", Concat({Bytes{0}, Ascii(mime), Bytes{0, type}, Ascii(desc), Bytes{0}, data}));
    };
    const Bytes tag = builders::Tag(
        4,
        {text24("TIT2", "Title"), list, text24("TDRC", "2004-05-06T07:08"), comment, user,
         builders::Frame24("WOAR", Ascii("https://artist.example/")), picture24("image/png", 3, "", png),
         picture24("image/jpeg", 4, "back", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}),
         picture24("image/jpeg", 99, "odd", Bytes{1}),
         builders::Frame24("UFID", Concat({Ascii("http://musicbrainz.org"), Bytes{0}, Ascii("7e3f2b1a-4c5d")})),
         builders::Frame24("PRIV", Concat({Ascii("WM/MediaClassPrimaryID"), Bytes{0}, Bytes{0xBC, 0x7D, 0x60, 0xD1}})),
         builders::Frame24("MCDI", Bytes(10, 7))},
        64);
    const auto path = file("song.mp3", Concat({tag, Audio()}));
    open(path);
    ASSERT_TRUE(control<QPushButton>("cmdFrames")->isEnabled());
    control<QPushButton>("cmdFrames")->click();
    const std::vector<FrameList>& frameLists = editorSessions;
    ASSERT_EQ(frameLists.size(), 1u);
    EXPECT_EQ(frameLists[0].title, "The ID3v2.4 tag of \"" + Shown(path) + "\"");
    const QList<FrameRow> expected = {
        {"TIT2", {"Title"}},
        {"TPE1", {"One", "Two"}},
        {"TDRC", {"2004-05-06T07:08"}},
        {"COMM::eng", {"first\r\nsecond"}},
        {"TXXX:replaygain_track_gain", {"-6.20 dB"}},
        {"WOAR", {"https://artist.example/"}},
        {"APIC:", {"Front cover: PNG, 24 × 16 pixels, " + QString::number(png.size()) + " bytes"}},
        {"APIC:back", {"Back cover: image/jpeg, 6 bytes"}},
        {"APIC:odd", {"Picture type 99: image/jpeg, 1 bytes"}},
        {"UFID:http://musicbrainz.org", {"7e3f2b1a-4c5d"}},
        {"PRIV:WM/MediaClassPrimaryID", {"4 bytes: bc 7d 60 d1"}},
        {"MCDI", {"10 bytes"}},
    };
    ASSERT_EQ(frameLists[0].rows.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(frameLists[0].rows[i].key, expected[i].key);
        EXPECT_EQ(frameLists[0].rows[i].values, expected[i].values) << expected[i].key.toStdString();
    }
    // The list is of the file: edits in the window do not change it.
    edit("v2Title")->setText("Edited");
    pressCtrlI();
    ASSERT_EQ(frameLists.size(), 2u);
    EXPECT_EQ(frameLists[1].rows, frameLists[0].rows);
}

// Offered wherever the file holds an ID3v2 tag, also one that cannot be changed; not where
// it holds none.
// The editor wherever the file can be updated, a tag or none; the read-only list where it holds
// a tag and cannot be changed; nothing where there is neither.
TEST_F(FramesList, IsOfferedWhereThereIsATagOrOneCanBeWritten) {
    EXPECT_FALSE(control<QPushButton>("cmdFrames")->isEnabled());
    pressCtrlI();
    const auto bare = file("bare.mp3", Audio());
    open(bare);
    ASSERT_TRUE(control<QPushButton>("cmdFrames")->isEnabled());
    pressCtrlI();
    ASSERT_EQ(editorSessions.size(), 1u);
    EXPECT_EQ(editorSessions[0].title, "A new ID3v2 tag of \"" + Shown(bare) + "\"");
    EXPECT_TRUE(frameLists.empty());

    box("chkv2")->click();
    update();
    pressCtrlI();
    ASSERT_EQ(editorSessions.size(), 2u);
    EXPECT_EQ(editorSessions[1].title, "The ID3v2.3 tag of \"" + Shown(bare) + "\"");

    const std::string letter = "a letter";
    open(file("letter.mp3", Concat({builders::Tag(3, {TextFrame("TIT2", "Letter")}), Bytes(letter.begin(), letter.end())})));
    EXPECT_FALSE(control<QPushButton>("cmdUpdate")->isEnabled());
    pressCtrlI();
    ASSERT_EQ(frameLists.size(), 1u);
    EXPECT_EQ(frameLists[0].rows, QList<FrameRow>({{"TIT2", {"Letter"}}}));

    open(dir / "gone.mp3");
    EXPECT_FALSE(control<QPushButton>("cmdFrames")->isEnabled());
}

// mutagen gives a timestamp with a space where ISO 8601's "T" stands.
const QStringList kTimestamps = {"TDRC", "TDOR", "TDRL", "TDEN", "TDTG"};

// Only types 3 and 4 have a name here; another type, such as 0, gives "Picture type 0". A styled
// file with a picture the window names differently needs a case of its own.
QString PictureTypeOf(int type) {
    switch (type) {
    case 3: return "Front cover";
    case 4: return "Back cover";
    default: return "Picture type " + QString::number(type);
    }
}

class RealFrames : public FramesList, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // This override replaces the base's SetUp, so the window becomes active only through this
        // call.
        FramesList::SetUp();
        ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem();
    }
};

TEST_P(RealFrames, ListsEveryFrameWithMutagensValues) {
    const std::string style = GetParam();
    const auto path = dir / (style + ".mp3");
    std::filesystem::copy_file(RealStyles::Get().file(style), path);
    const Outcome out = RunTool({INTEROP_PYTHON, "-B", WINDOW_TEST_DIR "/mutagen_frames.py", path.string()});
    ASSERT_EQ(out.status, 0) << out.output;
    const QJsonArray frames = QJsonDocument::fromJson(QByteArray::fromStdString(out.output)).array();
    ASSERT_FALSE(frames.isEmpty()) << out.output;

    open(path);
    pressCtrlI();
    ASSERT_EQ(editorSessions.size(), 1u);
    const QList<FrameRow>& rows = editorSessions[0].rows;
    QStringList keys, expectedKeys;
    for (const FrameRow& row : rows) keys << row.key;
    for (const QJsonValue& f : frames) expectedKeys << f["key"].toString();
    ASSERT_EQ(keys, expectedKeys);

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject f = frames[i].toObject();
        const QString kind = f["kind"].toString();
        SCOPED_TRACE(keys[i].toStdString() + " (" + kind.toStdString() + ")");
        if (kind == "text" || kind == "url") {
            QStringList values;
            for (const QJsonValue& v : f["values"].toArray()) values << v.toString();
            QStringList shown = rows[i].values;
            if (kTimestamps.contains(keys[i].left(4)))
                for (QString& value : shown) value.replace(u'T', u' ');
            EXPECT_EQ(shown, values);
        } else if (kind == "picture") {
            const QJsonObject p = f["values"].toObject();
            const QByteArray data = QByteArray::fromHex(p["data"].toString().toLatin1());
            const QImage image = QImage::fromData(data);
            ASSERT_FALSE(image.isNull());
            ASSERT_EQ(rows[i].values.size(), 1);
            const QString shown = rows[i].values[0];
            EXPECT_TRUE(shown.startsWith(PictureTypeOf(p["type"].toInt()) + ": ")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral(" %1 × %2 pixels, ").arg(image.width()).arg(image.height())))
                << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral(", %1 bytes").arg(data.size()))) << shown.toStdString();
        } else if (kind == "owner") {
            const QByteArray data = QByteArray::fromHex(f["values"].toString().toLatin1());
            EXPECT_EQ(rows[i].values, QStringList({QString::fromLatin1(data)}));  // printable in these styles
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RealTags, RealFrames, testing::Values("picard24", "picard23", "itunes23", "itunes_exthdr23"));

}  // namespace
}  // namespace windowtest
