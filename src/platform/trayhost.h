#pragma once
// Whether a notification area is there to hold the program's icon: a
// StatusNotifierItem host on the session bus, or an XEmbed system tray on
// the X server, whichever the toolkit puts its icon into.

#include <functional>

bool TrayHostPresent();
// False where no icon of this process can ever be shown: on Wayland, when
// the toolkit found no StatusNotifierItem host at its start (it asks once,
// and no XEmbed tray can come there).
bool TrayHostPossible();
// Calls changed with the new answer each time a notification area comes or
// goes while the program runs. One watcher per process; a second call
// replaces the function.
void WatchTrayHost(std::function<void(bool present)> changed);
// The toolkit drops clicks on its XEmbed icon while one of our modal
// windows is open. From now on a left or right press there while a modal
// window is open calls pressed instead (given the press's window id, for the caller to
// tell its icon's window); true from pressed takes the press.
void OnTrayPressWhileModal(std::function<bool(unsigned long window)> pressed);
