// Opening a file: choose it (or take the one named at start or dropped), read its two tags
// and its audio, show what was read.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "controls.h"
#include "fields.h"
#include "file_checks.h"
#include "frmMain.h"
#include "info_labels.h"
#include "settings.h"
#include "texts.h"

namespace {

// Every step of the handler runs even when an earlier one failed: a step that meets a
// fault is abandoned where it stands, and the next one starts.
template <class Step>
void RunStep(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// The reader clears a record only when the file holds a tag of its kind. The twelve shown
// fields may carry over from the previous file, since the user sees them; the others must
// hold only what this file's own tag holds, or nothing.
void ForgetUnshownFields(mdlID3::ID3v2Tag& tag) {
    mdlID3::ID3v2Tag shown;
    for (const auto& f : kV2Fields) shown.*f.field = std::move(tag.*f.field);
    tag = std::move(shown);
}

bool OnlySpaces(const QString& text) {
    for (QChar c : text)
        if (c != u' ') return false;
    return true;
}

}  // namespace

void frmMain::pickFile() {
    const QString chosen =
        seams_.chooseFile(this, QStringLiteral("Select a mp3 file"), QStringLiteral("MP3 files (*.mp3)"));
    if (chosen.isEmpty()) return;
    openFile(chosen);
}

void frmMain::openFile(const QString& chosen) {
    CurrentFile = chosen;
    const std::filesystem::path path = ModulePath(CurrentFile);
    ForgetUnshownFields(v2Tag);
    // The readers answer false both for "no tag" and for "cannot be read"; only the second
    // is worth a message.
    const std::optional<QString> unreadable = ReadProblem(path);

    RunStep([&] {
        txtMp3File->setText(CurrentFile);
        txtMp3File->setCursorPosition(0);
    });

    RunStep([&] { chkv1->show(); });
    RunStep([&] { chkv1->setChecked(mdlID3::ReadID3v1(path, v1Tag)); });
    for (const auto& f : kV1Fields)
        RunStep([&] { SetControlText(findChild<QWidget*>(QLatin1String(f.control)), ToQString(v1Tag.*f.field)); });

    RunStep([&] { chkv2->show(); });
    RunStep([&] { chkv2->setChecked(mdlID3::ReadID3v2(path, v2Tag)); });
    for (const auto& f : kV2Fields)
        RunStep([&] { SetControlText(findChild<QWidget*>(QLatin1String(f.control)), ToQString(v2Tag.*f.field)); });
    // The defaults go into the boxes only; the record takes them when the user updates.
    RunStep([&] {
        if (OnlySpaces(v2LinkTo->text())) SetControlText(v2LinkTo, frmMainSettings::ProductWebAddress);
    });
    RunStep([&] {
        if (OnlySpaces(v2Encoder->text())) SetControlText(v2Encoder, frmMainSettings::ProductName);
    });

    // A fresh record for every file: no audio information carries over.
    mdlID3::MpegInfo info;
    RunStep([&] { mdlID3::ReadMpegInfo(path, info); });
    RunStep([&] { showFileInfo(info); });
    RunStep([&] { cmdUpdate->setEnabled(true); });

    if (unreadable)
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("\"%1\" could not be opened for reading: %2.").arg(CurrentFile, *unreadable));
}

void frmMain::showFileInfo(const mdlID3::MpegInfo& info) {
    const std::array<QString, 10> texts = InfoLabelTexts(info);
    for (size_t i = 0; i < texts.size(); ++i) SetAutoSizedText(infoLabels[i], texts[i]);
}
