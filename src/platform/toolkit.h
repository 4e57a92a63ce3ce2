#pragma once
// The windowing toolkit's modal message boxes and the screen-wide pointer.
// A launch that shows no window never starts the toolkit; the first message
// box starts it.

#include <QString>

enum class MsgIcon { Exclamation, Information, Question };

// Starts the GUI application when none exists yet (lazy start for one-shot
// launches), with the toolkit's own texts in Japanese.
void EnsureGui();
// The name the toolkit gets as its only argument (argv[0]); the rest of the
// command line never reaches it.
void SetProgramName(char* argv0);
// The display went away under the running program: from now on messages
// are written out (questions answered No) and the pointer is left alone.
void SetDisplayGone();
// True when messages are written out: no display was reached, or it went away.
bool DisplayMissing();

// Title "Lumavex!" unless another is given; "\r" in text is a line break.
void ShowOk(const QString& text, MsgIcon icon, const QString& title = QStringLiteral("Lumavex!"));
// Buttons Yes and No, question icon; true for Yes.
bool AskYesNo(const QString& text, const QString& title = QStringLiteral("Lumavex!"));

// Hourglass (true) or default pointer (false); a state, not a stack.
void SetBusyPointer(bool busy);
bool BusyPointerShown();

// The hourglass for the life of the object; nested work leaves the pointer
// as the enclosing work had it.
class BusyPointerScope {
public:
    BusyPointerScope() : was_(BusyPointerShown()) { SetBusyPointer(true); }
    ~BusyPointerScope() { SetBusyPointer(was_); }
    BusyPointerScope(const BusyPointerScope&) = delete;
    BusyPointerScope& operator=(const BusyPointerScope&) = delete;

private:
    bool was_;
};
