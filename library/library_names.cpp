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
#include "views/texts.h"

namespace {

// The panel's label of the field the name means in the document, or the name as given.
QString LabelOf(const mdlID3::TagDocument& document, const std::string& given) {
    mdlID3::FieldKey key, field;
    std::string why;
    if (mdlID3::DocumentKey(document, given, key, why))
        for (const LibraryFieldInfo& info : kLibraryFields)
            if (mdlID3::DocumentKey(document, info.name, field, why) && field.Key == key.Key)
                return QString::fromLatin1(info.label);
    return QString::fromStdString(given);
}

// The row's document with the values a file's name gives, each checked as the field checks
// it; failure names what cannot be taken, and the document is then as it was.
struct FieldsFromName {
    mdlID3::TagDocument document;
    QStringList shown;  // "Track: 03"
    QString failure;
};
FieldsFromName FieldsFor(const LibraryRow& row, const std::string& pattern) {
    FieldsFromName result{row.document, {}, {}};
    const tavrintag::KeysFound found = tavrintag::FindKeys(ModulePath(row.path), pattern);
    if (!found.failure.empty()) {
        result.failure = QString::fromStdString(found.failure);
        return result;
    }
    for (const tavrintag::FoundKey& k : found.keys) {
        std::string why;
        if (!mdlID3::SetField(result.document, k.key.given, {k.value}, why)) {
            result.failure = QString::fromStdString(why);
            result.document = row.document;
            return result;
        }
        result.shown << QStringLiteral("%1: %2").arg(LabelOf(row.document, k.key.given), ToQString(k.value));
    }
    return result;
}

// The file's tags as the next save writes them, for the names they give: each frame edited
// in place of the one read, in front so that it is the one found.
mdlID3::FileTags TagsWithEdits(const mdlID3::TagDocument& document) {
    mdlID3::FileTags tags = document.Read;
    std::vector<mdlID3::Frame>& frames = tags.Tag.Frames;
    for (const mdlID3::FrameChange& change : document.Changes) {
        std::erase_if(frames, [&](const mdlID3::Frame& f) { return mdlID3::NormalFrameKey(f.Key) == change.Key; });
        mdlID3::Frame frame;
        frame.ID = tavrintag::IdOf(change.Key);
        frame.Key = change.Key;
        frame.Kind = mdlID3::FrameKind::Text;
        // None: a frame without values, so that the field reads as empty.
        frame.Values = change.Values;
        frames.insert(frames.begin(), std::move(frame));
    }
    return tags;
}

struct NewName {
    QString path;  // empty when the file is not renamed
    std::filesystem::path relative;  // the new name within the file's folder
    QString failure;
};
NewName NewNameOf(const LibraryRow& row, const std::string& pattern) {
    NewName result;
    const std::filesystem::path file = ModulePath(row.path);
    const tavrintag::NameFromTags name = tavrintag::NameFor(TagsWithEdits(row.document), file, file.parent_path(), pattern);
    if (!name.failure.empty()) {
        result.failure = QString::fromStdString(name.failure);
        return result;
    }
    result.path = QFile::decodeName(QByteArray::fromStdString(name.target.string()));
    result.relative = name.relative;
    return result;
}

}  // namespace

void frmLibrary::tagsFromNames() {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    const auto preview = [&](const QString& pattern) {
        PatternPreview shown;
        shown.problem = QString::fromStdString(tavrintag::CheckNamePattern(pattern.toStdString()));
        for (int r : rows) {
            const LibraryRow& row = model_->row(r);
            QString result;
            if (shown.problem.isEmpty()) {
                const FieldsFromName found = FieldsFor(row, pattern.toStdString());
                result = found.failure.isEmpty() ? found.shown.join(QStringLiteral(" · ")) : QStringLiteral("left alone: ") + found.failure;
            }
            shown.rows.push_back({row.name, result});
        }
        return shown;
    };
    const QString pattern = seams_.askPattern(this, QStringLiteral("Tags from file names"), namePattern_, preview);
    if (pattern.isNull() || !tavrintag::CheckNamePattern(pattern.toStdString()).empty()) return;
    namePattern_ = pattern;
    rememberForUndo(rows);
    for (int r : rows) {
        FieldsFromName found = FieldsFor(model_->row(r), pattern.toStdString());
        if (found.failure.isEmpty()) model_->editRow(r).document = std::move(found.document);
    }
    for (QLineEdit* box : fields) box->setModified(false);
    model_->touched(rows);
    refreshPanel();
    refreshTitle();
}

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
    for (int r : rows) {
        LibraryRow& row = model_->editRow(r);
        const NewName name = NewNameOf(row, pattern.toStdString());
        if (!name.failure.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(row.name, name.failure);
            continue;
        }
        std::error_code ec;
        if (std::filesystem::equivalent(ModulePath(row.path), ModulePath(name.path), ec)) continue;  // named so already
        const std::filesystem::path file = ModulePath(row.path);
        const tavrintag::Moved moved = tavrintag::MoveWithin(file.parent_path(), file.filename(), name.relative);
        if (!moved.failure.empty()) {
            failures << QStringLiteral("%1: %2").arg(row.name, QString::fromStdString(moved.failure));
            continue;
        }
        renamed.push_back({name.path, row.path, moved.identity.device, moved.identity.inode});
        row.path = name.path;
        row.name = root.relativeFilePath(name.path);
        row.document.Path = ModulePath(name.path);
    }
    if (!renamed.empty()) renamed_ = std::move(renamed);
    model_->touched(rows);
    refreshPanel();
    if (!failures.isEmpty())
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("Some files were not renamed:\n") + failures.join(QLatin1Char('\n')));
}

void frmLibrary::undoRename() {
    if (saving_ || renamed_.empty()) return;
    const QDir root(folder_);
    QStringList failures;
    QList<int> touched;
    // Backwards, so that a name the run freed and then gave again is free when it is wanted.
    for (auto it = renamed_.rbegin(); it != renamed_.rend(); ++it) {
        const QString& now = it->now;
        const QString& before = it->before;
        // Only the file the run moved goes back: another that took its new name since stays.
        const std::filesystem::path folder = ModulePath(before).parent_path();
        const tavrintag::FileIdentity identity{it->device, it->inode};
        const std::string why = tavrintag::MoveWithin(folder, ModulePath(now).lexically_relative(folder),
                                                      ModulePath(before).filename(), &identity)
                                    .failure;
        if (!why.empty()) {
            failures << QStringLiteral("%1: %2").arg(root.relativeFilePath(now), QString::fromStdString(why));
            continue;
        }
        const auto& all = model_->rows();
        const auto row = std::find_if(all.begin(), all.end(), [&](const LibraryRow& r) { return r.path == now; });
        if (row == all.end()) continue;
        const int index = int(row - all.begin());
        LibraryRow& back = model_->editRow(index);
        back.path = before;
        back.name = root.relativeFilePath(before);
        back.document.Path = ModulePath(before);
        touched << index;
    }
    renamed_.clear();
    model_->touched(touched);
    refreshPanel();
    if (!failures.isEmpty())
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("Some files were not moved back:\n") + failures.join(QLatin1Char('\n')));
}
