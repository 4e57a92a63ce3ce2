/*
 * Looks up a command line as an action with a parameter, and runs such a pair in this instance.
 * Both jobs read one table. A request passes the busy test first, then show and quit, then the
 * table check and the background test; the first refusal's text is the answer, and an empty text
 * means accepted.
 */
#include "commands.h"

#include "appstate.h"
#include "change.h"
#include "scheduler.h"
#include "tray.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <iterator>

namespace {

const CommandWord Words[] = {
    {"--change", "change", ""},
    {"--no-wallpaper", "no-wallpaper", ""},
    {"--auto-change on", "auto-change", "on"},
    {"--auto-change off", "auto-change", "off"},
    {"--show", "show", ""},
    {"--quit", "quit", ""},
};

namespace txt {
const QString ModalOpen = QStringLiteral("ほかのウィンドウが開いているため、実行できません。");
const QString Changing = QStringLiteral("壁紙を変更しているため、実行できません。");
const QString Editing = QStringLiteral("リストの編集中は実行できません。");
const QString TrayOnly =
    QStringLiteral("自動変更は、タスクトレイに常駐しているときだけ切り替えられます。");
const QString Unknown = QStringLiteral("このコマンドは使えません。");
} // namespace txt

// Why the instance cannot take a command now; empty when it can.
QString Busy()
{
    if (QApplication::activeModalWidget())
        return txt::ModalOpen;
    if (TickBusy || App().AnnounceActive || ChangeInProgress())
        return txt::Changing;
    return {};
}

QString ChangeCommand(const QString& action, const QString& parameter)
{
    // The task menu offers these only while the window waits in the background.
    if (!MainWindowInBackground())
        return txt::Editing;
    if (action == QLatin1String("change")) {
        ChangeWallpaper();
        return {};
    }
    if (action == QLatin1String("no-wallpaper")) {
        ClearWallpaper();
        return {};
    }
    if (App().IconMode != 1)
        return txt::TrayOnly;
    // Only auto-change gets this far, with "on" giving true and "off" false. A new table row needs
    // its own branch above, or it would land here.
    App().AutoChange = parameter == QLatin1String("on");
    return {};
}

} // namespace

const CommandWord* FindCommandWord(const QString& commandLine)
{
    // The whole text must match: "--auto-change" without "on" or "off" gives null. The result
    // points into the static table, so the caller must not free it.
    for (const CommandWord& w : Words)
        if (commandLine == QLatin1String(w.words))
            return &w;
    return nullptr;
}

QString RunCommand(const QString& action, const QString& parameter)
{
    const QString busy = Busy();
    if (!busy.isEmpty())
        return busy;
    // Show and quit come before the table check, so their parameter is ignored.
    if (action == QLatin1String("show")) {
        RestoreMainWindow();
        return {};
    }
    if (action == QLatin1String("quit")) {
        // Answered first: the shutdown ends the process and may ask questions.
        QTimer::singleShot(100, qApp, [] { ExitFromMenu(); });
        return {};
    }
    // Both parts must match in one row: "change" with "on" is unknown.
    const bool known = std::any_of(std::begin(Words), std::end(Words), [&](const CommandWord& w) {
        return action == QLatin1String(w.action) && parameter == QLatin1String(w.parameter);
    });
    return known ? ChangeCommand(action, parameter) : txt::Unknown;
}
