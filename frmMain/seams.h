// The two places where the window reaches beyond its own controls: the open-file dialog and
// the message boxes. The program uses the desktop's; tests put their own in.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class MessageKind { Information, Warning };

struct frmMainSeams {
    // Asks the user for one existing file; the full path, or the empty text on cancel.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> chooseFile;
    // Shows a message with a single OK button and returns when the user has closed it.
    std::function<void(QWidget* parent, MessageKind kind, const QString& text)> showMessage;
};

// Qt's file dialog and QMessageBox, captioned with the product's name.
frmMainSeams DesktopSeams();
