// "Frames…" over the selection: the frame editor works on copies of the selected files'
// documents, which replace theirs when the user applies it, so that Cancel leaves the files
// untouched and undo takes the whole editing back at once.
#include <QFileInfo>
#include <QLineEdit>

#include "frmLibrary.h"
#include "library_model.h"
#include "views/frame_editor.h"

void frmLibrary::editFrames() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    std::vector<mdlID3::TagDocument> edited;
    edited.reserve(size_t(rows.size()));
    for (int row : rows) edited.push_back(model_->row(row).document);
    std::vector<mdlID3::TagDocument*> documents;
    for (mdlID3::TagDocument& d : edited) documents.push_back(&d);
    FrameEditor editor(std::move(documents), seams_);
    const QString title = rows.size() == 1
                              ? QStringLiteral("The frames of \"%1\"").arg(QFileInfo(model_->row(rows.front()).path).fileName())
                              : QStringLiteral("The frames of %1 files").arg(rows.size());
    if (!seams_.editFrames(this, title, editor) || !editor.edited()) return;
    rememberForUndo(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) model_->editRow(rows[i]).document = std::move(edited[size_t(i)]);
    model_->touched(rows);
    for (QLineEdit* box : fields) box->setModified(false);
    refreshPanel();
    refreshTitle();
}
