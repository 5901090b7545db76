// Dropping on the window: a file from the file manager opens, as the dialog would; a picture,
// while a file is open that can be changed, becomes its cover.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "frmMain.h"

namespace {

std::optional<QString> DraggedFile(const QMimeData* data) { return DraggedPath(data, false); }

}  // namespace

void frmMain::connectDrops() {
    setAcceptDrops(true);
    // Text boxes would take drops of text of their own, and a file manager's drag carries the
    // file's name as text too: the box under the cursor would take the name as typing. Every
    // drag is the window's, wherever it goes.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void frmMain::takeDrag(QDropEvent* event) {
    // What the drop does: open the file, make the picture file or the picture's bytes the
    // cover, or nothing.
    const std::optional<QString> file = DraggedFile(event->mimeData());
    // A folder is handed on to be opened in a library view (openLibrary).
    if (const std::optional<QString> folder = DraggedPath(event->mimeData(), true); folder && ChooseAction(event)) {
        event->accept();
        if (event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(this, [this, path = *folder] { openFolder(path); }, Qt::QueuedConnection);
        return;
    }
    const bool coverFile = file && canChangeFile() && IsPictureFile(*file);
    std::optional<QByteArray> coverBytes;
    if (!file && canChangeFile() && event->type() == QEvent::Drop) coverBytes = PictureBytesOf(event->mimeData());
    const bool offered = file || (canChangeFile() && PictureOffered(event->mimeData()));
    if (!offered || !ChooseAction(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->type() != QEvent::Drop) return;
    // Done once the drop has returned: the source waits for the drop to end, and should not
    // wait for the user to close a message about the file.
    if (coverFile)
        QMetaObject::invokeMethod(this, [this, path = *file] { setCoverFromFile(path); }, Qt::QueuedConnection);
    else if (file)
        QMetaObject::invokeMethod(this, [this, path = *file] { openFile(path); }, Qt::QueuedConnection);
    else if (coverBytes)
        QMetaObject::invokeMethod(
            this, [this, bytes = *coverBytes] { setCover(CoverFromBytes(bytes), QStringLiteral("The dropped picture")); },
            Qt::QueuedConnection);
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
