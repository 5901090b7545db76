// The real window with its dialog and message boxes replaced, and the files it works on.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frmMain/frmMain.h"
#include "views/frame_editor.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "qt_printers.h"
#include "support.h"

namespace windowtest {

// Audio the window finds and measures, and a save takes for MPEG audio: a run of MPEG-1
// layer 3 frames at 128 kbit/s and 44100 Hz. Their bodies hold a pattern that repeats only
// after 251 bytes, so that a block copied twice or out of place shows.
inline Bytes Audio(int frames = 40) {
    Bytes out;
    size_t n = 0;
    for (int i = 0; i < frames; ++i) {
        Bytes frame = MpegFrame();
        for (size_t at = 4; at < frame.size(); ++at, ++n) frame[at] = uint8_t((n * 7 + 3) % 251);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

inline Bytes TextFrame(const std::string& id, const std::string& text) { return Frame23(id, Latin1Text(text)); }

// COMM and USLT: encoding 0, language, empty description with its terminator, the text.
inline Bytes LanguageFrame(const std::string& id, const std::string& text) {
    Bytes content = {0, 'e', 'n', 'g', 0};
    content.insert(content.end(), text.begin(), text.end());
    return Frame23(id, content);
}

// WXXX: encoding 0, empty description with its terminator, the URL.
inline Bytes UserLinkFrame(const std::string& url) {
    Bytes content = {0, 0};
    content.insert(content.end(), url.begin(), url.end());
    return Frame23("WXXX", content);
}

// W*** link frames hold the URL alone.
inline Bytes LinkFrame(const std::string& id, const std::string& url) { return Frame23(id, Bytes(url.begin(), url.end())); }

// A v2.3 tag holding the twelve fields the window shows.
inline Bytes ShownV2Tag() {
    return builders::Tag(3,
                         {TextFrame("TPE1", "V2 Artist"), TextFrame("TALB", "V2 Album"), TextFrame("TIT2", "V2 Title"),
                          TextFrame("TRCK", "3/12"), TextFrame("TYER", "2001"), TextFrame("TCON", "(17)"),
                          LanguageFrame("COMM", "V2 comment"), TextFrame("TCOM", "V2 Composer"),
                          TextFrame("TOPE", "V2 Orig"), TextFrame("TCOP", "2001 Label"),
                          UserLinkFrame("https://band.example/"), TextFrame("TENC", "Some Encoder")},
                         64);
}

inline V1BlockFields ShownV1Fields() {
    V1BlockFields v;
    v.title = "V1 Title";
    v.artist = "V1 Artist";
    v.album = "V1 Album";
    v.year = "1999";
    v.comment = "V1 comment";
    v.track = 7;
    v.genre = 17;  // Rock
    return v;
}

// A picture of one colour in Qt's encoding of the format ("JPEG", "PNG" ...).
inline Bytes Encoded(const QSize& size, const QColor& color, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return Bytes(bytes.begin(), bytes.end());
}

// An ID3v2.3 APIC frame: encoding 0, MIME type and its terminator, picture type, empty description, data.
inline Bytes PictureFrame(const std::string& mime, uint8_t type, const Bytes& data) {
    Bytes content = {0};
    content.insert(content.end(), mime.begin(), mime.end());
    content.push_back(0);
    content.push_back(type);
    content.push_back(0);
    content.insert(content.end(), data.begin(), data.end());
    return Frame23("APIC", content);
}

inline QLabel* Thumbnail(frmMain& window) { return window.findChild<QLabel*>("picCover"); }

// The colour in the middle of a label's picture.
inline QColor CentreOf(const QLabel* label) {
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Equal but for what JPEG and scaling change.
inline bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

struct Message {
    MessageKind kind;
    QString text;
};

struct Question {
    QString text;
    QList<Answer> offered;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : window(Seams()) { window.Load(); }
    ~WindowTest() override { mdlID3::SetFileHook({}); }

    frmMainSeams Seams() {
        frmMainSeams seams;
        seams.chooseFile = [this](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
            EXPECT_EQ(parent, &window);
            dialogs.push_back({title, filter});
            dialogFolders.push_back(folder);
            EXPECT_FALSE(choices.empty()) << "the dialog opened without a prepared answer";
            if (choices.empty()) return QString();
            QString next = choices.front();
            choices.pop_front();
            return next;
        };
        seams.chooseSaveFile = [this](QWidget* parent, const QString& title, const QString& suggested,
                                      const QString& filter) {
            EXPECT_EQ(parent, &window);
            saveDialogs.push_back({title, suggested, filter});
            EXPECT_FALSE(saveChoices.empty()) << "the save dialog opened without a prepared answer";
            if (saveChoices.empty()) return QString();
            QString next = saveChoices.front();
            saveChoices.pop_front();
            return next;
        };
        seams.showMessage = [this](QWidget* parent, MessageKind kind, const QString& text) {
            EXPECT_EQ(parent, &window);
            messages.push_back({kind, text});
        };
        seams.ask = [this](QWidget* parent, const QString& text, const QList<Answer>& offered) {
            EXPECT_EQ(parent, &window);
            questions.push_back({text, offered});
            EXPECT_FALSE(answers.empty()) << "a question came without a prepared answer: " << text.toStdString();
            if (answers.empty()) return Answer::Cancel;
            const Answer next = answers.front();
            answers.pop_front();
            EXPECT_TRUE(offered.contains(next));
            return next;
        };
        seams.showPicture = [this](QWidget* parent, const QImage& picture) {
            EXPECT_EQ(parent, &window);
            pictures.push_back(picture);
        };
        seams.showFrames = [this](QWidget* parent, const QString& title, const QList<FrameRow>& rows) {
            EXPECT_EQ(parent, &window);
            frameLists.push_back({title, rows});
        };
        seams.editFrames = [this](QWidget* parent, const QString& title, FrameEditor& editor) {
            EXPECT_EQ(parent, &window);
            editorSessions.push_back({title, editor.rows()});
            if (editorSteps.empty()) return false;
            const auto step = std::move(editorSteps.front());
            editorSteps.pop_front();
            return step(editor);
        };
        return seams;
    }

    template <class Widget = QWidget>
    Widget* control(const char* name) {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) { return control<QLineEdit>(name); }
    QCheckBox* box(const char* name) { return control<QCheckBox>(name); }
    QComboBox* list(const char* name) { return control<QComboBox>(name); }
    QString label(const char* name) { return control<QLabel>(name)->text(); }
    QString v2Comment() { return control<QPlainTextEdit>("v2Comment")->toPlainText(); }

    std::filesystem::path file(const std::string& name, const Bytes& bytes) {
        const auto path = dir / name;
        testutil::WriteFile(path, bytes);
        return path;
    }
    static QString Shown(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    void open(const std::filesystem::path& path) {
        choices.push_back(Shown(path));
        control<QPushButton>("cmdPick")->click();
    }
    void cancelDialog() {
        choices.push_back(QString());
        control<QPushButton>("cmdPick")->click();
    }
    void update() {
        messages.clear();
        control<QPushButton>("cmdUpdate")->click();
    }
    // A file manager's drop of one file on the window; the window opens it once the drop
    // has returned, so the events it posted are run here.
    void drop(const std::filesystem::path& path, QWidget* target = nullptr) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Shown(path))});
        dropOnto(target ? target : &window, data);
    }
    // True when the target took the drag and its drop.
    bool dropOnto(QWidget* target, const QMimeData& data) {
        const QPoint at = target->rect().center();
        // The application delivers a drop only to a widget that accepted the drag's enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
        return event.isAccepted();
    }

    // The one message the last action showed.
    Message onlyMessage() {
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? Message{MessageKind::Information, QString()} : messages.back();
    }

    testutil::TempDir dir;
    std::deque<QString> choices;
    std::vector<std::pair<QString, QString>> dialogs;
    std::vector<QString> dialogFolders;
    struct SaveDialog {
        QString title, suggested, filter;
    };
    std::deque<QString> saveChoices;
    std::vector<SaveDialog> saveDialogs;
    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::vector<Question> questions;
    std::vector<QImage> pictures;
    struct FrameList {
        QString title;
        QList<FrameRow> rows;
    };
    std::vector<FrameList> frameLists;
    // The frame editor: its title and rows as it opened, and what the user does in it, one step
    // a session (true applies the edits); with no step prepared, it is closed with Cancel.
    std::vector<FrameList> editorSessions;
    std::deque<std::function<bool(FrameEditor&)>> editorSteps;
    frmMain window;
};

}  // namespace windowtest
