// A long run of wallpaper changes in one process, to see what it keeps:
// resident memory, open file descriptors, the X server's pixmaps and files
// left in the working or the kept-wallpaper folder.
//   bench_soak WORKDIR [CHANGES]     (5000 changes by default)
// Runs on the display in $DISPLAY (the plain X11 backend) with the sound
// list on whatever SDL_AUDIODRIVER names; bench/soak.sh sets all of it up.
// The list holds bitmaps, LZH archives of bitmaps and a missing file; the
// question whether to remove the missing one is answered No each time, so
// it stays in the list. Prints one line per checkpoint and the verdict.
#include "appstate.h"
#include "archive.h"
#include "change.h"
#include "frmmenu.h"
#include "lzh_writer.h"
#include "msgbox.h"
#include "testfiles.h"
#include "wallpaper.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

long StatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

int OpenFds()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Pixmaps and their bytes over every client but the server's own and
// xrestop: on a private server those are ours (the toolkit's connection and
// the connection kept for the wallpaper).
struct XPixmaps {
    int clients = 0;
    long pixmaps = 0;
    long bytes = 0;
};

XPixmaps ReadXPixmaps()
{
    QProcess p;
    p.start(QStringLiteral("xrestop"), {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("1")});
    p.waitForFinished(10000);
    XPixmaps x;
    bool counted = false;
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n')) {
        const QString t = line.trimmed();
        if (QRegularExpression(QStringLiteral("^\\d+ - ")).match(line).hasMatch()) {
            counted = !line.contains(QLatin1String(" xrestop "));
            continue;
        }
        const auto value = [&t] { return t.section(u':', 1).remove(u'~').trimmed().toLong(); };
        if (t.startsWith(QLatin1String("res_base")) && t.endsWith(QLatin1String(": 0")))
            counted = false; // the server itself
        else if (counted && t.startsWith(QLatin1String("windows")))
            ++x.clients;
        else if (counted && t.startsWith(QLatin1String("pixmaps ")))
            x.pixmaps += value();
        else if (counted && t.startsWith(QLatin1String("pixmap bytes")))
            x.bytes += value();
    }
    return x;
}

QStringList Listing(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Sample {
    long rssKb;
    int fds;
    XPixmaps x;
};

Sample Measure()
{
    return {StatusKb("VmRSS:"), OpenFds(), ReadXPixmaps()};
}

void Print(const char* what, int changes, const Sample& s)
{
    std::printf("%-9s changes=%5d rss=%6ld kB fds=%3d x-clients=%d x-pixmaps=%ld (%ld bytes)\n", what, changes,
        s.rssKb, s.fds, s.x.clients, s.x.pixmaps, s.x.bytes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soak WORKDIR [CHANGES]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int requested = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    const QString media = work + QStringLiteral("/media"), tmp = work + QStringLiteral("/tmp");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/lumavex");
    QDir().mkpath(media);
    QDir().mkpath(tmp);

    // The list: plain bitmaps, archives holding one, a file that is gone.
    const QByteArray bmp = fileBytes(makeBitmap(media + QStringLiteral("/inner.bmp"), Qt::darkCyan, {200, 150}));
    QStringList pictures{makeBitmap(media + QStringLiteral("/red.bmp"), Qt::red, {320, 240}),
                         makeBitmap(media + QStringLiteral("/green.bmp"), Qt::green, {1024, 768}),
                         makeBitmap(media + QStringLiteral("/blue.bmp"), Qt::blue, {64, 48})};
    lzhw::write(media + QStringLiteral("/level0.lzh"), {{"readme.txt", "x"}, {"pic.bmp", bmp}}, 0);
    lzhw::write(media + QStringLiteral("/level2.lzh"), {{QByteArray("\x95\x5C\x8E\x86.bmp"), bmp}}, 2);
    pictures << media + QStringLiteral("/level0.lzh") << media + QStringLiteral("/level2.lzh")
             << media + QStringLiteral("/gone.bmp");
    const Format f{16, 1, 22050, false};
    QStringList sounds{media + QStringLiteral("/a.wav"), media + QStringLiteral("/b.wav"),
                       media + QStringLiteral("/sound.lzh")};
    writeFile(sounds[0], WaveBytes(f, RampSamples(f.rate / 50)));
    writeFile(sounds[1], WaveBytes({16, 2, 44100, false}, RampSamples(4410)));
    lzhw::write(sounds[2], {{"ding.wav", WaveBytes(f, RampSamples(f.rate / 25))}}, 2);

    ResetAppState();
    InstallMainWindowHooks(); // with no main window only the event pass is left
    AppState& a = App();
    for (int i = 0; i < pictures.size(); ++i)
        a.BmpFiles.set(i, pictures[i]);
    a.BmpCount = qint16(pictures.size());
    a.BmpIndex = 0;
    for (int i = 0; i < sounds.size(); ++i)
        a.WavFiles.set(i, sounds[i]);
    a.WavCount = qint16(sounds.size());
    a.WavIndex = 0;
    a.TmpDir = tmp;
    a.MsgMode = 0;
    a.LaunchMode = Normal;

    // Both samples are taken with the first bitmap showing: a removal
    // (the missing file) frees the root pixmap, a bitmap brings one back.
    const int cycle = int(pictures.size());
    const auto showingFirst = [cycle](int n) { return (n + cycle - 1) / cycle * cycle + 1; };
    const int warmUp = showingFirst(std::min(requested / 10, 300));
    const int changes = std::max(showingFirst(requested), warmUp);
    // "Remove it from the list?" No, every time.
    BoxAnswerer answers(QList<QMessageBox::StandardButton>(changes + 1, QMessageBox::No));

    Sample start{};
    for (int n = 1; n <= changes; ++n) {
        ChangeWallpaper();
        if (n == 1)
            Print("first", n, Measure());
        if (n == warmUp) {
            start = Measure();
            Print("warm-up", n, start);
        } else if (n % 1000 == 0 && n != changes) {
            Print("", n, Measure());
        }
    }
    QCoreApplication::processEvents();
    const Sample end = Measure();
    Print("end", changes, end);

    const QStringList leftTmp = Listing(tmp), leftCache = Listing(cache);
    std::printf("working folder: %s\nkept-wallpaper folder: %s\n",
        qPrintable(leftTmp.isEmpty() ? QStringLiteral("(empty)") : leftTmp.join(u' ')),
        qPrintable(leftCache.isEmpty() ? QStringLiteral("(empty)") : leftCache.join(u' ')));
    std::printf("boxes answered: %lld (missing file)\n", qlonglong(answers.seen.size()));

    // The temporary members in use are the only files allowed to stay.
    const QStringList allowed{TempBitmapName, TempSoundName};
    bool ok = end.rssKb - start.rssKb <= 2048 && end.fds == start.fds && end.x.pixmaps == start.x.pixmaps
        && leftCache.size() <= 1;
    for (const QString& name : leftTmp)
        ok = ok && allowed.contains(name);
    std::printf("%s: rss %+ld kB after warm-up, fds %+d, x-pixmaps %+ld\n", ok ? "flat" : "GROWS",
        end.rssKb - start.rssKb, end.fds - start.fds, end.x.pixmaps - start.x.pixmaps);
    return ok ? 0 : 1;
}
