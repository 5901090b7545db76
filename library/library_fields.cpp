// Changes of chosen fields over the selected files: their case (Title Case, Sentence case,
// lower, UPPER), or a text found in them replaced (plain, or a regular expression). Each file
// is shown old → new before the changes become pending edits, set through the fields' rules
// like typed values, so that a value a field refuses leaves that file alone with the reason.
#include <QLineEdit>
#include <QRegularExpression>
#include <optional>

#include "frmLibrary.h"
#include "library_model.h"
#include "views/texts.h"

namespace {

// The pattern is the user's own and runs on the user's own tags; its length is bounded so
// that a pasted text cannot make an expression of unbounded size.
constexpr qsizetype kLongestFind = 1000;

QString Cased(const QString& text, FieldsEdit::Case form) {
    switch (form) {
    case FieldsEdit::Case::Upper: return text.toUpper();
    case FieldsEdit::Case::Lower: return text.toLower();
    case FieldsEdit::Case::Sentence:
    case FieldsEdit::Case::Title: break;
    }
    // A word starts at a letter or digit after anything but a letter, a digit or an
    // apostrophe ("don't", "rock'n'roll" are one word each); Sentence case starts only the first.
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (c.isLetterOrNumber()) {
            if (start) c = c.toUpper();
            start = false;
        } else if (form == FieldsEdit::Case::Title && c != u'\'' && c != u'’') {
            start = true;
        }
    }
    return out;
}

// What the edit asks for, checked once: why it cannot be made ("" when it can), the fields
// it changes and the expression it finds.
struct Prepared {
    QString problem;
    std::vector<size_t> fields;
    std::optional<QRegularExpression> expression;
};
Prepared Prepare(const FieldsEdit& edit) {
    Prepared p;
    for (size_t i = 0; i < kFieldCount; ++i)
        if (edit.fields.contains(QString::fromLatin1(kLibraryFields[i].label))) p.fields.push_back(i);
    if (p.fields.empty()) p.problem = QStringLiteral("Choose the fields to change.");
    if (edit.kind == FieldsEdit::Kind::Case || !p.problem.isEmpty()) return p;
    if (edit.find.isEmpty()) {
        p.problem = QStringLiteral("Type the text to find.");
    } else if (edit.find.size() > kLongestFind) {
        p.problem = QStringLiteral("The text to find is longer than %1 characters.").arg(kLongestFind);
    } else if (edit.regularExpression) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (!edit.matchCase) options |= QRegularExpression::CaseInsensitiveOption;
        p.expression.emplace(edit.find, options);
        if (!p.expression->isValid())
            p.problem = QStringLiteral("The expression is not valid: %1 (at character %2).")
                            .arg(p.expression->errorString())
                            .arg(p.expression->patternErrorOffset() + 1);
    }
    return p;
}

QString Changed(const QString& value, const FieldsEdit& edit, const Prepared& prepared) {
    if (edit.kind == FieldsEdit::Kind::Case) return Cased(value, edit.form);
    QString out = value;
    if (prepared.expression) return out.replace(*prepared.expression, edit.replace);
    return out.replace(edit.find, edit.replace, edit.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// The row's document with the edit made, and what it changed ("Title: “a” → “A”"); failure
// names the value a field refused, and the document is then as it was.
struct Outcome {
    mdlID3::TagDocument document;
    QStringList shown;
    QString failure;
};
Outcome Edited(const LibraryRow& row, const FieldsEdit& edit, const Prepared& prepared) {
    Outcome out{row.document, {}, {}};
    for (size_t field : prepared.fields) {
        const LibraryFieldInfo& info = kLibraryFields[field];
        std::vector<mdlID3::Text> values = ShownValues(out.document, info);
        bool differs = false;
        for (mdlID3::Text& value : values) {
            const QString before = ToQString(value);
            const QString after = Changed(before, edit, prepared);
            if (after != before) differs = true;
            value = ToText(after);
        }
        if (!differs) continue;
        const QString before = ShownValue(out.document, info);
        std::string why;
        if (!mdlID3::SetField(out.document, info.name, std::move(values), why)) {
            out.failure = QString::fromStdString(why);
            out.document = row.document;
            out.shown.clear();
            return out;
        }
        // As the table will show it: the field's rules may store a value in another form.
        const QString after = ShownValue(out.document, info);
        if (after != before)
            out.shown << QStringLiteral("%1: “%2” → “%3”").arg(QString::fromLatin1(info.label), before, after);
    }
    return out;
}

}  // namespace

void frmLibrary::changeCase() { editFields(FieldsEdit::Kind::Case); }
void frmLibrary::replaceText() { editFields(FieldsEdit::Kind::Replace); }

void frmLibrary::editFields(FieldsEdit::Kind kind) {
    if (saving_) return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    FieldsEdit& last = kind == FieldsEdit::Kind::Case ? caseEdit_ : replaceEdit_;
    last.kind = kind;
    if (last.fields.isEmpty())
        last.fields = kind == FieldsEdit::Kind::Case
                          ? QStringList{QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album artist"),
                                        QStringLiteral("Album")}
                          : QStringList{QStringLiteral("Title")};
    QStringList labels;
    for (const LibraryFieldInfo& info : kLibraryFields) labels << QString::fromLatin1(info.label);
    // Files the edit leaves as they are are not listed.
    const auto preview = [&](const FieldsEdit& edit) {
        PatternPreview shown;
        const Prepared prepared = Prepare(edit);
        shown.problem = prepared.problem;
        if (!shown.problem.isEmpty()) return shown;
        for (int r : rows) {
            const Outcome out = Edited(model_->row(r), edit, prepared);
            if (!out.failure.isEmpty())
                shown.rows.push_back({model_->row(r).name, QStringLiteral("left alone: ") + out.failure});
            else if (!out.shown.isEmpty())
                shown.rows.push_back({model_->row(r).name, out.shown.join(QStringLiteral(" · "))});
        }
        return shown;
    };
    FieldsEdit edit = last;
    if (!seams_.askFieldsEdit(this, labels, edit, preview)) return;
    edit.kind = kind;
    last = edit;
    const Prepared prepared = Prepare(edit);
    if (!prepared.problem.isEmpty()) return;
    QList<int> changed;
    std::vector<mdlID3::TagDocument> documents;
    for (int r : rows) {
        Outcome out = Edited(model_->row(r), edit, prepared);
        if (!out.failure.isEmpty() || out.shown.isEmpty()) continue;
        changed << r;
        documents.push_back(std::move(out.document));
    }
    rememberForUndo(changed);
    for (qsizetype i = 0; i < changed.size(); ++i) model_->editRow(changed[i]).document = std::move(documents[size_t(i)]);
    model_->touched(changed);
    for (QLineEdit* box : fields) box->setModified(false);
    refreshPanel();
    refreshTitle();
}
