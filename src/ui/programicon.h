#pragma once
// The program's own icon: window icon, title icon and tray icon.

#include <QIcon>

QIcon ProgramIcon();
