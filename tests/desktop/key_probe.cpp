// The program as a user at the keyboard drives it, on a real X display: starts
//
//     key_probe PROGRAM FOLDER ALBUM
//
// as "PROGRAM FOLDER", waits for its library window, gives it the keyboard focus as a window
// manager would, and types through the X server's test extension (XTest): Ctrl+A in the
// table, Alt+B to the album box, the album (lower-case letters and spaces), Ctrl+S. Prints
// each step ("window: up", "title: modified", "title: saved"), ends the program and exits 0
// when the title told the save was done, 1 otherwise. Runs on the display DISPLAY names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The test extension's one call used here; Debian ships its library without the header
// outside libxtst-dev.
using FakeKey = int (*)(Display*, unsigned int keycode, Bool press, unsigned long delay);
FakeKey fakeKey = nullptr;

std::string Title(Display* d, Window w) {
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// The first mapped top-level window whose title holds the word.
Window Find(Display* d, const char* word) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
            Title(d, children[i]).find(word) != std::string::npos)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Press(Display* d, std::initializer_list<KeySym> modifiers, KeySym key) {
    for (KeySym m : modifiers) fakeKey(d, XKeysymToKeycode(d, m), True, 0);
    fakeKey(d, XKeysymToKeycode(d, key), True, 0);
    fakeKey(d, XKeysymToKeycode(d, key), False, 0);
    for (KeySym m : modifiers) fakeKey(d, XKeysymToKeycode(d, m), False, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: key_probe PROGRAM FOLDER ALBUM\n");
        return 2;
    }
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) fakeKey = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    Display* d = XOpenDisplay(nullptr);
    if (!fakeKey || !d) {
        std::printf("no display or no XTest\n");
        return 1;
    }
    char* args[] = {argv[1], argv[2], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) return 1;
    const auto finish = [&](int status) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        XCloseDisplay(d);
        std::fflush(stdout);
        return status;
    };

    Window window = 0;
    if (!WaitFor([&] { return (window = Find(d, "Library")) != 0; })) return finish(1);
    std::printf("window: up\n");
    // The files are read once the window is up; a few are read long before a user could type.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Press(d, {XK_Control_L}, XK_a);
    Press(d, {XK_Alt_L}, XK_b);
    for (const char* c = argv[3]; *c; ++c) Press(d, {}, *c == ' ' ? XK_space : KeySym(*c));
    const auto title = [&] { return Title(d, window); };
    if (!WaitFor([&] { return title().find('*') != std::string::npos; }, 5)) {
        std::printf("title: %s\n", title().c_str());
        return finish(1);
    }
    std::printf("title: modified\n");
    Press(d, {XK_Control_L}, XK_s);
    if (!WaitFor([&] { return title().find('*') == std::string::npos; })) return finish(1);
    std::printf("title: saved\n");
    return finish(0);
}
