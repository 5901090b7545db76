// Writes a picture of the window with a file and its front cover opened: window_screenshot OUTPUT.png
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "frmMain/frmMain.h"
#include "support.h"

namespace {

Bytes Text(const std::string& id, const std::string& text) { return Frame23(id, Latin1Text(text)); }

// A front cover drawn here: a night sky over the sea, and a lighthouse's beam.
Bytes Cover() {
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(18, 32, 74));
    sky.setColorAt(0.62, QColor(236, 150, 84));
    sky.setColorAt(0.63, QColor(24, 70, 110));
    sky.setColorAt(1, QColor(10, 30, 60));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 240, 180, 120));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(210, 110), QPoint(0, 60), QPoint(0, 150)}));
    painter.setBrush(QColor(240, 240, 235));
    painter.drawRect(200, 110, 20, 80);
    painter.setBrush(QColor(200, 40, 40));
    painter.drawRect(196, 100, 28, 12);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    Bytes content = {0};
    for (char c : std::string("image/jpeg")) content.push_back(uint8_t(c));
    content.insert(content.end(), {0, 3, 0});  // front cover, no description
    content.insert(content.end(), bytes.begin(), bytes.end());
    return Frame23("APIC", content);
}

Bytes Song() {
    Bytes comment = {0, 'e', 'n', 'g', 0};
    for (char c : std::string("Recorded live at the harbour.\nSecond take.")) comment.push_back(uint8_t(c));
    Bytes out = builders::Tag(3,
                              {Text("TPE1", "The Lighthouse Keepers"), Text("TALB", "Coastal Songs"),
                               Text("TIT2", "Harbour Lights"), Text("TRCK", "4/11"), Text("TYER", "2003"),
                               Text("TCON", "(80)"), Frame23("COMM", comment), Text("TCOM", "A. Marin"),
                               Text("TCOP", "2003 Pier Records"), Cover()},
                              512);
    // 245 seconds of 128 kbit/s audio: MPEG-1 layer 3 frames of 417 bytes, 44100 Hz.
    const Bytes audio = MpegFrames(245 * 16000 / 417);
    out.insert(out.end(), audio.begin(), audio.end());
    builders::V1BlockFields v1;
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
    // The dialog's last folder is remembered here, not in the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((folder / "settings").string()));

    frmMainSeams seams;
    seams.chooseFile = [&](QWidget*, const QString&, const QString&, const QString&) { return QString::fromStdString(song.string()); };
    seams.showMessage = [](QWidget*, MessageKind, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    seams.ask = [](QWidget*, const QString&, const QList<Answer>&) { return Answer::Cancel; };
    seams.showPicture = [](QWidget*, const QImage&) {};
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
