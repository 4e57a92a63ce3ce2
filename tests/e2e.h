#pragma once
// The kit of the end-to-end tests: the real lumavex binary started as a
// child on a private home with a prepared store, its windows found on the X
// server and driven with xdotool, its message boxes answered, its store read.

#include "testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Waits for a tool the test runs; one that hangs (killed after 10 s), cannot
// start or crashes fails the test, rather than reading as "nothing found".
inline void RecordToolFailure(QProcess& p, const QString& program)
{
    if (!p.waitForStarted(10000)) {
        QTest::qFail(qPrintable(program + QStringLiteral(" did not start")), __FILE__, __LINE__);
        return;
    }
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        QTest::qFail(qPrintable(program + QStringLiteral(" hung")), __FILE__, __LINE__);
    } else if (p.exitStatus() != QProcess::NormalExit) {
        QTest::qFail(qPrintable(program + QStringLiteral(" crashed")), __FILE__, __LINE__);
    }
}

// A program's standard output, on another display when one is named.
inline QString Out(const QString& program, const QStringList& args, const QByteArray& display = {})
{
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", QString::fromLatin1(display));
        p.setProcessEnvironment(e);
    }
    p.start(program, args);
    RecordToolFailure(p, program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A program's exit status, its output thrown away; -1 when it crashed.
inline int Quiet(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    RecordToolFailure(p, program);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// xdotool's output, trimmed.
inline QString Xdo(const QStringList& args)
{
    return Out("xdotool", args).trimmed();
}

template <typename F>
bool WaitFor(F ready, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        QTest::qWait(100);
    }
    return ready();
}

// Whether the program owning the window has handled every input sent to it
// so far: it answers two window-manager pings from its event loop, after
// the events that came before them. Waited for in place of a fixed pause.
inline bool Handled(const QString& window)
{
    return Out(LX_BIN_DIR "/tests/helper_xping", {window}).trimmed() == QLatin1String("ok");
}

// The same for a window of the test's own process: its event loop runs
// while the answer is waited for.
inline bool HandledHere(const QString& window)
{
    QProcess p;
    p.start(LX_BIN_DIR "/tests/helper_xping", {window});
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.readAllStandardOutput().trimmed() == "ok";
}

// The windows an xdotool search finds, on this display or another.
inline QStringList Windows(const QStringList& search, const QByteArray& display = {})
{
    return Out("xdotool", QStringList{"search"} + search, display).split('\n', Qt::SkipEmptyParts);
}

// The shown windows whose title matches the pattern (xdotool's regular expression).
inline QStringList VisibleMatching(const QString& pattern, const QByteArray& display = {})
{
    return Windows({"--onlyvisible", "--name", pattern}, display);
}

// The shown windows of exactly that title.
inline QStringList Visible(const QString& title, const QByteArray& display = {})
{
    return VisibleMatching("^" + title + "$", display);
}

// The windows of a process (shown or not: a minimised window is unmapped).
inline QStringList WindowsOf(const QProcess& proc, const QByteArray& display = {})
{
    return Windows({"--pid", QString::number(proc.processId())}, display);
}

// A window's client area on the screen.
inline QRect Geometry(const QString& window)
{
    const QString info = Out("xwininfo", {"-id", window});
    const auto field = [&info](const char* name) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return re.match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height")};
}

// Mapped and shown on the screen (the window manager may report a normal
// state before the window is mapped again).
inline bool Viewable(const QString& window)
{
    return Out("xwininfo", {"-id", window}).contains(QLatin1String("IsViewable"));
}

// Whether a rectangle lies wholly on the screen.
inline bool OnScreen(const QRect& r)
{
    const QStringList size = Out("xdotool", {"getdisplaygeometry"}).split(u' ');
    return size.size() == 2 && QRect(0, 0, size[0].toInt(), size[1].trimmed().toInt()).contains(r);
}

// A window's place once the window manager has put it there: a restored
// window is reported normal before it is moved to its place. Two reads in
// a row agree and the program has handled what came before.
inline QRect SettledGeometry(const QString& window)
{
    QRect last, now;
    WaitFor([&] {
        now = Geometry(window);
        const bool settled = now == last;
        last = now;
        return settled && Handled(window);
    });
    return now;
}

// What the window manager says of a window's state.
inline QString WmState(const QString& window)
{
    return Out("xprop", {"-id", window, "_NET_WM_STATE", "WM_STATE"});
}

inline void Click(QPoint at, int button = 1)
{
    Quiet("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    Quiet("xdotool", {"click", QString::number(button)});
}

// A key pressed in one window. The window may go on the press, and the
// release with it: nothing may stay held down for the next window.
inline void PressIn(const QString& window, const QString& key)
{
    Quiet("xdotool", {"key", "--window", window, key});
    Quiet("xdotool", {"keyup", key});
}

// Answers a window (a message box, a preview) with a key until it has gone
// from the shown windows whose title matches: on a loaded machine a key
// pressed as the window maps can be lost.
inline bool AnswerUntilGone(const QString& window, const QString& key, const QString& pattern)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        Xdo({"windowactivate", "--sync", window});
        Xdo({"key", key});
        if (WaitFor([&] { return !VisibleMatching(pattern).contains(window); }, 2000))
            return true;
    }
    return false;
}

