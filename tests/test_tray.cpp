// The notification-area icon on a real XEmbed tray (trayer) of a private X
// server with openbox: its tip, the task menu popped at the pointer by a real
// left or right click, the menu's items, the fallback when the tray is missing or goes
// away, and the main window's resize handling.

#include "announce.h"
#include "appstate.h"
#include "archive.h"
#include "change.h"
#include "desktop.h"
#include "e2e.h"
#include "fixture.h"
#include "frmmenu.h"
#include "frmoption.h"
#include "hooks.h"
#include "msgbox.h"
#include "privatebus.h"
#include "scheduler.h"
#include "testfiles.h"
#include "tray.h"
#include "trayhost.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the program's own window, menu and scheduler inside the test process and checks them
// against what the X server shows. main starts the private desktop and passes it on through this
// pointer, so that tests can stop and start the tray. init puts the shared AppState and the hidden
// window into a known state, a test adds the icon when it needs one, and cleanup removes the icon
// and sees that a tray runs again. Clicks go through ClickIcon, which finds the docked icon first,
// and results are mostly polled because the window manager and the tray answer late.
Desktop* g_desktop = nullptr;

// Where the tray shows the icon, asked of the X server: the toolkit's own
// answer is relative to the tray's socket window.
QRect IconOnScreen()
{
    // The icon's window is known only by the object name Qt gives its private tray widget. Under
    // another name this finds nothing and ClickIcon gives up after its wait.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("QSystemTrayIconSys") || !w->isVisible())
            continue;
        const QString id = QString::number(w->winId());
        const QString info = Out("xwininfo", {"-children", "-id", id});
        // The two ids stand on different lines of the output, so the dot has to match line breaks
        // too. While the parent is still the root window, the tray has not taken the icon in.
        const QRegularExpression tree("Root window id: (\\S+).*Parent window id: (\\S+)",
                                      QRegularExpression::DotMatchesEverythingOption);
        const auto ids = tree.match(info);
        if (!ids.hasMatch() || ids.captured(1) == ids.captured(2))
            continue; // not yet in the tray
        const QRect r = Geometry(id);
        // A docked window can still be unsized or unmapped, and a click there would miss the icon.
        if (r.width() > 1 && Out("xwininfo", {"-id", id}).contains(QStringLiteral("Map State: IsViewable")))
            return r;
    }
    // An empty rectangle is not valid, which is what callers poll on.
    return {};
}

// A real button press on the icon where the tray shows it.
// Every input this process was sent so far has been handled: the ground
// for checking that something did not happen.
bool InputHandled()
{
    return HandledHere(QString::number(MainWindow()->winId()));
}

// A real button press on the icon where the tray shows it.
bool ClickIcon(int button = 1)
{
    QRect r;
    // The last look stays in r, so the click goes to the same place that passed the check.
    if (!QTest::qWaitFor([&] {
            r = IconOnScreen();
            return r.isValid();
        }))
        return false;
    // A second press soon after the first is a double click, which does nothing.
    static QElapsedTimer last;
    // The timer is static, so presses are kept apart across tests as well. With an interval of 400
    // ms and 150 ms gone since the last press, this waits 350 ms; after a long pause it waits 0.
    if (last.isValid())
        QTest::qWait(std::max<int>(0, QApplication::doubleClickInterval() + 100 - int(last.elapsed())));
    last.start();
    Click(r.center(), button);
    return true;
}

// Gives the active popup if it is a visible menu, else null. It does not check which menu that is.
QMenu* OpenMenu()
{
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return popup && popup->isVisible() ? popup : nullptr;
}

// As a user closes it: Escape.
void CloseMenu()
{
    // Sent only while a menu is up, or the key would go to whatever window has the focus.
    if (OpenMenu())
        Quiet("xdotool", {"key", "Escape"});
    // A failure here marks the test as failed but returns only from this helper, so the caller
    // runs on.
    QTRY_VERIFY(!OpenMenu());
}

