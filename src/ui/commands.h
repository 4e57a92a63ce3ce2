#pragma once
// The task menu's commands as another start of the program sends them
// ("lumavex --change", ...): the same work as the menu item, refused where
// the menu would not offer it.

#include <QString>

// The command-line words and the actions they send.
struct CommandWord {
    const char* words;     // the whole command line
    const char* action;    // the action's name on the bus
    const char* parameter; // empty when it takes none
};
const CommandWord* FindCommandWord(const QString& commandLine);

// Runs an action in this instance; an empty text when done, else why not.
QString RunCommand(const QString& action, const QString& parameter);
