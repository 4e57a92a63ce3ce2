#pragma once
// One change of the wallpaper from the wallpaper list, and its removal.

void ChangeWallpaper();
void ClearWallpaper();
void RedrawDesktop();
