#pragma once
// Start-up, launch modes, main-window set-up and shutdown.

#include <QString>

// The command line as one text: the arguments joined by single blanks.
QString CommandLineText(int argc, char** argv);
// "--help" or "--version" as the whole text: prints to the standard output
// and ends the process (status 1 when the output cannot be written); any
// other text returns at once.
void PrintCommandLineHelp(const QString& text);
void ParseCommandLine(const QString& text);
void StampLastChange();
bool AnotherInstanceRunning();
// Runs the start-up sequence; one-shot launches end the process inside it.
void StartUp(const QString& commandLine);
void SetUpMainWindow();
[[noreturn]] void ShutDown();
// The shutdown without its questions: unstored list changes are dropped (as
// a "No" would), the resume entries are stored, the temporary files deleted.
// For a logout or a termination signal, when nobody is there to answer.
[[noreturn]] void ShutDownNow();
// Once the lists are loaded, a display that goes away ends the program
// through ShutDownWithoutDisplay instead of the toolkit's own exit.
void WatchForLostDisplay();
[[noreturn]] void ShutDownWithoutDisplay();
// Ends the process at once, without further window handling.
[[noreturn]] void EndProcess(int code);
