#include "frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <functional>

#include "controls.h"
#include "layout.h"
#include "views/shortcuts.h"
#include "views/texts.h"

frmMain::frmMain(frmMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)) {
    setObjectName(QStringLiteral("frmMain"));
    // "[*]" stands where the title shows that the window holds unsaved edits.
    setWindowTitle(QStringLiteral("MP3 tagging demo app[*]"));
    setFixedSize(layout::Px(layout::kClientWidthTwips), layout::Px(layout::kClientHeightTwips));
    QPalette background = palette();
    background.setColor(QPalette::Window, layout::kBackground);
    background.setColor(QPalette::WindowText, layout::kText);
    setPalette(background);
    setFont(layout::WindowFont());

    createHeader();
    createV1Frame();
    createV2Frame();
    createInfoLabels();
    createCoverControls();
    createFramesButton();
    createTabOrder();
    connectCheckBoxes();
    connectDrops();
    createShortcuts();
    connectEditTracking();

    connect(cmdPick, &QPushButton::clicked, this, &frmMain::pickFile);
    // The button's context menu offers the folder too, for a whole album at once.
    auto* openFolderAction = new QAction(QStringLiteral("Open folder…"), cmdPick);
    openFolderAction->setObjectName(QStringLiteral("actOpenFolder"));
    connect(openFolderAction, &QAction::triggered, this, &frmMain::pickFolder);
    cmdPick->addAction(openFolderAction);
    cmdPick->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmMain::updateTags);
}

void frmMain::Load() {
    // Only the ID3v1 list offers "no genre": an ID3v2 genre is free text, empty when unset.
    AddSorted(v1Genre, QString());
    // The module's genre table ends where GenreName gives the empty text.
    for (int32_t index = 0;; ++index) {
        const QString name = ToQString(mdlID3::GenreName(index));
        if (name.isEmpty()) break;
        AddSorted(v1Genre, name);
        AddSorted(v2Genre, name);
    }
    v1Genre->setCurrentIndex(-1);
    v2Genre->setCurrentIndex(-1);
    v2Genre->setEditText(QString());

    cmbVersion->setCurrentIndex(0);

    chkv1->hide();
    chkv2->hide();
    frav1->hide();
    frav2->hide();
    showFileControls(false);
    markSaved();
}

void frmMain::createShortcuts() {
    // Each does what its button does, and only while the button could be pressed.
    AddShortcuts(this, {
        {QKeySequence(Qt::CTRL | Qt::Key_O), [this] { if (cmdPick->isEnabled()) pickFile(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { pickFolder(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { if (cmdUpdate->isEnabled()) updateTags(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
    });
}