// Whether the icon's menu offers an item now: the pop-up prepares the items
// (a menu opened before may have left them disabled) and is closed again.
bool Offered(QAction* item)
{
    TrayIconPressed();
    if (!QTest::qWaitFor([] { return OpenMenu() != nullptr; }))
        return false;
    const bool offered = item->isEnabled();
    CloseMenu();
    return offered;
}

// Leaves separators out, so the result compares directly with a list of captions in menu order.
QStringList EnabledItems()
{
    QStringList on;
    for (QAction* a : TaskMenu().mnuTask->actions())
        if (!a->isSeparator() && a->isEnabled())
            on << a->text();
    return on;
}

// The window manager withdraws a window some moments after the toolkit
// hides it; a state set before that would be lost.
void SetHidden(frmMenu* w, Qt::WindowState state)
{
    w->hide();
    QTRY_VERIFY(!w->isVisible());
    (void)QTest::qWaitFor(
        [w] {
            // Each look starts a new xwininfo. If that prints nothing, the window counts as
            // withdrawn, and running out of the 3 seconds is not a failure either.
            QProcess p;
            p.start("xwininfo", {"-id", QString::number(w->winId())});
            p.waitForFinished(5000);
            return !p.readAllStandardOutput().contains("IsViewable");
        },
        3000);
    // The window manager's last word on the withdrawn window may still come.
    for (int stable = 0, i = 0; stable < 3 && i < 30; ++i) {
        // The state must hold for three looks in a row, 100 ms apart. A state that is right from
        // the start takes 300 ms; one that is changed back is set again and the count restarts,
        // for at most 30 looks.
        if (w->windowState() != state) {
            w->setWindowState(state);
            stable = 0;
        } else {
            ++stable;
        }
        QTest::qWait(100);
    }
}

// No panel with a StatusNotifierItem host can run here: this stands in for
// one. It says a host is there and takes the item's registration; the
// panel's clicks are then the calls a panel makes on the item.
class SniHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    QString item;
    bool hostRegistered() const { return true; }
public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { item = service; }
};

// The task menu of the real program: a mapped override-redirect window of
// its own (it shows no other window while it waits behind its icon).
bool MenuShownBy(qint64 pid)
{
    for (const QString& w : Windows({"--onlyvisible", "--pid", QString::number(pid)}))
        if (Out("xwininfo", {"-id", w}).contains("Override Redirect State: yes"))
            return true;
    return false;
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> store;
    QTemporaryDir work;
    // Calls of the shutdown handler since the last init.
    int exits = 0;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tipRule_data();
    void tipRule();
    void tipFollowsEveryChange();
    void pressOpensTheMenuAtThePointer_data();
    void pressOpensTheMenuAtThePointer();
    void middleButtonDoesNothing();
    void statusNotifierItemOpensTheMenu_data();
    void statusNotifierItemOpensTheMenu();
    void clicksIgnoredDuringACountdown();
    void clicksIgnoredDuringAChange();
    void enabledItems_data();
    void enabledItems();
    void autoItemToggles();
    void restoreFromMinimisedStopsTheSchedule();
    void restoreFromHiddenNormalKeepsTheSchedule();
    void optionsItemPausesTheScheduleAndSwitchesToTheTaskbar();
    void exitItemDeletesTheIconFirst();
    void withoutATrayTheWindowWaitsMinimised();
    void trayGoingAwayShowsTheWindowAndComingBackHidesIt();
    void minimisedCaption_data();
    void minimisedCaption();
};

namespace {
// The shutdown handler captures nothing, so it reaches the test object through this pointer.
TestTray* g_test = nullptr;
bool g_iconShownAtExit = true;
} // namespace

