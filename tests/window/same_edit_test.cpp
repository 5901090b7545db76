// One edit, three programs: the same change typed in the single-file window, in the library
// view, or given to tavrin-tag stores the same bytes, on files tagged in the styles people's
// libraries hold; and the document's preview of that edit is what the save then stored.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "library/frmLibrary.h"
#include "library/library_model.h"
#include "tools.h"
#include "window_fixture.h"
#include "written_tag.h"

namespace windowtest {
namespace {

// An edit as each program takes it.
struct Edit {
    const char* what;
    const char* v2Box;             // the window's box
    const char* v1Box;             // the window's ID3v1 box holding the same field, or nullptr
    QString typed;                 // in the window's and the library's box
    QString v1Typed;               // in the window's ID3v1 box
    const char* libraryBox;
    std::vector<std::string> cli;  // tavrin-tag set's assignments
    const char* name;              // the document's everyday name
    std::vector<mdlID3::Text> values;
};

const Edit kEdits[] = {
    {"comment", "v2Comment", "v1Comment", "Typed comment", "Typed comment", "libComment", {"comment=Typed comment"},
     "comment", {L"Typed comment"}},
    {"genre", "v2Genre", "v1Genre", "Jazz", "Jazz", "libGenre", {"genre=Jazz"}, "genre", {L"Jazz"}},
    {"year", "v2Year", "v1Year", "2001", "2001", "libYear", {"year=2001"}, "year", {L"2001"}},
    {"artists", "v2Artist", "v1Artist", "Ann; Bob", "Ann/Bob", "libArtist", {"artist=Ann", "artist=Bob"}, "artist",
     {L"Ann", L"Bob"}},
    {"track", "v2TNR", "v1TNR", "4/9", "4", "libTrack", {"track=4/9"}, "track", {L"4/9"}},
    // A front cover: set from a picture file in each program.
    {"cover", nullptr, nullptr, "", "", nullptr, {}, nullptr, {}},
};

// Styles of the table: Picard in 2.4 and 2.3, iTunes in 2.3 and 2.2, foobar2000, eyeD3 and
// id3lib (the id3v2 tool); plus an ID3v1-only file and one with both tags.
const char* const kStyles[] = {"picard24", "picard23", "itunes23", "itunes22", "foobar24", "eyed3_23", "id3v2_tool"};

std::string Listing(const testutil::Bytes& file) {
    std::string out;
    for (const written::Frame& f : written::Frames(file)) {
        out += "  " + f.id + " ";
        for (size_t i = 0; i < f.content.size() && i < 60; ++i) {
            const uint8_t c = f.content[i];
            out += c >= 0x20 && c < 0x7F ? char(c) : '.';
        }
        out += f.content.size() > 60 ? "...\n" : "\n";
    }
    return out;
}

class SameEdit : public ::testing::Test {
protected:
    SameEdit() : library(LibrarySeams()) {}

    frmMainSeams LibrarySeams() {
        frmMainSeams seams;
        seams.showMessage = [this](QWidget*, MessageKind, const QString& text) { libraryMessages << text; };
        seams.ask = [](QWidget*, const QString&, const QList<Answer>&) { return Answer::Cancel; };
        seams.chooseFile = [this](QWidget*, const QString&, const QString&, const QString&) { return coverFile; };
        return seams;
    }