// This process's environment with a child's own settings, cache and
// runtime folders, the disk sound driver and no desktop of its own named.
inline QProcessEnvironment ChildEnvironment(const QString& config, const QString& cache,
                                            const QString& run, const QString& audio)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CONFIG_HOME", config);
    e.insert("XDG_CACHE_HOME", cache);
    e.insert("XDG_RUNTIME_DIR", run);
    e.insert("SDL_AUDIODRIVER", "disk");
    e.insert("SDL_DISKAUDIOFILE", audio);
    e.remove("XDG_CURRENT_DESKTOP");
    return e;
}

// A home of the child's own: settings, cache and runtime folders (the last
// 0700), and a file for the disk sound driver. Hidden names, so that a
// browser opened in the home lists only what a test puts there. A test may
// point any of them elsewhere before it starts the child.
struct ChildHome {
    QTemporaryDir dir;
    QString config = dir.filePath(".config");
    QString cache = dir.filePath(".cache");
    QString run = dir.filePath(".run");
    QString audio = dir.filePath(".audio.raw");

    ChildHome()
    {
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    QString ini() const { return config + "/Lumavex/Lumavex.ini"; }
    bool writeStore(const QByteArray& text) const
    {
        return QDir().mkpath(config + "/Lumavex") && writeFile(ini(), text);
    }
    QString stored(const QString& key) const
    {
        return QSettings(ini(), QSettings::IniFormat).value(key).toString();
    }

    QProcessEnvironment environment() const { return ChildEnvironment(config, cache, run, audio); }
};

// The environment with no display of any kind: no X server, no Wayland
// compositor, no platform forced on the toolkit.
inline QProcessEnvironment WithoutDisplay(QProcessEnvironment e)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(name);
    return e;
}

// The environment with libfaketime preloaded: FAKETIME as given ("+0 x10",
// "@2026-03-01 10:00:20 x10"), the timers sped up with the clock. Preloaded
// rather than through the faketime command, which would stand between a
// test and the process it watches or kills.
inline QProcessEnvironment WithFakeTime(QProcessEnvironment e, const QString& faketime)
{
    const QString asan = e.value("ASAN_OPTIONS");
    // faketime comes in ahead of a sanitizer runtime.
    e.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + u':') +
                                 QStringLiteral("verify_asan_link_order=0"));
    e.remove("FAKETIME_DONT_FAKE_MONOTONIC");
    e.insert("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    e.insert("FAKETIME", faketime);
    return e;
}

// The desktop's colour near a corner of the screen, away from our centred
// windows, where screen-filling pictures of two colours taking turns show
// whether the schedule runs.
inline QString RootColour()
{
    return Out("import", {"-window", "root", "-crop", "1x1+10+700", "txt:-"}).section('\n', 1);
}

// Ends a child the test started, if it still runs; after a failed test its
// error output is shown first.
inline void EndChild(QProcess& child)
{
    if (QTest::currentTestFailed())
        qWarning("program's output: %s", child.readAllStandardError().constData());
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
}

// Starts the real program.
inline bool StartLumavex(QProcess& app, const QProcessEnvironment& env, const QStringList& args = {},
                         const QString& workingDirectory = {})
{
    app.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        app.setWorkingDirectory(workingDirectory);
    app.start(LX_LUMAVEX, args);
    return app.waitForStarted();
}
