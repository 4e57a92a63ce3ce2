#pragma once
// Xvfb, openbox and trayer of a test alone, so that it may take the tray
// away and bring it back. The server goes when the test process has gone.

#include "e2e.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Desktop {
    qint64 xvfb = 0, wm = 0, tray = 0;
    QString display;

    bool start()
    {
        for (int n = 150; n < 250 && display.isEmpty(); ++n)
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                display = QStringLiteral(":%1").arg(n);
        // The server outlives this process's last X connection (closed after
        // main returns) and goes when the process has gone.
        const QString serve =
            QStringLiteral("Xvfb %1 -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 & "
                           "x=$!; while kill -0 %2 2>/dev/null; do sleep 0.2; done; kill $x")
                .arg(display)
                .arg(::getpid());
        if (display.isEmpty() || !QProcess::startDetached("sh", {"-c", serve}, {}, &xvfb))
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
    void stop(qint64& pid)
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            ::waitpid(pid_t(pid), nullptr, 0);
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

} // namespace
