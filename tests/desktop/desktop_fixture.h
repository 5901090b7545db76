// The window opened by other ways than its dialog, and what it shows compared with what the
// dialog makes it show.
#pragma once

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <memory>

#include "window_fixture.h"

namespace desktoptest {

using windowtest::Message;

// Everything a user can see of the window and its state: for every named control whether
// it is hidden and enabled, and its text or check state.
inline QStringList Snapshot(const QWidget& window) {
    QStringList lines;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_")) continue;
        QString line = w->objectName() + QLatin1String(w->isHidden() ? " hidden" : " shown") +
                       QLatin1String(w->isEnabled() ? " enabled" : " disabled");
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) line += " text=" + edit->text();
        if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) line += " text=" + text->toPlainText();
        if (auto* label = qobject_cast<const QLabel*>(w)) line += " text=" + label->text();
        if (auto* list = qobject_cast<const QComboBox*>(w))
            line += QStringLiteral(" index=%1 text=%2").arg(list->currentIndex()).arg(list->currentText());
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            line += QLatin1String(button->isChecked() ? " checked" : " unchecked");
        lines << line;
    }
    return lines;
}

inline QStringList Texts(const std::vector<Message>& messages) {
    QStringList texts;
    for (const Message& m : messages) texts << QLatin1String(m.kind == MessageKind::Warning ? "warning: " : "information: ") + m.text;
    return texts;
}

// The real window with its dialog answered and its messages recorded, opened by each of
// the ways a user has.
class TestWindow {
public:
    TestWindow() : window_(Seams()) { window_.Load(); }

    frmMain& window() { return window_; }
    template <class Widget = QWidget>
    Widget* control(const char* name) {
        auto* widget = window_.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void openByDialog(const QString& path) {
        choice_ = path;
        control<QPushButton>("cmdPick")->click();
    }
    void openNamed(const QString& path) { window_.openFile(path); }

    // Whether each of the three steps of a drag over target was accepted. The drop's own
    // work is done after it returns, so the events it posted are run before this returns.
    struct Drag {
        bool entered = false;
        bool moved = false;
        bool dropped = false;
    };
    Drag drag(QWidget* target, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
        const QPoint at = target->rect().center();
        Drag drag;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        drag.entered = enter.isAccepted();
        // The application delivers the rest only to a widget that accepted the enter.
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        drag.moved = drag.entered && move.isAccepted();
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        drag.dropped = drag.entered && drop.isAccepted();
        QCoreApplication::processEvents();
        return drag;
    }
    Drag drag(const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
        return drag(&window_, data, actions);
    }

    QStringList snapshot() const { return Snapshot(window_); }
    QStringList messages() const { return Texts(messages_); }

private:
    frmMainSeams Seams() {
        frmMainSeams seams;
        seams.chooseFile = [this](QWidget*, const QString&, const QString&, const QString&) { return choice_; };
        seams.chooseSaveFile = [](QWidget*, const QString&, const QString&, const QString&) {
            ADD_FAILURE() << "unexpected save dialog";
            return QString();
        };
        seams.showMessage = [this](QWidget*, MessageKind kind, const QString& text) {
            messages_.push_back({kind, text});
        };
        seams.ask = [](QWidget*, const QString& text, const QList<Answer>&) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return Answer::Cancel;
        };
        seams.showPicture = [](QWidget*, const QImage&) {};
        seams.showFrames = [](QWidget*, const QString&, const QList<FrameRow>&) {};
        return seams;
    }

    QString choice_;
    std::vector<Message> messages_;
    frmMain window_;
};

// Files of the kinds the window tells apart, made in dir.
struct Files {
    explicit Files(const testutil::TempDir& dir)
        : both(dir / "both.mp3"), bare(dir / "bare.mp3"), gone(dir / "gone.mp3"), folder(dir / "folder.mp3") {
        using namespace windowtest;
        testutil::WriteFile(both, Concat({ShownV2Tag(), Audio(), V1Block(ShownV1Fields())}));
        testutil::WriteFile(bare, Audio());
        std::filesystem::create_directory(folder);
    }
    std::filesystem::path both, bare, gone, folder;
};

inline QString Shown(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace desktoptest
