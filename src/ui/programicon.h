#pragma once
// The program's own icon: window icon, title icon and tray icon.

#include <QIcon>

// largest: the biggest rendering to include, in pixels. A window icon needs
// no more than 64: each size goes to the window manager as raw pixels.
QIcon ProgramIcon(int largest = 256);
