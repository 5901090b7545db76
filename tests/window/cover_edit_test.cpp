// Setting, removing and saving the cover: from a picture file, a drop or the clipboard; what
// the update writes of it; what is refused, and when nothing is offered.
#include <QAction>
#include <QClipboard>
#include <QTest>

#include "window_fixture.h"

namespace windowtest {
namespace {

constexpr uint8_t kFront = 3, kBack = 4;

// The pictures the file holds, in the order they stand.
std::vector<mdlID3::Picture> PicturesOf(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report, mdlID3::ReadOptions{.Pictures = true}));
    std::vector<mdlID3::Picture> pictures;
    for (const mdlID3::Frame& f : tags.Tag.Frames)
        if (f.Kind == mdlID3::FrameKind::Picture) pictures.push_back(f.Image);
    return pictures;
}

std::string Described(const std::vector<mdlID3::Picture>& pictures) {
    std::string out;
    for (const auto& p : pictures)
        out += "[type " + std::to_string(p.Type) + ", " + p.MimeType + ", " + std::to_string(p.Data.size()) + " bytes] ";
    return out;
}

QByteArray AsQt(const Bytes& bytes) { return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())); }

const Bytes& Red() {
    static const Bytes red = Encoded({64, 64}, Qt::red, "PNG");
    return red;
}
const Bytes& Blue() {
    static const Bytes blue = Encoded({40, 40}, Qt::blue, "JPEG");
    return blue;
}

class CoverEdits : public WindowTest {
protected:
    void SetUp() override {
        // Ctrl+V reaches the active window only.
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // A title, a red front cover (when asked for), a blue back cover and a private frame.
    static Bytes Song(bool front = true) {
        std::vector<Bytes> frames = {TextFrame("TIT2", "Covered")};
        if (front) frames.push_back(PictureFrame("image/png", kFront, Red()));
        frames.push_back(PictureFrame("image/jpeg", kBack, Blue()));
        frames.push_back(Frame23("PRIV", Concat({Ascii("owner.example"), Bytes{9, 8, 7}})));
        return Concat({builders::Tag(3, frames, 64), Audio()});
    }

    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    void paste() { QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier); }
    bool shows(const QColor& color) { return !Thumbnail(window)->isHidden() && Near(CentreOf(Thumbnail(window)), color); }
};

