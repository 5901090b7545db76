// Updating: make the file carry exactly the tag kinds whose boxes are checked, with the
// values in the fields, and tell the user whether that worked.
#include <QCheckBox>
#include <QComboBox>
#include <QStringList>
#include <cerrno>
#include <exception>
#include <new>

#include "controls.h"
#include "fields.h"
#include "file_checks.h"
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

QString FaultReason(const std::exception& fault) {
    if (dynamic_cast<const std::bad_alloc*>(&fault)) return QStringLiteral("there was not enough memory");
    return QStringLiteral("the operation stopped at a fault (%1)").arg(QString::fromLocal8Bit(fault.what()));
}

template <class Record, size_t N>
void CopyFields(const QObject* window, const std::array<FieldControl<Record>, N>& fields, Record& record) {
    for (const auto& f : fields)
        record.*f.field = ToText(ControlText(window->findChild<QWidget*>(QLatin1String(f.control))));
}

}  // namespace

void frmMain::updateTags() {
    if (CurrentFile.isEmpty()) return;
    const std::filesystem::path path = ModulePath(CurrentFile);
    QStringList failures;

    // Runs one change of the file. A false result is noted and the update goes on with the
    // next change; a fault is noted and ends the update where it arose. Returns whether
    // the update may go on.
    auto attempt = [&](Change change, auto&& call) -> bool {
        errno = 0;
        try {
            if (call()) return true;
            const int error = errno;
            // A file too short to hold an ID3v1 block holds none: nothing was to be removed.
            if (change == Change::RemoveV1 && TooShortForID3v1(path)) return true;
            failures << Failure(change, CurrentFile, WriteProblem(path, error));
            return true;
        } catch (const std::exception& fault) {
            failures << Failure(change, CurrentFile, FaultReason(fault));
            return false;
        }
    };

    bool goOn;
    if (!chkv1->isChecked()) {
        goOn = attempt(Change::RemoveV1, [&] { return mdlID3::RemoveID3v1(path, true); });
    } else {
        goOn = attempt(Change::WriteV1, [&] {
            CopyFields(this, kV1Fields, v1Tag);
            return mdlID3::WriteID3v1(path, v1Tag, true);
        });
    }
    if (!goOn) {
        failures << QStringLiteral("The ID3 v2 tag was not changed.");
    } else if (!chkv2->isChecked()) {
        attempt(Change::RemoveV2, [&] { return mdlID3::RemoveID3v2(path, true, nullptr, 0); });
    } else {
        attempt(Change::WriteV2, [&] {
            // The other 45 fields go to the writer as the last read of this file left them.
            CopyFields(this, kV2Fields, v2Tag);
            const int32_t version = cmbVersion->currentIndex() == 0 ? 0 : 1;  // "2.3" or "2.4"
            return mdlID3::WriteID3v2(path, v2Tag, version, chkClear->isChecked(), true, nullptr, 0);
        });
    }

    if (failures.isEmpty())
        seams_.showMessage(this, MessageKind::Information, QStringLiteral("Tags were updated."));
    else
        seams_.showMessage(this, MessageKind::Warning, failures.join(u'\n'));
}
