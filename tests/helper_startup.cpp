// Runs the real start-up for the command line given, answering each message
// box with its default button and printing it; prints "started" when a
// normal start has come up, then ends.
//   helper_startup [command line]
#include "announce.h"
#include "frmmenu.h"
#include "frmoption.h"
#include "msgbox.h"
#include "scheduler.h"
#include "startup.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const QString commandLine = CommandLineText(argc, argv);
    char name[] = "helper_startup";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    InstallMainWindowHooks();
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    SetReferenceTimeReset(StampLastChange);
    auto* boxes = new BoxAnswerer;
    boxes->onSeen = [](const SeenBox& b) {
        std::printf("%s|%s|%d|%s\n", qPrintable(b.title),
                    qPrintable(QString(b.text).replace(u'\n', QStringLiteral("<br>"))), int(b.icon),
                    qPrintable(b.buttons.join(',')));
        std::fflush(stdout);
    };
    StartUp(commandLine);
    std::printf("started\n");
    EndProcess(0);
}
