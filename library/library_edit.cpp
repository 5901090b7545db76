// Editing the selected files together: the panel shows what they share, "(different values)"
// where they differ, and what the user types or drops goes to every one of them.
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QUrl>
#include <QSet>
#include <algorithm>
#include <optional>

#include "frmLibrary.h"
#include "library_model.h"
#include "views/pictures.h"
#include "views/settings.h"
#include "views/texts.h"

namespace {

const QString& kDifferent = kDifferentValues;

// The documents undo keeps at most, over all the edits it holds (each a copy of a file's tags).
constexpr size_t kUndoDocuments = 10000;

}  // namespace

// Gives the selection as model rows, in the order the table shows them. The view row comes first
// in each pair, so sorting the pairs sorts by position on screen: view rows 4 and 1 over model
// rows 0 and 7 come back as 7, 0. numberTracks relies on this order.
QList<int> frmLibrary::selectedRows() const {
    QList<std::pair<int, int>> rows;  // view row, model row
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        const QModelIndex source = proxy_->mapToSource(index);
        // A row that is not editable is dropped here, so the edits below, the panel and the
        // selected count work as if it were not selected.
        if (source.isValid() && model_->row(source.row()).editable()) rows.push_back({index.row(), source.row()});
    }
    std::sort(rows.begin(), rows.end());
    QList<int> model;
    for (const auto& row : rows) model << row.second;
    return model;
}