    std::filesystem::path copy(const std::filesystem::path& from, const std::string& as) {
        const auto folder = dir / as;
        std::filesystem::create_directories(folder);
        const auto path = folder / "song.mp3";
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    frmMainSeams WindowSeams() {
        frmMainSeams seams;
        seams.chooseFile = [this](QWidget*, const QString&, const QString&, const QString&) { return windowChoice; };
        seams.showMessage = [this](QWidget*, MessageKind, const QString& text) { windowMessages << text; };
        seams.ask = [](QWidget*, const QString&, const QList<Answer>&) { return Answer::Cancel; };
        return seams;
    }

    // The window, new for each edit (it carries the last file's values to a file without a
    // tag kind): the boxes its defaults filled emptied, the edit typed (in the ID3v1 box too
    // where the file has that tag), the file's own version kept.
    void inWindow(const std::filesystem::path& path, const Edit& e, int version) {
        frmMain w(WindowSeams());
        w.Load();
        const auto find = [&](const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name)); };
        windowChoice = QString::fromStdString(path.string());
        static_cast<QPushButton*>(find("cmdPick"))->click();
        mdlID3::TagDocument d;
        mdlID3::Report report;
        ASSERT_TRUE(mdlID3::ReadDocument(path, d, report));
        if (mdlID3::FieldValues(d, "encodedby").empty()) static_cast<QLineEdit*>(find("v2Encoder"))->clear();
        if (mdlID3::FieldValues(d, "url").empty()) static_cast<QLineEdit*>(find("v2LinkTo"))->clear();
        auto* v2 = static_cast<QCheckBox*>(find("chkv2"));
        if (!v2->isChecked()) v2->setChecked(true);
        const QString v2Box = e.v2Box ? e.v2Box : "", v1Box = e.v1Box ? e.v1Box : "";
        if (!e.v2Box) {
            windowChoice = QString::fromStdString(cover.string());
            static_cast<QPushButton*>(find("cmdSetCover"))->click();
        } else if (v2Box == "v2Comment")
            static_cast<QPlainTextEdit*>(find(e.v2Box))->setPlainText(e.typed);
        else if (v2Box == "v2Genre")
            static_cast<QComboBox*>(find(e.v2Box))->setEditText(e.typed);
        else
            static_cast<QLineEdit*>(find(e.v2Box))->setText(e.typed);
        if (static_cast<QCheckBox*>(find("chkv1"))->isChecked() && e.v1Box) {
            if (v1Box == "v1Genre") {
                auto* genres = static_cast<QComboBox*>(find(e.v1Box));
                genres->setCurrentIndex(genres->findText(e.v1Typed));
            } else {
                static_cast<QLineEdit*>(find(e.v1Box))->setText(e.v1Typed);
            }
        }
        auto* versions = static_cast<QComboBox*>(find("cmbVersion"));
        versions->setCurrentIndex(versions->findText(version == 4 ? "2.4" : "2.3"));
        windowMessages.clear();
        static_cast<QPushButton*>(find("cmdUpdate"))->click();
        for (const QString& m : windowMessages)
            if (m != "Tags were updated.") problems += "window: " + m.toStdString() + "\n";
    }

    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (library.isBusy() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    void inLibrary(const std::filesystem::path& path, const Edit& e) {
        ASSERT_TRUE(library.openFolder(QString::fromStdString(path.parent_path().string())));
        settle();
        auto* table = library.findChild<QTableView*>("libTable");
        table->selectRow(0);
        if (!e.libraryBox) {
            coverFile = QString::fromStdString(cover.string());
            library.findChild<QPushButton*>("libSetCover")->click();
        } else {
            auto* box = library.findChild<QLineEdit*>(e.libraryBox);
            box->setFocus();
            box->selectAll();
            for (const QChar c : e.typed) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(box, &press);
            }
        }
        table->setFocus();
        libraryMessages.clear();
        library.findChild<QPushButton*>("libSave")->click();
        settle();
        for (const QString& m : libraryMessages) problems += "library: " + m.toStdString() + "\n";
    }

    void inCli(const std::filesystem::path& path, const std::vector<std::string>& assignments) {
        std::vector<std::string> args = {TAVRIN_TAG, "set"};
        args.insert(args.end(), assignments.begin(), assignments.end());
        args.push_back(path.string());
        const Outcome out = RunTool(args);
        if (out.status != 0) problems += "tavrin-tag: " + out.output;
    }