void TestTray::initTestCase()
{
    g_test = this;
    // The helpers hand window ids to X tools, which means nothing on another platform plugin.
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    InstallMainWindowHooks();
    InstallSchedulerHooks();
    InstallAnnouncementHooks();
    CreateMainWindow(false);
    // The handler only notes whether the icon is still shown and counts the call, so the test can
    // go on after 終了 is chosen.
    SetShutDownHandler([] {
        g_iconShownAtExit = TrayIcon()->isVisible();
        ++g_test->exits;
    });
}

void TestTray::init()
{
    store = std::make_unique<StoreFixture>();
    AppState& a = App();
    a.IconMode = 1;
    // With automatic change on, the menu offers to turn it off. That is why the expected lists
    // read 自動変更  OFF.
    a.AutoChange = true;
    a.NoWallpaper = true;
    a.OptionLeft = a.OptionTop = -999;
    a.TmpDir = work.path();
    a.ChangeTime1 = 15;
    ResetScheduler();
    exits = 0;
    frmMenu* w = MainWindow();
    w->setEnabled(true);
    SetHidden(w, Qt::WindowNoState);
}

void TestTray::cleanup()
{
    CloseMenu();
    UpdateTrayIcon(TrayDelete);
    // Qt Test calls cleanup after a failure too, so a test that broke off between stopTray and
    // startTray does not leave the next one without a tray.
    if (!g_desktop->tray)
        QVERIFY(g_desktop->startTray());
    // Released here, because assigning a new fixture in init over a live one would build the new
    // one before the old one is destroyed.
    store.reset();
}

void TestTray::tipRule_data()
{
    QTest::addColumn<int>("nameMode");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("noWallpaper");
    QTest::addColumn<QString>("tip");
    QTest::newRow("name shown") << 1 << "/pics/夏の海.bmp" << false << "夏の海.bmp";
    // The tip names the archive itself, not the picture inside it.
    QTest::newRow("name of an archive entry") << 1 << "/pics/set.lzh" << false << "set.lzh";
    QTest::newRow("NameMode 0") << 0 << "/pics/a.bmp" << false << "Lumavex!";
    QTest::newRow("no wallpaper") << 1 << "/pics/a.bmp" << true << "Lumavex!";
    QTest::newRow("no current wallpaper") << 1 << "" << false << "Lumavex!";
    // Nothing follows the last separator, so there is no file name to show and the program's name
    // is used.
    QTest::newRow("path ending in a separator") << 1 << "/pics/" << false << "Lumavex!";
}

void TestTray::tipRule()
{
    QFETCH(int, nameMode);
    QFETCH(QString, current);
    QFETCH(bool, noWallpaper);
    QFETCH(QString, tip);
    AppState& a = App();
    a.NameMode = qint16(nameMode);
    a.CurrentWallpaper = current;
    a.NoWallpaper = noWallpaper;
    UpdateTrayIcon(TrayAdd);
    QCOMPARE(TrayIcon()->toolTip(), tip);
    QVERIFY(TrayIcon()->isVisible());
    // Turning NameMode over makes an unwanted refresh visible: in the first row it would replace
    // 夏の海.bmp by Lumavex!, in the NameMode 0 row it would bring up a.bmp.
    a.NameMode = qint16(1 - nameMode);
    UpdateTrayIcon(4); // does nothing
    QCOMPARE(TrayIcon()->toolTip(), tip);
}

