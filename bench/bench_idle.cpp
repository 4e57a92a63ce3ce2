// Idle cost of the scheduler in its waiting state: how often the process
// wakes and how much CPU it uses while nothing is due. Set up as after the
// start (announcement window loaded, timer armed for the next check), then
// left alone for the given number of seconds (300 unless told).
//   bench_idle [SECONDS]
// Wakeups are the voluntary context switches of all the process's threads.

#include "announce.h"
#include "appstate.h"
#include "hooks.h"
#include "scheduler.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

long SwitchesOfAllThreads(const char* field)
{
    long sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(field))
                sum += line.mid(qstrlen(field)).trimmed().toLong();
    }
    return sum;
}

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 300;

    ResetAppState();
    AppState& a = App();
    a.TimeMode = 0;
    a.ChangeTime1 = 60;
    a.MsgMode = 1;
    a.MsgString = 1;
    a.MsgTime = 3;
    a.LeadSeconds = 3;
    a.AutoChange = true;
    const QDateTime now = QDateTime::currentDateTime();
    a.LastDay = qint16(now.date().day());
    a.LastHour = qint16(now.time().hour());
    a.LastMinute = qint16(now.time().minute());
    InstallSchedulerHooks();
    LoadAnnouncementWindow();
    int checks = 0;
    Hooks().setMainWindowEnabled = [&checks](bool) { ++checks; }; // once per check while waiting
    ScheduleNextTick(timChange);

    // Let start-up settle before counting.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 1000 - int(settle.elapsed()));

    const long vol0 = SwitchesOfAllThreads("voluntary_ctxt_switches:");
    const long invol0 = SwitchesOfAllThreads("nonvoluntary_ctxt_switches:");
    const double cpu0 = CpuMs();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    app.exec();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const long vol = SwitchesOfAllThreads("voluntary_ctxt_switches:") - vol0;
    const long invol = SwitchesOfAllThreads("nonvoluntary_ctxt_switches:") - invol0;
    const double cpu = CpuMs() - cpu0;
    UnloadAnnouncementWindow();

    std::printf("idle %.1f s (platform %s): %d checks of timChange\n", elapsed,
                qPrintable(QGuiApplication::platformName()), checks);
    std::printf("wakeups (voluntary context switches, all threads): %ld, %.2f per minute\n", vol,
                vol * 60.0 / elapsed);
    std::printf("involuntary context switches: %ld\n", invol);
    std::printf("CPU: %.2f ms in all, %.5f %% of one core\n", cpu, cpu / (elapsed * 10.0));
    return 0;
}
