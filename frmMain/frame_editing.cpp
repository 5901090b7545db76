// "Frames…" and Ctrl+I: every frame of the tag, in the editor while the file can be updated
// and in the read-only list otherwise. The editor's edits join the window's document and are
// saved with the boxes' edits on update.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QPushButton>

#include "controls.h"
#include "fields.h"
#include "frmMain.h"
#include "layout.h"
#include "views/frame_editor.h"
#include "views/frames_list.h"
#include "views/texts.h"

namespace {

// What a box shows of a field the editor changed: its values joined, genres by name.
QString EditedText(const mdlID3::TagDocument& document, const V2FieldControl& f) {
    std::vector<mdlID3::Text> values = mdlID3::FieldValues(document, f.name);
    if (f.field == &mdlID3::ID3v2Tag::Genre)
        for (mdlID3::Text& v : values) v = mdlID3::DecodeGenre(v);
    return ToQString(mdlID3::JoinValues(values));
}

}  // namespace

void frmMain::createFramesButton() {
    // Right of the update button, under the cover's buttons.
    cmdFrames = new QPushButton(QStringLiteral("Frames…"), this);
    cmdFrames->setObjectName(QStringLiteral("cmdFrames"));
    cmdFrames->setGeometry(layout::kFramesRect);
    cmdFrames->setEnabled(false);
    connect(cmdFrames, &QPushButton::clicked, this, &frmMain::showFrames);
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this] {
        if (cmdFrames->isEnabled()) showFrames();
    });
    addAction(action);
}

void frmMain::takeFrames(const mdlID3::FrameTag& tag) {
    frameRows = FrameRows(tag);
    framesVersion = tag.Version;
}

void frmMain::refreshFramesButton() { cmdFrames->setEnabled(framesVersion != 0 || canChangeFile()); }

void frmMain::showFrames() {
    if (canChangeFile()) return editFrames();
    if (framesVersion == 0) return;
    seams_.showFrames(this, QStringLiteral("The ID3v2.%1 tag of \"%2\"").arg(framesVersion).arg(CurrentFile), frameRows);
}

void frmMain::editFrames() {
    // The editor works on a copy that the window takes when the user applies it. The cover the
    // buttons set or removed goes in first, so that the editor shows it and a later edit of
    // the front cover in the editor wins.
    mdlID3::TagDocument edited = document;
    if (coverEdit == CoverEdit::Set) mdlID3::SetPicture(edited, newCover);
    if (coverEdit == CoverEdit::Removed) mdlID3::RemovePicturesOf(edited, kFrontCover);
    FrameEditor editor(edited, seams_);
    const QString title = framesVersion != 0
                              ? QStringLiteral("The ID3v2.%1 tag of \"%2\"").arg(framesVersion).arg(CurrentFile)
                              : QStringLiteral("A new ID3v2 tag of \"%1\"").arg(CurrentFile);
    if (!seams_.editFrames(this, title, editor)) return;
    takeFrameEdits(std::move(edited));
}

void frmMain::takeFrameEdits(mdlID3::TagDocument edited) {
    // A box whose field the editor changed shows the new value; the texts it is compared with
    // on update follow, so that an untouched box keeps what the editor stored.
    for (size_t i = 0; i < kV2Fields.size(); ++i) {
        const V2FieldControl& f = kV2Fields[i];
        if (mdlID3::FieldValues(edited, f.name) == mdlID3::FieldValues(document, f.name)) continue;
        const QString text = EditedText(edited, f);
        SetControlText(findChild<QWidget*>(QLatin1String(f.control)), text);
        if (int(i) < v2TextsAsRead.size()) v2TextsAsRead[int(i)] = text;
    }
    document = std::move(edited);
    coverEdit = CoverEdit::None;
    newCover = {};
    filePictures = EditedPictures(document);
    // The edits live in the ID3v2 tag: a file without one gets one.
    if (!frameEditState().isEmpty() && !chkv2->isChecked()) chkv2->setChecked(true);
    refreshCover();
    refreshTitle();
}