void frmLibrary::refreshPanel() {
    // Ends the run of keystrokes that typed() groups into one undo step; the next key in a box
    // starts a new step with fresh copies of the documents.
    typing_.reset();
    const QList<int> rows = selectedRows();
    for (size_t i = 0; i < kFieldCount; ++i) {
        QLineEdit* edit = fields[i];
        std::optional<QString> shared;
        bool differ = false;
        for (int row : rows) {
            const QString value = model_->row(row).shown[i];
            // The first file sets the value the others are compared with. Values "A", "A", "B" set
            // differ, so the box is left empty with the placeholder; with no rows, shared stays
            // unset and the box is empty without one.
            if (!shared)
                shared = value;
            else if (*shared != value)
                differ = true;
        }
        // A box the user is typing in keeps what was typed.
        if (edit->hasFocus() && edit->isModified()) continue;
        edit->setText(differ || !shared ? QString() : *shared);
        edit->setModified(false);
        edit->setPlaceholderText(differ ? kDifferent : QString());
        markRefused(i, QString());
    }

    // The cover: a new one shared by all is shown; otherwise whether they have one.
    QString coverText;
    std::optional<mdlID3::Picture> shownCover;
    if (rows.isEmpty()) {
        coverText = QStringLiteral("No file selected");
    } else {
        const LibraryRow& first = model_->row(rows.front());
        const mdlID3::Picture* firstNew = first.newCover();
        // Two separate questions: whether every file has a pending cover with the same bytes, and
        // whether the files agree on having a cover at all. Only the first allows one picture to
        // be shown for several files.
        bool sameNew = firstNew != nullptr, sameMark = true;
        for (int row : rows) {
            const LibraryRow& r = model_->row(row);
            const mdlID3::Picture* mine = r.newCover();
            if (!mine || !firstNew || mine->Data != firstNew->Data) sameNew = false;
            // Compares yes or no, not the pictures: a stored cover and a pending one count alike,
            // while one file with a cover and one without lead to the "different values" text.
            if ((r.hasCover || mine) != (first.hasCover || firstNew)) sameMark = false;
        }
        if (sameNew)
            shownCover = *firstNew;
        else if (!sameMark)
            coverText = kDifferent;
        else if (first.hasCover && rows.size() == 1) {
            // One file: its own cover, read with its bytes.
            mdlID3::FileTags tags;
            // The row holds only a flag for a stored cover, so the picture has to be read from
            // disk. That is done for a single file only, which keeps a large selection from
            // reading every file. The first front cover found wins; if none is found or the read
            // fails, the text says only that there is one.
            mdlID3::Report report;
            if (mdlID3::ReadFileTagsEx(ModulePath(first.path), tags, report, mdlID3::ReadOptions{.Pictures = true}))
                for (const mdlID3::Frame& f : tags.Tag.Frames)
                    if (f.Kind == mdlID3::FrameKind::Picture && f.Image.Type == kFrontCover && !shownCover)
                        shownCover = f.Image;
            if (!shownCover) coverText = QStringLiteral("Has a cover");
        } else {
            coverText = first.hasCover ? QStringLiteral("Each has a cover") : QStringLiteral("No cover");
        }
    }
    QImage image;
    if (shownCover) image.loadFromData(shownCover->Data.data(), int(shownCover->Data.size()));
    // The image is null both when there is no picture to show and when its bytes cannot be
    // decoded, so either case falls back to text.
    if (!image.isNull()) {
        picCover->setPixmap(QPixmap::fromImage(image.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        picCover->setPixmap({});
        picCover->setText(shownCover ? QStringLiteral("New cover") : coverText);
    }
    setEditing(!saving_);
    refreshTitle();
}

// The argument is only a permission: each control also needs its own condition. Most need a
// selection, undoing a rename needs a remembered rename, and saving needs a changed file anywhere
// in the list, selected or not.
void frmLibrary::setEditing(bool enabled) {
    const bool any = !selectedRows().isEmpty();
    for (QLineEdit* edit : fields) edit->setEnabled(enabled && any);
    cmdSetCover->setEnabled(enabled && any);
    cmdPasteCover->setEnabled(enabled && any);
    cmdRemoveCover->setEnabled(enabled && any);
    cmdFrames->setEnabled(enabled && any);
    cmdCase->setEnabled(enabled && any);
    cmdReplace->setEnabled(enabled && any);
    cmdRevert->setEnabled(enabled && any);
    cmdReload->setEnabled(enabled && any);
    cmdNumber->setEnabled(enabled && any);
    cmdTagsFromNames->setEnabled(enabled && any);
    cmdRename->setEnabled(enabled && any);
    cmdUndoRename->setEnabled(enabled && !renamed_.empty());
    cmdSave->setEnabled(enabled && hasUnsavedEdits());
    cmdOpenFolder->setEnabled(enabled);
    chkRecursive->setEnabled(enabled);
}

void frmLibrary::typed(size_t field, const QString& text) {
    if (saving_) return;
    // What the files held when the box was first typed in: a value the field refuses leaves
    // them so, whatever earlier keystrokes were taken.
    if (typing_ && typing_->remembered && undo_.empty()) typing_.reset();  // its edit is gone
    // The first key in a box, or a move to another box, copies the documents of the selected
    // files. Later keys go to those same files, because the loop below walks these copies and does
    // not ask for the selection again.
    if (!typing_ || typing_->field != field) {
        typing_ = Typing{field, {}};
        for (int row : selectedRows()) typing_->before.push_back({row, model_->row(row).document});
    }
    // The keystrokes in one box are one edit for undo, from the first that was taken: its
    // documents before move there, and are the last edit for as long as the typing goes on
    // (any other action ends it).
    const Edit& before = typing_->remembered ? undo_.back() : typing_->before;
    std::string why;
    bool taken = true;
    QList<int> rows;
    // All files take the value or none does. After the first refusal the taken flag stops further
    // changes and keeps that reason in why, but the loop goes on so that rows lists every file for
    // the refresh.
    for (const auto& [row, document] : before) {
        rows << row;
        mdlID3::TagDocument& d = model_->editRow(row).document;
        const char* name = kLibraryFields[field].name;
        mdlID3::FieldKey key;
        // DocumentKey must run first, since it fills the key that TypedValues uses; the ||
        // guarantees that order and skips SetField when no key was found.
        if (taken && (!mdlID3::DocumentKey(d, name, key, why) ||
                      !mdlID3::SetField(d, name, mdlID3::TypedValues(key, ToText(text)), why)))
            taken = false;
    }
    // Restores the state before the first key, not before the last one: if "a" and "ab" were taken
    // and "abc" is refused, the files hold what they had before "a".
    if (!taken)
        for (const auto& [row, document] : before) model_->editRow(row).document = document;
    // The move empties the copies that before refers to, so before must not be read after this
    // point. From the next key on, the copies are found at the back of the undo list, which works
    // because trimUndo keeps the newest edit.
    if (taken && !typing_->remembered) {
        undo_.push_back(std::move(typing_->before));
        typing_->before.clear();
        typing_->remembered = true;
        trimUndo();
    }
    markRefused(field, taken ? QString() : QString::fromStdString(why));
    // Once something is typed, an empty box means an empty value and no longer that the files
    // differ.
    fields[field]->setPlaceholderText(QString());
    model_->touched(rows);
    // Only the title is refreshed: refreshPanel would reset typing_ and make each keystroke an
    // undo step of its own.
    refreshTitle();
}

// An empty reason clears the field's mark. The label is put together again from the marks' tool
// tips, so clearing one field keeps the reasons of the others.
void frmLibrary::markRefused(size_t field, const QString& why) {
    refusedMarks[field]->setVisible(!why.isEmpty());
    refusedMarks[field]->setToolTip(why);
    fields[field]->setToolTip(why);
    QStringList reasons;
    for (size_t i = 0; i < kFieldCount; ++i)
        if (refusedMarks[i]->isVisible()) reasons << refusedMarks[i]->toolTip();
    lblRefused->setText(reasons.join(u'\n'));
    lblRefused->setVisible(!reasons.isEmpty());
}

void frmLibrary::numberTracks() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    const size_t track = size_t(LibraryField::Track);
    rememberForUndo(rows);
    std::string why;  // none: "n/N" is a track the field always takes
    // Numbers follow the order on screen: three selected files get "1/3", "2/3" and "3/3".
    for (qsizetype n = 0; n < rows.size(); ++n)
        mdlID3::SetField(model_->editRow(rows[n]).document, kLibraryFields[track].name,
                         {ToText(QStringLiteral("%1/%2").arg(n + 1).arg(rows.size()))}, why);
    model_->touched(rows);
    // Without this, refreshPanel would skip the track box while the user is typing in it and leave
    // the old text there.
    fields[track]->setModified(false);
    refreshPanel();
    refreshTitle();
}

void frmLibrary::chooseCover() {
    if (selectedRows().isEmpty() || saving_) return;
    const QString chosen = seams_.chooseFile(this, QStringLiteral("Select a cover picture"), folder_,
                                             QStringLiteral("JPEG and PNG pictures (*.jpg *.jpeg *.png);;All files (*)"));
    // An empty path means nothing was chosen, and the files stay as they are.
    if (!chosen.isEmpty()) setCover(CoverFromFile(chosen), u'"' + chosen + u'"');
}

void frmLibrary::pasteCover() {
    if (selectedRows().isEmpty() || saving_) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A copied file is tried before picture data, and only the first URL counts. If it is not a
    // local picture file, the clipboard may still hold picture bytes, so the code goes on instead
    // of giving up.
    if (data && data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile()) {
        const QString path = data->urls().front().toLocalFile();
        if (IsPictureFile(path)) return setCover(CoverFromFile(path), u'"' + path + u'"');
    }
    if (const std::optional<QByteArray> bytes = PictureBytesOf(data))
        return setCover(CoverFromBytes(*bytes), QStringLiteral("The picture on the clipboard"));
    seams_.showMessage(this, MessageKind::Warning, QStringLiteral("The clipboard holds no picture."));
}

// Choosing, pasting and dropping all end here. A cover without a picture is reported before
// anything is remembered, so a failed attempt adds no undo step.
void frmLibrary::setCover(const NewCover& cover, const QString& source) {
    if (!cover.picture) {
        seams_.showMessage(this, MessageKind::Warning, QStringLiteral("%1 cannot be the cover: %2.").arg(source, cover.why));
        return;
    }
    // The selection is read when the cover is set, so a drop, which is queued, applies to the
    // files selected at that moment.
    const QList<int> rows = selectedRows();
    rememberForUndo(rows);
    for (int row : rows) mdlID3::SetPicture(model_->editRow(row).document, *cover.picture);
    model_->touched(rows);
    refreshPanel();
    refreshTitle();
}

bool frmLibrary::hasUnsavedEdits() const {
    return std::any_of(model_->rows().begin(), model_->rows().end(), [](const LibraryRow& r) { return r.changed(); });
}

void frmLibrary::removeCover() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    rememberForUndo(rows);
    for (int row : rows) mdlID3::RemovePicturesOf(model_->editRow(row).document, kFrontCover);
    model_->touched(rows);
    refreshPanel();
    refreshTitle();
}

