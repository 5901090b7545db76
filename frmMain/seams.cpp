/*
 * Builds the callbacks through which the window asks for a file and shows a message, each opening
 * a modal Qt dialog and returning once it is closed; a cancelled choice gives empty text.
 */
#include "seams.h"

#include <QFileDialog>
#include <QMessageBox>

#include "settings.h"

frmMainSeams DesktopSeams() {
    frmMainSeams seams;
    seams.chooseFile = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    seams.showMessage = [](QWidget* parent, MessageKind kind, const QString& text) {
        QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                        frmMainSettings::ProductName, text, QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    return seams;
}
