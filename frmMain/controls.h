// Helpers over the window's kinds of control, shared by building, opening and updating.
#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QWidget;

// A label sized to its text keeps its left and top and takes the size of its text; an
// empty one keeps a small fixed size.
void SetAutoSizedText(QLabel* label, const QString& text);

// Inserts text where a list sorted alphabetically without regard to case wants it; the
// empty text sorts first.
void AddSorted(QComboBox* list, const QString& text);

// The text a field control holds, as the record takes it, and the way a record's text
// goes into it: a text box shows the text whole, a choice-only list selects the entry of
// exactly that text (else its first entry), an editable list shows the text as it is and
// selects the entry of exactly that text if there is one.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);
