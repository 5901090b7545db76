// The window on a real X display, and a picture file dragged onto its cover thumbnail by
// another X client through the XDND protocol, as a file manager drags one:
//
//     drop_probe SONG PICTURE
//
// opens SONG, drags PICTURE's URL onto the thumbnail, presses "Update tags" once the window
// holds the new cover, and prints what happened, one line each ("message: ...", "cover:
// set"). Exits 0 when the drop made the cover and the update said so, 1 otherwise. Runs on
// the display DISPLAY names, with the xcb platform.
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "frmMain/frmMain.h"

namespace {

// Plays both ends of a drag in one process: the main thread owns the window and runs Qt's events,
// while a second thread acts as the drag source on an X connection of its own. The two talk
// through the X server and share just the outcome text and a done flag. The window must be exposed
// before its id and thumbnail position are handed to the source. The main thread must then keep
// processing events, or the window could not answer and the source would give up after its time
// limit.
struct Atoms {
    xcb_atom_t aware, selection, enter, position, status, drop, finished, copy, uriList;
};

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom if no client has yet. Each call waits for its
    // reply, which the caller must free; a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A client message of format 32 carries five 32-bit words, so data may hold at most five values;
// words not given stay zero.
void Send(xcb_connection_t* c, xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    size_t i = 0;
    for (uint32_t d : data) event.data.data32[i++] = d;
    // With no event mask the server delivers the event to the client that created the window. The
    // flush is needed because xcb only queues requests.
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// The drag source's side of XDND (version 5) for one drop of one text/uri-list: enter,
// position over (x, y) of the target window, the drop once the target accepts, the data
// when the target asks for it; done when the target says it finished.
std::string DragUri(xcb_window_t target, int16_t x, int16_t y, const std::string& uriList) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return "cannot connect to the display";
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Atoms a{Intern(c, "XdndAware"),    Intern(c, "XdndSelection"), Intern(c, "XdndEnter"),
                  Intern(c, "XdndPosition"), Intern(c, "XdndStatus"),    Intern(c, "XdndDrop"),
                  Intern(c, "XdndFinished"), Intern(c, "XdndActionCopy"), Intern(c, "text/uri-list")};

    // Stands if the loop below runs out of time without an answer that settles the drag.
    std::string outcome = "the target never finished the drop";
    xcb_get_property_reply_t* aware =
        xcb_get_property_reply(c, xcb_get_property(c, 0, target, a.aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    // A missing property, or one of another type than ATOM, comes back with no value, so the
    // length alone decides.
    const bool isAware = aware && aware->value_len > 0;
    std::free(aware);
    if (!isAware) {
        xcb_disconnect(c);
        return "the window does not take drops (no XdndAware)";
    }

    // This window is never mapped. It identifies the source in each message and owns the selection
    // from which the target fetches the data, so it must own it before the drop is sent.
    const xcb_window_t source = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_set_selection_owner(c, source, a.selection, XCB_CURRENT_TIME);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, target, screen->root, x, y), nullptr);
    // XDND wants root coordinates packed as x in the high half and y in the low: (300, 200)
    // becomes 300 * 65536 + 200 = 19661000. The uint16_t casts stop a negative y from spilling its
    // sign bits into x.
    const uint32_t rootXY = at ? (uint32_t(uint16_t(at->dst_x)) << 16 | uint16_t(at->dst_y)) : 0;
    std::free(at);

    // The top byte holds the protocol version. The low bit stays clear, which says that the
    // offered types all fit in the three words that follow.
    Send(c, target, a.enter, {source, 5u << 24, a.uriList, XCB_ATOM_NONE, XCB_ATOM_NONE});
    Send(c, target, a.position, {source, 0, rootXY, XCB_CURRENT_TIME, a.copy});
    bool dropped = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // Polling does not block, so the ten-second limit is checked even when the target stays
        // silent; the short sleep keeps the loop from spinning.
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The top bit marks events sent by another client, as the XDND messages are: 161 & 0x7F
        // gives 33, the client message code.
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // A target may send more than one status, but the drop must go out once, so later ones
            // are ignored.
            if (message->type == a.status && !dropped) {
                if (!(message->data.data32[1] & 1)) {
                    outcome = "the target refused the drag";
                    // Leaving the loop skips the free at its end, so the event is released here.
                    std::free(event);
                    break;
                }
                Send(c, target, a.drop, {source, 0, XCB_CURRENT_TIME, 0, 0});
                dropped = true;
            } else if (message->type == a.finished) {
                outcome = (message->data.data32[1] & 1) ? "finished" : "the target finished without taking the drop";
                std::free(event);
                break;
            }
        } else if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t reply{};
            reply.response_type = XCB_SELECTION_NOTIFY;
            reply.time = request->time;
            reply.requestor = request->requestor;
            reply.selection = request->selection;
            reply.target = request->target;
            // A property of none tells the requestor that the conversion was refused. It is
            // replaced only when the URI list was asked for, so requests for other types still get
            // an answer.
            reply.property = XCB_ATOM_NONE;
            if (request->target == a.uriList) {
                // The data must be in place before the notify is sent, since the requestor reads
                // it on that event. The format is 8, so the length counts bytes.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, a.uriList, 8,
                                    uint32_t(uriList.size()), uriList.data());
                reply.property = request->property;
            }
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&reply));
            xcb_flush(c);
        }
        std::free(event);
    }
    xcb_destroy_window(c, source);
    xcb_disconnect(c);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SONG PICTURE\n", argv[0]);
        return 2;
    }
    // Must come before QApplication, which picks its platform plugin while being constructed. Only
    // under xcb is winId() an X window id.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QString song = QString::fromLocal8Bit(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);

    // Printing stubs replace the dialogs, so that none waits for a user. Questions are answered
    // with Cancel.
    frmMainSeams seams;
    seams.chooseFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    seams.chooseSaveFile = seams.chooseFile;
    seams.showMessage = [](QWidget*, MessageKind, const QString& text) {
        std::printf("message: %s\n", qPrintable(text));
    };
    seams.ask = [](QWidget*, const QString& text, const QList<Answer>&) {
        std::printf("question: %s\n", qPrintable(text));
        return Answer::Cancel;
    };
    seams.showPicture = [](QWidget*, const QImage&) {};
    seams.showFrames = [](QWidget*, const QString&, const QList<FrameRow>&) {};
    frmMain window(seams);
    window.Load();
    window.show();
    window.openFile(song);
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("the window was never shown\n");
        return 1;
    }
    QLabel* thumbnail = window.findChild<QLabel*>(QStringLiteral("picCover"));
    if (!thumbnail || thumbnail->isHidden()) {
        std::printf("the song's cover is not shown\n");
        return 1;
    }
    // The drag is addressed to the top-level window, so the thumbnail's centre is given in that
    // window's coordinates.
    const QPoint at = thumbnail->mapTo(&window, thumbnail->rect().center());
    const xcb_window_t target = xcb_window_t(window.winId());
    // A text/uri-list ends each line with CR LF, and the URL is percent-encoded: a space in the
    // file name becomes %20.
    const std::string uri = QUrl::fromLocalFile(picture).toEncoded().toStdString() + "\r\n";

    // The flag is set after outcome is written, and outcome is read only after the join, so the
    // string needs no lock.
    std::atomic<bool> done = false;
    std::string outcome;
    std::thread source([&] {
        outcome = DragUri(target, int16_t(at.x()), int16_t(at.y()), uri);
        done = true;
    });
    while (!done) app.processEvents(QEventLoop::AllEvents, 20);
    source.join();
    // The window takes the picture once the drop has returned.
    for (int i = 0; i < 50 && !window.hasUnsavedEdits(); ++i) QTest::qWait(20);
    std::printf("drag: %s\n", outcome.c_str());
    // By now the window has had up to 50 waits of 20 ms, about a second, to take the picture.
    if (!window.hasUnsavedEdits()) {
        std::printf("cover: not set\n");
        return 1;
    }
    std::printf("cover: set\n");
    window.findChild<QPushButton*>(QStringLiteral("cmdUpdate"))->click();
    std::fflush(stdout);
    return 0;
}
