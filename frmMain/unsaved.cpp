// Unsaved edits: what the user changed since the file was read, shown in the title and
// asked about before the window leaves the file.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls.h"
#include "fields.h"
#include "frmMain.h"
#include "views/texts.h"

// Must run once the controls exist, since findChildren sees only those already there. txtMp3File
// is left out: it shows the path and is no part of editableState.
void frmMain::connectEditTracking() {
    for (auto* edit : findChildren<QLineEdit*>())
        if (edit != txtMp3File) connect(edit, &QLineEdit::textChanged, this, &frmMain::refreshTitle);
    connect(v2Comment, &QPlainTextEdit::textChanged, this, &frmMain::refreshTitle);
    for (auto* list : findChildren<QComboBox*>()) {
        // Two signals, because text typed into an editable list need not change its index.
        connect(list, &QComboBox::currentIndexChanged, this, &frmMain::refreshTitle);
        connect(list, &QComboBox::editTextChanged, this, &frmMain::refreshTitle);
    }
    for (auto* box : findChildren<QCheckBox*>()) connect(box, &QCheckBox::toggled, this, &frmMain::refreshTitle);
}

// One flat list in a fixed order, compared whole with savedState, so a value changed and then put
// back no longer counts as an edit.
QStringList frmMain::editableState() const {
    QStringList state;
    for (const auto& f : kV1Fields) state << ControlText(findChild<QWidget*>(QLatin1String(f.control)));
    for (const auto& f : kV2Fields) state << ControlText(findChild<QWidget*>(QLatin1String(f.control)));
    for (const QCheckBox* box : {chkv1, chkv2, chkClear}) state << QString::number(box->isChecked());
    state << QString::number(cmbVersion->currentIndex()) << coverState() << frameEditState();
    return state;
}

QString frmMain::frameEditState() const {
    QStringList edits;
    for (const mdlID3::FrameChange& c : document.Changes)
        edits << ToQString(c.Key) + u'=' + ToQString(mdlID3::JoinValues(c.Values));
    // A picture is described by type, size and hash instead of its bytes; another one of equal
    // type and size is told apart by the hash.
    for (const mdlID3::Picture& p : document.SetPictures)
        edits << QStringLiteral("picture %1: %2 bytes, %3")
                     .arg(p.Type)
                     .arg(qulonglong(p.Data.size()))
                     .arg(qHashBits(p.Data.data(), p.Data.size()));
    for (int32_t type : document.RemovePictures) edits << QStringLiteral("pictures of type %1 removed").arg(type);
    return edits.join(u'\n');
}

// Call it once the boxes are filled: readFile does so after the default link and encoder texts are
// in, so those do not count as edits.
void frmMain::markSaved() {
    savedState = editableState();
    refreshTitle();
}

bool frmMain::hasUnsavedEdits() const {
    // A file that cannot be updated has nothing that could be saved.
    return !CurrentFile.isEmpty() && cmdUpdate->isEnabled() && editableState() != savedState;
}

void frmMain::refreshTitle() { setWindowModified(hasUnsavedEdits()); }

// True lets the caller leave the file. After Save that depends on updateTags: a failed or
// cancelled update gives false, and the window stays with the file and its edits.
bool frmMain::settleUnsavedEdits(const QString& question) {
    if (!hasUnsavedEdits()) return true;
    switch (seams_.ask(this, question, {Answer::Save, Answer::Discard, Answer::Cancel})) {
    case Answer::Save:
        return updateTags();
    case Answer::Discard:
        return true;
    default:
        return false;
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (settleUnsavedEdits(
            QStringLiteral("The changes to \"%1\" have not been saved. Save them before closing?").arg(CurrentFile)))
        event->accept();
    else
        event->ignore();
}
