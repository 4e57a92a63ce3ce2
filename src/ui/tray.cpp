#include "tray.h"

#include "appstate.h"
#include "archive.h"
#include "change.h"
#include "frmmenu.h"
#include "frmoption.h"
#include "hooks.h"
#include "programicon.h"
#include "scheduler.h"
#include "trayhost.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

namespace txt {
const QString Product = QStringLiteral("Lumavex!");
const QString TaskCaption = QStringLiteral("設定");
const QString Resize = QStringLiteral("元の画面に戻す");
const QString Options = QStringLiteral("環境設定...");
const QString AutoDesign = QStringLiteral("自動変更 OFF");
const QString AutoOff = QStringLiteral("自動変更  OFF");
const QString AutoOn = QStringLiteral("自動変更  ON");
const QString Change = QStringLiteral("壁紙変更");
const QString NoWall = QStringLiteral("壁紙なし");
const QString End = QStringLiteral("終了");
} // namespace txt

QSystemTrayIcon* g_icon = nullptr;
TaskMenuItems g_items;
bool g_added = false;
// The window was shown minimised because no notification area was there.
bool g_standIn = false;
// The main window came back to normal at a request, not by the user: until
// it is minimised again, its resizes to normal leave the schedule running.
bool g_requested = false;

QIcon IconPicture()
{
    QIcon icon = ProgramIcon();
    // A tray refuses an icon without a picture.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    return icon;
}

} // namespace

void BringForward(QWidget* w)
{
    // A window withdrawn while minimised may keep that state on its platform
    // window, which the window manager would map iconic again: a hidden
    // window gets a new one.
    if (w == MainWindow())
        MainWindowLeavesTray();
    QWindow* native = w->windowHandle();
    if (native && w->isHidden())
        native->destroy();
    w->setWindowState(w->windowState() &
                      ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    w->show();
    w->raise();
    w->activateWindow();
}

void RestoreMainWindow()
{
    if (frmMenu* w = MainWindow())
        BringForward(w);
}

void BringMainWindowForwardOnRequest()
{
    g_requested = true;
    RestoreMainWindow();
}

void ExitFromMenu()
{
    UpdateTrayIcon(TrayDelete);
    RunShutDown();
}

bool BringModalForward()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal)
        BringForward(modal);
    return modal != nullptr;
}

namespace {

void OpenOptionsFromMenu()
{
    timChange.setEnabled(false);
    ShowOptionsDialog();
    if (App().IconMode == 0)
        ShowMinimizedMainWindow();
    ScheduleNextTick(timChange);
}

void BuildMenu()
{
    auto* m = new QMenu;
    m->setTitle(txt::TaskCaption);
    g_items.mnuTask = m;
    g_items.mnuResize = m->addAction(txt::Resize, [] { RestoreMainWindow(); });
    g_items.mnuOpt2 = m->addAction(txt::Options, [] { OpenOptionsFromMenu(); });
    g_items.mnuSep4 = m->addSeparator();
    g_items.mnuAuto = m->addAction(txt::AutoDesign, [] { App().AutoChange = !App().AutoChange; });
    g_items.mnuChange = m->addAction(txt::Change, [] { ChangeWallpaper(); });
    g_items.mnuNoWall = m->addAction(txt::NoWall, [] { ClearWallpaper(); });
    g_items.mnuSep5 = m->addSeparator();
    g_items.mnuEnd2 = m->addAction(txt::End, [] { ExitFromMenu(); });
}

// Without a notification area the program must stay reachable: the window
// waits minimised, as in taskbar mode. Looked at once the current handler
// is done, so that a set-up that shows the window itself keeps its state.
// When an area comes back and the window still waits there, the icon takes
// its place again.
void TrayHostChanged(bool present)
{
    if (!g_added)
        return;
    if (!present) {
        QTimer::singleShot(0, [] {
            frmMenu* w = MainWindow();
            if (g_added && !TrayHostPresent() && w && !w->isVisible()) {
                ShowMinimizedMainWindow();
                g_standIn = true;
            }
        });
        return;
    }
    frmMenu* w = MainWindow();
    if (g_standIn && w && w->isMinimized() && App().IconMode == 1)
        w->hide();
    g_standIn = false;
    if (g_icon)
        g_icon->setToolTip(TrayTipText());
}

// In tray mode the program never minimises its window itself: a minimise
// comes from the window manager, and sends the window to the tray, where
// the task menu brings it back. After the current handler, as the window
// manager may still be busy with it.
void SendToTrayIfDocked(frmMenu* w)
{
    if (App().IconMode != 1 || !g_added || g_standIn || !TrayHostPresent())
        return;
    QTimer::singleShot(0, w, [w] {
        if (w->isMinimized() && w->isVisible() && App().IconMode == 1 && g_added && !g_standIn)
            SendMainWindowToTray();
    });
}

void MakeIcon()
{
    if (g_items.mnuTask)
        return;
    BuildMenu();
    // Where no icon can ever be shown none is made: the toolkit would look
    // for an X11 tray on another display server, and warn at every start.
    if (TrayHostPossible()) {
        g_icon = new QSystemTrayIcon(IconPicture());
        // Trays on Linux open an icon's menu on the right button: both open it
        // (the StatusNotifierItem's context menu request included).
        QObject::connect(g_icon, &QSystemTrayIcon::activated,
                         [](QSystemTrayIcon::ActivationReason r) {
                             if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                                 TrayIconPressed();
                         });
    }
    // Pointer-hover events do not exist on every tray: the tip follows each change.
    Hooks().wallpaperChanged = [] { UpdateTrayIcon(TrayModify); };
    WatchTrayHost(TrayHostChanged);
    // The XEmbed icon is a window of the toolkit's own, blocked like any
    // other while a modal window is open; its press still brings that back.
    OnTrayPressWhileModal([](unsigned long window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->internalWinId() == window && w->inherits("QSystemTrayIconSys")) {
                TrayIconPressed();
                return true;
            }
        return false;
    });
}

} // namespace