void TestTray::tipFollowsEveryChange()
{
    AppState& a = App();
    a.NameMode = 1;
    a.BmpFiles.set(0, makeBitmap(work.filePath("first.bmp"), Qt::red));
    a.BmpFiles.set(1, makeBitmap(work.filePath("second.bmp"), Qt::blue));
    a.BmpCount = 2;
    a.BmpIndex = 1;
    UpdateTrayIcon(TrayAdd);
    // init set NoWallpaper, so the tip starts with the program's name although NameMode is 1.
    QCOMPARE(TrayIcon()->toolTip(), QStringLiteral("Lumavex!"));
    ChangeWallpaper();
    const QString one = TrayIcon()->toolTip();
    QCOMPARE(one, FileNameOf(a.CurrentWallpaper));
    ChangeWallpaper();
    QCOMPARE(TrayIcon()->toolTip(), FileNameOf(a.CurrentWallpaper));
    // Two files with different names are listed, so a tip that was not refreshed by the second
    // change would show here.
    QVERIFY(TrayIcon()->toolTip() != one);
    QVERIFY(one.endsWith(".bmp"));
    ClearWallpaper();
    QCOMPARE(TrayIcon()->toolTip(), QStringLiteral("Lumavex!"));
    // The change a scheduled tick makes goes through the same change.
    SetChangeAction({});
    a.TimeMode = 0;
    a.ChangeTime1 = 1;
    a.LastDay = 0; // another day: due
    ScheduleNextTick(timChange);
    // Called directly instead of waiting for the timer. ClearWallpaper ran just before, so
    // NoWallpaper can be false again only if the tick really changed the wallpaper.
    TimChangeTick();
    QVERIFY(!a.NoWallpaper);
    QCOMPARE(TrayIcon()->toolTip(), FileNameOf(a.CurrentWallpaper));
    // With the icon deleted, a refresh fails without effect.
    UpdateTrayIcon(TrayDelete);
    ChangeWallpaper();
    QVERIFY(!TrayIcon()->isVisible());
    a.BmpCount = 0;
}

void TestTray::pressOpensTheMenuAtThePointer_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << 1;
    // A tray icon's menu on Linux is on the right button.
    QTest::newRow("right") << 3;
}

void TestTray::pressOpensTheMenuAtThePointer()
{
    QFETCH(int, button);
    UpdateTrayIcon(TrayAdd);
    QVERIFY(ClickIcon(button));
    QTRY_VERIFY(OpenMenu());
    QMenu* m = OpenMenu();
    QCOMPARE(m, TaskMenu().mnuTask);
    // Where it fits, the menu's corner is at the pointer; at the screen's
    // edge it is moved just enough to be seen whole.
    const QPoint at = QCursor::pos();
    QVERIFY2(m->geometry().adjusted(-2, -2, 2, 2).contains(at),
             qPrintable(QStringLiteral("menu at %1,%2 pointer %3,%4")
                            .arg(m->x()).arg(m->y()).arg(at.x()).arg(at.y())));
    QStringList captions;
    for (QAction* a : m->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(captions, (QStringList{"元の画面に戻す", "環境設定...", "-", "自動変更  OFF",
                                    "壁紙変更", "壁紙なし", "-", "終了"}));
}

void TestTray::middleButtonDoesNothing()
{
    UpdateTrayIcon(TrayAdd);
    QVERIFY(ClickIcon(2));
    QVERIFY(InputHandled());
    QVERIFY(!OpenMenu());
}

void TestTray::statusNotifierItemOpensTheMenu_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("right button: ContextMenu") << "ContextMenu";
    QTest::newRow("left button: Activate") << "Activate";
}

