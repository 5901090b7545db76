// The desktop's dialog for a change of the selected files' fields: the fields to change, the
// case or the find/replace, and a table of every file the change alters, old → new, filled
// again at each choice; Apply only for a change that can be made.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "seams.h"
#include "settings.h"

namespace {

// The combo box is filled in this order and its index is read back as an index into this table, so
// row 2 is both the third entry shown and Case::Lower. A new form needs only a new row here.
constexpr std::pair<FieldsEdit::Case, const char*> kForms[] = {
    {FieldsEdit::Case::Title, "Title Case"},
    {FieldsEdit::Case::Sentence, "Sentence case"},
    {FieldsEdit::Case::Lower, "lower case"},
    {FieldsEdit::Case::Upper, "UPPER CASE"},
};

// The boxes that say how the text changes, added to form; read back into the edit by the
// function returned.
std::function<void(FieldsEdit&)> AddChoices(QFormLayout* form, const FieldsEdit& edit, QDialog* dialog,
                                            const std::function<void()>& changed) {
    // Only the controls of the edit's own kind are made, and the returned function writes only
    // their members. Whatever belongs to the other kind keeps the value it had in the edit passed
    // in.
    if (edit.kind == FieldsEdit::Kind::Case) {
        auto* forms = new QComboBox;
        forms->setObjectName(QStringLiteral("fieldsCase"));
        for (const auto& [form, text] : kForms) {
            forms->addItem(QString::fromLatin1(text));
            if (form == edit.form) forms->setCurrentIndex(forms->count() - 1);
        }
        form->addRow(QStringLiteral("&Case:"), forms);
        // Connected after the list is filled and preselected: adding the first item moves the
        // index from -1 to 0, which would otherwise call changed while the dialog is still being
        // built.
        QObject::connect(forms, &QComboBox::currentIndexChanged, dialog, changed);
        // currentIndex() is -1 when nothing is selected; the max keeps that from reading before
        // the table.
        return [forms](FieldsEdit& e) { e.form = kForms[std::max(0, forms->currentIndex())].first; };
    }
    auto* find = new QLineEdit(edit.find);
    find->setObjectName(QStringLiteral("fieldsFind"));
    auto* replace = new QLineEdit(edit.replace);
    replace->setObjectName(QStringLiteral("fieldsReplace"));
    auto* expression = new QCheckBox(QStringLiteral("Regular e&xpression (\\1 in the replacement is the first group)"));
    expression->setChecked(edit.regularExpression);
    auto* matchCase = new QCheckBox(QStringLiteral("&Match case"));
    matchCase->setChecked(edit.matchCase);
    form->addRow(QStringLiteral("F&ind:"), find);
    form->addRow(QStringLiteral("R&eplace with:"), replace);
    form->addRow(expression);
    form->addRow(matchCase);
    for (QLineEdit* box : {find, replace}) QObject::connect(box, &QLineEdit::textChanged, dialog, changed);
    for (QCheckBox* box : {expression, matchCase}) QObject::connect(box, &QCheckBox::toggled, dialog, changed);
    // The widget pointers are copied into the function, so it may run only while the dialog that
    // comes to own them is alive.
    return [=](FieldsEdit& e) {
        e.find = find->text();
        e.replace = replace->text();
        e.regularExpression = expression->isChecked();
        e.matchCase = matchCase->isChecked();
    };
}

}  // namespace

// Works on copies of the edit until the dialog is accepted: on Cancel it returns false and the
// caller's edit is unchanged.
bool AskFieldsEdit(QWidget* parent, const QStringList& fields, FieldsEdit& edit,
                   const std::function<PatternPreview(const FieldsEdit&)>& preview) {
    QDialog dialog(parent);
    dialog.setWindowTitle(frmMainSettings::ProductName);
    dialog.resize(760, 480);
    auto* heading = new QLabel(edit.kind == FieldsEdit::Kind::Case
                                   ? QStringLiteral("Change the case of these fields in the selected files:")
                                   : QStringLiteral("Find and replace in these fields of the selected files:"));
    auto* boxes = new QGridLayout;
    QList<QCheckBox*> chosen;
    for (const QString& field : fields) {
        auto* box = new QCheckBox(field);
        box->setChecked(edit.fields.contains(field));
        // Five boxes to a row, placed by the count before this one is added: the seventh field
        // sees 6 and goes to row 1, column 1.
        boxes->addWidget(box, int(chosen.size()) / 5, int(chosen.size()) % 5);
        chosen << box;
    }
    auto* form = new QFormLayout;
    auto* problem = new QLabel;
    problem->setWordWrap(true);
    auto* rows = new QTableWidget(0, 2);
    rows->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Changes")});
    rows->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    rows->verticalHeader()->hide();
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QPushButton* apply = buttons->button(QDialogButtonBox::Apply);

    // Declared empty first because of a circle: AddChoices needs refresh, refresh calls read, and
    // read needs the function AddChoices returns. The lambdas hold it by reference and so see the
    // later assignment.
    std::function<void(FieldsEdit&)> readChoices;
    const auto read = [&] {
        // Starting from the edit keeps its kind and the members no control shows. The fields are
        // rebuilt from the ticked boxes, so they come in the order of the offered list.
        FieldsEdit now = edit;
        now.fields.clear();
        for (QCheckBox* box : chosen)
            if (box->isChecked()) now.fields << box->text();
        if (readChoices) readChoices(now);
        return now;
    };
    // Captures this function's locals by reference. The connections may use it because exec() runs
    // inside this function, while those locals still exist.
    const std::function<void()> refresh = [&] {
        const PatternPreview shown = preview(read());
        // Three outcomes: a problem shows its text, no problem and no rows shows "No file
        // changes.", and rows without a problem leave the text empty, which hides the label.
        problem->setText(shown.problem.isEmpty() && shown.rows.isEmpty() ? QStringLiteral("No file changes.")
                                                                         : shown.problem);
        problem->setVisible(!problem->text().isEmpty());
        // Shrinking the table deletes the surplus items, and setItem deletes the one it replaces,
        // so refilling leaves no stale rows.
        rows->setRowCount(int(shown.rows.size()));
        for (int r = 0; r < int(shown.rows.size()); ++r) {
            rows->setItem(r, 0, new QTableWidgetItem(shown.rows[r].file));
            rows->setItem(r, 1, new QTableWidgetItem(shown.rows[r].result));
        }
        apply->setEnabled(shown.problem.isEmpty());
    };
    readChoices = AddChoices(form, edit, &dialog, refresh);
    for (QCheckBox* box : chosen) QObject::connect(box, &QCheckBox::toggled, &dialog, refresh);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(heading);
    layout->addLayout(boxes);
    layout->addLayout(form);
    layout->addWidget(problem);
    layout->addWidget(rows, 1);
    layout->addWidget(buttons);
    // Apply has the apply role, for which the button box does not emit accepted(), so the button
    // itself is connected.
    QObject::connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The preselected values were set before the signals were connected, so the first preview has
    // to be asked for here.
    refresh();
    if (dialog.exec() != QDialog::Accepted) return false;
    edit = read();
    return true;
}
