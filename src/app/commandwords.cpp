/*
 * Sends a command word from the command line to the running instance and ends the process with the
 * outcome: status 0 when done, otherwise 1 with a line on stderr. Any other text returns to
 * StartUp, which goes on.
 */
#include "startup.h"

#include "activation.h"
#include "commands.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

namespace txt {
const QString NotRunning = QStringLiteral("Lumavex は起動していません。");
const QString NoBus = QStringLiteral("セッションバスに接続できません。");
const QString NoAnswer = QStringLiteral("Lumavex が応答しません。");
} // namespace txt

[[noreturn]] void Fail(const QString& why)
{
    const QByteArray line = "Lumavex: " + why.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    EndProcess(1);
}

} // namespace

void RunCommandWord(const QString& commandLine)
{
    const CommandWord* word = FindCommandWord(commandLine);
    if (!word)
        return;
    // The bus needs an application object; no window is ever made here.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so both are static and outlive this
        // call.
        static int argc = 1;
        static char name[] = "lumavex";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QString refusal;
    // No case needs a break, because EndProcess and Fail never return.
    switch (SendCommand(QLatin1String(word->action), QLatin1String(word->parameter), refusal)) {
    case CommandResult::Done:
        EndProcess(0);
    case CommandResult::Refused:
        Fail(refusal);
    case CommandResult::NoInstance:
        Fail(txt::NotRunning);
    case CommandResult::NoBus:
        Fail(txt::NoBus);
    case CommandResult::NoAnswer:
        // Asked to quit, it may be gone before its answer left.
        if (QLatin1String(word->action) == QLatin1String("quit"))
            EndProcess(0);
        Fail(txt::NoAnswer);
    }
    // Reached only by a result that no case handles; it too ends with status 1.
    Fail(txt::NoAnswer);
}
