#include "sessionbus.h"
#include "desktopcall.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What libdbus connects to: the address named, else the runtime
// directory's bus.
QByteArray BusAddress()
{
    const QByteArray named = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return {};
    return "unix:path=" + QFile::encodeName(runtime) + "/bus";
}

// The socket of the first "unix:path=" or "unix:abstract=" entry; nothing
// for the kinds that cannot be asked this way (tcp, autolaunch).
std::optional<sockaddr_un> UnixSocketOf(const QByteArray& address, socklen_t& size)
{
    for (const QByteArray& entry : address.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray& pair : entry.mid(5).split(',')) {
            const bool abstract = pair.startsWith("abstract=");
            if (!abstract && !pair.startsWith("path="))
                continue;
            const QByteArray name = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            sockaddr_un un {};
            const qsizetype at = abstract ? 1 : 0;
            if (name.isEmpty() || name.size() + at >= qsizetype(sizeof(un.sun_path)))
                return std::nullopt;
            un.sun_family = AF_UNIX;
            std::memcpy(un.sun_path + at, name.constData(), size_t(name.size()));
            size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(at + name.size()) + (abstract ? 0 : 1));
            return un;
        }
    }
    return std::nullopt;
}

bool Wait(int fd, short events, const QDeadlineTimer& deadline)
{
    pollfd p { fd, events, 0 };
    int n = 0;
    do
        n = poll(&p, 1, int(deadline.remainingTime()));
    while (n < 0 && errno == EINTR);
    return n == 1 && (p.revents & events) != 0;
}

// The bus's first words: a daemon that runs answers the opening of the
// authentication at once, whatever it makes of it.
bool Answers(const sockaddr_un& address, socklen_t size)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true; // nothing learnt: left to the bus library
    const QDeadlineTimer deadline(DesktopCallMs);
    const QByteArray uid = QByteArray::number(geteuid()).toHex();
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    char answer[64];
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0
        || ((errno == EINPROGRESS || errno == EAGAIN) && Wait(fd, POLLOUT, deadline))) {
        answered = send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()
            && Wait(fd, POLLIN, deadline) && recv(fd, answer, sizeof answer, 0) > 0;
    } else {
        answered = true; // refused or gone: the bus library fails at once by itself
    }
    close(fd);
    return answered;
}

} // namespace

void CheckSessionBus()
{
    static const bool checked = [] {
        socklen_t size = 0;
        const std::optional<sockaddr_un> address = UnixSocketOf(BusAddress(), size);
        // A socket nobody can listen on: every connection is refused at once.
        if (address && !Answers(*address, size))
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
        return true;
    }();
    Q_UNUSED(checked);
}
