// The desktop's frame editor: a table of the frames over the boxes that edit one of them.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frame_editor.h"
#include "pictures.h"
#include "settings.h"
#include "texts.h"

namespace {

// The widgets BuildEditor makes and the handlers in EditFramesDialog use later. The pointers own
// nothing: the layouts make the dialog the parent of every widget, and the dialog deletes them
// with itself.
struct EditorControls {
    QTreeWidget* table = nullptr;
    QLineEdit* key = nullptr;
    QPlainTextEdit* value = nullptr;
    QLabel* problem = nullptr;
    QComboBox* pictureType = nullptr;
    QPushButton* setFrame = nullptr;
    QPushButton* removeFrame = nullptr;
    QPushButton* setPicture = nullptr;
    QPushButton* removePicture = nullptr;
    QPushButton* savePicture = nullptr;
};

// Gives a widget its object name and returns it with its own type, so that making, naming and
// storing it fit in one expression. The name is what findChild looks a widget up by, so changing
// one breaks such a lookup.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Makes the widgets without a parent; the layout set on the dialog takes them over, those of the
// nested layouts included. Only OK and Cancel are connected here, the other buttons by
// EditFramesDialog, which needs the editor for them.
void BuildEditor(QDialog& dialog, const QString& title, EditorControls& c) {
    auto* heading = new QLabel(title + QStringLiteral(
                                           ": every frame an update stores. Choose a frame to change it, or type the "
                                           "key of a new one (TXXX:name, COMM:description:language, WXXX:name …). "
                                           "A list's values are separated by \"; \"; an empty value removes the frame."));
    heading->setWordWrap(true);
    c.table = Named(new QTreeWidget, "frameTable");
    c.table->setColumnCount(2);
    c.table->setHeaderLabels({QStringLiteral("Frame"), QStringLiteral("Value")});
    c.table->setRootIsDecorated(false);
    c.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.key = Named(new QLineEdit, "frameKey");
    c.value = Named(new QPlainTextEdit, "frameValue");
    c.value->setTabChangesFocus(true);
    c.value->setFixedHeight(60);
    c.problem = Named(new QLabel, "frameProblem");
    c.problem->setWordWrap(true);
    c.problem->hide();
    c.setFrame = Named(new QPushButton(QStringLiteral("&Set")), "frameSet");
    c.removeFrame = Named(new QPushButton(QStringLiteral("&Remove")), "frameRemove");
    c.pictureType = Named(new QComboBox, "pictureType");
    // The type number goes in as the item's data, which the handlers read back with currentData.
    // As the types are added in order from 0, an item's index equals its type, and the next line
    // can select the front cover, 3, by index.
    for (int type = 0; type < FrameEditor::kPictureTypes; ++type) c.pictureType->addItem(PictureTypeName(type), type);
    c.pictureType->setCurrentIndex(kFrontCover);
    c.setPicture = Named(new QPushButton(QStringLiteral("Set &picture…")), "pictureSet");
    c.removePicture = Named(new QPushButton(QStringLiteral("Remo&ve picture")), "pictureRemove");
    c.savePicture = Named(new QPushButton(QStringLiteral("Save picture &as…")), "pictureSave");

    auto* edit = new QGridLayout;
    edit->addWidget(new QLabel(QStringLiteral("Frame:")), 0, 0);
    edit->addWidget(c.key, 0, 1);
    edit->addWidget(new QLabel(QStringLiteral("Value:")), 1, 0, Qt::AlignTop);
    edit->addWidget(c.value, 1, 1);
    auto* frameButtons = new QVBoxLayout;
    frameButtons->addWidget(c.setFrame);
    frameButtons->addWidget(c.removeFrame);
    frameButtons->addStretch();
    // Row 0, column 2, two rows high and one column wide: the buttons stand beside both boxes.
    edit->addLayout(frameButtons, 0, 2, 2, 1);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(new QLabel(QStringLiteral("Picture:")));
    pictures->addWidget(c.pictureType, 1);
    pictures->addWidget(c.setPicture);
    pictures->addWidget(c.removePicture);
    pictures->addWidget(c.savePicture);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(heading);
    layout->addWidget(c.table, 1);
    layout->addLayout(edit);
    layout->addWidget(c.problem);
    layout->addLayout(pictures);
    layout->addWidget(buttons);
}

// The table from the editor's rows, as the read-only list shows them.
void FillTable(QTreeWidget* table, const QList<FrameRow>& rows) {
    // Clearing also drops the current item, which reports a null item to the handler of
    // currentItemChanged.
    table->clear();
    for (const FrameRow& row : rows) {
        QStringList lines = row.values;
        // Only a list is marked: "Rock" and "Pop" become two lines, "• Rock" and "• Pop", while a
        // single value stays as it is.
        if (lines.size() > 1)
            for (QString& line : lines) line.prepend(QStringLiteral("• "));
        table->addTopLevelItem(new QTreeWidgetItem({row.key, LinesForDisplay(lines.join(u'\n'))}));
    }
    table->resizeColumnToContents(0);
}

}  // namespace

