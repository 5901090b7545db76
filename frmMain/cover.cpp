// The cover: the thumbnail of the tag's front cover, and setting, removing and saving it. A
// new or removed cover is an edit like any other: the next update writes it, as the front
// cover (APIC type 3) in the place of the old one, and keeps every other picture.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "frmMain.h"
#include "layout.h"

namespace {

// Only for showing a path in a message; the result is not meant to be opened as a path.
QString Quoted(const QString& path) { return u'"' + path + u'"'; }

}  // namespace

void frmMain::createCoverControls() {
    // One row per command. The action is a reference to the window's member, so the loop can fill
    // it through a const row; the button is a pointer because it may be absent.
    struct Control {
        QAction*& action;
        QPushButton** button;  // nullptr: in the context menu and on the keyboard only
        const char* name;
        QString text;
        void (frmMain::*run)();
    };
    // The order here is the order of the context menu and, for rows with a button, of the buttons
    // from row 0 on.
    const Control controls[] = {
        {actSetCover, &cmdSetCover, "cmdSetCover", QStringLiteral("Set cover…"), &frmMain::chooseCover},
        {actPasteCover, nullptr, nullptr, QStringLiteral("Paste cover"), &frmMain::pasteCover},
        {actRemoveCover, &cmdRemoveCover, "cmdRemoveCover", QStringLiteral("Remove cover"), &frmMain::removeCover},
        {actSaveCover, &cmdSaveCover, "cmdSaveCover", QStringLiteral("Save cover as…"), &frmMain::saveCoverAs},
    };
    // Counts buttons, not commands: Paste has none and takes no row, so Set, Remove and Save get
    // rows 0, 1 and 2.
    int row = 0;
    for (const Control& c : controls) {
        c.action = new QAction(c.text, this);
        c.action->setEnabled(false);
        connect(c.action, &QAction::triggered, this, c.run);
        picCover->addAction(c.action);
        if (!c.button) continue;
        QPushButton* button = new QPushButton(c.text, this);
        button->setObjectName(QString::fromLatin1(c.name));
        button->setGeometry(layout::CoverButtonRect(row++));
        button->setEnabled(false);
        // The button only forwards to its action and copies its enabled state, so code elsewhere
        // switches the action alone. The action pointer is captured by value because the table is
        // gone once this function returns.
        connect(button, &QPushButton::clicked, c.action, &QAction::trigger);
        connect(c.action, &QAction::changed, button, [button, action = c.action] { button->setEnabled(action->isEnabled()); });
        *c.button = button;
    }
    picCover->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Ctrl+V in a text box pastes text there; anywhere else it pastes a picture as the cover.
    actPasteCover->setShortcut(QKeySequence::Paste);
    actPasteCover->setShortcutContext(Qt::WindowShortcut);
    // The action is on picCover already, but a shortcut does not fire through a hidden widget, and
    // the thumbnail is hidden while there is no picture. Adding it to the window keeps Ctrl+V
    // working then.
    addAction(actPasteCover);
}

void frmMain::showFileControls(bool shown) {
    // The casts give the braced list a single element type. All four buttons must have been
    // created before the first call.
    for (QWidget* control : {static_cast<QWidget*>(cmdSetCover), static_cast<QWidget*>(cmdRemoveCover),
                             static_cast<QWidget*>(cmdSaveCover), static_cast<QWidget*>(cmdFrames)})
        control->setVisible(shown);
}

// The commands ask this again even though their actions are disabled, because a dropped picture
// arrives through a queued call, when the state may have changed since the drop.
bool frmMain::canChangeFile() const { return !CurrentFile.isEmpty() && cmdUpdate->isEnabled(); }

void frmMain::takePictures(const mdlID3::FrameTag& tag) {
    // Starts afresh for a tag: the pending edit is dropped too, so a cover chosen earlier cannot
    // carry over. The thumbnail stays as it was until refreshCover runs.
    filePictures.clear();
    for (const mdlID3::Frame& frame : tag.Frames)
        // A picture given by URL ("-->") holds no image.
        if (frame.Kind == mdlID3::FrameKind::Picture && frame.Image.MimeType != "-->") filePictures.push_back(frame.Image);
    coverEdit = CoverEdit::None;
    newCover = {};
}

// A newly set cover wins, then the file's front cover, then its first picture of another type.
// With a picture of type 4 followed by one of type 3, the second is shown; once the cover is
// removed, the first is. The pointer leads into newCover or filePictures and holds only until they
// change. Null means there is nothing to show.
const mdlID3::Picture* frmMain::shownPicture() const {
    if (coverEdit == CoverEdit::Set) return &newCover;
    const mdlID3::Picture* first = nullptr;
    for (const mdlID3::Picture& picture : filePictures) {
        if (picture.Type == kFrontCover) {
            if (coverEdit == CoverEdit::Removed) continue;
            return &picture;
        }
        if (!first) first = &picture;
    }
    return first;
}

// Not the same as having a picture to show: shownPicture may fall back to another type, which
// Remove cover does not touch.
bool frmMain::hasFrontCover() const {
    switch (coverEdit) {
    case CoverEdit::Set: return true;
    case CoverEdit::Removed: return false;
    case CoverEdit::None: break;
    }
    return std::any_of(filePictures.begin(), filePictures.end(),
                       [](const mdlID3::Picture& p) { return p.Type == kFrontCover; });
}

