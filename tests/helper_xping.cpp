// Child process of the end-to-end tests: pings a window the way a window
// manager does (_NET_WM_PING) and waits for its answer. The answer is sent
// from the program's event loop after every X event that came before the
// ping, so two answers in a row prove the program has handled the input a
// test sent it. Prints "ok"; exits 1 when no answer came within the bound.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

namespace {

bool Ping(Display* d, Window w, Atom protocols, Atom ping, long stamp, int ms)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = long(w);
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(d)) {
            XEvent r;
            XNextEvent(d, &r);
            if (r.type == ClientMessage && r.xclient.message_type == protocols &&
                Atom(r.xclient.data.l[0]) == ping && r.xclient.data.l[1] == stamp)
                return true;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const Window w = Window(std::strtoul(argv[1], nullptr, 0));
    // Answers go to the root window.
    XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    const bool answered = Ping(d, w, protocols, ping, 1001, 4000) && Ping(d, w, protocols, ping, 1002, 4000);
    if (answered)
        std::printf("ok\n");
    XCloseDisplay(d);
    return answered ? 0 : 1;
}