// Every way to a new cover gives the same: shown at once, an unsaved edit, and after the
// update the front cover in the place of the old one, the back cover and the other frames kept.
TEST_F(CoverEdits, EveryWayToANewCoverWritesItAsTheFrontCover) {
    enum class Way { Dialog, DropOnThumbnail, DropOnWindow, DropOnTextBox, DropBytes, PasteFile, PasteBytes, PasteImage };
    const Bytes greenPng = Encoded({50, 30}, Qt::green, "PNG");
    const Bytes greenJpeg = Encoded({50, 30}, Qt::green, "JPEG");
    const Bytes greenBmp = Encoded({50, 30}, Qt::green, "BMP");
    const struct {
        const char* what;
        Way way;
        Bytes source;
        std::string mime;
        bool keptAsIs;  // else stored as PNG
    } rows[] = {
        {"the dialog, a JPEG", Way::Dialog, greenJpeg, "image/jpeg", true},
        {"the dialog, a BMP", Way::Dialog, greenBmp, "image/png", false},
        {"a file dropped on the thumbnail", Way::DropOnThumbnail, greenPng, "image/png", true},
        {"a file dropped on the window", Way::DropOnWindow, greenJpeg, "image/jpeg", true},
        {"a file dropped on a text box", Way::DropOnTextBox, greenPng, "image/png", true},
        {"a browser's picture dropped", Way::DropBytes, greenJpeg, "image/jpeg", true},
        {"a picture file copied", Way::PasteFile, greenPng, "image/png", true},
        {"PNG bytes copied", Way::PasteBytes, greenPng, "image/png", true},
        {"a drawing copied", Way::PasteImage, {}, "image/png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = file("song.mp3", Song());
        const auto source = file("new cover.picture", row.source);
        open(path);
        ASSERT_TRUE(shows(Qt::red));
        messages.clear();
        QMimeData data;
        switch (row.way) {
        case Way::Dialog:
            choices.push_back(Shown(source));
            button("cmdSetCover")->click();
            ASSERT_EQ(dialogs.size(), 2u);
            EXPECT_EQ(dialogs.back().first, "Select a cover picture");
            EXPECT_EQ(dialogs.back().second, "JPEG and PNG pictures (*.jpg *.jpeg *.png);;All files (*)");
            EXPECT_EQ(dialogFolders.back(), Shown(dir.path()));
            dialogs.clear();
            dialogFolders.clear();
            break;
        case Way::DropOnThumbnail: drop(source, Thumbnail(window)); break;
        case Way::DropOnWindow: drop(source); break;
        case Way::DropOnTextBox: drop(source, edit("v2Title")); break;
        case Way::DropBytes:
            data.setData("image/jpeg", AsQt(row.source));
            EXPECT_TRUE(dropOnto(&window, data));
            break;
        case Way::PasteFile: {
            auto* copied = new QMimeData;
            copied->setUrls({QUrl::fromLocalFile(Shown(source))});
            QGuiApplication::clipboard()->setMimeData(copied);
            paste();
            break;
        }
        case Way::PasteBytes: {
            auto* copied = new QMimeData;
            copied->setData("image/png", AsQt(row.source));
            QGuiApplication::clipboard()->setMimeData(copied);
            paste();
            break;
        }
        case Way::PasteImage: {
            QImage drawing(50, 30, QImage::Format_RGB32);
            drawing.fill(Qt::green);
            QGuiApplication::clipboard()->setImage(drawing);
            paste();
            break;
        }
        }
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].text.toStdString());
        EXPECT_EQ(edit("txtMp3File")->text(), Shown(path)) << "the song stays open";
        EXPECT_EQ(edit("v2Title")->text(), "Covered");
        EXPECT_TRUE(shows(Qt::green));
        EXPECT_TRUE(window.hasUnsavedEdits());

        update();
        EXPECT_EQ(onlyMessage().text, "Tags were updated.");
        const auto pictures = PicturesOf(path);
        ASSERT_EQ(pictures.size(), 2u) << Described(pictures);
        EXPECT_EQ(pictures[0].Type, kFront);
        EXPECT_EQ(pictures[0].MimeType, row.mime);
        EXPECT_EQ(pictures[0].Description, L"");
        if (row.keptAsIs) {
            EXPECT_EQ(pictures[0].Data, row.source);
        }
        const QImage stored = QImage::fromData(pictures[0].Data.data(), int(pictures[0].Data.size()));
        EXPECT_EQ(stored.size(), QSize(50, 30));
        EXPECT_EQ(pictures[1].Type, kBack);
        EXPECT_EQ(pictures[1].Data, Blue());
        std::vector<mdlID3::ID3v2Frame> frames;
        ASSERT_TRUE(mdlID3::ReadID3v2Frames(path, frames));
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.ID == L"PRIV"; }));
        // The thumbnail shows what the file now holds.
        EXPECT_TRUE(shows(Qt::green));
        EXPECT_FALSE(window.hasUnsavedEdits());
    }
}

// A file without a front cover gets one behind its other pictures; a file without an ID3v2
// tag gets a tag for it.
TEST_F(CoverEdits, FileWithoutAFrontCoverOrATagGetsOne) {
    const auto green = file("green.png", Encoded({20, 20}, Qt::green, "PNG"));
    const auto backOnly = file("back only.mp3", Song(false));
    open(backOnly);
    EXPECT_TRUE(shows(Qt::blue)) << "the first picture stands in for a front cover";
    EXPECT_FALSE(button("cmdRemoveCover")->isEnabled()) << "there is no front cover to remove";
    choices.push_back(Shown(green));
    button("cmdSetCover")->click();
    update();
    auto pictures = PicturesOf(backOnly);
    ASSERT_EQ(pictures.size(), 2u) << Described(pictures);
    EXPECT_EQ(pictures[0].Type, kBack);
    EXPECT_EQ(pictures[1].Type, kFront);

    const auto bare = file("bare.mp3", Audio());
    open(bare);
    EXPECT_FALSE(box("chkv2")->isChecked());
    drop(green);
    EXPECT_TRUE(box("chkv2")->isChecked());
    EXPECT_FALSE(control("frav2")->isHidden());
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    pictures = PicturesOf(bare);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].Type, kFront);
    EXPECT_EQ(pictures[0].Data, testutil::ReadFile(green));
}

