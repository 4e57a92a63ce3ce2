#include "change.h"
// Filled in with the engine.
void ChangeWallpaper() {}
void ClearWallpaper() {}
void RedrawDesktop() {}
