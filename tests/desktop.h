#pragma once
// Xvfb, openbox and trayer of a test alone, so that it may take the tray
// away and bring it back. The server goes when the test process has gone.

#include "e2e.h"
#include "xvfb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

struct Desktop {
    qint64 xvfb = 0, wm = 0, tray = 0;
    QString display;

    bool start()
    {
        // The server outlives this process's last X connection (closed after
        // main returns) and goes when the process has gone; the shell ends
        // at once when the server did not start (its number was taken).
        for (int attempt = 0; attempt < 20 && display.isEmpty(); ++attempt) {
            const int n = CandidateDisplay(attempt + 20);
            if (!DisplayNumberFree(n))
                continue;
            const QString serve =
                QStringLiteral("Xvfb :%1 -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 & "
                               "x=$!; while kill -0 %2 2>/dev/null && kill -0 $x 2>/dev/null; do sleep 0.2; done; kill $x")
                    .arg(n)
                    .arg(::getpid());
            if (!QProcess::startDetached("sh", {"-c", serve}, {}, &xvfb))
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (waitFor([&] { return QFile::exists(socket) || !alive(xvfb); }) && alive(xvfb))
                display = u':' + QString::number(n);
        }
        if (display.isEmpty())
            return false;
        qputenv("DISPLAY", display.toUtf8());
        if (!waitFor([] { return Quiet("xdpyinfo", {}) == 0; }))
            return false;
        QProcess::startDetached("openbox", {}, {}, &wm);
        return startTray();
    }
    bool startTray()
    {
        QProcess::startDetached("trayer", {"--edge", "top", "--align", "right", "--widthtype",
                                           "pixel", "--width", "120", "--height", "24"},
                                {}, &tray);
        return waitFor([] {
            QProcess p;
            p.start("xdotool", {"search", "--name", "^panel$"});
            p.waitForFinished();
            return !p.readAllStandardOutput().trimmed().isEmpty();
        });
    }
    void stopTray()
    {
        stop(tray);
    }
    // Running, and not a zombie: a detached process is not our child, so it
    // cannot be waited for, only watched.
    static bool alive(qint64 pid)
    {
        if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        const int end = fields.lastIndexOf(')');
        return end < 0 || fields.mid(end + 2, 1) != "Z";
    }
    void stop(qint64& pid)
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            if (!waitFor([&] { return !alive(pid); })) {
                ::kill(pid_t(pid), SIGKILL);
                waitFor([&] { return !alive(pid); });
            }
        }
        pid = 0;
    }
    ~Desktop()
    {
        stop(tray);
        stop(wm);
    }
    template <typename F>
    static bool waitFor(F ready)
    {
        for (int i = 0; i < 100; ++i) {
            if (ready())
                return true;
            ::usleep(100000);
        }
        return false;
    }
};

// The main of a test whose windows need a desktop of their own: the
// desktop comes up first and goes when the test process ends.
template <typename Test>
int RunOnOwnDesktop(int argc, char** argv)
{
    Desktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "cannot start Xvfb, openbox and trayer\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    Test t;
    return QTest::qExec(&t, argc, argv);
}

} // namespace
