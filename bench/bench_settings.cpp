// Median time of LoadAllSettings with two full lists, of SaveMediaList of
// 100 entries, and of LoadAllSettings from a file with 80 000 keys of a
// section the program does not know (5.4 MB), on the real settings file in a
// temporary config directory.
#include "appstate.h"
#include "settings.h"
#include "store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 51;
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