    // The document: the preview of the edit, then its save; every frame the preview said the
    // tag would hold is in the file as it said.
    void inDocument(const std::filesystem::path& path, const Edit& e) {
        mdlID3::TagDocument d;
        mdlID3::Report report;
        ASSERT_TRUE(mdlID3::ReadDocument(path, d, report));
        std::string why;
        if (!e.name)
        {
            mdlID3::Picture front;
            front.MimeType = "image/png";
            front.Type = 3;
            front.Data = testutil::ReadFile(cover);
            mdlID3::SetPicture(d, front);
        }
        else if (!mdlID3::SetField(d, e.name, e.values, why))
            problems += "document: " + why + "\n";
        mdlID3::SavePreview preview;
        ASSERT_TRUE(mdlID3::PreviewSave(d, preview, report)) << mdlID3::Describe(report);
        ASSERT_TRUE(mdlID3::SaveDocument(d, report)) << mdlID3::Describe(report);
        for (const mdlID3::FrameDiff& f : preview.Frames) {
            const mdlID3::Frame* now = mdlID3::FindFrame(d.Read.Tag, f.Key);
            if (f.After && (!now || now->Values != f.After->Values))
                problems += "the preview's " + std::string(f.Key.begin(), f.Key.end()) + " is not what was stored\n";
            if (!f.After && now) problems += "the preview removed a frame the file still holds\n";
        }
    }

    void compare(const std::string& style) {
        for (const Edit& e : kEdits) {
            SCOPED_TRACE(style + ": " + e.what);
            problems.clear();
            const auto source = dir / (style + ".source.mp3");
            const int version = mdlID3::ReadDocument(source, scratch, scratchReport) ? scratch.Read.Tag.Version : 0;
            const auto byWindow = copy(source, style + "-" + e.what + "-window");
            const auto byLibrary = copy(source, style + "-" + e.what + "-library");
            const auto byCli = copy(source, style + "-" + e.what + "-cli");
            const auto byDocument = copy(source, style + "-" + e.what + "-document");
            inWindow(byWindow, e, version);
            inLibrary(byLibrary, e);
            inCli(byCli, e.name ? e.cli : std::vector<std::string>{"--picture", cover.string()});
            inDocument(byDocument, e);
            const testutil::Bytes cli = testutil::ReadFile(byCli);
            EXPECT_NE(cli, testutil::ReadFile(source));
            const std::pair<const char*, std::filesystem::path> others[] = {
                {"window", byWindow}, {"library", byLibrary}, {"document", byDocument}};
            for (const auto& [who, path] : others) {
                const testutil::Bytes bytes = testutil::ReadFile(path);
                EXPECT_EQ(bytes, cli) << who << " stored:\n" << Listing(bytes) << "tavrin-tag stored:\n" << Listing(cli);
            }
            EXPECT_TRUE(problems.empty()) << problems;
        }
    }

    testutil::TempDir dir;
    // A real PNG, as the programs take covers only from pictures they can read.
    const std::filesystem::path cover = [this] {
        const auto path = dir.path() / "front.png";
        testutil::WriteFile(path, Encoded({24, 24}, Qt::darkCyan, "PNG"));
        return path;
    }();
    std::string problems;
    QStringList libraryMessages;
    QString coverFile, windowChoice;
    QStringList windowMessages;
    mdlID3::TagDocument scratch;
    mdlID3::Report scratchReport;
    frmLibrary library;
};

TEST_F(SameEdit, StoresTheSameBytesFromEveryProgram) {
    ASSERT_TRUE(RealStyles::Get().problem().empty()) << RealStyles::Get().problem();
    for (const char* style : kStyles) {
        std::filesystem::copy_file(RealStyles::Get().file(style), dir / (std::string(style) + ".source.mp3"));
        compare(style);
    }
}

// A file with only an ID3v1 tag, and one with both: the edit is made in both tags alike.
TEST_F(SameEdit, StoresTheSameBytesWithID3v1) {
    const testutil::Bytes audio = Audio();
    const testutil::Bytes block = builders::V1Block({.title = "Old title", .artist = "Band", .album = "Album",
                                                     .year = "1999", .comment = "", .track = 3, .genre = 17});
    testutil::WriteFile(dir / "v1only.source.mp3", testutil::Concat({audio, block}));
    compare("v1only");
    testutil::WriteFile(dir / "both.source.mp3",
                        testutil::Concat({builders::Tag(3, {TextFrame("TIT2", "Old title"), TextFrame("TPE1", "Band")}, 512),
                                          audio, block}));
    compare("both");
}

}  // namespace
}  // namespace windowtest
