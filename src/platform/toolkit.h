#pragma once
// The windowing toolkit's modal message boxes and the screen-wide pointer.
// A launch that shows no window never starts the toolkit; the first message
// box starts it.

#include <QString>

enum class MsgIcon { Exclamation, Information, Question };

// Starts the GUI application when none exists yet (lazy start for one-shot launches).
void EnsureGui();
// The name the toolkit gets as its only argument (argv[0]); the rest of the
// command line never reaches it.
void SetProgramName(char* argv0);

// Title "Lumavex!" unless another is given; "\r" in text is a line break.
void ShowOk(const QString& text, MsgIcon icon, const QString& title = QStringLiteral("Lumavex!"));
// Buttons Yes and No, question icon; true for Yes.
bool AskYesNo(const QString& text, const QString& title = QStringLiteral("Lumavex!"));

// Hourglass (true) or default pointer (false); a state, not a stack.
void SetBusyPointer(bool busy);
bool BusyPointerShown();
