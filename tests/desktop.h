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
        // The server picks a free display itself: two tests starting at once
        // must not both take the first unused number.
        const QString number = QStringLiteral("/tmp/lx-desktop-%1.display").arg(::getpid());
        QFile::remove(number);
        // The server outlives this process's last X connection (closed after
        // main returns) and goes when the process has gone.
        const QString serve =
            QStringLiteral("Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>'%1' >/dev/null 2>&1 & "
                           "x=$!; while kill -0 %2 2>/dev/null; do sleep 0.2; done; kill $x")
                .arg(number)
                .arg(::getpid());
        if (!QProcess::startDetached("sh", {"-c", serve}, {}, &xvfb))
            return false;
        if (!waitFor([&] {
                QFile f(number);
                const QByteArray n = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                if (n.endsWith('\n'))
                    display = u':' + QString::fromLatin1(n.trimmed());
                return !display.isEmpty();
            }))
            return false;
        QFile::remove(number);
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
