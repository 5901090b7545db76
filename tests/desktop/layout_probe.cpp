// The library view on a real X display, its column widened by the pointer and the view closed
// at the keyboard, both through the X server's test extension (XTest), as a user does:
//
//     layout_probe FOLDER widen    # prints "before: N", "width: N", "closed"
//     layout_probe FOLDER show     # prints "width: N"
//
// widen drags the right edge of the Artist column's heading 120 pixels to the right and then
// types Ctrl+W; show opens the view again and gives the width it came back with. Exits 0 when
// every step was done, 1 otherwise. Runs on the display DISPLAY names, with the xcb platform;
// what the view remembers goes where XDG_CONFIG_HOME says.
#include <dlfcn.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>

#include "library/frmLibrary.h"
#include "library/library_model.h"

// After Qt's headers: Xlib defines macros (Bool, Status, None) that Qt's own names clash with.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// The test extension's calls used here; Debian ships its library without the header outside
// libxtst-dev.
using FakeMotion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
using FakeButton = int (*)(Display*, unsigned int button, Bool press, unsigned long delay);
using FakeKey = int (*)(Display*, unsigned int keycode, Bool press, unsigned long delay);
FakeMotion fakeMotion = nullptr;
FakeButton fakeButton = nullptr;
FakeKey fakeKey = nullptr;

// Runs the window's events while the X server delivers what was sent to it.
void Settle(Display* d, int ms = 60) {
    XSync(d, False);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The pointer takes the edge of the column's heading and moves it by dx, in small steps as
// a hand does.
void DragEdge(Display* d, QHeaderView* header, int column, int dx) {
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const QPoint at = header->viewport()->mapToGlobal(QPoint(edge, header->height() / 2));
    fakeMotion(d, -1, at.x(), at.y(), 0);
    Settle(d);
    fakeButton(d, 1, True, 0);
    Settle(d);
    for (int moved = 10; moved <= dx; moved += 10) {
        fakeMotion(d, -1, at.x() + moved, at.y(), 0);
        Settle(d, 20);
    }
    fakeButton(d, 1, False, 0);
    Settle(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "widen") != 0 && std::strcmp(argv[2], "show") != 0)) {
        std::fprintf(stderr, "usage: layout_probe FOLDER widen|show\n");
        return 2;
    }
    QApplication app(argc, argv);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) {
        fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
        fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    }
    Display* d = XOpenDisplay(nullptr);
    if (!fakeMotion || !fakeButton || !fakeKey || !d) {
        std::printf("no display or no XTest\n");
        return 1;
    }

    frmLibrary library;
    library.show();
    library.openFolder(QString::fromLocal8Bit(argv[1]));
    if (!QTest::qWaitForWindowExposed(&library) || !WaitFor([&] { return !library.isBusy(); })) return 1;
    Settle(d, 300);
    QHeaderView* header = library.findChild<QTableView*>("libTable")->horizontalHeader();
    if (std::strcmp(argv[2], "show") == 0) {
        std::printf("width: %d\n", header->sectionSize(LibraryModel::Artist));
        return 0;
    }

    std::printf("before: %d\n", header->sectionSize(LibraryModel::Artist));
    DragEdge(d, header, LibraryModel::Artist, 120);
    std::printf("width: %d\n", header->sectionSize(LibraryModel::Artist));
    // The keyboard goes to the window as a window manager would give it.
    XSetInputFocus(d, Window(library.winId()), RevertToParent, CurrentTime);
    Settle(d, 300);
    const unsigned control = XKeysymToKeycode(d, XK_Control_L), w = XKeysymToKeycode(d, XK_w);
    fakeKey(d, control, True, 0);
    fakeKey(d, w, True, 0);
    fakeKey(d, w, False, 0);
    fakeKey(d, control, False, 0);
    XSync(d, False);
    if (!WaitFor([&] { return !library.isVisible(); }, 5000)) return 1;
    std::printf("closed\n");
    std::fflush(stdout);
    XCloseDisplay(d);
    return 0;
}