// What cannot be a cover is refused with a message and changes nothing: the old cover stays
// shown and nothing waits to be saved.
TEST_F(CoverEdits, RefusesWhatCannotBeACover) {
    // A PNG whose bytes after its end chunk fill it up to a size: readers stop at that chunk.
    auto pngOfSize = [](qint64 size) {
        Bytes png = Encoded({8, 8}, Qt::green, "PNG");
        png.resize(size_t(size), 0);
        return png;
    };
    const Bytes jpeg = Encoded({100, 100}, Qt::green, "JPEG");
    const Bytes header(jpeg.begin(), jpeg.begin() + 20);  // a JPEG's header, then nothing
    const std::string letter = "This is a letter, not a picture.\n";
    const auto oversized = file("big.png", pngOfSize(16 * 1024 * 1024 + 1));
    const auto damaged = file("damaged.jpg", header);
    const auto text = file("letter.png", Bytes(letter.begin(), letter.end()));
    const QString tooLarge = "cannot be the cover: it is larger than 16 MB.";
    const QString unreadable = "cannot be the cover: it is not a picture this program can read.";
    const struct {
        const char* what;
        std::function<void()> act;
        QString message;
    } rows[] = {
        {"a file of 16 MB and a byte",
         [&] {
             choices.push_back(Shown(oversized));
             button("cmdSetCover")->click();
         },
         "\"" + Shown(oversized) + "\" " + tooLarge},
        {"a damaged picture, dropped", [&] { drop(damaged); }, "\"" + Shown(damaged) + "\" " + unreadable},
        {"a letter named as a picture",
         [&] {
             choices.push_back(Shown(text));
             button("cmdSetCover")->click();
         },
         "\"" + Shown(text) + "\" " + unreadable},
        {"a file that is gone",
         [&] {
             choices.push_back(Shown(dir / "gone.png"));
             button("cmdSetCover")->click();
         },
         "\"" + Shown(dir / "gone.png") + "\" cannot be the cover: it could not be read (no such file or directory)."},
        {"16 MB and a byte copied",
         [&] {
             auto* copied = new QMimeData;
             copied->setData("image/png", AsQt(pngOfSize(16 * 1024 * 1024 + 1)));
             QGuiApplication::clipboard()->setMimeData(copied);
             paste();
         },
         "The picture on the clipboard " + tooLarge},
        {"damaged bytes dropped",
         [&] {
             QMimeData data;
             data.setData("image/jpeg", AsQt(header));
             EXPECT_TRUE(dropOnto(&window, data));
         },
         "The dropped picture " + unreadable},
        {"text copied",
         [&] { QGuiApplication::clipboard()->setText("not a picture"); paste(); },
         "The clipboard holds no picture."},
    };
    const auto path = file("song.mp3", Song());
    open(path);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        messages.clear();
        row.act();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, MessageKind::Warning);
        EXPECT_EQ(messages[0].text, row.message);
        EXPECT_TRUE(shows(Qt::red));
        EXPECT_FALSE(window.hasUnsavedEdits());
        EXPECT_EQ(edit("txtMp3File")->text(), Shown(path));
    }
    EXPECT_EQ(testutil::ReadFile(path), Song());

    // Up to 16 MB is a cover.
    const auto largest = file("largest.png", pngOfSize(16 * 1024 * 1024));
    messages.clear();
    choices.push_back(Shown(largest));
    button("cmdSetCover")->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(shows(Qt::green));
}

// Ctrl+V in a text box pastes text there, even with a picture on the clipboard.
TEST_F(CoverEdits, CtrlVInATextBoxPastesText) {
    open(file("song.mp3", Song()));
    auto* copied = new QMimeData;
    copied->setText("pasted");
    copied->setData("image/png", AsQt(Encoded({8, 8}, Qt::green, "PNG")));
    QGuiApplication::clipboard()->setMimeData(copied);
    QLineEdit* title = edit("v2Title");
    title->setFocus();
    title->selectAll();
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(title->text(), "pasted");
    EXPECT_TRUE(shows(Qt::red));
}

