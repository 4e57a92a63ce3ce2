#include "frmmenu.h"
#include "startup.h"
#include "toolkit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    SetProgramArguments(argc, argv);
    const QString commandLine = CommandLineText(argc, argv);
    InstallMainWindowHooks();
    StartUp(commandLine);
    SetUpMainWindow();
    return QApplication::exec();
}
