// Child process for test_wallpaper. Deliberately creates no application
// object: a one-shot launch sets the wallpaper without starting the toolkit.
//   helper_setwall set PATH [FLAG [PLACEMENT]]
//                                    prints "1 <backend>" or "0 <backend>",
//                                    the latter with " (no answer)" when the
//                                    desktop did not answer in time
//   helper_setwall clear [FLAG]      likewise, for the none wallpaper
//   helper_setwall lock PATH [PLACEMENT]
//                                    sets PATH, then the lock screen: prints
//                                    the lock screen's result as set does
//   helper_setwall name              prints the chosen backend's name
//   helper_setwall retain MODE       another setter: a retained pixmap named by
//                                    both atoms (MODE "both") or _XROOTPMAP_ID
//                                    only ("one"); prints its id
#include "wallpaper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Report(DesktopResult result)
{
    const bool done = result == DesktopResult::Done;
    std::printf("%d %s%s\n", done ? 1 : 0, qPrintable(WallpaperBackendName()),
        result == DesktopResult::NoAnswer ? " (no answer)" : "");
    return done ? 0 : 1;
}

void SetPixmapAtom(Display* display, Window root, const char* name, Pixmap pixmap)
{
    const Atom atom = XInternAtom(display, name, False);
    if (pixmap == None)
        XDeleteProperty(display, root, atom);
    else
        XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pixmap), 1);
}

int Retain(const char* mode)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Pixmap pixmap = XCreatePixmap(display, root, 16, 16, unsigned(DefaultDepth(display, screen)));
    SetPixmapAtom(display, root, "_XROOTPMAP_ID", pixmap);
    SetPixmapAtom(display, root, "ESETROOT_PMAP_ID", std::strcmp(mode, "both") == 0 ? pixmap : None);
    XSetCloseDownMode(display, RetainPermanent);
    std::printf("%lu\n", pixmap);
    XCloseDisplay(display);
    return 0;
}

int Flag(int argc, char** argv, int at)
{
    return argc > at ? std::atoi(argv[at]) : WallpaperStore;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "set") == 0)
        return Report(SetDesktopWallpaper(QString::fromLocal8Bit(argv[2]), Flag(argc, argv, 3),
            PlacementFromNumber(argc > 4 ? std::atoi(argv[4]) : 0)));
    if (argc >= 2 && std::strcmp(argv[1], "clear") == 0)
        return Report(SetDesktopWallpaper(NoWallpaperName, Flag(argc, argv, 2)));
    if (argc >= 3 && std::strcmp(argv[1], "lock") == 0) {
        const WallpaperPlacement placement = PlacementFromNumber(argc > 3 ? std::atoi(argv[3]) : 0);
        if (SetDesktopWallpaper(QString::fromLocal8Bit(argv[2]), WallpaperStore, placement) != DesktopResult::Done)
            return Report(DesktopResult::Refused);
        return Report(SetLockScreenWallpaper(placement));
    }
    if (argc >= 2 && std::strcmp(argv[1], "name") == 0)
        return std::printf("%s\n", qPrintable(WallpaperBackendName())) > 0 ? 0 : 1;
    if (argc >= 3 && std::strcmp(argv[1], "retain") == 0)
        return Retain(argv[2]);
    std::fprintf(stderr, "usage: helper_setwall set PATH [FLAG [PLACEMENT]] | clear [FLAG] | lock PATH [PLACEMENT] | name | retain both|one\n");
    return 2;
}