// Removing takes the front cover alone; the thumbnail shows what is left, as the file will.
TEST_F(CoverEdits, RemoveTakesTheFrontCoverAlone) {
    const auto path = file("song.mp3", Song());
    open(path);
    ASSERT_TRUE(button("cmdRemoveCover")->isEnabled());
    button("cmdRemoveCover")->click();
    EXPECT_TRUE(shows(Qt::blue));
    EXPECT_FALSE(button("cmdRemoveCover")->isEnabled());
    EXPECT_TRUE(window.hasUnsavedEdits());
    update();
    EXPECT_EQ(onlyMessage().text, "Tags were updated.");
    const auto pictures = PicturesOf(path);
    ASSERT_EQ(pictures.size(), 1u) << Described(pictures);
    EXPECT_EQ(pictures[0].Type, kBack);
    EXPECT_EQ(pictures[0].Data, Blue());
    EXPECT_TRUE(shows(Qt::blue));
    EXPECT_FALSE(window.hasUnsavedEdits());

    // A cover set and removed again before an update leaves nothing to save.
    choices.push_back(Shown(file("green.png", Encoded({8, 8}, Qt::green, "PNG"))));
    button("cmdSetCover")->click();
    EXPECT_TRUE(window.hasUnsavedEdits());
    button("cmdRemoveCover")->click();
    EXPECT_FALSE(window.hasUnsavedEdits());
    EXPECT_TRUE(shows(Qt::blue));
}

// A new or removed cover is an edit like any other: leaving the file asks about it, and
// Discard leaves the file as it was.
TEST_F(CoverEdits, UnsavedCoverIsAskedAboutBeforeLeaving) {
    const auto path = file("song.mp3", Song());
    open(path);
    drop(file("green.png", Encoded({8, 8}, Qt::green, "PNG")));
    answers = {Answer::Discard};
    open(file("next.mp3", Audio()));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains("have not been saved"));
    EXPECT_EQ(testutil::ReadFile(path), Song());
    EXPECT_TRUE(Thumbnail(window)->isHidden());

    // The next file starts with its own cover, not the one set before.
    open(path);
    EXPECT_TRUE(shows(Qt::red));
    EXPECT_FALSE(window.hasUnsavedEdits());
}