void frmLibrary::revert() {
    if (saving_) return;
    QList<int> rows;
    // Only changed files are taken, so reverting untouched ones adds no undo step. The revert
    // itself can be undone, since the edited documents are remembered first.
    for (int row : selectedRows())
        if (model_->row(row).changed()) rows << row;
    if (rows.isEmpty()) return;
    rememberForUndo(rows);
    for (int row : rows) model_->editRow(row).document = AsRead(model_->row(row).document);
    model_->touched(rows);
    for (QLineEdit* box : fields) box->setModified(false);
    refreshPanel();
    refreshTitle();
}

// Must be called before the documents are changed, because it copies them as they are now. Without
// rows it adds nothing, so undo does not meet a step that does nothing.
void frmLibrary::rememberForUndo(const QList<int>& rows) {
    if (rows.isEmpty()) return;
    Edit edit;
    for (int row : rows) edit.push_back({row, model_->row(row).document});
    undo_.push_back(std::move(edit));
    trimUndo();
}

void frmLibrary::trimUndo() {
    // The oldest edits go once the kept documents pass the budget; the last stays whole.
    size_t kept = 0;
    // Walks back from the newest edit while the sum fits. With edits of 6000, 3000 and 4000
    // documents, oldest first, the sums are 4000, 7000 and 13000, so only the 6000 goes.
    auto first = undo_.end();
    while (first != undo_.begin() && (kept += std::prev(first)->size()) <= kUndoDocuments) --first;
    // If the newest edit alone is over the budget, the loop stops before taking it; this step back
    // keeps it, so the last action can still be undone.
    if (first == undo_.end() && !undo_.empty()) --first;
    std::vector<Edit> dropped(std::make_move_iterator(undo_.begin()), std::make_move_iterator(first));
    undo_.erase(undo_.begin(), first);
    dispose(std::move(dropped));
}

