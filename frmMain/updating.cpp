// Updating: make the file carry exactly the tag kinds whose boxes are checked, with the
// values in the fields, tell the user whether that worked, and show the file as it now is.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "controls.h"
#include "fields.h"
#include "frmMain.h"
#include "views/texts.h"

namespace {

// One save covers both tag kinds: when it fails, neither kind was changed, and the message
// names what was asked of each.
QString Failure(bool writeV1, bool writeV2, const QString& file, const QString& reason) {
    QString text;
    if (writeV1 && writeV2)
        text = QStringLiteral("The ID3 v1 and v2 tags could not be written to \"%1\"");
    else if (!writeV1 && !writeV2)
        text = QStringLiteral("The ID3 v1 and v2 tags could not be removed from \"%1\"");
    else if (writeV1)
        text = QStringLiteral("The ID3 v1 tag could not be written to \"%1\", nor the ID3 v2 tag removed");
    else
        text = QStringLiteral("The ID3 v2 tag could not be written to \"%1\", nor the ID3 v1 tag removed");
    text = text.arg(file);
    return reason.isEmpty() ? text + u'.' : text + QStringLiteral(": ") + reason + u'.';
}

QString FaultReason(const std::exception& fault) {
    if (dynamic_cast<const std::bad_alloc*>(&fault)) return QStringLiteral("there was not enough memory");
    return QStringLiteral("the operation stopped at a fault (%1)").arg(QString::fromLocal8Bit(fault.what()));
}

void CopyV1Fields(const QObject* window, mdlID3::ID3v1Tag& record) {
    for (const auto& f : kV1Fields)
        record.*f.field = ToText(ControlText(window->findChild<QWidget*>(QLatin1String(f.control))));
}

bool OnlySpaces(const QString& text) {
    for (QChar c : text)
        if (c != u' ') return false;
    return true;
}

// Each ID3v2 box whose text differs from what the file gave sets its field in the document,
// by the field's rules (the comment without description, the genre and the year in the form
// of the version written, a list split on "; "); an emptied box removes the field's frame.
// False with the reason, naming the field and the value, for the first value a field cannot
// hold.
bool SetChangedFields(const QObject* window, const QStringList& asRead, mdlID3::TagDocument& document,
                      std::string& why) {
    for (size_t i = 0; i < kV2Fields.size(); ++i) {
        const V2FieldControl& f = kV2Fields[i];
        const QString text = ControlText(window->findChild<QWidget*>(QLatin1String(f.control)));
        // A box of spaces alone keeps what the file holds, as an untouched one does.
        if (text == asRead.value(int(i)) || (!text.isEmpty() && OnlySpaces(text))) continue;
        mdlID3::FieldKey key;
        if (!mdlID3::DocumentKey(document, f.name, key, why)) return false;
        if (!mdlID3::SetField(document, f.name, mdlID3::TypedValues(key, ToText(text)), why)) return false;
    }
    return true;
}

// ID3v1 stores one byte per character in a single-byte set; the writer puts "?" for a
// character the set lacks. Compared character by character with what the file now holds,
// so the window needs no copy of that set.
QStringList FieldsWithLostCharacters(const mdlID3::ID3v1Tag& written, const mdlID3::ID3v1Tag& stored) {
    QStringList names;
    for (const mdlID3::V1Field& f : mdlID3::V1Fields()) {
        if (f.Width < 2) continue;  // the track and the genre are numbers in the block
        const mdlID3::Text& typed = written.*f.Member;
        const mdlID3::Text& held = stored.*f.Member;
        for (size_t i = 0; i < held.size() && i < typed.size(); ++i) {
            if (held[i] == L'?' && typed[i] != L'?') {
                names << QString::fromLatin1(f.Label);
                break;
            }
        }
    }
    return names;
}

QString JoinedNames(const QStringList& names) {
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

}  // namespace

bool frmMain::windowRequest(bool writeV1, bool writeV2, mdlID3::SaveRequest& request, std::string& why) {
    // The document holds the file's tags and the frame editor's edits; the boxes' edits go into
    // a copy of it, so that a refused value leaves it as it was.
    mdlID3::TagDocument edited = document;
    if (writeV2) {
        if (!SetChangedFields(this, v2TextsAsRead, edited, why)) return false;
        // The new front cover replaces the old one in its place; every other picture stays.
        if (coverEdit == CoverEdit::Set) mdlID3::SetPicture(edited, newCover);
        if (coverEdit == CoverEdit::Removed) mdlID3::RemovePicturesOf(edited, kFrontCover);
        edited.Version = cmbVersion->currentIndex() == 0 ? 0 : 1;  // "2.3" or "2.4"
        edited.ClearOld = chkClear->isChecked();
    }
    edited.RemoveV2 = !writeV2;
    edited.V1 = writeV1 ? mdlID3::TagAction::Write : mdlID3::TagAction::Remove;
    if (writeV1) {
        CopyV1Fields(this, v1Tag);
        edited.V1Tag = v1Tag;
    }
    request = mdlID3::RequestOf(edited);
    // A read-only file is one its owner asked to keep: the user decides, once the save has
    // found it so, and nothing changes until then.
    request.RefuseReadOnly = true;
    if (writeV2) {
        // The window writes the tag whether or not a field changed (in the version chosen).
        request.V2 = mdlID3::TagAction::Write;
        request.Version = edited.Version;
        // The other 45 fields, and the twelve the user left alone, go to the writer as the
        // read of this file left them, which keeps their frames as stored (and, when the old
        // tag is discarded, keeps the fields' frames alone); the edits come after them.
        if (v2FromFile) request.Record = v2Tag;
    }
    return true;
}

bool frmMain::updateTags() {
    if (CurrentFile.isEmpty() || !cmdUpdate->isEnabled()) return false;
    const std::filesystem::path path = ModulePath(CurrentFile);

    // A file another program changed since it was read: the user decides whether the
    // window's fields go over that change.
    bool checkStamp = false;
    mdlID3::FileStamp expected;
    if (stamped) {
        mdlID3::FileStamp now;
        if (mdlID3::StampFile(path, now)) {
            if (!(now == openedStamp) &&
                seams_.ask(this,
                           QStringLiteral("\"%1\" was changed on disk since it was opened. Saving writes the "
                                          "window's fields over that change.")
                               .arg(CurrentFile),
                           {Answer::SaveAnyway, Answer::Cancel}) != Answer::SaveAnyway)
                return false;
            checkStamp = true;
            expected = now;
        }
    }

    // Both tag kinds in one save: the file holds both as asked, or is left as it was.
    const bool writeV1 = chkv1->isChecked(), writeV2 = chkv2->isChecked();
    QStringList failures;
    QStringList notes;
    bool saved = false;
    try {
        mdlID3::SaveRequest request;
        std::string why;
        if (!windowRequest(writeV1, writeV2, request, why)) {
            seams_.showMessage(this, MessageKind::Warning,
                               QStringLiteral("\"%1\" was not updated: %2.").arg(CurrentFile, QString::fromStdString(why)));
            return false;
        }
        request.CheckStamp = checkStamp;
        request.Expected = expected;
        mdlID3::Report report;
        saved = mdlID3::SaveFile(path, request, report);
        if (!saved && report.status == mdlID3::Status::ReadOnly) {
            if (seams_.ask(this,
                           QStringLiteral("\"%1\" is read-only. Make it writable and update it?").arg(CurrentFile),
                           {Answer::Update, Answer::Cancel}) != Answer::Update)
                return false;
            request.RefuseReadOnly = false;
            request.MakeWritable = true;
            report = {};
            saved = mdlID3::SaveFile(path, request, report);
        }
        if (!saved)
            failures << Failure(writeV1, writeV2, CurrentFile, QString::fromStdString(mdlID3::Describe(report)));
        else if (report.status != mdlID3::Status::Done)
            notes << QStringLiteral("The ID3 v1 and v2 tags: %1.").arg(QString::fromStdString(mdlID3::Describe(report)));
    } catch (const std::exception& fault) {
        failures << Failure(writeV1, writeV2, CurrentFile, FaultReason(fault));
    }

    if (saved && writeV1) {
        mdlID3::ID3v1Tag stored;
        try {
            if (mdlID3::ReadID3v1(path, stored)) {
                const QStringList lost = FieldsWithLostCharacters(v1Tag, stored);
                if (!lost.isEmpty())
                    notes << QStringLiteral("ID3 v1 cannot store some of the characters in %1; they were written as \"?\".")
                                 .arg(JoinedNames(lost));
            }
        } catch (const std::exception&) {
        }
    }

    if (!failures.isEmpty()) {
        seams_.showMessage(this, MessageKind::Warning, (failures + notes).join(u'\n'));
        return false;
    }
    seams_.showMessage(this, notes.isEmpty() ? MessageKind::Information : MessageKind::Warning,
                       (QStringList{QStringLiteral("Tags were updated.")} + notes).join(u'\n'));
    // What the user sees from now on is what the file holds.
    readFile(false);
    return true;
}
