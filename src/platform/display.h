#pragma once
// Whether a display server can be reached before the toolkit is started:
// the toolkit aborts the process when none of its platforms can connect.

// True when $DISPLAY opens, or when $WAYLAND_DISPLAY accepts a connection
// and the toolkit has its Wayland platform.
bool DisplayReachable();