void frmMain::refreshCover() {
    // Everything is cleared first, so a missing, oversized or undecodable picture leaves no trace
    // of the previous one.
    coverImage = QImage();
    picCover->clear();
    picCover->hide();
    const mdlID3::Picture* picture = shownPicture();
    // Qt's image readers tell the format from the bytes; a stored MIME type is often wrong.
    if (picture && picture->Data.size() <= size_t(std::numeric_limits<int>::max()))
        coverImage = QImage::fromData(picture->Data.data(), int(picture->Data.size()));
    if (!coverImage.isNull()) {
        // coverImage keeps the full size for the double-click; only this copy is scaled. Pictures
        // that already fit are not enlarged.
        QImage thumbnail = coverImage;
        if (thumbnail.width() > layout::kCoverPx || thumbnail.height() > layout::kCoverPx)
            thumbnail =
                thumbnail.scaled(layout::kCoverPx, layout::kCoverPx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picCover->setPixmap(QPixmap::fromImage(thumbnail));
        picCover->setToolTip(PictureTypeName(picture->Type) + QStringLiteral(": ") + PictureSummary(*picture) +
                             QStringLiteral("\nDouble-click to see it at its full size."));
        picCover->show();
    }
    const bool change = canChangeFile();
    actSetCover->setEnabled(change);
    actPasteCover->setEnabled(change);
    actRemoveCover->setEnabled(change && hasFrontCover());
    // Saving asks neither for a changeable file nor for an image that decodes, since the stored
    // bytes are written out as they are.
    actSaveCover->setEnabled(picture && !picture->Data.empty());
}

QString frmMain::coverState() const {
    switch (coverEdit) {
    // The number tells one chosen cover from the next: a second choice turns "cover set 4" into
    // "cover set 5", where a fixed text would look unchanged. No edit gives an empty string.
    case CoverEdit::Set: return QStringLiteral("cover set %1").arg(coverSets);
    case CoverEdit::Removed: return QStringLiteral("cover removed");
    case CoverEdit::None: break;
    }
    return {};
}

void frmMain::chooseCover() {
    if (!canChangeFile()) return;
    const QString chosen =
        seams_.chooseFile(this, QStringLiteral("Select a cover picture"), QFileInfo(CurrentFile).absolutePath(),
                          QStringLiteral("JPEG and PNG pictures (*.jpg *.jpeg *.png);;All files (*)"));
    if (!chosen.isEmpty()) setCoverFromFile(chosen);
}

void frmMain::setCoverFromFile(const QString& path) { setCover(CoverFromFile(path), Quoted(path)); }

void frmMain::pasteCover() {
    if (!canChangeFile()) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A file manager's copy of a picture file carries its URL.
    if (data && data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile()) {
        const QString path = data->urls().front().toLocalFile();
        if (IsPictureFile(path)) return setCoverFromFile(path);
    }
    if (const std::optional<QByteArray> bytes = PictureBytesOf(data))
        return setCover(CoverFromBytes(*bytes), QStringLiteral("The picture on the clipboard"));
    seams_.showMessage(this, MessageKind::Warning, QStringLiteral("The clipboard holds no picture."));
}

void frmMain::setCover(const NewCover& result, const QString& source) {
    if (!canChangeFile()) return;
    if (!result.picture) {
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("%1 cannot be the cover: %2.").arg(source, result.why));
        return;
    }
    // The new state is complete before the box is checked, because setChecked runs the slots of
    // toggled at once, before it returns.
    newCover = *result.picture;
    coverEdit = CoverEdit::Set;
    ++coverSets;
    // A cover lives in the ID3v2 tag: a file without one gets one.
    if (!chkv2->isChecked()) chkv2->setChecked(true);
    refreshCover();
    refreshTitle();
}

void frmMain::removeCover() {
    if (!canChangeFile()) return;
    const bool fileHasOne = std::any_of(filePictures.begin(), filePictures.end(),
                                        [](const mdlID3::Picture& p) { return p.Type == kFrontCover; });
    // If the file has no front cover, removing merely takes back one set since opening and leaves
    // no edit. If it has one, the result is Removed, even when a new cover had been set over it.
    // An ID3v2 box that setCover checked stays checked.
    coverEdit = fileHasOne ? CoverEdit::Removed : CoverEdit::None;
    newCover = {};
    refreshCover();
    refreshTitle();
}

void frmMain::saveCoverAs() {
    // Takes what is on show, so a cover that was just set can be saved before any update has
    // written it to the tag.
    const mdlID3::Picture* picture = shownPicture();
    if (!picture || picture->Data.empty()) return;
    const QString suggested = QFileInfo(CurrentFile).absoluteDir().filePath(QStringLiteral("cover.") + PictureSuffix(*picture));
    const QString path =
        seams_.chooseSaveFile(this, QStringLiteral("Save the cover as"), suggested, PictureFilter(*picture));
    if (path.isEmpty()) return;
    // why is filled by the failing write and lives just long enough to be shown in the message.
    if (QString why; !WritePictureFile(*picture, path, why))
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("The cover could not be saved to %1: %2.").arg(Quoted(path), why));
}
