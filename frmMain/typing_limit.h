// A typing limit for a one-line text box that, unlike QLineEdit's maxLength, never cuts the
// text the program puts in: only what an edit inserts (typing, paste, drop, input methods)
// is held to the limit.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

class TypingLimit : public QValidator {
    Q_OBJECT
public:
    // Installs itself as the validator of edit.
    TypingLimit(int limit, QLineEdit* edit);

    // Puts text into edit whole, however long it is; on an edit with a typing limit, the
    // text stays acceptable afterwards (also when an undo brings it back).
    static void SetProgramText(QLineEdit* edit, const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    int limit_;
    QString settled_;      // the text as the last change left it
    QString programText_;  // what the program last put in
};