// Each button changes the editor's documents at once, not on OK. The result only tells the caller
// how the dialog ended; on Cancel nothing is rolled back here.
bool EditFramesDialog(QWidget* parent, const QString& title, FrameEditor& editor) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frameEditor"));
    dialog.setWindowTitle(frmMainSettings::ProductName);
    EditorControls c;
    BuildEditor(dialog, title, c);

    // Reads everything back from the editor instead of patching the table, so the rows show what
    // the documents hold after a change. Removing and saving a picture are offered only while a
    // picture of the chosen type is there.
    const auto refresh = [&] {
        FillTable(c.table, editor.rows());
        const bool held = editor.pictureTypes().contains(c.pictureType->currentData().toInt());
        c.removePicture->setEnabled(held);
        c.savePicture->setEnabled(held);
    };
    const auto showProblem = [&](const QString& why) {
        c.problem->setText(why);
        c.problem->setVisible(!why.isEmpty());
    };
    // Set and Remove share this path: Remove passes the empty value, which setFrame takes as
    // removal, whatever the value box holds.
    const auto change = [&](bool remove) {
        QString why;
        // The raw text keeps non-breaking spaces, which toPlainText would turn into ordinary ones,
        // but it ends paragraphs with U+2029 instead of a line feed, hence the conversion.
        const QString value = remove ? QString() : LinesForRecord(c.value->document()->toRawText());
        // An empty box over values that differ between the files leaves each its own.
        if (!remove && value.isEmpty() && editor.differs(c.key->text())) return;
        // Clearing the reason on success hides a problem shown for an earlier try. After a refusal
        // the boxes keep what was typed, so that it can be corrected.
        if (editor.setFrame(c.key->text(), value, why)) why.clear();
        showProblem(why);
        refresh();
    };
    QObject::connect(c.table, &QTreeWidget::currentItemChanged, &dialog, [&](QTreeWidgetItem* item) {
        // The item is null when refresh clears the table. Returning here keeps the key and the
        // value in their boxes after Set or Remove.
        if (!item) return;
        c.key->setText(item->text(0));
        // The value comes from the editor, not from the row's second column, whose bullets and
        // line breaks are for display only. A list shown there as two marked lines arrives here as
        // "Rock; Pop", the form setFrame splits again.
        c.value->setPlainText(LinesForDisplay(editor.valueOf(item->text(0))));
        // valueOf is empty where the files differ, so the placeholder shows in the empty box and
        // tells that case from a frame with no text.
        c.value->setPlaceholderText(editor.differs(item->text(0)) ? kDifferentValues : QString());
        showProblem(QString());
    });
    QObject::connect(c.setFrame, &QPushButton::clicked, &dialog, [&] { change(false); });
    QObject::connect(c.removeFrame, &QPushButton::clicked, &dialog, [&] { change(true); });
    // The new type may have no picture, so the buttons must be set again. The index was chosen
    // before this connection existed, so the first fill needs the explicit refresh below.
    QObject::connect(c.pictureType, &QComboBox::currentIndexChanged, &dialog, refresh);
    QObject::connect(c.setPicture, &QPushButton::clicked, &dialog, [&] {
        editor.choosePicture(&dialog, c.pictureType->currentData().toInt());
        refresh();
    });
    QObject::connect(c.removePicture, &QPushButton::clicked, &dialog, [&] {
        editor.removePictures(c.pictureType->currentData().toInt());
        refresh();
    });
    // Saving a picture to a file leaves the frames as they are, so no refresh follows.
    QObject::connect(c.savePicture, &QPushButton::clicked, &dialog,
                     [&] { editor.savePictureAs(&dialog, c.pictureType->currentData().toInt()); });
    refresh();
    dialog.resize(760, 520);
    return dialog.exec() == QDialog::Accepted;
}
