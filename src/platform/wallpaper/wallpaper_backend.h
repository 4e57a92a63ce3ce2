#pragma once
// Internal to the wallpaper setting: one backend per desktop family.
// wallpaper.cpp checks what it can without decoding; each backend decodes
// the file before it changes anything, at the moment that suits it.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

// A file that passed the checks that need no decoding.
struct WallpaperFile {
    QString path;      // absolute
    QByteArray format; // as QImageReader names it: "bmp", "png", ...
    qint64 bytes = 0;
};

// The checks that need no decoding: a regular, non-empty file that is no
// archive and whose header a reader accepts at an allowed size.
std::optional<WallpaperFile> CheckWallpaperFile(const QString& path);
// The decoded picture; a null image when the file cannot be decoded whole
// or is too large.
QImage DecodeWallpaper(const WallpaperFile& file);

class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;
    virtual QString name() const = 0;
    virtual bool show(const WallpaperFile& file, int update) = 0;
    virtual bool clear(int update) = 0;
    virtual void repaint() {}
};

enum class GSettingsFlavour { Gnome, Cinnamon, Mate };

std::unique_ptr<WallpaperBackend> MakeX11Wallpaper();
std::unique_ptr<WallpaperBackend> MakeGSettingsWallpaper(GSettingsFlavour flavour);
std::unique_ptr<WallpaperBackend> MakeXfceWallpaper();
std::unique_ptr<WallpaperBackend> MakeKdeWallpaper();

// For desktops that keep only a path and read the file again later: a file
// the program deletes afterwards (a ".tmp" extraction) is copied to a kept
// file in the cache directory first. Returns the path to hand to the
// desktop, or an empty text when the copy failed.
QString KeptWallpaperPath(const WallpaperFile& file);
// After the desktop took inUse (empty after a removal), deletes the
// older kept copies.
void PruneKeptWallpapers(const QString& inUse);
