// Dropping a file from the file manager onto the window opens it, as the dialog would.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "frmMain.h"

namespace {

// The file a drag brings, when it brings one the window can open: its first URL, if that
// names a local file and not a folder.
std::optional<QString> DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
    return path;
}

// Copy, or link where the source offers no copy; never move, since a source told that its
// file moved may delete it.
bool ChooseAction(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            return true;
        }
    }
    return false;
}

}  // namespace

void frmMain::connectDrops() {
    setAcceptDrops(true);
    // Text boxes would take drops of text of their own, and a file manager's drag carries the
    // file's name as text too: the box under the cursor would take the name as typing. Every
    // drag is the window's, wherever it goes.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void frmMain::takeDrag(QDropEvent* event) {
    const std::optional<QString> file = DraggedFile(event->mimeData());
    if (!file || !ChooseAction(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Opened once the drop has returned: the source waits for the drop to end, and should
    // not wait for the user to close a warning about the file.
    if (event->type() == QEvent::Drop)
        QMetaObject::invokeMethod(this, [this, path = *file] { openFile(path); }, Qt::QueuedConnection);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) { takeDrag(event); }
void frmMain::dragMoveEvent(QDragMoveEvent* event) { takeDrag(event); }
void frmMain::dropEvent(QDropEvent* event) { takeDrag(event); }

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        takeDrag(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        // The cover thumbnail opens the picture at its full size.
        if (watched == static_cast<QObject*>(picCover) && !coverImage.isNull()) {
            seams_.showPicture(this, coverImage);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
