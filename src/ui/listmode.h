#pragma once
// Switching the window between the wallpaper list and the sound list, and
// registering (storing) the list being edited.

void ShowListTitle();
// Captions, visibility and menu states for ListMode; refills the lists.
void ApplyListMode();
// Enters sound mode, or leaves it dropping the sound list's changes.
void SwitchListMode();
// Stores the edited list; in wallpaper mode also starts the scheduler and
// sends the window to the background.
void RegisterCurrentList();
// The wallpaper-mode menu item in sound mode: offers to store first.
void ReturnToWallpaperMode();
