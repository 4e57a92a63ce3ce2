#pragma once
// Window-manager hints the toolkit has no call for.

class QWidget;

// Asks the window manager to leave a shown window out of the taskbar and
// pager. Does nothing off X11.
void KeepOutOfTaskbar(QWidget* window);
// Asks the window manager to keep a shown window above the others, as a
// stay-on-top window, without remaking it as a change of its flags would.
// Does nothing off X11.
void KeepAbove(QWidget* window);

// False where the program cannot count on a minimised window: a Wayland
// client is never told it is minimised (the toolkit reports it normal again
// at once), and some compositors cannot minimise at all.
bool WindowsCanMinimize();
