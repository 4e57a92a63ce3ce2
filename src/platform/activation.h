#pragma once
// A running instance that a second start can ask, over the session bus, to
// bring its window forward (as single-instance desktop programs do).

#include <QString>
#include <functional>

// Offers the running instance on the session bus; activate runs on each
// request. False when there is no bus or the name is taken.
bool OfferActivation(std::function<void()> activate);
// Asks the running instance to come forward; true when it answered. Bounded:
// a bus or an instance that does not answer is given up on.
bool ActivateRunningInstance();

// Commands from a later start of the program (its command-line words), run
// on the event loop one at a time. The handler returns an empty text when it
// did the command, else the reason it refused.
using CommandHandler = std::function<QString(const QString& action, const QString& parameter)>;
// Answers commands from the moment the instance is offered (OfferActivation).
void OfferCommands(CommandHandler handler);

enum class CommandResult { Done, Refused, NoInstance, NoBus, NoAnswer };
// Sends a command to the running instance and waits for it to be done;
// refusal holds the instance's reason for a refusal.
CommandResult SendCommand(const QString& action, const QString& parameter, QString& refusal);
