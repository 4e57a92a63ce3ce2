#pragma once
// The notification-area icon, its task menu, and the main window's resize handling.

#include <QString>
#include <QtGlobal>

class QAction;
class QMenu;
class QSystemTrayIcon;

constexpr qint16 TrayAdd = 1;
constexpr qint16 TrayModify = 2;
constexpr qint16 TrayDelete = 3;

// Add shows the icon, modify refreshes its tip, delete hides it; 4 does nothing.
void UpdateTrayIcon(qint16 code);
// Runs on the main window's first show and on every change of its window state.
void HandleMainWindowResize();

// The icon's tip: the current wallpaper's file name when NameMode asks for it.
QString TrayTipText();

// The task menu, made with the icon; null before.
struct TaskMenuItems {
    QMenu* mnuTask = nullptr;
    QAction* mnuResize = nullptr;
    QAction* mnuOpt2 = nullptr;
    QAction* mnuSep4 = nullptr;
    QAction* mnuAuto = nullptr;
    QAction* mnuChange = nullptr;
    QAction* mnuNoWall = nullptr;
    QAction* mnuSep5 = nullptr;
    QAction* mnuEnd2 = nullptr;
};
const TaskMenuItems& TaskMenu();
QSystemTrayIcon* TrayIcon();

// The task menu's restore: the main window normal, visible and in front.
void RestoreMainWindow();
// A request from outside (a second start) for the main window: brought
// forward as the restore does, but no restore of the user's, so the
// schedule keeps running.
void BringMainWindowForwardOnRequest();
// The task menu's 終了: the icon goes, then the shutdown with its questions.
void ExitFromMenu();
// A window of ours made normal (no longer minimised), shown and raised.
void BringForward(class QWidget* w);
// The modal window that has the user's attention brought forward; false
// when none is open.
bool BringModalForward();

// Whether the main window waits in the background (minimised in taskbar
// mode, hidden in tray mode), where the task menu's commands are offered.
bool MainWindowInBackground();

// A left or right press on the icon: prepares the task menu and pops it up at the pointer.
void TrayIconPressed();
