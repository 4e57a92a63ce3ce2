// Median time of LoadAllSettings with two full lists, and of SaveMediaList of
// 100 entries, on the real settings file in a temporary config directory.
#include "appstate.h"
#include "settings.h"
#include "store.h"

#include <QElapsedTimer>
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
    std::printf("LoadAllSettings (2 x 100 entries): median %.3f ms over %d runs\n", load, runs);
    std::printf("SaveMediaList (100 entries):       median %.3f ms over %d runs\n", save, runs);
    return 0;
}
