/*
 * Shows and edits the frames and pictures of one or several tags by laying each TagDocument's
 * pending changes over the frames that were read. WalkPictures alone decides which pictures remain
 * and in what order; the rows use it directly, and the type list, free descriptions and picture
 * saving use it through EditedPictures. Edits go to every document and then set edited_, while a
 * single value, a picture to save and the dialogs' start folder come from the first one. The
 * documents are held by pointer, so they must outlive the editor, and there must be at least one.
 */
#include "frame_editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "frames_list.h"
#include "pictures.h"
#include "texts.h"

namespace {

using mdlID3::FrameChange;
using mdlID3::Picture;
using mdlID3::TagDocument;
using mdlID3::Text;

// The key is compared as it is, so it must already be normalized. Null means the frame is
// untouched; a change with empty Values means it is removed. The pointer leads into d.Changes and
// lasts only until that list is altered.
const FrameChange* ChangeOf(const TagDocument& d, const Text& normalKey) {
    for (const FrameChange& c : d.Changes)
        if (c.Key == normalKey) return &c;
    return nullptr;
}

// An entry of -1 removes every type: {3} matches type 3 alone, {-1} matches any type asked for.
bool TypeRemoved(const TagDocument& d, int32_t type) {
    return std::any_of(d.RemovePictures.begin(), d.RemovePictures.end(), [&](int32_t t) { return t == -1 || t == type; });
}

bool TypeSet(const TagDocument& d, int32_t type) {
    return std::any_of(d.SetPictures.begin(), d.SetPictures.end(), [&](const Picture& p) { return p.Type == type; });
}

QStringList Shown(const std::vector<Text>& values) {
    QStringList shown;
    for (const Text& v : values) shown << ToQString(v);
    return shown;
}

// Wraps the picture in a frame as if it had been read, so that RowOf gives set and read pictures
// the same kind of row.
FrameRow PictureRow(const Picture& picture) {
    mdlID3::Frame frame;
    frame.Key = L"APIC:" + picture.Description;
    frame.Kind = mdlID3::FrameKind::Picture;
    frame.Image = picture;
    return RowOf(frame);
}

// Walks the pictures of the tag as a save leaves them: a read one (URL pictures too) or a set
// one, in order.
template <class Visit>
void WalkPictures(const TagDocument& d, Visit&& visit) {
    // Types whose set pictures were already visited. If the tag had two pictures of type 3 and one
    // new one is set, the new one appears once, at the place of the first.
    std::set<int32_t> placed;
    const auto placeSet = [&](int32_t type) {
        if (!placed.insert(type).second) return;
        for (const Picture& p : d.SetPictures)
            if (p.Type == type) visit(p, true);
    };
    for (const mdlID3::Frame& f : d.Read.Tag.Frames) {
        // A removal drops only pictures that were read. With -1 removed and type 3 set, all read
        // ones are skipped here and the set one still comes from the last loop.
        if (f.Kind != mdlID3::FrameKind::Picture || TypeRemoved(d, f.Image.Type)) continue;
        if (TypeSet(d, f.Image.Type))
            placeSet(f.Image.Type);
        else
            visit(f.Image, false);
    }
    // Set types that had no read picture to stand in for come last; placeSet does nothing for
    // those already placed.
    for (const Picture& p : d.SetPictures) placeSet(p.Type);
}

// The rows of one document (FrameEditor::rows).
QList<FrameRow> RowsOf(const TagDocument& d) {
    QList<FrameRow> rows;
    std::set<Text> read;
    bool picturesShown = false;
    for (const mdlID3::Frame& f : d.Read.Tag.Frames) {
        if (f.Kind == mdlID3::FrameKind::Picture) {
            // The pictures stand together where the first one stood.
            if (!picturesShown) WalkPictures(d, [&](const Picture& p, bool) { rows << PictureRow(p); });
            picturesShown = true;
            continue;
        }
        const Text key = mdlID3::NormalFrameKey(f.Key);
        // Recorded even when the change removes the frame, so the loop over the changes adds only
        // keys the tag did not have.
        read.insert(key);
        const FrameChange* change = ChangeOf(d, key);
        if (!change)
            rows << RowOf(f);
        else if (!change->Values.empty())
            rows << FrameRow{ToQString(f.Key), Shown(change->Values)};
    }
    for (const FrameChange& c : d.Changes)
        if (!c.Values.empty() && !read.contains(c.Key)) rows << FrameRow{ToQString(c.Key), Shown(c.Values)};
    // A tag read without pictures has no place for them, so set ones go to the end; the flag keeps
    // them from being listed twice.
    if (!picturesShown) WalkPictures(d, [&](const Picture& p, bool) { rows << PictureRow(p); });
    return rows;
}

// The description a new picture of the type takes in the document: APIC frames are told apart
// by it, so the old one of its type, or one no other picture has.
Text FreeDescription(const TagDocument& d, int type) {
    const std::vector<Picture> pictures = EditedPictures(d);
    std::set<Text> taken;
    // Descriptions of the same type are left out, since the new picture replaces those and may
    // take over the first one's text.
    for (const Picture& p : pictures)
        if (p.Type != type) taken.insert(p.Description);
    const auto old = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& p) { return p.Type == type; });
    Text description = old != pictures.end() ? old->Description : Text();
    if (taken.contains(description)) description = ToText(PictureTypeName(type));
    // Numbers start at 2: if the empty description, the type's name and the name with 2 are all
    // taken by other types, the result is the name with 3.
    for (int n = 2; taken.contains(description); ++n) description = ToText(PictureTypeName(type)) + L' ' + std::to_wstring(n);
    return description;
}

