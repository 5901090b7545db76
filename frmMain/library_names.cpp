// Numbering and names: tags taken from the selected files' names into their pending edits,
// and the files renamed from their tags at once, by the pattern language tavrin-tag's rename
// and tag-from-name speak.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "frmLibrary.h"
#include "library_model.h"
#include "tagnames/names.h"
#include "tagnames/text.h"
#include "texts.h"

namespace {

// The panel's field a key is, or -1 for a key the view does not edit.
int FieldOfKey(const mdlID3::Text& key) {
    // Only the table's side is normalised here, so key has to arrive in normal form already. The
    // index returned also serves for a row's edits and the panel's boxes.
    for (size_t i = 0; i < kFieldCount; ++i)
        if (tavrintag::NormalKey(kLibraryFields[i].key) == key) return int(i);
    return -1;
}

// The keys a file's name gives, each as a field of the panel; failure names what cannot be
// taken.
struct FieldsFromName {
    std::vector<std::pair<size_t, QString>> values;
    QString failure;
};
// On failure values may be partly filled, since the keys before the unknown one are already in it.
// Callers therefore have to look at failure first and drop the values when it is set.
FieldsFromName FieldsFor(const LibraryRow& row, const std::string& pattern) {
    FieldsFromName result;
    const tavrintag::KeysFound found = tavrintag::FindKeys(ModulePath(row.path), pattern);
    if (!found.failure.empty()) {
        result.failure = QString::fromStdString(found.failure);
        return result;
    }
    for (const tavrintag::FoundKey& k : found.keys) {
        const int field = FieldOfKey(k.key.key);
        if (field < 0) {
            result.failure = QStringLiteral("%1 is not one of the fields edited here").arg(QString::fromStdString(k.key.given));
            return result;
        }
        result.values.push_back({size_t(field), ToQString(k.value)});
    }
    return result;
}

// The file's tags as the next save writes them: the row's pending edits over what it holds.
bool TagsWithEdits(const LibraryRow& row, mdlID3::FileTags& tags, QString& why) {
    // The tags are read from the file on each call, so the result rests on what the disk holds now
    // and not on what the table shows.
    mdlID3::Report report;
    if (!mdlID3::ReadFileTagsEx(ModulePath(row.path), tags, report)) {
        why = QString::fromStdString(mdlID3::Describe(report));
        return false;
    }
    std::vector<mdlID3::Frame>& frames = tags.Tag.Frames;
    for (size_t i = 0; i < kFieldCount; ++i) {
        // An unset edit leaves the file's frames for this field alone, while an edit set to empty
        // text means the field is to go.
        if (!row.edits[i]) continue;
        const LibraryFieldInfo& info = kLibraryFields[i];
        const mdlID3::Text key = tavrintag::NormalKey(info.key);
        // Removes every frame of the field, whether it is known by its key or by its ID in v2.3.
        // One left behind would stand beside the new value and could supply the old text to the
        // name.
        std::erase_if(frames, [&](const mdlID3::Frame& f) {
            return tavrintag::NormalKey(f.Key) == key || (info.v23Key && f.ID == info.v23Key);
        });
        // The frames are gone by now, so an emptied field simply gets no replacement.
        if (row.edits[i]->isEmpty()) continue;
        mdlID3::Frame frame;
        frame.ID = tavrintag::IdOf(key);
        frame.Key = key;
        frame.Kind = mdlID3::FrameKind::Text;
        frame.Values = {ToText(*row.edits[i])};
        frames.push_back(std::move(frame));
    }
    return true;
}

struct NewName {
    QString path;  // empty when the file is not renamed
    std::filesystem::path relative;  // the new name within the file's folder
    QString failure;
};
// Works out the name without touching the file, so the preview and the rename itself can share it.
// When failure is set, path and relative stay empty.
NewName NewNameOf(const LibraryRow& row, const std::string& pattern) {
    mdlID3::FileTags tags;
    NewName result;
    if (!TagsWithEdits(row, tags, result.failure)) return result;
    const std::filesystem::path file = ModulePath(row.path);
    const tavrintag::NameFromTags name = tavrintag::NameFor(tags, file, file.parent_path(), pattern);
    if (!name.failure.empty()) {
        result.failure = QString::fromStdString(name.failure);
        return result;
    }
    // Goes through Qt's own file name decoding, because the result becomes a row's path, which
    // ModulePath has to turn back into the same file.
    result.path = QFile::decodeName(QByteArray::fromStdString(name.target.string()));
    result.relative = name.relative;
    return result;
}

}  // namespace

// Runs the pattern over the selected rows twice: for the preview, and again once it is accepted.
// The second pass only fills the rows' pending edits and writes no file.
void frmLibrary::tagsFromNames() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    // Holds rows and the window by reference, so it must not be kept beyond this call.
    const auto preview = [&](const QString& pattern) {
        PatternPreview shown;
        // With a faulty pattern the rows are still listed, each with an empty result, and problem
        // carries the reason.
        shown.problem = QString::fromStdString(tavrintag::CheckNamePattern(pattern.toStdString()));
        for (int r : rows) {
            const LibraryRow& row = model_->row(r);
            QString result;
            if (shown.problem.isEmpty()) {
                const FieldsFromName found = FieldsFor(row, pattern.toStdString());
                QStringList parts;
                for (const auto& [field, value] : found.values)
                    parts << QStringLiteral("%1: %2").arg(QString::fromLatin1(kLibraryFields[field].label), value);
                result = found.failure.isEmpty() ? parts.join(QStringLiteral(" · ")) : QStringLiteral("left alone: ") + found.failure;
            }
            shown.rows.push_back({row.name, result});
        }
        return shown;
    };
    const QString pattern = seams_.askPattern(this, QStringLiteral("Tags from file names"), namePattern_, preview);
    // A null answer changes nothing. The pattern is checked again because the preview only reports
    // a problem and does not stop the dialog from returning it.
    if (pattern.isNull() || !tavrintag::CheckNamePattern(pattern.toStdString()).empty()) return;
    namePattern_ = pattern;
    for (int r : rows) {
        const FieldsFromName found = FieldsFor(model_->row(r), pattern.toStdString());
        // A file is taken whole or not at all: one key that cannot be used leaves all its edits as
        // they were, as "left alone" in the preview says.
        if (!found.failure.isEmpty()) continue;
        for (const auto& [field, value] : found.values) {
            model_->editRow(r).edits[field] = value;
            // The row's new edit replaces whatever was typed in this box, so Qt's mark of user
            // typing is cleared before the panel is refreshed.
            fields[field]->setModified(false);
        }
    }
    model_->touched(rows);
    refreshPanel();
    refreshTitle();
}

