// The program: one window, shown until the user closes it.
#include <QApplication>

#include "frmMain/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin-tagger"));
    frmMain window;
    window.Load();
    window.show();
    return app.exec();
}
