// Writes a picture of the window with a file opened: window_screenshot OUTPUT.png
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "builders.h"
#include "frmMain/frmMain.h"

namespace {

using builders::Frame23;
using builders::Latin1Text;
using testutil::Bytes;

Bytes Text(const std::string& id, const std::string& text) { return Frame23(id, Latin1Text(text)); }

Bytes Song() {
    Bytes comment = {0, 'e', 'n', 'g', 0};
    for (char c : std::string("Recorded live at the harbour.\nSecond take.")) comment.push_back(uint8_t(c));
    Bytes out = builders::Tag(3,
                              {Text("TPE1", "The Lighthouse Keepers"), Text("TALB", "Coastal Songs"),
                               Text("TIT2", "Harbour Lights"), Text("TRCK", "4/11"), Text("TYER", "2003"),
                               Text("TCON", "(80)"), Frame23("COMM", comment), Text("TCOM", "A. Marin"),
                               Text("TCOP", "2003 Pier Records")},
                              512);
    // 245 seconds of 128 kbit/s audio: MPEG-1 layer 3 frames of 417 bytes, 44100 Hz.
    const Bytes header = builders::MpegHeader({});
    for (int i = 0; i < 245 * 16000 / 417; ++i) {
        out.insert(out.end(), header.begin(), header.end());
        out.resize(out.size() + 413, 0);
    }
    builders::V1Fields v1;
    v1.title = "Harbour Lights";
    v1.artist = "The Lighthouse Keepers";
    v1.album = "Coastal Songs";
    v1.year = "2003";
    v1.comment = "Recorded live at the harbour";
    v1.track = 4;
    v1.genre = 80;  // Folk
    Bytes block = builders::V1Block(v1);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A fixed folder, so that the path in the picture is the same on every run.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin-tagger-screenshot";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Music");
    const std::filesystem::path song = folder / "Music" / "Harbour Lights.mp3";
    testutil::WriteFile(song, Song());

    frmMainSeams seams;
    seams.chooseFile = [&](QWidget*, const QString&, const QString&, const QString&) { return QString::fromStdString(song.string()); };
    seams.showMessage = [](QWidget*, MessageKind, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    frmMain window(seams);
    window.Load();
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("cmdPick"))->click();
    QApplication::processEvents();

    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    std::filesystem::remove_all(folder);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