void frmLibrary::forgetUndo(const QList<int>& rows) {
    const QSet<int> gone(rows.begin(), rows.end());
    Edit dropped;
    for (Edit& edit : undo_) {
        Edit kept;
        // Entries are split by file: the other files of the same edit can still be undone.
        for (auto& entry : edit) (gone.contains(entry.first) ? dropped : kept).push_back(std::move(entry));
        edit = std::move(kept);
    }
    // An edit left without entries would use up one undo without changing a file.
    std::erase_if(undo_, [](const Edit& edit) { return edit.empty(); });
    dispose(std::move(dropped));
}

void frmLibrary::undo() {
    if (saving_ || undo_.empty()) return;
    // The edit is taken off the list and the current documents are overwritten, so nothing is kept
    // for a redo.
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    QList<int> rows;
    for (auto& [row, before] : edit) {
        LibraryRow& now = model_->editRow(row);
        // A rename since moved the file, not its tags.
        before.Path = now.document.Path;
        now.document = std::move(before);
        rows << row;
    }
    model_->touched(rows);
    for (QLineEdit* box : fields) box->setModified(false);
    // Also needed to reset typing_: its remembered edit may be the one just removed, and the next
    // key would then take an older edit at the back of the list for its own.
    refreshPanel();
    refreshTitle();
}

