#pragma once
// Internal to the wallpaper setting: one backend per desktop family.
// wallpaper.cpp checks what it can without decoding; each backend decodes
// the file before it changes anything, at the moment that suits it.

#include "wallpaper.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// A file that passed the checks that need no decoding.
struct WallpaperFile {
    QString path;      // absolute
    QByteArray format; // as QImageReader names it: "bmp", "png", ...
    qint64 bytes = 0;
    WallpaperPlacement placement = WallpaperPlacement::Centred; // how it is to be shown
};

// The checks that need no decoding: a regular, non-empty file that is no
// archive and whose header a reader accepts at an allowed size.
std::optional<WallpaperFile> CheckWallpaperFile(const QString& path);
// The decoded picture; a null image when the file cannot be decoded whole,
// or is too large or too costly to decode.
QImage DecodeWallpaper(const WallpaperFile& file);

// A JPEG's markers, read up to its end without decoding it: false when
// it has more scans than any encoder writes, or when its decoding would
// need more than maxBytes (the image, and all its coefficients when it
// comes in several scans).
bool JpegWithinBounds(QIODevice& device, qint64 maxBytes);

class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;
    virtual QString name() const = 0;
    virtual DesktopResult show(const WallpaperFile& file, int update) = 0;
    virtual DesktopResult clear(int update) = 0;
    virtual void repaint() {}
    // Whether this desktop has a lock screen whose picture a program may set.
    virtual bool hasLockScreen() const { return false; }
    // The lock screen shows path, the file the desktop itself was given.
    virtual DesktopResult showOnLockScreen(const QString& path, WallpaperPlacement placement)
    {
        Q_UNUSED(path);
        Q_UNUSED(placement);
        return DesktopResult::Refused;
    }
    // Desktops that forget their background with the session draw the last
    // picture again; false when nothing was needed or could be done.
    virtual bool restore() { return false; }
    // Draws the picture again whenever the monitors change, from now on.
    virtual void followLayout() {}
};

enum class GSettingsFlavour { Gnome, Cinnamon, Mate };

std::unique_ptr<WallpaperBackend> MakeX11Wallpaper();
std::unique_ptr<WallpaperBackend> MakeGSettingsWallpaper(GSettingsFlavour flavour);
std::unique_ptr<WallpaperBackend> MakeXfceWallpaper();
std::unique_ptr<WallpaperBackend> MakeKdeWallpaper();
std::unique_ptr<WallpaperBackend> MakeSwayWallpaper();
std::unique_ptr<WallpaperBackend> MakeLxqtWallpaper();

// For desktops that keep only a path and read the file again later: a file
// the program deletes afterwards (a ".tmp" extraction) is copied to a kept
// file in the cache directory first. Returns the path to hand to the
// desktop, or an empty text when the copy failed.
QString KeptWallpaperPath(const WallpaperFile& file);
// A kept copy of any file, under a name of our own; empty when it failed.
QString KeptWallpaperCopy(const QString& path, const QByteArray& format);
// A fresh name for a kept file of that format; empty when the cache
// directory cannot be made.
QString NewKeptWallpaperName(const QByteArray& format);
// After the desktop took inUse (empty after a removal), deletes the
// older kept copies.
void PruneKeptWallpapers(const QString& inUse);

// What was last shown: the path to read again (a kept copy for a file the
// program deletes) and its placement, recorded in the cache folder. Returns
// that path, empty when it could not be recorded; older kept copies go.
QString KeepShownPicture(const QString& backend, const WallpaperFile& file);
// The recorded picture, when it still passes the checks.
std::optional<WallpaperFile> LastShownPicture(const QString& backend);
void ForgetShownPicture(const QString& backend);

// The user's own placement (stretched, centred, ...) is kept in the cache
// folder while the wallpaper is removed, since removing means writing the
// desktop's "none" over it. Per backend, one value per key.
QString KeptPlacement(const QString& backend, const QString& key);
void KeepPlacement(const QString& backend, const QString& key, const QString& value);
void ForgetPlacements(const QString& backend);
// Desktops with a placement setting of their own keep the user's as they
// always did until a placement other than centred is chosen here; from then
// on the desktop gets the chosen one at every change. False: leave the
// desktop's placement to the user.
bool PlacementIsOurs(const QString& backend, WallpaperPlacement placement);

// The whole round for a desktop that keeps a path: decodes the file, hands
// the path to use to the desktop (a kept copy for a temporary file, or when
// needsCopy says the file's own name will not do), then deletes the older
// kept copies, or the new one when the desktop refused it. A copy handed to
// a desktop that did not answer stays: it may still read it.
DesktopResult ShowByPath(const WallpaperFile& file, const std::function<DesktopResult(const QString&)>& hand,
    const std::function<bool(const QString&)>& needsCopy = {});
// Deletes a kept copy made for a request unless the desktop may still read it.
void DropUnusedCopy(const QString& kept, const QString& original, DesktopResult result);
// Done when every part was done; no answer when any part may still land.
DesktopResult Combined(DesktopResult a, DesktopResult b);
// Done for true, refused for false: a step that asks nobody.
DesktopResult DoneIf(bool done);

// A picture's rows as 32-bit words, RGB32 (or premultiplied ARGB32 with
// alpha), read as they are needed and from several threads at once.
struct PictureRows {
    QSize size;
    bool alpha = false;
    // Row y: a pointer into the picture, or scratch (size.width() words)
    // filled; null when the row cannot be read (the file changed under us).
    std::function<const QRgb*(int y, QRgb* scratch)> row;
};

// The common uncompressed 24- and 32-bit bitmap, read row by row straight
// from the file: about twice as fast as the generic reader at 4K, and its
// rows can be read while the first ones are already on their way. A file
// cut short meanwhile fails the read of its missing rows.
class PlainBitmap {
public:
    // False leaves the file to the generic reader.
    bool open(const QString& path, qint64 fileSize);
    QSize size() const { return QSize(int(width_), int(height_)); }
    PictureRows rows() const;
    // A null image when a row cannot be read.
    QImage decode() const;

private:
    bool readAt(qint64 at, uchar* out, qint64 bytes) const;
    bool convert(qint64 y, QRgb* out) const;

    QFile file_;
    qint64 offset_ = 0, width_ = 0, height_ = 0, rowBytes_ = 0;
    int step_ = 3;
    bool bottomUp_ = true;
};

// Enlarges the source part of a picture to size with bilinear filtering,
// drawn in bands of rows on several threads. Each band goes to take, in
// order, on the calling thread, while the later ones are drawn; its first
// rows rows are the picture's from row top on. False when take refused one
// or a row of the picture could not be read.
bool EnlargeInBands(const PictureRows& picture, const QRect& source, QSize size,
    const std::function<bool(const QImage& band, int top, int rows)>& take);
bool EnlargeInBands(const QImage& picture, const QRect& source, QSize size,
    const std::function<bool(const QImage& band, int top, int rows)>& take);
