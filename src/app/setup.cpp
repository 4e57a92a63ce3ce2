#include "appstate.h"
#include "frmmenu.h"
#include "scheduler.h"
#include "settings.h"
#include "startup.h"

#include <QDir>

namespace {

QString currentDirectory()
{
    return TrimBlanks(QDir::currentPath());
}

} // namespace

void SetUpMainWindow()
{
    AppState& a = App();
    frmMenu* w = MainWindow();
    w->setWindowTitle(QStringLiteral("Lumavex!"));
    if (TrimBlanks(a.TmpDir).isEmpty()) {
        a.TmpDir = currentDirectory();
        SaveEnvSettings();
    }
    if (TrimBlanks(a.BmpFileDir).isEmpty())
        a.BmpFileDir = currentDirectory();
    SetCloseRequestHandler([] { ShutDown(); });
    ScheduleNextTick(timChange);
    w->show();
}
