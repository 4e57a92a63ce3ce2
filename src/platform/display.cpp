#include "display.h"
#include "desktopcall.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// An X server that takes the connection and never answers would hold the
// connection's set-up for good. The probe is made with xcb, which takes no
// lock of its own: a thread given up on may wait on while holding nothing
// the rest of the program needs (with Xlib, its global lock).
bool XDisplayOpens()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const auto opened = std::make_shared<std::atomic<bool>>(false);
    return RunBounded(QStringLiteral("x11"), [opened] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screen);
        // A screen the server does not have ("host:0.97") is no display either.
        *opened = xcb_connection_has_error(connection) == 0
            && screen < xcb_setup_roots_length(xcb_get_setup(connection));
        xcb_disconnect(connection);
    }) && *opened;
}

bool WaylandPlatformInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({ QStringLiteral("libqwayland*.so") }, QDir::Files).isEmpty();
}

bool WaylandSocketAnswers()
{
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    // A bare name such as "wayland-0" is a socket inside the runtime directory; an absolute path
    // is used as it stands.
    if (!QDir::isAbsolutePath(name))
        name = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address {};
    // Equal length is refused too: the zeroed last byte must remain to end the path.
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A compositor that takes no more connections would hold the connect
    // for good; the send timeout bounds it.
    const timeval limit { DesktopCallMs / 1000, 0 };
    const bool answered = setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0
        && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answered;
}

} // namespace

bool CheckXDisplay()
{
    static const bool answers = [] {
        const bool opened = XDisplayOpens();
        if (!opened)
            qunsetenv("DISPLAY");
        return opened;
    }();
    return answers;
}

bool DisplayReachable()
{
    return CheckXDisplay() || (WaylandPlatformInstalled() && WaylandSocketAnswers());
}
