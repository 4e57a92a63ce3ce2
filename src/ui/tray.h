#pragma once
// The notification-area icon, its task menu, and the main window's resize handling.

#include <QtGlobal>

constexpr qint16 TrayAdd = 1;
constexpr qint16 TrayModify = 2;
constexpr qint16 TrayDelete = 3;

void UpdateTrayIcon(qint16 code);
// Runs on the main window's first show and on every change of its window state.
void HandleMainWindowResize();
