// Opening a file: choose it (or take the one named at start or dropped), read its two tags,
// its audio and its cover, show what was read.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <algorithm>
#include <exception>
#include <vector>

#include "controls.h"
#include "fields.h"
#include "frmMain.h"
#include "info_labels.h"
#include "layout.h"
#include "views/settings.h"
#include "views/texts.h"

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

// The outcomes that say the file itself cannot be read, as opposed to a file that holds no
// tag or no audio.
bool Unreadable(const mdlID3::Report& report) {
    switch (report.status) {
    case mdlID3::Status::CannotOpen:
    case mdlID3::Status::NotRegularFile:
    case mdlID3::Status::TooLarge:
    case mdlID3::Status::IOError:
        return true;
    default:
        return false;
    }
}

// What an ID3v2 box shows of a file's tag: the comment without description (a described
// one holds what its writer keeps there, such as iTunes' gapless data), a list joined with
// "; ", genres by their names; one value as the record reads it.
QString ShownText(const mdlID3::TagDocument& document, const V2FieldControl& f, const mdlID3::ID3v2Tag& record) {
    std::vector<mdlID3::Text> values = mdlID3::FieldValues(document, f.name);
    if (f.field == &mdlID3::ID3v2Tag::Comment) return ToQString(mdlID3::JoinValues(values));
    mdlID3::FieldKey key;
    std::string why;
    const bool list = mdlID3::DocumentKey(document, f.name, key, why) && mdlID3::HoldsList(key);
    if (!list || values.size() < 2) return ToQString(record.*f.field);
    if (f.field == &mdlID3::ID3v2Tag::Genre)
        for (mdlID3::Text& v : values) v = mdlID3::DecodeGenre(v);
    return ToQString(mdlID3::JoinValues(values));
}

QString Reason(const mdlID3::Report& report) { return QString::fromStdString(mdlID3::Describe(report)); }

}  // namespace

void frmMain::pickFile() {
    const QString chosen = seams_.chooseFile(this, QStringLiteral("Select a mp3 file"), dialogFolder(),
                                             QStringLiteral("MP3 files (*.mp3)"));
    if (chosen.isEmpty()) return;
    openFile(chosen);
}

void frmMain::pickFolder() {
    const QString chosen = seams_.chooseFolder(this, QStringLiteral("Open a folder of MP3 files"), dialogFolder());
    if (!chosen.isEmpty()) openFolder(chosen);
}

void frmMain::openFolder(const QString& folder) {
    if (openLibrary) openLibrary(folder);
}

QString frmMain::dialogFolder() const {
    if (!CurrentFile.isEmpty()) {
        const QDir folder = QFileInfo(CurrentFile).absoluteDir();
        if (folder.exists()) return folder.absolutePath();
    }
    QSettings settings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName);
    const QString last = settings.value(frmMainSettings::LastFolderKey).toString();
    return !last.isEmpty() && QDir(last).exists() ? last : QString();
}

void frmMain::openFile(const QString& chosen) {
    if (!settleUnsavedEdits(QStringLiteral("The changes to \"%1\" have not been saved. Save them before "
                                           "opening another file?")
                                .arg(CurrentFile)))
        return;
    CurrentFile = chosen;
    RunStep([&] {
        QSettings settings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName);
        settings.setValue(frmMainSettings::LastFolderKey, QFileInfo(chosen).absolutePath());
    });
    readFile(true);
}

