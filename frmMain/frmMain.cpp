#include "frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "controls.h"
#include "layout.h"
#include "texts.h"

frmMain::frmMain(frmMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("MP3 tagging demo app"));
    setFixedSize(layout::Px(layout::kClientWidthTwips), layout::Px(layout::kClientHeightTwips));
    QPalette background = palette();
    background.setColor(QPalette::Window, layout::kBackground);
    setPalette(background);
    setFont(layout::WindowFont());

    createHeader();
    createV1Frame();
    createV2Frame();
    createInfoLabels();
    createTabOrder();
    connectCheckBoxes();
    connectDrops();

    connect(cmdPick, &QPushButton::clicked, this, &frmMain::pickFile);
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
}
