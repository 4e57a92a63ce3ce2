// Median time of LoadAllSettings with two full lists, of SaveMediaList of
// 100 entries, and of LoadAllSettings from a file with 80 000 keys of a
// section the program does not know (5.4 MB), on the real settings file in a
// temporary config directory. First, how far the peak memory grows over a
// load and a list save of a store of 250 000 small sections (3.5 MB).
#include "appstate.h"
#include "settings.h"
#include "store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

void fillLists()
{
    AppState& a = App();
    for (int i = 0; i < 100; ++i) {
        a.BmpFiles.set(i, QStringLiteral("/home/user/ピクチャ/壁紙/wallpaper-%1.bmp").arg(i));
        a.WavFiles.set(i, QStringLiteral("/home/user/サウンド/chime-%1.wav").arg(i));
    }
    a.BmpCount = a.WavCount = 100;
}

template <typename F>
double medianMs(int runs, F&& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double PeakMb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Before anything else, so that no earlier peak hides this one.
void bigStorePeak(const QString& config)
{
    qint64 bytes = 0;
    {
        QByteArray ini = "[LX_ENV]\nLumavex=Win32\n[LX_BMP]\nBMPFileName1=/a.bmp\n";
        for (int i = 0; i < 250000; ++i)
            ini += "[s" + QByteArray::number(i).rightJustified(6, '0') + "]\nk=v\n";
        QFile f(config + u'/' + PrimaryApp + u'/' + PrimaryApp + QStringLiteral(".ini"));
        if (!QDir().mkpath(QFileInfo(f).path()) || !f.open(QIODevice::WriteOnly) ||
            f.write(ini) != ini.size() || !f.flush())
            return;
        bytes = ini.size();
    }
    const double before = PeakMb();
    ReloadSettingsStore();
    LoadAllSettings();
    fillLists();
    SaveMediaList(0);
    ReloadSettingsStore();
    const double grown = PeakMb() - before;
    std::printf("Load + list save of 250 000 sections (%.1f MB): peak grew by %.1f MB, %.1f times the file\n",
                double(bytes) / 1e6, grown, grown * 1024 * 1024 / double(bytes));
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 51;
    {
        QTemporaryDir big;
        qputenv("XDG_CONFIG_HOME", big.path().toUtf8());
        bigStorePeak(big.path());
    }
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    fillLists();
    WriteSetting(QStringLiteral("LX_ENV"), PrimaryApp, TakeoverMarker);
    SaveEnvSettings();
    SaveMediaList(0);
    SaveMediaList(1);
    SaveLastPlaces();

    // A fresh read of the file each time, as at a start.
    const double load = medianMs(runs, [] {
        ReloadSettingsStore();
        LoadAllSettings();
    });
    fillLists();
    const double save = medianMs(runs, [] { SaveMediaList(0); });

    // Another program's keys beside ours: the file is read in one pass.
    QFile ini(dir.filePath(PrimaryApp + u'/' + PrimaryApp + QStringLiteral(".ini")));
    if (!ini.open(QIODevice::Append))
        return 1;
    QByteArray other = "[SomeoneElse]\n";
    for (int i = 0; i < 80000; ++i)
        other += "SomeoneElsesKey" + QByteArray::number(i) + "=" + QByteArray(48, 'v') + '\n';
    if (ini.write(other) != other.size() || !ini.flush())
        return 1;
    ini.close();
    const int bigRuns = std::max(1, runs / 10);
    const double big = medianMs(bigRuns, [] {
        ReloadSettingsStore();
        LoadAllSettings();
    });
    std::printf("LoadAllSettings (2 x 100 entries): median %.3f ms over %d runs\n", load, runs);
    std::printf("SaveMediaList (100 entries):       median %.3f ms over %d runs\n", save, runs);
    std::printf("LoadAllSettings (+ 80 000 keys, %.1f MB): median %.3f ms over %d runs\n",
                double(other.size()) / 1e6, big, bigRuns);
    return 0;
}
