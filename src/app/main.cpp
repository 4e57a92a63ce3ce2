#include "frmmenu.h"
#include "scheduler.h"
#include "startup.h"
#include "toolkit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    SetProgramName(argv[0]);
    const QString commandLine = CommandLineText(argc, argv);
    InstallMainWindowHooks();
    InstallSchedulerHooks();
    StartUp(commandLine);
    SetUpMainWindow();
    return QApplication::exec();
}