QString TrayTipText()
{
    const AppState& a = App();
    const QString name = FileNameOf(a.CurrentWallpaper);
    return a.NameMode == 1 && !name.isEmpty() && !a.NoWallpaper ? name : txt::Product;
}

void UpdateTrayIcon(qint16 code)
{
    switch (code) {
    case TrayAdd:
        MakeIcon();
        if (g_icon) {
            g_icon->setToolTip(TrayTipText());
            g_icon->show();
        }
        g_added = true;
        if (!TrayHostPresent())
            TrayHostChanged(false);
        break;
    case TrayModify:
        if (g_icon)
            g_icon->setToolTip(TrayTipText());
        break;
    case TrayDelete:
        if (g_icon)
            g_icon->hide();
        g_added = false;
        g_standIn = false;
        break;
    default:
        break;
    }
}

bool MainWindowInBackground()
{
    const AppState& a = App();
    const frmMenu* w = MainWindow();
    return w && ((a.IconMode == 0 && w->isMinimized()) || (a.IconMode == 1 && !w->isVisible()));
}

void TrayIconPressed()
{
    const AppState& a = App();
    // A countdown has the user's attention.
    if (a.AnnounceActive || !g_items.mnuTask)
        return;
    // So has one of our modal windows; the icon is the way back to it when
    // it was minimised or lies under other windows.
    if (BringModalForward())
        return;
    // A change that runs (in its wait for an extracted picture) must not
    // start another inside it.
    if (ChangeInProgress())
        return;
    UpdateTrayIcon(TrayModify);
    g_items.mnuAuto->setText(a.AutoChange ? txt::AutoOff : txt::AutoOn);
    const bool e = MainWindowInBackground();
    for (QAction* item : {g_items.mnuResize, g_items.mnuOpt2, g_items.mnuChange,
                          g_items.mnuNoWall, g_items.mnuAuto})
        item->setEnabled(e);
    g_items.mnuTask->popup(QCursor::pos());
}

const TaskMenuItems& TaskMenu()
{
    return g_items;
}

QSystemTrayIcon* TrayIcon()
{
    return g_icon;
}

void HandleMainWindowResize()
{
    frmMenu* w = MainWindow();
    if (!w)
        return;
    AppState& a = App();
    if (w->isMinimized()) {
        g_requested = false;
        SendToTrayIfDocked(w);
        const QString name = FileNameOf(a.CurrentWallpaper);
        const bool named = a.NameMode == 1 && !name.isEmpty() && !a.NoWallpaper;
        w->setWindowTitle(named ? name : txt::Product);
        return;
    }
    g_standIn = false;
    w->setWindowTitle(txt::Product);
    if (g_requested)
        return;
    DeleteTempFile(a.TempBitmap, 0);
    DeleteTempFile(a.TempSound, 0);
    timChange.setEnabled(false);
}