// The folder of the document's file, where the dialogs start.
QDir FolderOf(const TagDocument& d) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(d.Path.string()))).absoluteDir();
}

}  // namespace

std::vector<Picture> EditedPictures(const TagDocument& document) {
    std::vector<Picture> pictures;
    WalkPictures(document, [&](const Picture& p, bool) {
        // The MIME type "-->" marks a picture given as a URL, with no image bytes in the tag. Such
        // pictures keep their rows but are left out here, and so from the type list and from
        // saving.
        if (p.MimeType != "-->") pictures.push_back(p);
    });
    return pictures;
}

FrameEditor::FrameEditor(TagDocument& document, const frmMainSeams& seams) : documents_{&document}, seams_(seams) {}

FrameEditor::FrameEditor(std::vector<TagDocument*> documents, const frmMainSeams& seams)
    : documents_(std::move(documents)), seams_(seams) {}

QList<FrameRow> FrameEditor::rows() const {
    if (documents_.size() == 1) return RowsOf(*documents_.front());
    // A row is matched by its key and by how many rows of that key came before it in its
    // document: pictures without a description share one key, and stay apart.
    QList<FrameRow> merged;
    std::map<std::pair<Text, int>, qsizetype> at;
    std::vector<size_t> holders;
    for (const TagDocument* d : documents_) {
        std::map<Text, int> seen;
        for (const FrameRow& row : RowsOf(*d)) {
            const Text key = mdlID3::NormalFrameKey(ToText(row.key));
            // The index is taken before the row is appended, so it is the new row's own place. Two
            // "APIC:" rows in one document get (key, 0) and (key, 1), and each is compared with
            // its counterpart in the next document.
            const auto [place, added] = at.try_emplace({key, seen[key]++}, merged.size());
            if (added) {
                merged << row;
                holders.push_back(1);
                continue;
            }
            FrameRow& shown = merged[place->second];
            if (shown.values != row.values) shown.values = {kDifferentValues};
            ++holders[size_t(place->second)];
        }
    }
    // A row that some document lacks also counts as different: with three documents and a row
    // found in two, holders is 2 and the values are replaced.
    for (qsizetype i = 0; i < merged.size(); ++i)
        if (holders[size_t(i)] < documents_.size()) merged[i].values = {kDifferentValues};
    return merged;
}

// An empty result can mean a missing frame or documents that disagree; differs() tells the two
// apart.
QString FrameEditor::valueOf(const QString& key) const {
    if (differs(key)) return QString();
    return ToQString(mdlID3::JoinValues(mdlID3::ValuesOf(document(), ToText(key.trimmed()))));
}

// Compares the lists of values, not the joined text, so a different split into values counts as a
// difference. With one document the range is empty and the answer is false.
bool FrameEditor::differs(const QString& key) const {
    const Text k = ToText(key.trimmed());
    const std::vector<Text> first = mdlID3::ValuesOf(document(), k);
    return std::any_of(documents_.begin() + 1, documents_.end(),
                       [&](const TagDocument* d) { return mdlID3::ValuesOf(*d, k) != first; });
}

