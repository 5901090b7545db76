// The program's two windows and the ways between them: a folder chosen or dropped in the
// single-file window opens in a library view; a double-click in a library view opens the
// file in a single-file window. Neither window knows the other; these join them. Each window
// is shown at once and deletes itself when it closes.
#pragma once

#include "views/seams.h"

class frmLibrary;
class frmMain;

frmMain* OpenSingleFileWindow(const frmMainSeams& seams = DesktopSeams());
frmLibrary* OpenLibraryView(const frmMainSeams& seams = DesktopSeams());
