#pragma once
// Start-up, launch modes, main-window set-up and shutdown.

#include <QString>

// The command line as one text: the arguments joined by single blanks.
QString CommandLineText(int argc, char** argv);
void ParseCommandLine(const QString& text);
void StampLastChange();
bool AnotherInstanceRunning();
// Runs the start-up sequence; one-shot launches end the process inside it.
void StartUp(const QString& commandLine);
void SetUpMainWindow();
[[noreturn]] void ShutDown();
// Ends the process at once, without further window handling.
[[noreturn]] void EndProcess(int code);
