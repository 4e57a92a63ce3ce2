#pragma once
// The session bus before anything of ours or the toolkit's first talks to
// it: a bus that takes the connection and never answers would hold that
// first contact for good.

// Asks once, and bounded, whether the session bus answers. One that does not
// is no bus: its address is replaced by one that fails at once, so that the
// toolkit (its menus, its tray icon), our own calls and the desktop's tools
// run without it.
void CheckSessionBus();
