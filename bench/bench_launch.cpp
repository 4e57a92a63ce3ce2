// A normal start of lumavex with both lists full, measured on a real X
// server with a window manager:
// - start-up: from starting the process to its main window being taken on
//   by the window manager (in _NET_CLIENT_LIST), side by side with a minimal
//   Qt Widgets program that maps one window; rounds alternate;
// - idle memory: resident set of such a start, window minimised, after 10 s.
//   bench_launch LUMAVEX MINIMAL_WINDOW [ROUNDS]
// Needs DISPLAY with a window manager (bench/launch.sh starts one).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures programs from outside, as child processes watched through the X server and /proc. main
// first writes a settings file with two full lists into a temporary home and points the XDG
// variables there; children inherit this environment, so that has to come before the first launch.
// Each timed launch waits for the window manager to list a window of the new process, then kills
// it. The memory figures come from two further launches, each left alone for ten seconds.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct X {
    Display* dpy = XOpenDisplay(nullptr);
    Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
};

// Gives -1 when the window carries no process id, which matches no child that was started.
long PidOf(X& x, Window w)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(x.dpy, w, x.wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success && data && n == 1)
        pid = long(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Reads the window manager's list afresh from the root window and asks for the owner of each entry
// until one matches. The limit of 4096 counts 32-bit items, here one per window.
bool Managed(X& x, pid_t pid)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x.dpy, DefaultRootWindow(x.dpy), x.clientList, 0, 4096, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success && data) {
        auto* ws = reinterpret_cast<Window*>(data);
        for (unsigned long i = 0; i < n && !found; ++i)
            found = PidOf(x, ws[i]) == pid;
    }
    if (data)
        XFree(data);
    return found;
}

pid_t Spawn(const QByteArray& program, const char* arg = nullptr)
{
    pid_t pid = -1;
    // With no arg the second entry is null and ends the list early, so the program sees only its
    // own name. posix_spawn does not search PATH, so program has to be a usable path.
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(arg), nullptr};
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGKILL);
    // Reaping the child leaves no zombie and makes sure the process has ended before the next
    // launch is timed.
    waitpid(pid, nullptr, 0);
}

// Milliseconds from the start of the process to its window being managed.
double TimeToWindow(X& x, const QByteArray& program, const char* arg = nullptr)
{
    // Events are asked for before the launch, so that a fast window cannot appear unnoticed. The
    // sync then discards whatever is still queued from the round before.
    XSelectInput(x.dpy, DefaultRootWindow(x.dpy), PropertyChangeMask);
    XSync(x.dpy, True);
    const auto start = Clock::now();
    const pid_t pid = Spawn(program, arg);
    if (pid < 0)
        return -1;
    double ms = -1;
    const int fd = ConnectionNumber(x.dpy);
    while (Clock::now() - start < std::chrono::seconds(20)) {
        while (XPending(x.dpy)) {
            XEvent e;
            XNextEvent(x.dpy, &e);
            // The list also changes for other windows, such as when the previous program's window
            // goes away, so a change alone does not stop the clock.
            if (e.type == PropertyNotify && e.xproperty.atom == x.clientList && Managed(x, pid)) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (ms >= 0)
            break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // XPending has already drained the queue, so select sleeps until the server sends more.
        // The 20 ms limit lets the loop check its 20 second deadline even when the server stays
        // silent.
        timeval tv{0, 20000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    Stop(pid);
    XSelectInput(x.dpy, DefaultRootWindow(x.dpy), NoEventMask);
    return ms;
}

long RssKb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Takes a copy, so the caller's samples keep their order. Nine samples give the fifth smallest, an
// even count the upper of the middle two, and none at all -1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// As a store looks after the first run: the working and browser directories are there.
void WriteFullStore(const QString& config, const QString& dir)
{
    QDir().mkpath(config + "/Lumavex");
    QByteArray ini = "[LX_ENV]\nLumavex=Win32\nIconMode=0\nStartMode=0\nMsgMode=0\nTmpDir=" +
                     dir.toUtf8() + "\n\n[LX_BMP]\nBMPFileDir=" + dir.toUtf8() + "\n";
    // The list entries are only text; no picture or sound file is created for them here.
    for (int i = 1; i <= 100; ++i)
        ini += QByteArray("BMPFileName") + QByteArray::number(i) + "=/pictures/壁紙" +
               QByteArray::number(i) + ".bmp\n";
    ini += "\n[LX_WAV]\n";
    for (int i = 1; i <= 100; ++i)
        ini += QByteArray("WAVFileName") + QByteArray::number(i) + "=/sounds/" +
               QByteArray::number(i) + ".wav\n";
    QFile f(config + "/Lumavex/Lumavex.ini");
    f.open(QIODevice::WriteOnly);
    f.write(ini);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch LUMAVEX MINIMAL_WINDOW [ROUNDS]\n");
        return 2;
    }
    const QByteArray lumavex = argv[1], minimal = argv[2];
    const int rounds = argc > 3 ? atoi(argv[3]) : 9;
    X x;
    if (!x.dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    QTemporaryDir home;
    WriteFullStore(home.filePath("config"), home.path());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    // Keeps the desktop of the calling session from being visible to the launched programs.
    qunsetenv("XDG_CURRENT_DESKTOP");
    QDir().mkpath(home.filePath("run"));
    // The runtime directory must belong to the user alone; Qt complains about wider permissions.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath("run").toUtf8());

    std::vector<double> ours, plain, text;
    for (int i = 0; i < rounds; ++i) {
        plain.push_back(TimeToWindow(x, minimal));
        text.push_back(TimeToWindow(x, minimal, "text"));
        ours.push_back(TimeToWindow(x, lumavex));
    }
    const double m = Median(plain), t = Median(text), l = Median(ours);
    // With no rounds the medians are -1, and the guards print a ratio of -1 instead of dividing by
    // them.
    std::printf("start-up to managed window, median of %d: minimal Qt %.1f ms, minimal Qt with "
                "one line of text %.1f ms, lumavex %.1f ms; ratio %.2f to the first (goal <= "
                "1.50), %.2f to the second\n",
                rounds, m, t, l, m > 0 ? l / m : -1.0, t > 0 ? l / t : -1.0);
    const pid_t yard = Spawn(minimal, "text");
    // The ten seconds run from the launch, not from the window's appearance, and are the same for
    // both programs, so their figures can be compared.
    sleep(10);
    std::printf("idle resident memory after 10 s of the minimal Qt program with text: %.1f MB\n",
                RssKb(yard) / 1024.0);
    Stop(yard);

    const pid_t pid = Spawn(lumavex);
    sleep(10);
    std::printf("idle resident memory after 10 s, both lists full, minimised: %.1f MB "
                "(goal <= 30 MB)\n",
                RssKb(pid) / 1024.0);
    Stop(pid);
    XCloseDisplay(x.dpy);
    return 0;
}
