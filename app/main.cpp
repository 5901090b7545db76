// The program: one window, shown until the user closes it, with the file named at start
// opened in it, or the library view of the folder named.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "command_line.h"
#include "frmMain/frmMain.h"
#include "library/frmLibrary.h"
#include "windows.h"

int main(int argc, char** argv) {
    // Read before the application exists: answers and refusals need no display.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv));
    const int status = Reply(line);
    if (line.action != CommandLine::Action::Run) return status;

    QApplication app(argc, argv);  // takes out the arguments Qt itself understands
    QApplication::setApplicationName(ProgramName);
    QApplication::setDesktopFileName(ProgramName);

    // A folder opens in the library view, without a single-file window.
    if (!line.file.isEmpty() && QFileInfo(line.file).isDir()) {
        OpenLibraryView()->openFolder(line.file);
        return app.exec();
    }

    frmMain* window = OpenSingleFileWindow();
    // Opened from the event loop, so that a warning about the file stands over the window.
    if (!line.file.isEmpty()) QTimer::singleShot(0, window, [window, file = line.file] { window->openFile(file); });
    return app.exec();
}
