#pragma once
// Requests from outside to end the program: the termination signals
// (SIGTERM at logout or from kill, SIGHUP when the terminal goes, SIGINT
// from Ctrl+C) and the session manager's end of session.

#include <functional>

// From now on such a request calls onEnd once, from the event loop (never
// inside a signal handler). Needs the GUI application. A later call replaces
// both actions: what an end does changes as the start goes on.
// When the session manager lets the program talk to the user, onAskedEnd
// runs instead and may ask; it returns only when the user kept the program
// (the session manager is then told the end is cancelled).
void OnEndRequest(std::function<void()> onEnd, std::function<void()> onAskedEnd = {});
// True once a termination signal has come, before the event loop has run
// its shutdown: waits that hold the event loop end early on it.
bool EndRequested();
