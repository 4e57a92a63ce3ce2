#pragma once
// Start-up, launch modes, main-window set-up and shutdown.

#include <QString>

// The command line as one text: the arguments joined by single blanks.
QString CommandLineText(int argc, char** argv);
// "--help" or "--version" as the whole text: prints to the standard output
// and ends the process (status 1 when the output cannot be written); any
// other text returns at once.
void PrintCommandLineHelp(const QString& text);
// A command word for the running instance ("--change", ...) is sent to it,
// and the process ends with whether it was done; any other text returns.
void RunCommandWord(const QString& commandLine);
void ParseCommandLine(const QString& text);
void StampLastChange();
bool AnotherInstanceRunning();
// Runs the start-up sequence; one-shot launches end the process inside it.
void StartUp(const QString& commandLine);
void SetUpMainWindow();
// What the shutdown does with list changes not yet stored.
enum class UnstoredLists {
    Ask,   // a question per list (the exit commands)
    Store, // stored without asking (a one-shot launch, a lost display)
    Drop,  // dropped, as a "No" would (a logout or a termination signal)
};
// Deals with the unstored lists as told, stores the resume entries, deletes
// the temporary files and ends the process with exitCode.
[[noreturn]] void ShutDown(UnstoredLists how, int exitCode = 0);
// The end after the lists: what ShutDown(UnstoredLists::Drop) comes to.
[[noreturn]] void ShutDownNow(int exitCode = 0);
// Once the lists are loaded, a display that goes away ends the program
// through ShutDownWithoutDisplay instead of the toolkit's own exit.
void WatchForLostDisplay();
[[noreturn]] void ShutDownWithoutDisplay();
// Ends the process at once, without further window handling.
[[noreturn]] void EndProcess(int code);