void frmMain::readFile(bool warn) {
    const std::filesystem::path path = ModulePath(CurrentFile);
    ForgetUnshownFields(v2Tag);
    // Taken before the read: a change that lands while it runs is then seen by the update.
    stamped = mdlID3::StampFile(path, openedStamp);

    RunStep([&] {
        txtMp3File->setText(CurrentFile);
        txtMp3File->setCursorPosition(0);
    });

    // One read of everything shown, the cover's bytes included. A fault abandons it as it
    // stands: the boxes keep their states, the fields the records they show.
    document = {};
    mdlID3::Report report;
    bool read = false, faulted = true;
    RunStep([&] {
        read = mdlID3::ReadDocument(path, document, report, mdlID3::ReadOptions{.Pictures = true});
        faulted = false;
    });
    const mdlID3::FileTags& tags = document.Read;
    const bool unreadable = !read && !faulted && Unreadable(report);

    RunStep([&] { chkv1->show(); });
    RunStep([&] { showFileControls(true); });
    if (!faulted) RunStep([&] { chkv1->setChecked(tags.HasV1); });
    if (tags.HasV1) {
        v1Tag = tags.V1;
        v1Source = CurrentFile;
    }
    for (const auto& f : kV1Fields)
        RunStep([&] { SetControlText(findChild<QWidget*>(QLatin1String(f.control)), ToQString(v1Tag.*f.field)); });
    const bool v1Held = std::any_of(kV1Fields.begin(), kV1Fields.end(),
                                    [&](const V1FieldControl& f) { return !(v1Tag.*f.field).empty(); });
    RunStep([&] { showCarried(lblv1Carried, v1Source, !tags.HasV1 && v1Held); });

    showV2Fields(faulted);

    // A fresh record for every file: no audio information carries over. A file too short for
    // the version probe (its size is then left at 0) holds neither tag kind.
    mdlID3::MpegInfo info = tags.Audio;
    if (info.FileSize == 0) {
        info.V1Version = -1;
        info.V2Version = -1;
    }

    // A save changes only what the user changes: every file starts with its old frames kept
    // and in the version it has. A new tag, and an ID3v2.2 tag, which no save writes, start
    // as ID3v2.3.
    RunStep([&] { chkClear->setChecked(false); });
    RunStep([&] { cmbVersion->setCurrentIndex(read && tags.Tag.Version == 4 ? 1 : 0); });

    // The module refuses to save a file that is not MPEG audio (an image, another audio
    // format, an empty file); the window shows its tags and does not offer to change it. A
    // read that met a fault tells nothing either way, and the save decides.
    const bool notAudio = read && !tags.IsMpegAudio;
    RunStep([&] { takeFrames(tags.Tag); });
    if (unreadable) {
        // Nothing is known of the file, and every change of it could only fail.
        RunStep([&] { clearFileInfo(); });
        RunStep([&] { cmdUpdate->setEnabled(false); });
        stamped = false;
    } else {
        RunStep([&] { notAudio ? clearAudioLabels() : showFileInfo(info); });
        RunStep([&] { takePictures(tags.Tag); });
        RunStep([&] { cmdUpdate->setEnabled(!notAudio); });
    }
    RunStep([&] { refreshCover(); });
    RunStep([&] { refreshFramesButton(); });
    markSaved();

    if (!warn) return;
    if (unreadable)
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("\"%1\" could not be opened for reading: %2.").arg(CurrentFile, Reason(report)));
    else if (notAudio)
        seams_.showMessage(this, MessageKind::Warning,
                           QStringLiteral("\"%1\" is not MP3 audio (%2); its tags are shown but it will not be changed.")
                               .arg(CurrentFile, tags.LooksLike.empty()
                                                     ? QStringLiteral("no MPEG audio was found in it")
                                                     : QStringLiteral("it looks like %1")
                                                           .arg(QString::fromStdString(tags.LooksLike))));
}

void frmMain::showV2Fields(bool faulted) {
    const mdlID3::FileTags& tags = document.Read;
    RunStep([&] { chkv2->show(); });
    if (!faulted) RunStep([&] { chkv2->setChecked(tags.HasV2); });
    v2FromFile = tags.HasV2;
    if (v2FromFile) {
        v2Tag = tags.V2;
        v2Source = CurrentFile;
    }
    const bool v2Held = std::any_of(kV2Fields.begin(), kV2Fields.end(),
                                    [&](const V2FieldControl& f) { return !(v2Tag.*f.field).empty(); });
    RunStep([&] { showCarried(lblv2Carried, v2Source, !v2FromFile && v2Held); });
    for (const auto& f : kV2Fields)
        RunStep([&] {
            SetControlText(findChild<QWidget*>(QLatin1String(f.control)),
                           v2FromFile ? ShownText(document, f, v2Tag) : ToQString(v2Tag.*f.field));
        });
    // What the file gives, before the defaults: a box that differs from it is an edit, and
    // one the user emptied removes its frame.
    v2TextsAsRead.clear();
    for (const auto& f : kV2Fields)
        v2TextsAsRead << (v2FromFile ? ControlText(findChild<QWidget*>(QLatin1String(f.control))) : QString());
    // The defaults go into the boxes only; the update writes them.
    RunStep([&] {
        if (OnlySpaces(v2LinkTo->text())) SetControlText(v2LinkTo, frmMainSettings::ProductWebAddress);
    });
    RunStep([&] {
        if (OnlySpaces(v2Encoder->text())) SetControlText(v2Encoder, frmMainSettings::ProductName);
    });
}

void frmMain::showCarried(QLabel* note, const QString& source, bool carried) {
    // The values of this very file's earlier tag (one an update removed) are its own.
    if (!carried || source.isEmpty() || source == CurrentFile) {
        note->clear();
        note->setToolTip(QString());
        note->hide();
        return;
    }
    const QString name = QFileInfo(source).fileName();
    const QString before = QStringLiteral("These values are from \"");
    const QFontMetrics metrics(note->font());
    const int room = note->width() - metrics.horizontalAdvance(before + u'"');
    note->setText(before + metrics.elidedText(name, Qt::ElideMiddle, room) + u'"');
    note->setToolTip(QStringLiteral("This file holds no tag of this kind: the fields show what \"%1\" held, and "
                                    "\"Update tags\" writes them into this file.")
                         .arg(source));
    note->show();
}

void frmMain::showFileInfo(const mdlID3::MpegInfo& info) {
    const std::array<QString, 10> texts = InfoLabelTexts(info);
    for (size_t i = 0; i < texts.size(); ++i) SetAutoSizedText(infoLabels[i], texts[i]);
}

void frmMain::clearAudioLabels() {
    for (QLabel* label : infoLabels) SetAutoSizedText(label, QString());
}

void frmMain::clearFileInfo() {
    clearAudioLabels();
    takePictures({});
}
