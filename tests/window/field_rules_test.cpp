// The ID3v2 boxes follow the module's field rules: what a box shows is the document's value
// (the comment without description, a list joined with "; "), and a typed edit stores the
// bytes the same edit given to the document stores, or is refused with the document's reason
// before anything is written.
#include <string>
#include <vector>

#include "window_fixture.h"
#include "written_tag.h"

namespace windowtest {
namespace {

using FieldRules = WindowTest;

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes FrameOf(int version, const std::string& id, const Bytes& content) {
    return version == 4 ? Frame24(id, content) : Frame23(id, content);
}

Bytes CommentContent(const std::string& language, const std::string& description, const std::string& text) {
    return Concat({{0}, Str(language), Str(description), {0}, Str(text)});
}

// A tag of the version with the link and the encoder set, so that the window's defaults for
// those boxes stay out of the comparison, and the frames given.
Bytes TagWith(int version, std::vector<Bytes> frames) {
    frames.push_back(FrameOf(version, "TENC", Latin1Text("Enc")));
    frames.push_back(FrameOf(version, "WXXX", Bytes{0, 0, 'h', 't', 't', 'p', ':', '/', '/', 'x', '/'}));
    return Concat({builders::Tag(uint8_t(version), frames, 256), Audio()});
}

mdlID3::FrameTag FramesOf(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report)) << mdlID3::Describe(report);
    return tags.Tag;
}

// id=content of every frame of the file's leading tag, for a readable difference.
std::vector<std::string> StoredFrames(const std::filesystem::path& path) {
    std::vector<std::string> out;
    for (const written::Frame& f : written::Frames(testutil::ReadFile(path)))
        out.push_back(f.id + "=" + std::string(f.content.begin(), f.content.end()));
    return out;
}

std::vector<mdlID3::Text> ValuesAt(const std::filesystem::path& path, const mdlID3::Text& key) {
    const mdlID3::FrameTag tag = FramesOf(path);
    const mdlID3::Frame* frame = mdlID3::FindFrame(tag, key);
    return frame ? frame->Values : std::vector<mdlID3::Text>{{L"(no frame)"}};
}

// The control's text is typed (set as a user's typing leaves it).
void Type(frmMain& window, const char* control, const QString& text) {
    QWidget* widget = window.findChild<QWidget*>(QLatin1String(control));
    ASSERT_NE(widget, nullptr) << control;
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) box->setPlainText(text);
    else if (auto* list = qobject_cast<QComboBox*>(widget)) list->setEditText(text);
    else qobject_cast<QLineEdit*>(widget)->setText(text);
}

// What a box shows on opening: the document's comment, lists joined; never a described comment.
TEST_F(FieldRules, BoxesShowTheDocumentsValues) {
    const struct {
        const char* what;
        int version;
        std::vector<Bytes> frames;
        const char* control;
        QString shown;
    } cases[] = {
        {"only iTunes' comment", 3, {Frame23("COMM", CommentContent("eng", "iTunSMPB", " 00000000 00000210"))}, "v2Comment", ""},
        {"a German comment beside iTunes'", 3,
         {Frame23("COMM", CommentContent("eng", "iTunNORM", " 0000031C")), Frame23("COMM", CommentContent("deu", "", "Kommentar"))},
         "v2Comment", "Kommentar"},
        {"two artists", 4, {Frame24("TPE1", Str(std::string("\0A\0B", 4)))}, "v2Artist", "A; B"},
        {"two genres", 4, {Frame24("TCON", Str(std::string("\0Jazz\0(17)", 10)))}, "v2Genre", "Jazz; Rock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(file("shown.mp3", TagWith(c.version, c.frames)));
        QWidget* widget = window.findChild<QWidget*>(QLatin1String(c.control));
        if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) EXPECT_EQ(box->toPlainText(), c.shown);
        else if (auto* list = qobject_cast<QComboBox*>(widget)) EXPECT_EQ(list->currentText(), c.shown);
        else EXPECT_EQ(qobject_cast<QLineEdit*>(widget)->text(), c.shown);
        EXPECT_FALSE(window.hasUnsavedEdits());
    }
}