bool FrameEditor::setFrame(const QString& key, const QString& value, QString& why) {
    const Text k = ToText(key.trimmed());
    std::vector<Text> values;
    // An empty text leaves the list empty, which is how a removal is expressed.
    if (!value.isEmpty()) values = mdlID3::TypedValues(mdlID3::FieldKey{mdlID3::NormalFrameKey(k), {}}, ToText(value));
    // A change is checked against each document's version: one that refuses it takes it back
    // from those before it (a change touches the document's changes alone).
    std::vector<std::vector<FrameChange>> before;
    for (TagDocument* d : documents_) {
        before.push_back(d->Changes);
        std::string reason;
        if (!mdlID3::SetFrame(*d, {k, values}, reason)) {
            // The copy was taken before SetFrame ran, so the refusing document is restored along
            // with the earlier ones. Either all documents take the change or none does, and
            // edited_ stays as it was.
            for (size_t i = 0; i < before.size(); ++i) documents_[i]->Changes = std::move(before[i]);
            why = QString::fromStdString(reason);
            return false;
        }
    }
    edited_ = true;
    return true;
}

bool FrameEditor::removeFrame(const QString& key, QString& why) { return setFrame(key, QString(), why); }

// The first document's types come in picture order and repeat if it holds two of one type.
QList<int> FrameEditor::pictureTypes() const {
    QList<int> types;
    for (const Picture& p : EditedPictures(document())) types << p.Type;
    // Of several documents, the types the first lacks follow, once each.
    for (size_t i = 1; i < documents_.size(); ++i)
        for (const Picture& p : EditedPictures(*documents_[i]))
            if (!types.contains(p.Type)) types << p.Type;
    return types;
}

bool FrameEditor::setPicture(int type, const QString& path, QString& why) {
    if (type < 0 || type > 255) {
        why = QStringLiteral("a picture type is a number from 0 to 255");
        return false;
    }
    // The file is read once, before any document is touched, so an unusable picture changes
    // nothing.
    NewCover made = CoverFromFile(path);
    if (!made.picture) {
        why = made.why;
        return false;
    }
    Picture picture = std::move(*made.picture);
    picture.Type = type;
    for (TagDocument* d : documents_) {
        // Worked out per document, because the descriptions already in use can differ between
        // them.
        picture.Description = FreeDescription(*d, type);
        mdlID3::SetPicture(*d, picture);
    }
    edited_ = true;
    return true;
}

void FrameEditor::removePictures(int type) {
    for (TagDocument* d : documents_) mdlID3::RemovePicturesOf(*d, type);
    edited_ = true;
}

bool FrameEditor::savePicture(int type, const QString& path, QString& why) const {
    // Takes the first picture of the type in the first document, pending edits included, so a
    // picture just set can be saved before the tag is.
    for (const Picture& p : EditedPictures(document())) {
        if (p.Type != type) continue;
        if (p.Data.empty()) {
            why = QStringLiteral("its bytes were not read");
            return false;
        }
        return WritePictureFile(p, path, why);
    }
    why = QStringLiteral("the tag holds no picture of that type");
    return false;
}

void FrameEditor::choosePicture(QWidget* parent, int type) {
    const QString chosen = seams_.chooseFile(
        parent, QStringLiteral("Select a picture: %1").arg(PictureTypeName(type)),
        FolderOf(document()).absolutePath(),
        QStringLiteral("JPEG and PNG pictures (*.jpg *.jpeg *.png);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (chosen.isEmpty()) return;
    if (QString why; !setPicture(type, chosen, why))
        seams_.showMessage(parent, MessageKind::Warning,
                           QStringLiteral("\"%1\" cannot be the picture (%2): %3.").arg(chosen, PictureTypeName(type), why));
}

void FrameEditor::savePictureAs(QWidget* parent, int type) {
    const std::vector<Picture> pictures = EditedPictures(document());
    // Finds the same picture savePicture will write, so the suggested suffix and the filter fit
    // its data. Without one, no dialog opens.
    const auto picture = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& p) { return p.Type == type; });
    if (picture == pictures.end()) return;
    const QString name = type == kFrontCover ? QStringLiteral("cover") : PictureTypeName(type).toLower().replace(u' ', u'_');
    const QString suggested = FolderOf(document()).filePath(name + u'.' + PictureSuffix(*picture));
    const QString path =
        seams_.chooseSaveFile(parent, QStringLiteral("Save the picture as"), suggested, PictureFilter(*picture));
    if (path.isEmpty()) return;
    // The arg call with several strings fills all places in one pass, so a "%2" inside the path is
    // not replaced.
    if (QString why; !savePicture(type, path, why))
        seams_.showMessage(parent, MessageKind::Warning,
                           QStringLiteral("The picture could not be saved to \"%1\": %2.").arg(path, why));
}
