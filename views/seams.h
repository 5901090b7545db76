// The places where the window reaches beyond its own controls: the file dialogs, the
// message boxes, the picture viewer, the frame list and its editor. The program uses the desktop's; tests put their
// own in.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class FrameEditor;
class QImage;
class QWidget;

enum class MessageKind { Information, Warning };

// One frame of a tag as the frame list shows it: its key ("TXXX:MusicBrainz Album Id") and
// its values, one a line (a list gives several).
struct FrameRow {
    QString key;
    QStringList values;
    bool operator==(const FrameRow&) const = default;
};

// What a pattern makes of the files it is tried on: why it cannot be used (empty when it
// can), and for each file its name and the result (a new name, the values found) or why
// nothing comes of it for that file.
struct PatternPreview {
    QString problem;
    struct Row {
        QString file;
        QString result;
        bool operator==(const Row&) const = default;
    };
    QList<Row> rows;
};

// A change of the selected files' fields that the user sets up in a dialog: the fields it
// changes (by the labels the panel gives them), and either the case they are brought to or
// what is found in them and put in its place.
struct FieldsEdit {
    enum class Kind { Case, Replace };
    enum class Case { Title, Sentence, Lower, Upper };
    Kind kind = Kind::Case;
    QStringList fields;
    Case form = Case::Title;
    QString find, replace;
    bool regularExpression = false;  // find is a QRegularExpression; replace may name its groups (\1)
    bool matchCase = false;
};

// The answers a question may offer.
enum class Answer { Save, Discard, Cancel, SaveAnyway, Update };

struct frmMainSeams {
    // Asks the user for one existing file, starting in folder (empty: the working folder);
    // the full path, or the empty text on cancel.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& filter)>
        chooseFile;
    // Asks the user for one existing folder, starting in folder; the full path, or the empty
    // text on cancel.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder)> chooseFolder;
    // Asks the user where to write a file, starting at suggested (a folder and a name); the
    // full path, or the empty text on cancel. The dialog itself asks before it replaces a file.
    std::function<QString(QWidget* parent, const QString& title, const QString& suggested, const QString& filter)>
        chooseSaveFile;
    // Shows a message with a single OK button and returns when the user has closed it.
    std::function<void(QWidget* parent, MessageKind kind, const QString& text)> showMessage;
    // Asks a question with the offered answers as buttons and returns the one chosen;
    // closing the box without choosing is Cancel, which is always offered.
    std::function<Answer(QWidget* parent, const QString& text, const QList<Answer>& offered)> ask;
    // Shows a picture at its full size and returns when the user has closed it.
    std::function<void(QWidget* parent, const QImage& picture)> showPicture;
    // Shows the frames of a tag, read-only, under a title, and returns when the user has
    // closed the list.
    std::function<void(QWidget* parent, const QString& title, const QList<FrameRow>& frames)> showFrames;
    // Lets the user edit every frame of a tag, under a title, through the editor (which changes
    // the document it was given), and returns true when the user applies the edits, false when
    // they are to be dropped.
    std::function<bool(QWidget* parent, const QString& title, FrameEditor& editor)> editFrames;
    // Asks for a pattern under a title, starting from pattern, showing preview's result for
    // what is typed, and returns when the user applies it or cancels; the pattern applied,
    // or the null text on cancel.
    std::function<QString(QWidget* parent, const QString& title, const QString& pattern,
                          const std::function<PatternPreview(const QString&)>& preview)>
        askPattern;
    // Asks how the fields of the selected files are to change, starting from edit (its kind
    // fixed; fields offers the labels to choose from), showing preview's result for what is
    // chosen, and returns when the user applies it (true, edit as chosen) or cancels.
    std::function<bool(QWidget* parent, const QStringList& fields, FieldsEdit& edit,
                       const std::function<PatternPreview(const FieldsEdit&)>& preview)>
        askFieldsEdit;
};

// Qt's file dialog, QMessageBox and a plain picture window, captioned with the product's
// name.
frmMainSeams DesktopSeams();
// The desktop's dialog for askFieldsEdit (fields_dialog.cpp).
bool AskFieldsEdit(QWidget* parent, const QStringList& fields, FieldsEdit& edit,
                   const std::function<PatternPreview(const FieldsEdit&)>& preview);