// The real program on a bus of its own with a StatusNotifierItem host:
// the panel's request opens the task menu.
void TestTray::statusNotifierItemOpensTheMenu()
{
    QFETCH(QString, call);
    PrivateBus bus;
    QVERIFY(bus.start());
    QDBusConnection conn = QDBusConnection::connectToBus(bus.address(), "sni-host");
    const auto gone = qScopeGuard([] { QDBusConnection::disconnectFromBus("sni-host"); });
    SniHost host;
    QVERIFY(conn.registerObject("/StatusNotifierWatcher", &host,
                                QDBusConnection::ExportAllProperties |
                                    QDBusConnection::ExportScriptableSlots));
    QVERIFY(conn.registerService("org.kde.StatusNotifierWatcher"));

    ChildHome home;
    const QString a = makeBitmap(home.filePath("first.bmp"), Qt::red);
    QVERIFY(home.writeStore("[LX_ENV]\nLumavex=Win32\nIconMode=1\nMsgMode=0\nStartMode=0\n"
                            "TimeMode=0\nChangeTime1=60\nTmpDir=" + home.path().toUtf8() +
                            "\n[LX_BMP]\nBMPFileName1=" + a.toUtf8() + "\n"));
    QProcessEnvironment e = home.environment();
    e.insert("QT_QPA_PLATFORM", "xcb");
    e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QProcess app;
    QVERIFY(StartLumavex(app, e, {}, home.path()));
    const auto end = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished();
    });
    // A list is stored: the program waits behind its icon, with no window shown.
    QTRY_VERIFY_WITH_TIMEOUT(!host.item.isEmpty(), 15000);
    QTest::qWait(500);
    QVERIFY(!MenuShownBy(app.processId()));

    QDBusMessage m = QDBusMessage::createMethodCall(host.item, "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", call);
    m << 100 << 10;
    QCOMPARE(conn.call(m, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(MenuShownBy(app.processId()), 10000);
    QVERIFY(app.state() == QProcess::Running);
}

void TestTray::clicksIgnoredDuringACountdown()
{
    UpdateTrayIcon(TrayAdd);
    App().AnnounceActive = true;
    QVERIFY(ClickIcon(1));
    QVERIFY(InputHandled());
    QVERIFY(!OpenMenu());
    App().AnnounceActive = false;
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
}

// A click that comes while a change runs with no box of its own up (in its
// wait for an extracted picture) would start another change inside it:
// ignored.
void TestTray::clicksIgnoredDuringAChange()
{
    UpdateTrayIcon(TrayAdd);
    App().BmpCount = 0;
    bool clicked = false, menuDuring = true;
    const auto select = Hooks().selectListEntry;
    const auto restore = qScopeGuard([select] { Hooks().selectListEntry = select; });
    Hooks().selectListEntry = [&](const QString&) {
        clicked = ClickIcon(1);
        menuDuring = !InputHandled() || OpenMenu();
    };
    ChangeWallpaper();
    QVERIFY(clicked);
    QVERIFY(!menuDuring);
    Hooks().selectListEntry = select;
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
}

void TestTray::enabledItems_data()
{
    QTest::addColumn<int>("iconMode");
    QTest::addColumn<QString>("window"); // hidden, minimised, normal
    // True expects all six items enabled, false only 終了.
    QTest::addColumn<bool>("all");
    QTest::newRow("tray, hidden") << 1 << "hidden" << true;
    // A minimise in tray mode sends the window to the tray.
    QTest::newRow("tray, minimised") << 1 << "minimised" << true;
    QTest::newRow("tray, shown") << 1 << "normal" << false;
    QTest::newRow("taskbar, minimised") << 0 << "minimised" << true;
    QTest::newRow("taskbar, shown") << 0 << "normal" << false;
    // In taskbar mode a hidden window does not count as put away; only a minimised one enables the
    // other items.
    QTest::newRow("taskbar, hidden") << 0 << "hidden" << false;
}

void TestTray::enabledItems()
{
    QFETCH(int, iconMode);
    QFETCH(QString, window);
    QFETCH(bool, all);
    UpdateTrayIcon(TrayAdd);
    // Set after the icon was added under init's IconMode 1, so the taskbar rows have an icon to
    // click as well.
    App().IconMode = qint16(iconMode);
    frmMenu* w = MainWindow();
    if (window == "minimised") {
        w->setWindowState(Qt::WindowMinimized);
        w->show();
        // In tray mode the minimised window must vanish. In taskbar mode it stays visible to the
        // toolkit, since isVisible is true for a minimised window. The hidden rows need no step,
        // as init left the window so.
        if (iconMode == 1)
            QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 15000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(w->isMinimized() && w->isVisible(), 15000);
    } else if (window == "normal") {
        RestoreMainWindow(); // a row before may have sent it to the tray

        QTRY_VERIFY(w->isVisible());
    }
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
    const QStringList every = {"元の画面に戻す", "環境設定...", "自動変更  OFF", "壁紙変更",
                               "壁紙なし", "終了"};
    QCOMPARE(EnabledItems(), all ? every : QStringList{"終了"});
}

void TestTray::autoItemToggles()
{
    UpdateTrayIcon(TrayAdd);
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
    QCOMPARE(TaskMenu().mnuAuto->text(), QStringLiteral("自動変更  OFF"));
    // Chosen with a real click on the item.
    const QRect item = TaskMenu().mnuTask->actionGeometry(TaskMenu().mnuAuto);
    const QPoint at = TaskMenu().mnuTask->mapToGlobal(item.center());
    Click(at);
    QTRY_VERIFY(!OpenMenu());
    QCOMPARE(App().AutoChange, false);
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
    QCOMPARE(TaskMenu().mnuAuto->text(), QStringLiteral("自動変更  ON"));
    CloseMenu();
    // Triggered without the menu on screen, the action turns the setting back on.
    TaskMenu().mnuAuto->trigger();
    QCOMPARE(App().AutoChange, true);
}

void TestTray::restoreFromMinimisedStopsTheSchedule()
{
    AppState& a = App();
    a.TempBitmap = work.filePath("lx_tesk.tmp");
    a.TempSound = work.filePath("lx_wav.tmp");
    writeFile(a.TempBitmap, "x");
    writeFile(a.TempSound, "x");
    frmMenu* w = MainWindow();
    SetHidden(w, Qt::WindowMinimized); // as at a start with a list
    UpdateTrayIcon(TrayAdd);
    ScheduleNextTick(timChange);
    QVERIFY(timChange.running());
    QVERIFY(Offered(TaskMenu().mnuResize));
    TaskMenu().mnuResize->trigger();
    QTRY_VERIFY(w->isVisible() && !w->isMinimized());
    QTRY_VERIFY(!timChange.enabled());
    QVERIFY(!QFile::exists(a.TempBitmap));
    QVERIFY(!QFile::exists(a.TempSound));
    QCOMPARE(w->windowTitle(), QStringLiteral("Lumavex!"));
}

void TestTray::restoreFromHiddenNormalKeepsTheSchedule()
{
    AppState& a = App();
    frmMenu* w = MainWindow();
    // Shown once, then hidden behind the icon by registering a list.
    w->show();
    QTRY_VERIFY(w->isVisible());
    SetHidden(w, Qt::WindowNoState);
    // Written once shown: a first show deletes it, as every restore to normal does.
    a.TempBitmap = work.filePath("lx_tesk.tmp");
    writeFile(a.TempBitmap, "x");
    UpdateTrayIcon(TrayAdd);
    ScheduleNextTick(timChange);
    QVERIFY(Offered(TaskMenu().mnuResize));
    TaskMenu().mnuResize->trigger();
    QTRY_VERIFY(w->isVisible());
    QTest::qWait(200);
    QVERIFY(timChange.running());
    QVERIFY(QFile::exists(a.TempBitmap));
}

void TestTray::optionsItemPausesTheScheduleAndSwitchesToTheTaskbar()
{
    UpdateTrayIcon(TrayAdd);
    ScheduleNextTick(timChange);
    QVERIFY(Offered(TaskMenu().mnuOpt2));
    bool pausedWhileOpen = false;
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitFor([] { return OptionsDialog() && OptionsDialog()->isVisible(); }));
        frmOption& d = *OptionsDialog();
        pausedWhileOpen = !timChange.enabled();
        BoxAnswerer boxes;
        d.optTask[0]->click();
        d.cmdOK->click();
    });
    TaskMenu().mnuOpt2->trigger();
    QVERIFY(pausedWhileOpen);
    QCOMPARE(App().IconMode, qint16(0));
    QVERIFY(!TrayIcon()->isVisible());
    frmMenu* w = MainWindow();
    QTRY_VERIFY(w->isVisible() && w->isMinimized());
    QVERIFY(timChange.running());
    QVERIFY(MainWindow()->isEnabled());
}

