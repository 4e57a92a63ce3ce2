#pragma once
// One change of the wallpaper from the wallpaper list, and its removal.

#include "wallpaper.h"

// True when the wallpaper changed, or the list is empty and nothing was to change.
bool ChangeWallpaper();
// While a change or a removal of the wallpaper runs: it may wait with the
// event loop running (for an extracted file to go), and must not be entered again.
bool ChangeInProgress();
void ClearWallpaper();
void RedrawDesktop();
// The wallpaper call's update flag: store only a plain file, and only when
// SystemMode asks for it.
int WallpaperUpdateFlag();
// How the picture fills each monitor, from PlaceMode.
WallpaperPlacement WallpaperPlacementSetting();
// A file set as the wallpaper with the settings' flag and placement; with
// LockMode 1 the lock screen then shows it too, where the desktop has one.
DesktopResult SetChosenWallpaper(const QString& file);