void frmLibrary::refreshTitle() {
    const bool unsaved = hasUnsavedEdits();
    // The name is empty when no folder is open and also for a root such as "C:/", so the title
    // then leaves it out. Qt shows its mark for unsaved changes at the "[*]".
    const QString name = QFileInfo(folder_).fileName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Library — %1[*]").arg(frmMainSettings::ProductName)
                                  : QStringLiteral("%1 — Library — %2[*]").arg(name, frmMainSettings::ProductName));
    setWindowModified(unsaved);
    cmdSave->setEnabled(!saving_ && unsaved);
    const auto& rows = model_->rows();
    const auto changed = std::count_if(rows.begin(), rows.end(), [](const LibraryRow& r) { return r.changed(); });
    lblStatus->setText(folder_.isEmpty() ? QStringLiteral("No folder open")
                                         : QStringLiteral("%1 · %2 · %3 selected · %4 changed")
                                               .arg(QDir::toNativeSeparators(folder_))
                                               .arg(rows.size() == 1 ? QStringLiteral("1 file")
                                                                     : QStringLiteral("%1 files").arg(rows.size()))
                                               .arg(selectedRows().size())
                                               .arg(changed));
}

// ---- Dropping: a folder opens, a picture becomes the cover of the selected files ----------

void frmLibrary::takeDrag(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const std::optional<QString> folder = DraggedPath(data, true), file = DraggedPath(data, false);
    // Covers need a selection and no save in progress; a dragged folder is accepted without
    // either.
    const bool canCover = !saving_ && !selectedRows().isEmpty();
    const bool pictureFile = file && canCover && IsPictureFile(*file);
    // Picture bytes count only when the drag carries no path, so a file that is not a picture is
    // refused even if the drag also offers an image.
    const bool pictureBytes = !folder && !file && canCover && PictureOffered(data);
    if (!(folder || pictureFile || pictureBytes) || !ChooseAction(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Enter and move events stop here, having only told the source whether a drop would be
    // accepted; the same tests then decide the drop itself.
    if (event->type() != QEvent::Drop) return;
    // The work is queued so that the drop handler returns first: opening a folder or showing a
    // warning inside it could hold up the program the drag came from. The path or bytes are copied
    // into the call because the event's data may be gone when it runs.
    if (folder)
        QMetaObject::invokeMethod(this, [this, path = *folder] { openFolder(path); }, Qt::QueuedConnection);
    else if (pictureFile)
        QMetaObject::invokeMethod(this, [this, path = *file] { setCover(CoverFromFile(path), u'"' + path + u'"'); },
                                  Qt::QueuedConnection);
    else if (const std::optional<QByteArray> bytes = PictureBytesOf(data))
        QMetaObject::invokeMethod(
            this, [this, bytes = *bytes] { setCover(CoverFromBytes(bytes), QStringLiteral("The dropped picture")); },
            Qt::QueuedConnection);
}

void frmLibrary::dragEnterEvent(QDragEnterEvent* event) { takeDrag(event); }
void frmLibrary::dragMoveEvent(QDragMoveEvent* event) { takeDrag(event); }
void frmLibrary::dropEvent(QDropEvent* event) { takeDrag(event); }

bool frmLibrary::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        takeDrag(static_cast<QDropEvent*>(event));
        // Stops the watched widget from handling the drag itself, so a drop on it acts like a drop
        // on the window.
        return true;
    case QEvent::ShortcutOverride:
        // Ctrl+Z in a field's box takes back the edit of the files, not a keystroke of the box:
        // the box would otherwise keep the key for its own undo and leave the files as typed.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) &&
            std::find(fields.begin(), fields.end(), watched) != fields.end())
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
