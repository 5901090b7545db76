// Writes a picture of the library view with an album's folder open, its songs selected and a
// new cover set for them: library_screenshot OUTPUT.png
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <cstdio>
#include <filesystem>

#include "library/frmLibrary.h"
#include "support.h"

namespace {

// Builds a throwaway album of tagged MP3 files in the temporary folder, opens it in a real library
// view, sets a cover on all its songs and saves a grab of the window as a PNG. The file dialog is
// answered by a function that returns a prepared JPEG, so the run needs no user. The order
// matters: platform and settings folder are set before the view exists, and the songs are selected
// only after the background reading has ended.
Bytes Text(const std::string& id, const std::string& text) { return Frame23(id, Latin1Text(text)); }

Bytes Song(const std::string& title, int track, int seconds) {
    Bytes out = builders::Tag(3,
                              {Text("TPE1", "The Lighthouse Keepers"), Text("TALB", "Coastal Songs"), Text("TIT2", title),
                               Text("TRCK", std::to_string(track)), Text("TYER", "2003"), Text("TCON", "(80)")},
                              256);
    // Integer division rounds the frame count down: 150 seconds give 2400000 / 417 = 5755 frames.
    const Bytes audio = MpegFrames(seconds * 16000 / 417);
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

// A front cover drawn here: a night sky over the sea.
QByteArray Cover() {
    // A new QImage has undefined pixels; the fill below covers the whole rectangle.
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(18, 32, 74));
    sky.setColorAt(0.62, QColor(236, 150, 84));
    // Two stops this close make the horizon a sharp edge: on 300 pixels the colour changes between
    // rows 186 and 189.
    sky.setColorAt(0.63, QColor(24, 70, 110));
    sky.setColorAt(1, QColor(10, 30, 60));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the picture cannot be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // Has to come before QApplication, which picks its platform while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin-tagger-library-screenshot";
    // The folder's name is fixed, so files left by an interrupted run would otherwise show up in
    // the picture.
    std::filesystem::remove_all(folder);
    const std::filesystem::path album = folder / "Coastal Songs";
    std::filesystem::create_directories(album);
    const char* titles[] = {"Harbour Lights", "Tide Tables", "The Long Pier", "Fog Signal", "Keeper's Waltz",
                            "Northern Light", "Low Water", "Homeward"};
    // The bound must match the number of titles.
    for (int i = 0; i < 8; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d %s.mp3", i + 1, titles[i]);
        testutil::WriteFile(album / name, Song(titles[i], i + 1, 150 + 17 * i));
    }
    const QByteArray cover = Cover();
    // JPEG bytes under an .mp3 name give the list a row that is no audio.
    testutil::WriteFile(album / "booklet.mp3", Bytes(cover.begin(), cover.end()));
    testutil::WriteFile(folder / "cover.jpg", Bytes(cover.begin(), cover.end()));
    // Keeps the layout remembered for the user out of the picture, and this run's layout out of
    // the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((folder / "settings").string()));

    frmMainSeams seams = DesktopSeams();
    seams.chooseFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QString::fromStdString((folder / "cover.jpg").string());
    };
    // Printed instead of shown, as a message box would wait for someone to close it.
    seams.showMessage = [](QWidget*, MessageKind, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    frmLibrary library(seams);
    library.resize(1560, 520);
    library.show();
    library.openFolder(QString::fromStdString(album.string()));
    while (library.isBusy()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* table = library.findChild<QTableView*>(QStringLiteral("libTable"));
    table->selectAll();
    library.findChild<QPushButton*>(QStringLiteral("libSetCover"))->click();
    QApplication::processEvents();
    // Measured once the changed rows are bold.
    table->resizeColumnsToContents();
    QApplication::processEvents();

    // The result is kept until the folder is removed, so a failed write cleans up too.
    const bool saved = library.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    std::filesystem::remove_all(folder);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
