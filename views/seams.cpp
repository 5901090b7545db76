/*
 * Supplies the desktop's side of the seams: the functions by which the views ask for files,
 * answers and edits without knowing how they are shown. DesktopSeams fills the set from Qt's file
 * dialogs, from the functions above it and from two dialogs defined elsewhere. The dialogs built
 * here live on the stack and run in exec, so a call returns only once its window is closed.
 * Closing without a choice gives Answer::Cancel for a question and an empty string for a path or a
 * pattern.
 */
#include "seams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame_editor.h"
#include "settings.h"

namespace {

// Offers the given answers as buttons and returns the one chosen. The hash maps each button to its
// answer because those with a text of their own have no standard code to tell them by.
Answer Ask(QWidget* parent, const QString& text, const QList<Answer>& offered) {
    QMessageBox box(QMessageBox::Question, frmMainSettings::ProductName, text, QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QHash<QAbstractButton*, Answer> answers;
    for (Answer answer : offered) {
        QPushButton* button = nullptr;
        switch (answer) {
        case Answer::Save: button = box.addButton(QMessageBox::Save); break;
        case Answer::Discard: button = box.addButton(QMessageBox::Discard); break;
        case Answer::Cancel: button = box.addButton(QMessageBox::Cancel); break;
        case Answer::SaveAnyway: button = box.addButton(QStringLiteral("Save anyway"), QMessageBox::AcceptRole); break;
        case Answer::Update: button = box.addButton(QStringLiteral("Update"), QMessageBox::AcceptRole); break;
        }
        answers.insert(button, answer);
    }
    // Cancel is added when it was not offered, so the box can always be left without a decision. A
    // question offering only Update shows Update and Cancel, and callers must expect
    // Answer::Cancel even if they did not list it.
    if (!offered.contains(Answer::Cancel)) answers.insert(box.addButton(QMessageBox::Cancel), Answer::Cancel);
    // Enter pressed at once and Escape both mean Cancel, so neither saves nor discards anything by
    // accident. This needs the Cancel button to exist, hence the order.
    box.setDefaultButton(qobject_cast<QPushButton*>(box.button(QMessageBox::Cancel)));
    box.setEscapeButton(box.button(QMessageBox::Cancel));
    box.exec();
    // Cancel is also the fallback for a clicked button that the hash does not know, or none at
    // all.
    return answers.value(box.clickedButton(), Answer::Cancel);
}

void ShowPicture(QWidget* parent, const QImage& picture) {
    QDialog viewer(parent);
    viewer.setWindowTitle(frmMainSettings::ProductName);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    // A picture larger than the screen scrolls instead of stretching the window past it.
    auto* area = new QScrollArea;
    // The area takes ownership of the label and gives it the size of its pixmap, which is why the
    // pixmap is set first.
    area->setWidget(label);
    area->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(&viewer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    // The window follows the picture up to nine tenths of the screen's free area. With 1920 × 1040
    // free the bound is 1728 × 936, so a picture of 4000 × 500 opens at 1728 × 504 and scrolls
    // sideways. Without a known screen there is no bound.
    QSize room = picture.size() + QSize(4, 4);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        room = room.boundedTo(screen->availableSize() * 9 / 10);
    viewer.resize(room);
    viewer.exec();
}

// A read-only table of the frames: the key, and the values one a line; a list's values are
// marked as its items, so that they do not read as the lines of one value.
void ShowFrames(QWidget* parent, const QString& title, const QList<FrameRow>& frames) {
    QDialog list(parent);
    list.setObjectName(QStringLiteral("frameList"));
    list.setWindowTitle(frmMainSettings::ProductName);
    auto* heading = new QLabel(title + QStringLiteral(
                                           ": every frame as the file holds it. Updating keeps each of them but "
                                           "those of the fields and the cover you change."));
    heading->setWordWrap(true);
    auto* table = new QTreeWidget;
    table->setColumnCount(2);
    table->setHeaderLabels({QStringLiteral("Frame"), QStringLiteral("Value")});
    table->setRootIsDecorated(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const FrameRow& frame : frames) {
        QStringList lines = frame.values;
        if (lines.size() > 1)
            for (QString& line : lines) line.prepend(QStringLiteral("• "));
        // A line end stored in a value (CR LF in comments) is one break on screen.
        QString value = lines.join(u'\n');
        // Done after joining, on a copy made for the table: the frames passed in keep their line
        // ends.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        table->addTopLevelItem(new QTreeWidgetItem({frame.key, value}));
    }
    table->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so the box reports it as rejected; there is no
    // accepted signal to handle.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &list, &QDialog::reject);
    auto* layout = new QVBoxLayout(&list);
    layout->addWidget(heading);
    layout->addWidget(table);
    layout->addWidget(buttons);
    list.resize(720, 480);
    list.exec();
}

// The pattern box over a table of every file it is tried on, old name and what comes of it,
// filled again as the pattern is typed; Apply only for a pattern that can be used.
QString AskPattern(QWidget* parent, const QString& title, const QString& pattern,
                   const std::function<PatternPreview(const QString&)>& preview) {
    // Returns the pattern on Apply and an empty string otherwise, so callers cannot tell an
    // applied empty pattern from Cancel.
    QDialog dialog(parent);
    dialog.setWindowTitle(frmMainSettings::ProductName);
    dialog.resize(720, 420);
    auto* heading = new QLabel(title);
    auto* box = new QLineEdit(pattern);
    box->setObjectName(QStringLiteral("patternBox"));
    auto* problem = new QLabel;
    problem->setObjectName(QStringLiteral("patternProblem"));
    problem->setWordWrap(true);
    auto* rows = new QTableWidget(0, 2);
    rows->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Becomes")});
    rows->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    rows->verticalHeader()->hide();
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QPushButton* apply = buttons->button(QDialogButtonBox::Apply);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(heading);
    layout->addWidget(box);
    layout->addWidget(problem);
    layout->addWidget(rows, 1);
    layout->addWidget(buttons);
    // Runs the caller's preview on the text as it stands, once at the start and again at each
    // change. It runs on the window's thread, so a slow preview holds up typing.
    const auto refresh = [&] {
        const PatternPreview shown = preview(box->text());
        problem->setText(shown.problem);
        problem->setVisible(!shown.problem.isEmpty());
        // Fewer rows than before delete the surplus items, and setItem below deletes the item it
        // replaces, so filling again leaves nothing behind.
        rows->setRowCount(int(shown.rows.size()));
        for (int r = 0; r < int(shown.rows.size()); ++r) {
            rows->setItem(r, 0, new QTableWidgetItem(shown.rows[r].file));
            rows->setItem(r, 1, new QTableWidgetItem(shown.rows[r].result));
        }
        // The preview alone decides whether a pattern can be used: any problem text blocks Apply,
        // even if rows were returned with it.
        apply->setEnabled(shown.problem.isEmpty());
    };
    QObject::connect(box, &QLineEdit::textChanged, &dialog, refresh);
    // Apply has a role of its own, for which the button box emits no accepted signal, so the
    // button is connected directly.
    QObject::connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The starting pattern was put in the box before textChanged was connected, so the first
    // preview has to be asked for.
    refresh();
    return dialog.exec() == QDialog::Accepted ? box->text() : QString();
}

}  // namespace

// The lambdas capture nothing, so the set can be copied and kept for as long as a caller likes.
frmMainSeams DesktopSeams() {
    frmMainSeams seams;
    seams.chooseFile = [](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    };
    seams.chooseFolder = [](QWidget* parent, const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(parent, title, folder);
    };
    // Qt's save dialog asks before an existing file is chosen, so by default a returned path may
    // name a file the user agreed to replace.
    seams.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, suggested, filter);
    };
    seams.showMessage = [](QWidget* parent, MessageKind kind, const QString& text) {
        // Every kind other than Warning is shown as information, so a new kind needs a case here
        // to look different.
        QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                        frmMainSettings::ProductName, text, QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    seams.ask = Ask;
    seams.showPicture = ShowPicture;
    seams.showFrames = ShowFrames;
    seams.editFrames = EditFramesDialog;
    seams.askPattern = AskPattern;
    seams.askFieldsEdit = AskFieldsEdit;
    return seams;
}