// A typed edit stores what the document stores for the same edit, byte for byte, and the form
// the field's rules give it.
TEST_F(FieldRules, AnEditStoresWhatTheDocumentStores) {
    const struct {
        const char* what;
        int version;
        std::vector<Bytes> frames;
        const char* control;
        QString typed;
        const char* name;
        std::vector<mdlID3::Text> values;
        const wchar_t* key;
        std::vector<mdlID3::Text> stored;
    } cases[] = {
        {"a comment beside iTunes' own", 4, {Frame24("COMM", CommentContent("eng", "iTunSMPB", " 00000000 00000210"))},
         "v2Comment", "Mine", "comment", {L"Mine"}, L"COMM::eng", {L"Mine"}},
        {"a German comment", 3, {Frame23("COMM", CommentContent("deu", "", "Kommentar"))}, "v2Comment", "Neu", "comment",
         {L"Neu"}, L"COMM::deu", {L"Neu"}},
        {"genre in 2.4", 4, {Frame24("TIT2", Latin1Text("T"))}, "v2Genre", "Jazz", "genre", {L"Jazz"}, L"TCON", {L"Jazz"}},
        {"genre in 2.3", 3, {Frame23("TIT2", Latin1Text("T"))}, "v2Genre", "Jazz", "genre", {L"Jazz"}, L"TCON", {L"(8)Jazz"}},
        {"two artists in 2.4", 4, {Frame24("TPE1", Latin1Text("X"))}, "v2Artist", "A; B", "artist", {L"A", L"B"}, L"TPE1",
         {L"A", L"B"}},
        {"a list edited in 2.4", 4, {Frame24("TPE1", Str(std::string("\0A\0B", 4)))}, "v2Artist", "A; C", "artist",
         {L"A", L"C"}, L"TPE1", {L"A", L"C"}},
        {"a year over a date", 4, {Frame24("TDRC", Latin1Text("2001-05-03"))}, "v2Year", "2010", "year", {L"2010"}, L"TDRC",
         {L"2010"}},
        {"a year over a 2.3 date", 3, {Frame23("TYER", Latin1Text("2001")), Frame23("TDAT", Latin1Text("0305"))}, "v2Year",
         "2010", "year", {L"2010"}, L"TYER", {L"2010"}},
        {"an emptied German comment", 3, {Frame23("COMM", CommentContent("deu", "", "Kommentar"))}, "v2Comment", "",
         "comment", {}, L"COMM::deu", {L"(no frame)"}},
        {"a track and count", 3, {Frame23("TRCK", Latin1Text("1"))}, "v2TNR", "4/9", "track", {L"4/9"}, L"TRCK", {L"4/9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = TagWith(c.version, c.frames);
        const auto typed = file("typed.mp3", input);
        open(typed);
        Type(window, c.control, c.typed);
        update();
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");

        const auto given = file("given.mp3", input);
        mdlID3::TagDocument document;
        mdlID3::Report report;
        ASSERT_TRUE(mdlID3::ReadDocument(given, document, report));
        std::string why;
        ASSERT_TRUE(mdlID3::SetField(document, c.name, c.values, why)) << why;
        ASSERT_TRUE(mdlID3::SaveDocument(document, report)) << mdlID3::Describe(report);

        EXPECT_EQ(StoredFrames(typed), StoredFrames(given));
        EXPECT_TRUE(testutil::ReadFile(typed) == testutil::ReadFile(given)) << "the files differ beyond their frames";
        EXPECT_EQ(ValuesAt(typed, c.key), c.stored);
    }
}

// A new tag takes the same rules: the genre by its name in 2.4, a list as a list.
TEST_F(FieldRules, ANewTagStoresTheFieldsByTheirRules) {
    const auto path = file("bare.mp3", Audio());
    open(path);
    box("chkv2")->click();
    list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText("2.4"));
    Type(window, "v2Genre", "Jazz");
    Type(window, "v2Artist", "A; B");
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    EXPECT_EQ(ValuesAt(path, L"TCON"), std::vector<mdlID3::Text>{L"Jazz"});
    EXPECT_EQ(ValuesAt(path, L"TPE1"), (std::vector<mdlID3::Text>{L"A", L"B"}));
}

// A value the field cannot hold is refused with the field's reason, and nothing is written:
// neither the ID3v2 tag nor the ID3v1 block whose edit came with it.
TEST_F(FieldRules, AValueTheFieldCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const Bytes input = Concat({TagWith(3, {Frame23("TRCK", Latin1Text("1"))}), V1Block(ShownV1Fields())});
    const struct {
        const char* control;
        QString typed;
        const char* said;
    } cases[] = {
        // The box takes three characters of what is typed.
        {"v2TNR", "Kitchen Sink Deluxe", "track: \"Kit\" is not a number"},
        {"v2Year", "99", "year: \"99\" is not a year of four digits"},
        {"v2Genre", "(999)", "genre: \"(999)\" is not a genre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const auto path = file("refused.mp3", input);
        open(path);
        edit("v1Title")->setText("Changed");
        Type(window, c.control, c.typed);
        update();
        const Message shown = onlyMessage();
        EXPECT_EQ(shown.kind, MessageKind::Warning);
        EXPECT_TRUE(shown.text.contains(QString::fromUtf8(c.said))) << shown.text.toStdString();
        EXPECT_EQ(testutil::ReadFile(path), input);
        EXPECT_TRUE(window.hasUnsavedEdits());
        answers.push_back(Answer::Discard);
    }
}

}  // namespace
}  // namespace windowtest
