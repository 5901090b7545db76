// Saving the library's changed files: each file's document saved in the background, one file
// after another so that stopping between two leaves every file wholly old or wholly new;
// then the files that failed, one line each.
#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "frmLibrary.h"
#include "library_model.h"
#include "texts.h"

// Does nothing while a save runs or when no row has edits. Otherwise the worker gets copies of the
// changed documents and never touches model_; each result comes back through takeSaved, and
// saveFinished ends the run.
void frmLibrary::save() {
    if (saving_ || !hasUnsavedEdits()) return;
    struct Job {
        int index;
        QString path, name;
        mdlID3::TagDocument document;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < model_->rows().size(); ++i) {
        const LibraryRow& row = model_->row(int(i));
        if (row.editable() && row.changed()) jobs.push_back({int(i), row.path, row.name, row.document});
    }
    saving_ = true;
    failures_.clear();
    changedOnDisk_ = false;
    saveTotal_ = int(jobs.size());
    saveDone_ = 0;
    progress->setRange(0, saveTotal_);
    progress->setValue(0);
    progress->setFormat(QStringLiteral("Saving %v of %m files"));
    progress->show();
    cmdCancel->setEnabled(true);
    cmdCancel->show();
    setEditing(false);

    // Shared by the window and the worker, so either may let go of it first. Each save makes a new
    // flag, so a stop asked of an earlier save cannot reach this one.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    saveStop_ = stop;
    const int generation = generation_;
    pool_.start([this, stop, generation, jobs = std::move(jobs)]() mutable {
        bool stopped = false;
        for (Job& job : jobs) {
            // Looked at only between files, so a stop lets the file under way finish. A stop that
            // comes during the last file finds nothing left to skip: stopped stays false and the
            // run ends as a complete one.
            if (stop->load()) {
                stopped = true;
                break;
            }
            mdlID3::Report report;
            bool saved = false;
            // An exception counts as this file's failure alone: saved stays false, the loop goes
            // on to the next file, and saveFinished is still posted at the end.
            try {
                saved = mdlID3::SaveDocument(job.document, report, {.RefuseReadOnly = true});
            } catch (const std::exception&) {
                report.status = mdlID3::Status::Fault;
            }
            // The saved document is the file read again: the row shows the file as it now is
            // and the next save checks against its new stamp.
            LibraryRow reread = saved ? RowOfDocument(job.path, job.name, std::move(job.document)) : LibraryRow{};
            const QString why = saved ? QString() : QString::fromStdString(mdlID3::Describe(report));
            const bool changedOnDisk = report.status == mdlID3::Status::ChangedByOther;
            // Queued to the window's thread, where the rows and widgets are changed. A result
            // whose generation no longer matches generation_ is dropped, since its index may then
            // mean another row.
            QMetaObject::invokeMethod(
                this,
                [this, generation, index = job.index, saved, why, changedOnDisk, reread = std::move(reread)]() mutable {
                    if (generation == generation_) takeSaved(index, saved, why, changedOnDisk, std::move(reread));
                },
                Qt::QueuedConnection);
        }
        // Posted after the last result, so it is handled after them all. It has no generation
        // check, because saving_ must be cleared whatever became of the rows.
        QMetaObject::invokeMethod(this, [this, stopped] { saveFinished(stopped); }, Qt::QueuedConnection);
    });
}

void frmLibrary::cancelSave() {
    if (!saving_) return;
    saveStop_->store(true);
    cmdCancel->setEnabled(false);
}

// Counts the file whether or not it was saved: of 3 files, one saved and one failed before a stop
// make "2 of 3". A failed row is not replaced, so its edits stay for the next save.
void frmLibrary::takeSaved(int index, bool saved, const QString& why, bool changedOnDisk, LibraryRow reread) {
    ++saveDone_;
    progress->setValue(saveDone_);
    if (saved) {
        model_->replace(index, std::move(reread));
        forgetUndo({index});
    } else {
        failures_ << QStringLiteral("%1: %2").arg(model_->row(index).name, why);
        changedOnDisk_ = changedOnDisk_ || changedOnDisk;
    }
}

