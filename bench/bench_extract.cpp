// Extraction speed of a 3840x2160 24-bit bitmap member (-lh5- and -lh7-):
// LzhExtractMember against `bsdtar -xOf archive member`, written to a file
// (as extraction does) and to /dev/null.
// The archives are made with jlha (package jlha-utils).
// Usage: bench_extract [runs]

#include "lzh.h"
#include "wallpaper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a synthetic bitmap on disk and has jlha pack it once per compression method. For each
// archive it then times in-process extraction and two bsdtar runs in turn and prints the medians
// with their ratios. The timed work reports success as a bool, so a failed run ends the program
// with 1 before any figure for that method is printed. All the files share one temporary
// directory, which is removed when main returns.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// Appends the low bytes of v, least significant first, whatever the host's byte order: Le(b, 54,
// 4) adds 36 00 00 00.
void Le(QByteArray& b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

// Gradients with a little noise: compresses about like a photograph.
QByteArray Bitmap()
{
    // Bitmap rows are padded to a multiple of four bytes. 3840 pixels give 11520, which already
    // fits; 3841 would give 11523, rounded up to 11524.
    const int row = (kWidth * 3 + 3) & ~3;
    QByteArray b("BM");
    Le(b, quint32(54 + row * kHeight), 4);
    Le(b, 0, 4);
    Le(b, 54, 4);
    Le(b, 40, 4);
    Le(b, kWidth, 4);
    Le(b, kHeight, 4);
    Le(b, 1, 2);
    Le(b, 24, 2);
    Le(b, 0, 4);
    Le(b, quint32(row * kHeight), 4);
    Le(b, 2835, 4);
    Le(b, 2835, 4);
    Le(b, 0, 8);
    quint32 seed = 1;
    QByteArray line(row, '\0');
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The top three bits give noise from 0 to 7. The seed is fixed and unsigned overflow
            // wraps, so each run compresses the same picture.
            const int n = int(seed >> 29);
            // The gradient reaches 254 and the noise 7, so the sum can pass a byte: 261 wraps to
            // 5.
            line[3 * x] = char((x * 255 / kWidth + n) & 0xFF);
            line[3 * x + 1] = char((y * 255 / kHeight + n) & 0xFF);
            line[3 * x + 2] = char(((x + y) >> 4) & 0xFF);
        }
        b += line;
    }
    return b;
}

bool Run(const QString& program, const QStringList& args, const QString& dir, const QString& out = QString())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!out.isEmpty())
        p.setStandardOutputFile(out);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Timing {
    std::vector<double> ms;
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? -1 : ms[ms.size() / 2];
    }
};

template <typename F>
bool Time(Timing& t, F f)
{
    QElapsedTimer timer;
    timer.start();
    // The sample is stored even when f fails, so the caller has to check the result before using
    // the median.
    const bool ok = f();
    t.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    {
        // The inner block closes the file, so buffered bytes are written out before jlha reads it.
        QFile f(dir + "/WALL.BMP");
        if (!f.open(QIODevice::WriteOnly) || f.write(Bitmap()) <= 0)
            return 1;
    }
    struct Method {
        const char* name;
        const char* jlhaCommand;
    };
    for (const Method m : {Method{"lh5", "a"}, Method{"lh7", "ao7"}}) {
        const QString archive = dir + "/wall_" + m.name + ".lzh";
        if (!Run("jlha", {m.jlhaCommand, archive, "WALL.BMP"}, dir)) {
            std::fprintf(stderr, "jlha failed (install jlha-utils)\n");
            return 1;
        }
        const QString out = dir + "/out";
        QDir().mkpath(out);
        // Interleaved, so that load from elsewhere hits all three alike.
        Timing ours, bsdtar, toNull;
        for (int i = 0; i < runs; ++i) {
            if (!Time(ours, [&] { return LzhExtractMember(archive, "WALL.BMP", out, MaxPictureFileBytes); })
                || !Time(bsdtar, [&] { return Run("bsdtar", {"-xOf", archive, "WALL.BMP"}, dir, dir + "/bsdtar.out"); })
                || !Time(toNull, [&] { return Run("bsdtar", {"-xOf", archive, "WALL.BMP"}, dir, "/dev/null"); }))
                return 1;
        }
        const double o = ours.median(), b = bsdtar.median(), n = toNull.median();
        std::printf("%s %5.1f MB archive: LzhExtractMember %6.1f ms, bsdtar -xO > file %6.1f ms (ratio %.3f),"
                    " > /dev/null %6.1f ms (ratio %.3f)\n",
                    m.name, double(QFile(archive).size()) / 1e6, o, b, o / b, n, o / n);
    }
    return 0;
}
