#pragma once
// Desktop wallpaper setting. The backend (plain X11 root window, GSettings,
// Xfconf, Plasma, sway, LXQt) is chosen once, from XDG_CURRENT_DESKTOP and
// SWAYSOCK, at first use.

#include "desktopresult.h"

#include <QImage>
#include <QString>

// The name that removes the wallpaper.
inline const QString NoWallpaperName = QStringLiteral("(なし)");

enum WallpaperUpdate : int {
    WallpaperStore = 1,    // also kept in the desktop's stored settings
    WallpaperAnnounce = 2, // shown only
};

// The largest picture file decoded: a bitmap of the largest decoded size
// (256 MiB at four bytes a pixel) with room for its headers and palette.
inline constexpr qint64 MaxPictureFileBytes = (qint64(256) + 1) << 20;
// How the picture fills each monitor; the numbers are the stored setting's.
enum class WallpaperPlacement : int {
    Centred = 0, // at its own size, cut at the edges
    Fit = 1,     // whole, scaled to fit, bands around it
    Fill = 2,    // scaled to cover, the overflow cut evenly
    Stretch = 3, // scaled to the monitor's shape
    Tiled = 4,   // repeated from the top left
};
// A stored number as a placement: anything unknown is centred.
WallpaperPlacement PlacementFromNumber(int number);

// Done only when the file was read, decoded and handed to the desktop.
// An archive, a missing, empty, undecodable or oversized file is refused;
// a desktop that did not answer in time may still show it.
DesktopResult SetDesktopWallpaper(const QString& path, int update,
    WallpaperPlacement placement = WallpaperPlacement::Centred);
// The picture as the wallpaper setting decodes it; a null image for every
// file it would refuse. For showing a file before it is set.
QImage ReadWallpaperPicture(const QString& path);
// The lock screen shows the file the desktop was last given (a kept copy
// for an extracted picture, never a temporary file), where the desktop has
// a lock screen a program may set; Refused where it has none or nothing was
// given yet.
DesktopResult SetLockScreenWallpaper(WallpaperPlacement placement);
bool LockScreenAvailable();
// Repaints the whole desktop (only the X11 root window needs it).
void RepaintDesktop();
// At a start without a change: puts back the last picture on a desktop that
// forgot it with the session (the plain X11 root). True when it drew one.
bool RestoreForgottenWallpaper();
// From now on the picture is drawn again when the monitor layout changes.
void FollowScreenLayout();
// The backend's name, for messages and tests ("x11", "gnome", "cinnamon", "mate", "xfce", "kde", "sway", "lxqt").
QString WallpaperBackendName();
