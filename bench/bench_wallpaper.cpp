// In-process time of one wallpaper change on the running desktop's backend
// (plain X11 unless XDG_CURRENT_DESKTOP names another).
//   bench_wallpaper FILE [RUNS]   prints the median and the range in ms
#include "wallpaper.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_wallpaper FILE [RUNS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (SetDesktopWallpaper(path, WallpaperStore) != DesktopResult::Done) {
            std::fprintf(stderr, "bench_wallpaper: %s was refused\n", argv[1]);
            return 1;
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s backend=%s runs=%d median=%.1f ms min=%.1f ms max=%.1f ms\n", argv[1],
        qPrintable(WallpaperBackendName()), runs, ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
