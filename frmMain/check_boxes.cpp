// The two tag check boxes: each frame is visible exactly while its box is checked.
#include <QCheckBox>
#include <QGroupBox>

#include "frmMain.h"

void frmMain::connectCheckBoxes() {
    // toggled comes for a click and for setChecked alike, so the frame follows the box
    // whoever changed it; hiding a frame leaves its fields as they are.
    connect(chkv1, &QCheckBox::toggled, frav1, &QWidget::setVisible);
    connect(chkv2, &QCheckBox::toggled, frav2, &QWidget::setVisible);
}