void frmLibrary::saveFinished(bool stopped) {
    // Cleared before close() further down, because closeEvent refuses to close while it is set.
    saving_ = false;
    progress->hide();
    cmdCancel->hide();
    refreshPanel();
    refreshTitle();
    if (!failures_.isEmpty() || stopped) {
        QString text;
        if (stopped)
            text = QStringLiteral("Saving was stopped after %1 of %2 files; the others keep their changes unsaved.")
                       .arg(saveDone_)
                       .arg(saveTotal_);
        if (!failures_.isEmpty()) {
            if (!text.isEmpty()) text += u'\n';
            text += (failures_.size() == 1 ? QStringLiteral("This file could not be saved:\n")
                                           : QStringLiteral("These files could not be saved:\n")) +
                    failures_.join(u'\n');
            if (changedOnDisk_)
                text += QStringLiteral("\nA file changed by another program is read again by \"Reload from disk\" (F5) "
                                       "on its row; its unsaved changes are then dropped.");
        }
        // A save that failed or was stopped keeps the window open; left set, the flag would close
        // it at the end of some later save.
        closeAfterSave_ = false;
        seams_.showMessage(this, failures_.isEmpty() ? MessageKind::Information : MessageKind::Warning, text);
        return;
    }
    if (closeAfterSave_) {
        closeAfterSave_ = false;
        close();
    }
}

// True tells the caller to go on: there are no edits, or the user gives them up. Save gives false
// as well, since the files are still being written when this returns.
bool frmLibrary::settleUnsavedEdits(const QString& question) {
    if (!hasUnsavedEdits()) return true;
    switch (seams_.ask(this, question, {Answer::Save, Answer::Discard, Answer::Cancel})) {
    case Answer::Discard:
        return true;
    case Answer::Save:
        // The save runs in the background; what was asked for is done once it has succeeded.
        closeAfterSave_ = false;
        save();
        return false;
    default:
        return false;
    }
}

void frmLibrary::closeEvent(QCloseEvent* event) {
    if (saving_) {
        // Closed once the save ends well.
        closeAfterSave_ = true;
        event->ignore();
        return;
    }
    if (!hasUnsavedEdits()) {
        saveLayout();
        event->accept();
        return;
    }
    switch (seams_.ask(this,
                       QStringLiteral("The changes to the files of \"%1\" have not been saved. Save them before closing?")
                           .arg(folder_),
                       {Answer::Save, Answer::Discard, Answer::Cancel})) {
    case Answer::Discard:
        saveLayout();
        event->accept();
        break;
    case Answer::Save:
        save();
        // Set after save() has returned and still in time: saveFinished is queued to this thread
        // and cannot run before this handler is back in the event loop.
        closeAfterSave_ = true;
        event->ignore();
        break;
    default:
        event->ignore();
        break;
    }
}

void frmLibrary::reload() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    // Only rows with edits call for the question: with 5 rows selected and 2 of them changed it
    // names both numbers, with none changed the read starts at once.
    const auto changed = std::count_if(rows.begin(), rows.end(), [this](int r) { return model_->row(r).changed(); });
    if (changed > 0) {
        const QString question =
            rows.size() == 1 ? QStringLiteral("Reading \"%1\" from the disk again drops its unsaved changes.")
                                   .arg(model_->row(rows.front()).name)
                             : QStringLiteral("Reading the %1 selected files from the disk again drops the unsaved "
                                              "changes of %2 of them.")
                                   .arg(rows.size())
                                   .arg(changed);
        if (seams_.ask(this, question, {Answer::Discard, Answer::Cancel}) != Answer::Discard) return;
    }
    // On this thread: a selection is a few files, read in a few milliseconds each.
    for (int r : rows) {
        const LibraryRow& row = model_->row(r);
        model_->replace(r, ReadLibraryRow(row.path, row.name));
    }
    forgetUndo(rows);
    for (QLineEdit* box : fields) box->setModified(false);
    refreshPanel();
    refreshTitle();
}
