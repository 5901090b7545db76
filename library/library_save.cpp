// Saving the library's changed files: each file's document saved in the background, one file
// after another so that stopping between two leaves every file wholly old or wholly new;
// then the files that failed, one line each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <latch>
#include <map>

#include "frmLibrary.h"
#include "library_model.h"
#include "views/texts.h"

namespace {

// Files saved in place without their flush, by file system; one open folder of each stands
// for it, and one syncfs flushes all its files before the save says they are saved (a file
// the save replaced, or whose audio it moved, was flushed by the save itself).
class PendingFlush {
public:
    PendingFlush() = default;
    PendingFlush(const PendingFlush&) = delete;
    PendingFlush& operator=(const PendingFlush&) = delete;
    ~PendingFlush() {
        for (auto& [device, system] : systems_)
            if (system.fd >= 0) ::close(system.fd);
    }
    void note(const std::filesystem::path& file, const QString& name) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return;  // gone since: nothing of it to flush
        System& system = systems_[st.st_dev];
        if (system.fd < 0)
            system.fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        system.names << name;
    }
    // The files whose file system failed its flush, each with the reason.
    QStringList flush() {
        QStringList failures;
        for (auto& [device, system] : systems_) {
            int error = 0;
            if (system.fd < 0)
                ::sync();  // its folder could not be opened: every file system, then
            else if (::syncfs(system.fd) != 0)
                error = errno;
            if (error != 0)
                for (const QString& name : system.names)
                    failures << QStringLiteral("%1: saved, but it could not be flushed to the disk: %2")
                                    .arg(name, QString::fromLocal8Bit(std::strerror(error)));
        }
        return failures;
    }

private:
    struct System {
        int fd = -1;
        QStringList names;
    };
    std::map<dev_t, System> systems_;
};

// The progress bar redraws itself at once when its text changes: it is moved on in steps of
// about a hundredth, not for each file.
bool ProgressStep(int done, int total) { return done == total || done % std::max(1, total / 100) == 0; }

}  // namespace

void frmLibrary::save() {
    if (saving_ || !hasUnsavedEdits()) return;
    std::vector<SaveJob> jobs;
    for (size_t i = 0; i < model_->rows().size(); ++i) {
        const LibraryRow& row = model_->row(int(i));
        if (row.editable() && row.changed()) jobs.push_back({int(i), row.path, row.name, &row.document});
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

    auto stop = std::make_shared<std::atomic<bool>>(false);
    saveStop_ = stop;
    const int generation = generation_;
    pool_.start([this, stop, generation, jobs = std::move(jobs)]() mutable { saveJobs(std::move(jobs), stop, generation); });
}

// On a thread of the pool: the files one after another, each saved whole or not at all, then
// flushed together and read again.
void frmLibrary::saveJobs(std::vector<SaveJob> jobs, std::shared_ptr<std::atomic<bool>> stop, int generation) {
    bool stopped = false;
    PendingFlush pending;
    std::vector<const SaveJob*> saved;
    for (const SaveJob& job : jobs) {
        if (stop->load()) {
            stopped = true;
            break;
        }
        // SaveDocument would read each file again at once; here the saved files are read
        // again together at the end, on every thread of the pool.
        mdlID3::SaveRequest request = mdlID3::RequestOf(*job.document);
        request.RefuseReadOnly = true;
        request.DeferFlush = true;
        mdlID3::Report report;
        bool done = false;
        try {
            done = mdlID3::SaveFile(job.document->Path, request, report);
        } catch (const std::exception&) {
            report.status = mdlID3::Status::Fault;
        }
        if (done) {
            pending.note(job.document->Path, job.name);
            saved.push_back(&job);
        }
        const QString why = done ? QString() : QString::fromStdString(mdlID3::Describe(report));
        const bool changedOnDisk = report.status == mdlID3::Status::ChangedByOther;
        QMetaObject::invokeMethod(
            this,
            [this, generation, index = job.index, done, why, changedOnDisk] {
                if (generation == generation_) takeSaved(index, done, why, changedOnDisk);
            },
            Qt::QueuedConnection);
    }
    QStringList unflushed = pending.flush();
    // The saved rows show the files as they now are, and the next save checks against their
    // new stamps.
    std::vector<std::pair<int, LibraryRow>> rows(saved.size());
    const qsizetype batches = (qsizetype(saved.size()) + kReadBatch - 1) / kReadBatch;
    std::latch read(batches);
    for (qsizetype first = 0; first < qsizetype(saved.size()); first += kReadBatch)
        pool_.start([&, first] {
            for (qsizetype i = first; i < std::min(first + kReadBatch, qsizetype(saved.size())); ++i)
                rows[size_t(i)] = {saved[size_t(i)]->index, ReadLibraryRow(saved[size_t(i)]->path, saved[size_t(i)]->name)};
            read.count_down();
        });
    read.wait();
    QMetaObject::invokeMethod(
        this,
        [this, generation, stopped, unflushed = std::move(unflushed), rows = std::move(rows)]() mutable {
            if (generation != generation_) return;
            QList<int> indexes;
            for (auto& [index, row] : rows) {
                row = model_->replace(index, std::move(row));
                indexes << index;
            }
            dispose(std::move(rows));
            forgetUndo(indexes);
            saveFinished(stopped, unflushed);
        },
        Qt::QueuedConnection);
}

void frmLibrary::cancelSave() {
    if (!saving_) return;
    saveStop_->store(true);
    cmdCancel->setEnabled(false);
}

void frmLibrary::takeSaved(int index, bool saved, const QString& why, bool changedOnDisk) {
    ++saveDone_;
    if (ProgressStep(saveDone_, saveTotal_)) progress->setValue(saveDone_);
    if (!saved) {
        failures_ << QStringLiteral("%1: %2").arg(model_->row(index).name, why);
        changedOnDisk_ = changedOnDisk_ || changedOnDisk;
    }
}

void frmLibrary::saveFinished(bool stopped, const QStringList& unflushed) {
    saving_ = false;
    progress->hide();
    cmdCancel->hide();
    refreshPanel();
    refreshTitle();
    if (failures_.isEmpty() && unflushed.isEmpty() && !stopped) {
        if (closeAfterSave_) {
            closeAfterSave_ = false;
            close();
        }
        return;
    }
    QStringList text;
    if (stopped)
        text << QStringLiteral("Saving was stopped after %1 of %2 files; the others keep their changes unsaved.")
                    .arg(saveDone_)
                    .arg(saveTotal_);
    if (!failures_.isEmpty()) {
        text << (failures_.size() == 1 ? QStringLiteral("This file could not be saved:")
                                       : QStringLiteral("These files could not be saved:"))
             << failures_;
        if (changedOnDisk_)
            text << QStringLiteral("A file changed by another program is read again by \"Reload from disk\" (F5) on "
                                   "its row; its unsaved changes are then dropped.");
    }
    text << unflushed;
    closeAfterSave_ = false;
    seams_.showMessage(this, failures_.isEmpty() && unflushed.isEmpty() ? MessageKind::Information : MessageKind::Warning,
                       text.join(u'\n'));
}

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
