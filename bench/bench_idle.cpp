// Idle cost of the scheduler in its waiting state: how often the process
// wakes and how much CPU it uses while nothing is due. Set up as after the
// start (announcement window loaded, timer armed for the next check) and a
// change sound played, then left alone for the given number of seconds
// (300 unless told).
//   bench_idle [SECONDS]
// Wakeups are the voluntary context switches of all the process's threads;
// those of SDL's sound thread ("SDLAudio...") are counted apart. Run with
// SDL_AUDIODRIVER=disk to count the bytes the sound device writes.

#include "announce.h"
#include "appstate.h"
#include "hooks.h"
#include "scheduler.h"
#include "sound.h"
#include "testfiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Switches {
    long all = 0;
    long sound = 0;       // of the sound threads
    int soundThreads = 0; // alive
};

// A thread that has ended no longer counts: the sound thread's count is
// what it did while it lived inside the window.
Switches SwitchesOfAllThreads(const char* field)
{
    Switches sum;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        const bool sound = comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SDLAudio");
        sum.soundThreads += sound ? 1 : 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(field)) {
                const long n = line.mid(qstrlen(field)).trimmed().toLong();
                sum.all += n;
                if (sound)
                    sum.sound += n;
            }
    }
    return sum;
}

// A short wave, as a change sound.
QString WriteChangeSound(const QString& dir)
{
    const QString path = dir + QStringLiteral("/change.wav");
    return writeFile(path, WaveBytes(Format{}, RampSamples(Format{}.rate * 3 / 10))) ? path : QString();
}

qint64 SoundBytesWritten()
{
    const QString out = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    return out.isEmpty() ? -1 : QFileInfo(out).size();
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
    StampReferenceTime(QDateTime::currentDateTime());
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    LoadAnnouncementWindow();
    int checks = 0;
    Hooks().setMainWindowEnabled = [&checks](bool) { ++checks; }; // once per check while waiting
    ScheduleNextTick(timChange);
    QTemporaryDir dir;
    const bool played = PlayWaveFile(WriteChangeSound(dir.path()), false);

    // Let start-up and the change sound settle before counting.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 3000 - int(settle.elapsed()));

    const Switches vol0 = SwitchesOfAllThreads("voluntary_ctxt_switches:");
    const Switches invol0 = SwitchesOfAllThreads("nonvoluntary_ctxt_switches:");
    const qint64 sound0 = SoundBytesWritten();
    const double cpu0 = CpuMs();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    app.exec();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const Switches volEnd = SwitchesOfAllThreads("voluntary_ctxt_switches:");
    const long vol = volEnd.all - vol0.all;
    const long invol = SwitchesOfAllThreads("nonvoluntary_ctxt_switches:").all - invol0.all;
    const qint64 soundBytes = SoundBytesWritten() - sound0;
    const double cpu = CpuMs() - cpu0;
    UnloadAnnouncementWindow();

    std::printf("idle %.1f s (platform %s): %d checks of timChange\n", elapsed,
                qPrintable(QGuiApplication::platformName()), checks);
    std::printf("wakeups (voluntary context switches, all threads): %ld, %.2f per minute\n", vol,
                vol * 60.0 / elapsed);
    std::printf("involuntary context switches: %ld\n", invol);
    std::printf("change sound %s; sound threads at the start %d, at the end %d; "
                "their wakeups while idle: %ld\n",
                played ? "played" : "not played (no audio device)", vol0.soundThreads,
                volEnd.soundThreads, volEnd.sound - vol0.sound);
    if (sound0 >= 0)
        std::printf("bytes the sound device wrote while idle: %lld\n", qint64(soundBytes));
    std::printf("CPU: %.2f ms in all, %.5f %% of one core\n", cpu, cpu / (elapsed * 10.0));
    return 0;
}
