#include "frmmenu.h"
#include "frmoption.h"
#include "scheduler.h"
#include "startup.h"
#include "toolkit.h"
#include "tray.h"

#include <QApplication>

int main(int argc, char** argv)
{
    SetProgramArguments(argc, argv);
    const QString commandLine = CommandLineText(argc, argv);
    InstallMainWindowHooks();
    InstallSchedulerHooks();
    SetTrayExitCommand([] { ShutDown(); });
    SetReferenceTimeReset(StampLastChange);
    StartUp(commandLine);
    SetUpMainWindow();
    return QApplication::exec();
}