// "Save cover as…" writes the picture's bytes as the tag holds them, also when Qt cannot
// decode them, and a new cover's bytes before it is saved.
TEST_F(CoverEdits, SaveCoverAsWritesTheStoredBytes) {
    const Bytes jpeg = Encoded({30, 30}, Qt::red, "JPEG");
    const Bytes damaged(jpeg.begin(), jpeg.begin() + 20);
    const Bytes green = Encoded({8, 8}, Qt::green, "PNG");
    std::filesystem::create_directory(dir / "out");
    const struct {
        const char* what;
        Bytes stored;
        std::string mime;
        const char* suggested;
        QString filter;
    } rows[] = {
        {"a JPEG", jpeg, "image/jpeg", "cover.jpg", "JPEG pictures (*.jpg *.jpeg);;All files (*)"},
        {"a PNG stored as JPEG", green, "image/jpeg", "cover.png", "PNG pictures (*.png);;All files (*)"},
        {"a damaged JPEG", damaged, "image/jpeg", "cover.jpg", "JPEG pictures (*.jpg *.jpeg);;All files (*)"},
        {"bytes of no known kind", Bytes{1, 2, 3, 4, 5}, "image/x-mine", "cover.bin", "All files (*)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        open(file("song.mp3", Concat({builders::Tag(3, {PictureFrame(row.mime, kFront, row.stored)}), Audio()})));
        ASSERT_TRUE(button("cmdSaveCover")->isEnabled());
        saveDialogs.clear();
        const auto out = dir / "out" / "saved";
        saveChoices.push_back(Shown(out));
        button("cmdSaveCover")->click();
        ASSERT_EQ(saveDialogs.size(), 1u);
        EXPECT_EQ(saveDialogs[0].title, "Save the cover as");
        EXPECT_EQ(saveDialogs[0].suggested, Shown(dir / row.suggested));
        EXPECT_EQ(saveDialogs[0].filter, row.filter);
        EXPECT_EQ(testutil::ReadFile(out), row.stored);
        EXPECT_TRUE(messages.empty());
    }

    // A cover set and not yet saved is what is written.
    choices.push_back(Shown(file("green.png", green)));
    button("cmdSetCover")->click();
    saveChoices.push_back(Shown(dir / "out" / "new.png"));
    button("cmdSaveCover")->click();
    EXPECT_EQ(testutil::ReadFile(dir / "out" / "new.png"), green);

    // Cancel writes nothing; a folder that is gone is reported.
    saveChoices.push_back(QString());
    button("cmdSaveCover")->click();
    EXPECT_TRUE(messages.empty());
    saveChoices.push_back(Shown(dir / "gone" / "cover.png"));
    button("cmdSaveCover")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(messages[0].text.startsWith("The cover could not be saved to \"" + Shown(dir / "gone" / "cover.png") + "\": "))
        << messages[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

// The thumbnail's context menu offers the same as the buttons, and Ctrl+V.
TEST_F(CoverEdits, ContextMenuOffersWhatTheButtonsDo) {
    open(file("song.mp3", Song()));
    QLabel* cover = Thumbnail(window);
    EXPECT_EQ(cover->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction* action : cover->actions()) texts << action->text();
    EXPECT_EQ(texts, QStringList({"Set cover…", "Paste cover", "Remove cover", "Save cover as…"}));
    EXPECT_EQ(cover->actions()[1]->shortcut(), QKeySequence(QKeySequence::Paste));

    cover->actions()[2]->trigger();  // Remove cover
    EXPECT_TRUE(shows(Qt::blue));
    EXPECT_FALSE(cover->actions()[2]->isEnabled());
    auto* copied = new QMimeData;
    copied->setData("image/png", AsQt(Encoded({8, 8}, Qt::green, "PNG")));
    QGuiApplication::clipboard()->setMimeData(copied);
    cover->actions()[1]->trigger();  // Paste cover
    EXPECT_TRUE(shows(Qt::green));
    EXPECT_TRUE(cover->actions()[2]->isEnabled());

    // The full-size view shows the new cover.
    QTest::mouseDClick(cover, Qt::LeftButton);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].size(), QSize(8, 8));
}

// Nothing offers to change a cover where no file can be changed; a picture dropped then is
// opened as a file, as any file is.
TEST_F(CoverEdits, NothingIsOfferedWhereNoFileCanBeChanged) {
    for (const char* name : {"cmdSetCover", "cmdRemoveCover", "cmdSaveCover"}) EXPECT_FALSE(button(name)->isEnabled()) << name;
    auto* copied = new QMimeData;
    copied->setData("image/png", AsQt(Red()));
    QGuiApplication::clipboard()->setMimeData(copied);
    paste();
    EXPECT_TRUE(messages.empty());
    QMimeData bytes;
    bytes.setData("image/png", AsQt(Red()));
    EXPECT_FALSE(dropOnto(&window, bytes));

    // A picture file with a tag in front of it: its tag and cover are shown, and may be saved
    // elsewhere, but not changed.
    const Bytes taggedBytes =
        Concat({builders::Tag(3, {PictureFrame("image/png", kFront, Red())}), Encoded({4, 4}, Qt::blue, "PNG")});
    const auto tagged = file("tagged.png", taggedBytes);
    open(tagged);
    EXPECT_TRUE(shows(Qt::red));
    EXPECT_FALSE(button("cmdSetCover")->isEnabled());
    EXPECT_FALSE(button("cmdRemoveCover")->isEnabled());
    EXPECT_TRUE(button("cmdSaveCover")->isEnabled());
    messages.clear();
    paste();
    EXPECT_TRUE(messages.empty());
    const auto green = file("green.png", Encoded({8, 8}, Qt::green, "PNG"));
    drop(green);
    EXPECT_EQ(edit("txtMp3File")->text(), Shown(green));
    EXPECT_EQ(testutil::ReadFile(tagged), taggedBytes);
}

}  // namespace
}  // namespace windowtest
