/*
 * Creates the two windows and gives each a callback that opens the other kind, passing the same
 * seams along.
 */
#include "windows.h"

#include "frmMain/frmMain.h"
#include "library/frmLibrary.h"

frmMain* OpenSingleFileWindow(const frmMainSeams& seams) {
    auto* window = new frmMain(seams);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Captures seams by copy: the callback runs after this call, when a temporary argument is
    // gone.
    window->openLibrary = [seams](const QString& folder) { OpenLibraryView(seams)->openFolder(folder); };
    window->Load();
    window->show();
    return window;
}

frmLibrary* OpenLibraryView(const frmMainSeams& seams) {
    auto* library = new frmLibrary(seams);
    library->setAttribute(Qt::WA_DeleteOnClose);
    library->openSingleFile = [seams](const QString& path) { OpenSingleFileWindow(seams)->openFile(path); };
    library->show();
    return library;
}