void TestTray::exitItemDeletesTheIconFirst()
{
    UpdateTrayIcon(TrayAdd);
    g_iconShownAtExit = true;
    QVERIFY(Offered(TaskMenu().mnuEnd2));
    TaskMenu().mnuEnd2->trigger();
    QCOMPARE(exits, 1);
    QVERIFY(!g_iconShownAtExit);
}

void TestTray::minimisedCaption_data()
{
    QTest::addColumn<int>("nameMode");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("noWallpaper");
    QTest::addColumn<QString>("caption");
    QTest::newRow("name") << 1 << "/pics/夏.bmp" << false << "夏.bmp";
    QTest::newRow("NameMode 0") << 0 << "/pics/夏.bmp" << false << "Lumavex!";
    QTest::newRow("no wallpaper") << 1 << "/pics/夏.bmp" << true << "Lumavex!";
    QTest::newRow("none yet") << 1 << "" << false << "Lumavex!";
}

void TestTray::minimisedCaption()
{
    QFETCH(int, nameMode);
    QFETCH(QString, current);
    QFETCH(bool, noWallpaper);
    QFETCH(QString, caption);
    AppState& a = App();
    a.NameMode = qint16(nameMode);
    a.CurrentWallpaper = current;
    a.NoWallpaper = noWallpaper;
    frmMenu* w = MainWindow();
    // A caption nobody touches would stay x, so the rows that expect Lumavex! also prove that
    // minimising sets it.
    w->setWindowTitle("x");
    w->show();
    QTRY_VERIFY(w->isVisible());
    ScheduleNextTick(timChange);
    w->setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(w->windowTitle(), caption);
    QVERIFY(timChange.running()); // minimising is no stop
}

