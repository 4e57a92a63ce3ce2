#pragma once
// One input through each reader of files the program did not write, with
// what must hold afterwards. The fuzz targets (fuzz/) and the regression
// test (test_fuzz_regressions) share these. Each returns what went wrong,
// or an empty text.

#include "appstate.h"
#include "archive.h"
#include "inifile.h"
#include "lzh.h"
#include "wallpaper.h"
#include "sound.h"
#include "testfiles.h"
#include "wallpaper_backend.h"

#include <QDir>
#include <QStringList>

// As a bitmap change does it: the first "*.bmp" member, its raw name
// decoded, extracted into outDir, which must then hold that file or nothing.
inline QString CheckLzhInput(const QString& archive, const QString& outDir)
{
    LzhArchive lzh;
    LzhMember member;
    const bool found = lzh.open(archive) && lzh.findFirst(QStringLiteral("*.bmp"), member);
    lzh.close();
    if (!found)
        return {};
    QString decoded;
    BytesToText(member.rawName, decoded);
    const QString name = FileNameOf(decoded);
    const bool extracted = LzhExtractMember(archive, name, outDir, MaxPictureFileBytes);
    QDir out(outDir);
    const QStringList left = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& f : left)
        out.remove(f);
    if (extracted ? left != QStringList{name} : !left.isEmpty())
        return QStringLiteral("left behind: ") + left.join(u' ');
    return {};
}

// The checks and the decode a change runs before the desktop gets the
// picture; a picture that passes stays within the size limit.
inline QString CheckBitmapInput(const QString& path)
{
    const std::optional<WallpaperFile> file = CheckWallpaperFile(path);
    if (!file)
        return {};
    const QImage image = DecodeWallpaper(*file);
    if (image.isNull())
        return {};
    if (qint64(image.width()) * image.height() * 4 > qint64(256) << 20)
        return QStringLiteral("decoded beyond the limit");
    // Every row is read, so that a short buffer shows.
    volatile uchar sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum = sum + image.constScanLine(y)[image.bytesPerLine() - 1];
    return {};
}

// The store read, written back and read again holds the same sections,
// keys and values, and writing that again gives the same bytes.
inline QString CheckIniInput(const QString& path)
{
    const IniFile first(path);
    IniFile writer(path);
    if (!writer.commit())
        return QStringLiteral("first write failed");
    const QByteArray written = fileBytes(path);
    IniFile second(path);
    if (first.sections() != second.sections())
        return QStringLiteral("sections differ");
    for (const QString& s : first.sections()) {
        if (first.keys(s) != second.keys(s))
            return QStringLiteral("keys of [%1] differ").arg(s);
        for (const QString& k : first.keys(s))
            if (first.value(s, k) != second.value(s, k))
                return QStringLiteral("[%1] %2 differs").arg(s, k);
    }
    if (!second.commit())
        return QStringLiteral("second write failed");
    if (fileBytes(path) != written)
        return QStringLiteral("second write differs");
    return {};
}

// As the change sound plays a plain wave: asynchronously, tried twice.
inline bool PlayWaveInput(const QString& path)
{
    return PlayWaveFile(path, false) || PlayWaveFile(path, false);
}
