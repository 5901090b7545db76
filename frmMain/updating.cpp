// Updating: make the file carry exactly the tag kinds whose boxes are checked, with the
// values in the fields, tell the user whether that worked, and show the file as it now is.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <exception>
#include <new>

#include "controls.h"
#include "fields.h"
#include "frmMain.h"
#include "texts.h"

namespace {

enum class Change { WriteV1, RemoveV1, WriteV2, RemoveV2 };

QString Failure(Change change, const QString& file, const QString& reason) {
    QString text;
    switch (change) {
    case Change::WriteV1: text = QStringLiteral("The ID3 v1 tag could not be written to \"%1\""); break;
    case Change::RemoveV1: text = QStringLiteral("The ID3 v1 tag could not be removed from \"%1\""); break;
    case Change::WriteV2: text = QStringLiteral("The ID3 v2 tag could not be written to \"%1\""); break;
    case Change::RemoveV2: text = QStringLiteral("The ID3 v2 tag could not be removed from \"%1\""); break;
    }
    text = text.arg(file);
    return reason.isEmpty() ? text + u'.' : text + QStringLiteral(": ") + reason + u'.';
}

QString KindOf(Change change) {
    return change == Change::WriteV1 || change == Change::RemoveV1 ? QStringLiteral("ID3 v1 tag")
                                                                   : QStringLiteral("ID3 v2 tag");
}

QString FaultReason(const std::exception& fault) {
    if (dynamic_cast<const std::bad_alloc*>(&fault)) return QStringLiteral("there was not enough memory");
    return QStringLiteral("the operation stopped at a fault (%1)").arg(QString::fromLocal8Bit(fault.what()));
}

template <class Record, size_t N>
void CopyFields(const QObject* window, const std::array<FieldControl<Record>, N>& fields, Record& record) {
    for (const auto& f : fields)
        record.*f.field = ToText(ControlText(window->findChild<QWidget*>(QLatin1String(f.control))));
}

// The ID3v1 fields of free text, with the names the window gives them.
struct V1TextField {
    const char* name;
    mdlID3::Text mdlID3::ID3v1Tag::* field;
};
constexpr V1TextField kV1TextFields[] = {{"Artist", &mdlID3::ID3v1Tag::Artist},
                                         {"Album", &mdlID3::ID3v1Tag::Album},
                                         {"Title", &mdlID3::ID3v1Tag::Title},
                                         {"Year", &mdlID3::ID3v1Tag::Year},
                                         {"Comment", &mdlID3::ID3v1Tag::Comment}};

// ID3v1 stores one byte per character in a single-byte set; the writer puts "?" for a
// character the set lacks. Compared character by character with what the file now holds,
// so the window needs no copy of that set.
QStringList FieldsWithLostCharacters(const mdlID3::ID3v1Tag& written, const mdlID3::ID3v1Tag& stored) {
    QStringList names;
    for (const V1TextField& f : kV1TextFields) {
        const mdlID3::Text& typed = written.*f.field;
        const mdlID3::Text& held = stored.*f.field;
        for (size_t i = 0; i < held.size() && i < typed.size(); ++i) {
            if (held[i] == L'?' && typed[i] != L'?') {
                names << QString::fromLatin1(f.name);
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

bool frmMain::updateTags() {
    if (CurrentFile.isEmpty() || !cmdUpdate->isEnabled()) return false;
    const std::filesystem::path path = ModulePath(CurrentFile);

    // A file another program changed since it was read: the user decides whether the
    // window's fields go over that change.
    mdlID3::WriteOptions options;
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
            options.CheckStamp = true;
            options.Expected = now;
        }
    }

    QStringList failures;
    QStringList notes;
    // Runs one change of the file. A false result is noted and the update goes on with the
    // next change; a fault ends the update. Returns whether the update may go on.
    auto attempt = [&](Change change, auto&& call) -> bool {
        mdlID3::Report report;
        try {
            if (call(report)) {
                if (report.status != mdlID3::Status::Done)
                    notes << QStringLiteral("The %1: %2.").arg(KindOf(change), QString::fromStdString(mdlID3::Describe(report)));
                return true;
            }
            failures << Failure(change, CurrentFile, QString::fromStdString(mdlID3::Describe(report)));
            return true;
        } catch (const std::exception& fault) {
            failures << Failure(change, CurrentFile, FaultReason(fault));
            return false;
        }
    };

    bool goOn;
    bool v1Written = false;
    if (!chkv1->isChecked()) {
        goOn = attempt(Change::RemoveV1, [&](mdlID3::Report& r) { return mdlID3::RemoveID3v1Ex(path, true, r); });
    } else {
        goOn = attempt(Change::WriteV1, [&](mdlID3::Report& r) {
            CopyFields(this, kV1Fields, v1Tag);
            return v1Written = mdlID3::WriteID3v1Ex(path, v1Tag, true, r);
        });
    }
    // The ID3v1 step changed the file itself: the stamp the ID3v2 step expects is the new one.
    if (options.CheckStamp && !mdlID3::StampFile(path, options.Expected)) options.CheckStamp = false;

    if (!goOn) {
        failures << QStringLiteral("The ID3 v2 tag was not changed.");
    } else if (!chkv2->isChecked()) {
        attempt(Change::RemoveV2, [&](mdlID3::Report& r) { return mdlID3::RemoveID3v2Ex(path, true, options, r); });
    } else {
        attempt(Change::WriteV2, [&](mdlID3::Report& r) {
            // The other 45 fields go to the writer as the last read of this file left them.
            CopyFields(this, kV2Fields, v2Tag);
            // A field the user emptied loses its frame; any other empty field keeps the old one.
            for (size_t i = 0; i < kV2Fields.size(); ++i) {
                if (i < size_t(v2TextsAsRead.size()) && !v2TextsAsRead[int(i)].isEmpty() &&
                    (v2Tag.*kV2Fields[i].field).empty())
                    for (mdlID3::Text& id : FrameIDsOf(kV2Fields[i].field)) options.RemovedFields.push_back(std::move(id));
            }
            const int32_t version = cmbVersion->currentIndex() == 0 ? 0 : 1;  // "2.3" or "2.4"
            return mdlID3::WriteID3v2Ex(path, v2Tag, version, chkClear->isChecked(), true, options, r);
        });
    }

    if (v1Written) {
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