// Renames on disk at once, without waiting for a save. Pending edits already count towards the new
// name, yet they are not written here and stay pending in the row.
void frmLibrary::renameFromTags() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    const QDir root(folder_);
    const auto preview = [&](const QString& pattern) {
        PatternPreview shown;
        shown.problem = QString::fromStdString(tavrintag::CheckRenamePattern(pattern.toStdString()));
        for (int r : rows) {
            const LibraryRow& row = model_->row(r);
            QString result;
            if (shown.problem.isEmpty()) {
                const NewName name = NewNameOf(row, pattern.toStdString());
                result = name.failure.isEmpty() ? root.relativeFilePath(name.path) : name.failure;
            }
            shown.rows.push_back({row.name, result});
        }
        return shown;
    };
    const QString pattern = seams_.askPattern(this, QStringLiteral("Rename from tags"), renamePattern_, preview);
    if (pattern.isNull() || !tavrintag::CheckRenamePattern(pattern.toStdString()).empty()) return;
    renamePattern_ = pattern;
    // In the order the table shows them, so that of two files given one name the first takes it.
    std::vector<Renamed> renamed;
    QStringList failures;
    // A file that fails is noted and skipped, and the others go on. Names are worked out afresh
    // here, not taken from the preview.
    for (int r : rows) {
        LibraryRow& row = model_->editRow(r);
        const NewName name = NewNameOf(row, pattern.toStdString());
        if (!name.failure.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(row.name, name.failure);
            continue;
        }
        // With ec given, a new name that does not exist yet makes equivalent return false instead
        // of throwing, and the move goes ahead.
        std::error_code ec;
        if (std::filesystem::equivalent(ModulePath(row.path), ModulePath(name.path), ec)) continue;  // named so already
        const std::filesystem::path file = ModulePath(row.path);
        const tavrintag::Moved moved = tavrintag::MoveWithin(file.parent_path(), file.filename(), name.relative);
        if (!moved.failure.empty()) {
            failures << QStringLiteral("%1: %2").arg(row.name, QString::fromStdString(moved.failure));
            continue;
        }
        // Has to come before the row is changed, as row.path is still the old path here. Device
        // and inode are kept so that undoing can recognise this very file.
        renamed.push_back({name.path, row.path, moved.identity.device, moved.identity.inode});
        row.path = name.path;
        row.name = root.relativeFilePath(name.path);
    }
    // Only the last run that renamed something can be undone; a run that renamed nothing keeps the
    // earlier record.
    if (!renamed.empty()) renamed_ = std::move(renamed);
    model_->touched(rows);
    refreshPanel();
    if (!failures.isEmpty())
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("Some files were not renamed:\n") + failures.join(QLatin1Char('\n')));
}

// Moves the files of the last recorded run back to their old names and brings the table's rows in
// line.
void frmLibrary::undoRename() {
    if (saving_ || renamed_.empty()) return;
    const QDir root(folder_);
    QStringList failures;
    QList<int> touched;
    // Backwards, so that a name the run freed and then gave again is free when it is wanted.
    for (auto it = renamed_.rbegin(); it != renamed_.rend(); ++it) {
        // If a.mp3 became b.mp3 and then c.mp3 became a.mp3, this first returns a.mp3 to c.mp3,
        // and only then can b.mp3 become a.mp3.
        const QString& now = it->now;
        const QString& before = it->before;
        // Only the file the run moved goes back: another that took its new name since stays.
        const std::filesystem::path folder = ModulePath(before).parent_path();
        // Both names are given relative to the old folder, so a new name in a subfolder works too:
        // /m/x.mp3 renamed to /m/A/1.mp3 goes from A/1.mp3 back to x.mp3.
        const tavrintag::FileIdentity moved{it->device, it->inode};
        const std::string why = tavrintag::MoveWithin(folder, ModulePath(now).lexically_relative(folder),
                                                      ModulePath(before).filename(), &moved)
                                    .failure;
        if (!why.empty()) {
            failures << QStringLiteral("%1: %2").arg(root.relativeFilePath(now), QString::fromStdString(why));
            continue;
        }
        const auto& all = model_->rows();
        // Looked up by path, since the record holds no row index. A file no longer in the table
        // has still been moved back; there is just no row to correct.
        const auto row = std::find_if(all.begin(), all.end(), [&](const LibraryRow& r) { return r.path == now; });
        if (row == all.end()) continue;
        const int index = int(row - all.begin());
        model_->editRow(index).path = before;
        model_->editRow(index).name = root.relativeFilePath(before);
        touched << index;
    }
    // Cleared even when some files could not be moved back, so those cannot be tried again from
    // here.
    renamed_.clear();
    model_->touched(touched);
    refreshPanel();
    if (!failures.isEmpty())
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("Some files were not moved back:\n") + failures.join(QLatin1Char('\n')));
}
