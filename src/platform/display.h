#pragma once
// Whether a display server can be reached before the toolkit is started:
// the toolkit aborts the process when none of its platforms can connect.

// Asks once, and bounded, whether the X server in $DISPLAY answers. One that
// does not is no display: $DISPLAY is removed, so that neither the toolkit,
// nor our own X code, nor a desktop tool we start waits for it.
bool CheckXDisplay();
// True when $DISPLAY answers, or when $WAYLAND_DISPLAY accepts a connection
// and the toolkit has its Wayland platform.
bool DisplayReachable();
