#pragma once
// Requests from outside to end the program: the termination signals
// (SIGTERM at logout or from kill, SIGHUP when the terminal goes, SIGINT
// from Ctrl+C) and the session manager's end of session.

#include <functional>

// From now on such a request calls onEnd once, from the event loop (never
// inside a signal handler). Needs the GUI application; one call per process.
void OnEndRequest(std::function<void()> onEnd);
