// The display can go away under the running program: its X server ends,
// the session closes, the compositor dies. The toolkit then writes a
// warning and ends the process with status 1, storing nothing. Nobody can
// answer a question any more: changed lists are stored without asking,
// then the resume entries.

#include "appstate.h"
#include "archive.h"
#include "startup.h"
#include "toolkit.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

QtMessageHandler g_previous = nullptr;
bool g_ending = false;

// The toolkit's own words just before it ends the process (Qt's xcb and
// Wayland platforms).
bool ConnectionBroke(QtMsgType type, const QString& text)
{
    return type == QtWarningMsg
        && (text.startsWith(QLatin1String("The X11 connection broke"))
            || text.startsWith(QLatin1String("The Wayland connection broke")));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previous)
        g_previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (g_ending || !ConnectionBroke(type, text))
        return;
    g_ending = true;
    ShutDownWithoutDisplay();
}

} // namespace

void WatchForLostDisplay()
{
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(OnMessage);
        return true;
    }();
    Q_UNUSED(installed);
}

void ShutDownWithoutDisplay()
{
    // This runs inside the toolkit's report of the broken connection; any
    // later call to the display may end the process on the spot.
    DeleteTempFiles();
    SetDisplayGone();
    ShutDown(UnstoredLists::Store);
}
