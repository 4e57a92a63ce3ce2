#pragma once
// Window-manager hints the toolkit has no call for.

class QWidget;

// Asks the window manager to leave a shown window out of the taskbar and
// pager. Does nothing off X11.
void KeepOutOfTaskbar(QWidget* window);
