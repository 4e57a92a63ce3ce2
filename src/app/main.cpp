#include "announce.h"
#include "frmmenu.h"
#include "frmoption.h"
#include "scheduler.h"
#include "startup.h"
#include "toolkit.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A file-size limit then fails the write (EFBIG) instead of ending us.
    std::signal(SIGXFSZ, SIG_IGN);
    SetProgramName(argv[0]);
    const QString commandLine = CommandLineText(argc, argv);
    InstallMainWindowHooks();
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    SetReferenceTimeReset(StampLastChange);
    StartUp(commandLine);
    SetUpMainWindow();
    QApplication::exec();
    // The loop ends only when the toolkit quits by itself (the session
    // manager's "die"): end the orderly way all the same.
    ShutDown(UnstoredLists::Drop);
}
