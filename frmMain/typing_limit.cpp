#include "typing_limit.h"

#include <QLineEdit>
#include <algorithm>

TypingLimit::TypingLimit(int limit, QLineEdit* edit) : QValidator(edit), limit_(limit), settled_(edit->text()) {
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { settled_ = text; });
}

void TypingLimit::SetProgramText(QLineEdit* edit, const QString& text) {
    // The edit owns its limit as a child.
    if (auto* limit = edit->findChild<TypingLimit*>(QString(), Qt::FindDirectChildrenOnly)) limit->programText_ = text;
    edit->setText(text);
}

QValidator::State TypingLimit::validate(QString& input, int& pos) const {
    if (input == settled_ || input == programText_) return Acceptable;
    const qsizetype before = settled_.size();
    if (input.size() <= limit_ || input.size() < before) return Acceptable;

    // The edit made the text longer than the limit. QLineEdit only hands over the text as it
    // would be, so find the inserted run as what lies between the common head and tail,
    // and keep of it only as much as still fits.
    const qsizetype shorter = std::min(before, input.size());
    qsizetype head = 0;
    while (head < shorter && settled_[head] == input[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && settled_[before - 1 - tail] == input[input.size() - 1 - tail]) ++tail;
    const qsizetype kept = head + tail;                       // characters of the old text that stay
    const qsizetype room = std::max<qsizetype>(0, limit_ - kept);
    const qsizetype inserted = input.size() - kept;
    const qsizetype take = std::min(room, inserted);
    // Never cut into a surrogate pair.
    qsizetype cut = take;
    if (cut > 0 && cut < inserted && input[head + cut - 1].isHighSurrogate()) --cut;
    // When nothing of the insertion fits, the edit is refused whole: a selection it would
    // have replaced stays.
    input = cut == 0 ? settled_ : input.left(head + cut) + input.right(tail);
    pos = int(head + cut);
    // Returning Invalid would leave a text set through a path other than an edit (an undo,
    // for one) marked invalid, and QLineEdit then stops reverting edits; so the shortened
    // text is handed back as acceptable.
    return Acceptable;
}
