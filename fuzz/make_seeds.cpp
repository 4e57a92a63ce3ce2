// Writes the small seed inputs of the fuzz targets into DIR/{lzh,bitmap,ini,wave}:
//   fuzz_seeds DIR
// The archives written by other LHA programs (../shared/testdata/lzh) are
// seeds as well; scripts/fuzz adds them.

#include "lzh_writer.h"
#include "testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

QImage Picture(QSize size, QImage::Format format)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height(), QColor(200, 30, 40));
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height() / 2, QColor(20, 90, 220, 128));
    p.end();
    return img.convertToFormat(format);
}

QByteArray Encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    return w.write(img) ? bytes : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes)
{
    if (!bytes.isEmpty() && writeFile(path, bytes))
        return true;
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const char* sub : {"lzh", "bitmap", "ini", "wave"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    bool ok = true;

    // Bitmaps of the kinds the fast path takes and those it leaves to the reader.
    const QImage rgb = Picture({7, 5}, QImage::Format_RGB32);
    ok &= Put(root + "/bitmap/rgb32.bmp", Encoded(rgb, "bmp"));
    ok &= Put(root + "/bitmap/rgb24.bmp", Encoded(rgb.convertToFormat(QImage::Format_RGB888), "bmp"));
    ok &= Put(root + "/bitmap/indexed8.bmp", Encoded(rgb.convertToFormat(QImage::Format_Indexed8), "bmp"));
    ok &= Put(root + "/bitmap/mono.bmp", Encoded(rgb.convertToFormat(QImage::Format_Mono), "bmp"));
    ok &= Put(root + "/bitmap/alpha.png", Encoded(Picture({6, 4}, QImage::Format_ARGB32), "png"));
    ok &= Put(root + "/bitmap/small.jpg", Encoded(rgb, "jpg"));
    // Qt reads GIF but does not write it: one pixel, two colours.
    ok &= Put(root + "/bitmap/pixel.gif",
              QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xff\0\0\0\0\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35));
    ok &= Put(root + "/bitmap/small.ico", Encoded(rgb, "ico"));
    ok &= Put(root + "/bitmap/small.ppm", Encoded(rgb, "ppm"));
    ok &= Put(root + "/bitmap/small.xpm", Encoded(rgb, "xpm"));

    // Archives holding a bitmap under a Shift-JIS name, level 0 and 2.
    const QByteArray bmp = Encoded(rgb, "bmp");
    const QByteArray sjisName("\x95\x5C\x8E\x86\\\x8A\xBF.bmp"); // 表紙\漢.bmp
    ok &= lzhw::write(root + "/lzh/level0.lzh", {{"readme.txt", "hello"}, {sjisName, bmp}}, 0);
    ok &= lzhw::write(root + "/lzh/level2.lzh", {{sjisName, bmp}, {"b.bmp", bmp}}, 2);

    // A store as the program writes it, with the quoting and escapes it uses.
    ok &= Put(root + "/ini/Lumavex.ini",
              "[LX_ENV]\nLumavex=Win32\nTimeMode=1\nChangeTime2=15\nTmpDir=/tmp\n"
              "MsgString1=\"  まもなく\"\nMsgString2=\"a;b,c=d#e\"\nNote=tab\\there\\x0001\\\\\n\n"
              "[LX_BMP]\nBMPFileName1=/home/u/写真/a b.bmp\nBMPFileName2=\"@/x.lzh\"\nBMPLastFile=\n\n"
              "; comment\n# another\n[LX_WAV]\nWAVFileName1=/s/\"q\".wav\n");

    // Waves in the formats SDL converts: 8/16-bit PCM, float, stereo.
    const QByteArray ramp = RampSamples(64);
    ok &= Put(root + "/wave/mono16.wav", WaveBytes({16, 1, 22050, false}, ramp));
    ok &= Put(root + "/wave/stereo16.wav", WaveBytes({16, 2, 44100, false}, ramp));
    ok &= Put(root + "/wave/mono8.wav", WaveBytes({8, 1, 8000, false}, ramp.left(64)));
    ok &= Put(root + "/wave/float32.wav", WaveBytes({32, 1, 48000, true}, ramp));
    return ok ? 0 : 1;
}
