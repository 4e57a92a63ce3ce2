#include "windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace {

// A mapped window's state is changed through the window manager.
void AddWmStates(QWidget* window, const char* first, const char* second)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy || !window || !window->isVisible())
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window->winId());
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1; // add
    e.xclient.data.l[1] = long(XInternAtom(dpy, first, False));
    e.xclient.data.l[2] = second ? long(XInternAtom(dpy, second, False)) : 0;
    e.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
}

} // namespace

void KeepOutOfTaskbar(QWidget* window)
{
    AddWmStates(window, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
}

void KeepAbove(QWidget* window)
{
    AddWmStates(window, "_NET_WM_STATE_ABOVE", nullptr);
}