void TestTray::withoutATrayTheWindowWaitsMinimised()
{
    g_desktop->stopTray();
    // The icon must be added only after the tray is known to be gone, or it could still dock.
    QTRY_VERIFY(!TrayHostPresent());
    frmMenu* w = MainWindow();
    UpdateTrayIcon(TrayAdd);
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY(w->isMinimized());
    // The tray arrives: the icon takes the waiting window's place.
    QVERIFY(g_desktop->startTray());
    QTRY_VERIFY(TrayHostPresent());
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(ClickIcon(1));
    QTRY_VERIFY(OpenMenu());
    QVERIFY(TaskMenu().mnuResize->isEnabled());
}

void TestTray::trayGoingAwayShowsTheWindowAndComingBackHidesIt()
{
    frmMenu* w = MainWindow();
    UpdateTrayIcon(TrayAdd);
    ScheduleNextTick(timChange);
    QTRY_VERIFY(IconOnScreen().isValid());
    g_desktop->stopTray();
    QTRY_VERIFY(w->isVisible());
    // Minimised, the schedule goes on, as in taskbar mode.
    QTRY_VERIFY(w->isMinimized());
    QVERIFY(timChange.running());
    // A window the user restored meanwhile stays.
    RestoreMainWindow();
    QTRY_VERIFY(!w->isMinimized());
    QVERIFY(g_desktop->startTray());
    QTest::qWait(300);
    QVERIFY(w->isVisible());
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is destroyed after it and the X server outlives the
    // program's windows.
    Desktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "cannot start Xvfb, openbox and trayer\n");
        return 1;
    }
    g_desktop = &desktop;
    // The platform is read when QApplication is constructed, so the environment has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No StatusNotifierItem host here: the icon goes into the XEmbed tray.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_CURRENT_DESKTOP", "");
    QApplication app(argc, argv);
    int rc;
    {
        // The inner block destroys the test object, and the fixture it may hold, while the
        // application still exists.
        TestTray t;
        rc = QTest::qExec(&t, argc, argv);
    }
    return rc;
}

#include "test_tray.moc"
