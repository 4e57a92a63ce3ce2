// The cost of scaling the picture: one-shot launches "lumavex FILE" with the
// picture centred and filling the screen, whole processes, rounds
// alternating; then, in this process, the resident memory before the first
// and after the last of a run of filled changes.
//   bench_placement LUMAVEX FILE [ROUNDS]
// Needs DISPLAY (bench/placement.sh starts a 4K Xvfb). The goal: the filled
// launch within 1.2 times the centred one, and no memory kept by the fill.

#include "wallpaper.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The one-shot launch reads its settings from here; the announcement off,
// so that it shows no window.
bool WriteSettings(const QString& configHome, int placeMode)
{
    if (!QDir().mkpath(configHome + QStringLiteral("/Lumavex")))
        return false;
    QFile ini(configHome + QStringLiteral("/Lumavex/Lumavex.ini"));
    const QByteArray text = "[LX_ENV]\nMsgMode=0\nPlaceMode=" + QByteArray::number(placeMode) + '\n';
    return ini.open(QIODevice::WriteOnly) && ini.write(text) == text.size() && ini.flush();
}

// Milliseconds for one whole launch; negative when it failed.
double Launch(const QString& program, const QString& file, const QString& configHome, const QString& cacheHome)
{
    QProcess launch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    launch.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    launch.start(program, { file });
    if (!launch.waitForFinished(60000) || launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_placement LUMAVEX FILE [ROUNDS]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    QTemporaryDir work;
    const QString centredHome = work.filePath(QStringLiteral("centred")), fillHome = work.filePath(QStringLiteral("fill"));
    const QString cacheHome = work.filePath(QStringLiteral("cache"));
    if (!work.isValid() || !WriteSettings(centredHome, 0) || !WriteSettings(fillHome, 2)) {
        std::fprintf(stderr, "bench_placement: cannot write the settings\n");
        return 1;
    }

    std::vector<double> centred, fill;
    for (int i = -2; i < rounds; ++i) { // two rounds to warm the caches
        const double c = Launch(program, file, centredHome, cacheHome);
        const double f = Launch(program, file, fillHome, cacheHome);
        if (c < 0 || f < 0) {
            std::fprintf(stderr, "bench_placement: a launch failed\n");
            return 1;
        }
        if (i >= 0) {
            centred.push_back(c);
            fill.push_back(f);
        }
    }
    const double ratio = Median(fill) / Median(centred);
    std::printf("whole launch, median of %d: centred %.1f ms, fill %.1f ms, ratio %.2f (goal 1.20 or less: %s)\n",
        rounds, Median(centred), Median(fill), ratio, ratio <= 1.2 ? "met" : "missed");

    // The first change maps the libraries and the server's buffers; the
    // resident set after it is the base the later changes must come back to.
    for (const WallpaperPlacement placement : { WallpaperPlacement::Centred, WallpaperPlacement::Fill }) {
        if (SetDesktopWallpaper(file, WallpaperStore, placement) != DesktopResult::Done)
            return 1;
        const long base = ResidentKb();
        std::vector<double> inProcess;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (SetDesktopWallpaper(file, WallpaperStore, placement) != DesktopResult::Done)
                return 1;
            inProcess.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const long after = ResidentKb();
        std::printf("in process, %s: median %.1f ms; resident %ld kB after the first change, %ld kB after %d more (%+ld kB)\n",
            placement == WallpaperPlacement::Fill ? "fill" : "centred", Median(inProcess), base, after, rounds, after - base);
    }
    return 0;
}
