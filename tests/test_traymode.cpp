// Whole runs of the lumavex binary in tray mode on a private X server with
// openbox and a real XEmbed tray (trayer), driven with real pointer clicks
// and keys (xdotool): the start behind the icon, the task menu at the
// pointer, and switching to the taskbar from the options.

#include "desktop.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int Field(const QString& info, const char* name)
{
    const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
    return re.match(info).captured(1).toInt();
}

QRect Geometry(const QString& window)
{
    const QString info = Out("xwininfo", {"-id", window});
    return {Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
            Field(info, "Width"), Field(info, "Height")};
}

QString Panel()
{
    return Out("xdotool", {"search", "--name", "^panel$"}).split('\n').value(0).trimmed();
}

// The program's icon, docked in the tray: a window of class lumavex under the panel.
QString IconWindow()
{
    const QString tree = Out("xwininfo", {"-tree", "-id", Panel()});
    const QRegularExpression re(QStringLiteral("(0x[0-9a-f]+) \"lumavex\": \\(\"lumavex\""));
    return re.match(tree).captured(1);
}

QStringList Visible(const QString& title)
{
    return Out("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
        .split('\n', Qt::SkipEmptyParts);
}

// The popup menu: a mapped override-redirect window of the program.
QString MenuWindow()
{
    for (const QString& w : Out("xdotool", {"search", "--onlyvisible", "--class", "lumavex"})
                                .split('\n', Qt::SkipEmptyParts))
    {
        const QString type = Out("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"});
        if (type.contains("OVERRIDE") && !type.contains("TOOLTIP")) // not the icon's tip
            return w;
    }
    return {};
}

QString WmState(const QString& window)
{
    return Out("xprop", {"-id", window, "WM_STATE"});
}

void Click(QPoint at, int button = 1)
{
    Quiet("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    Quiet("xdotool", {"click", QString::number(button)});
}

} // namespace

class TestTrayMode : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QString config, work;
    QProcess app;

    void writeStore(const QByteArray& extra = {}, int iconMode = 1)
    {
        QDir().mkpath(config + "/Lumavex");
        const QString a = makeBitmap(work + "/first.bmp", Qt::red, {1100, 800});
        const QString b = makeBitmap(work + "/second.bmp", Qt::blue, {1100, 800});
        writeFile(config + "/Lumavex/Lumavex.ini",
                  "[LX_ENV]\nLumavex=Win32\nIconMode=" + QByteArray::number(iconMode) + "\nNameMode=1\nMsgMode=0\nStartMode=0\nTimeMode=0\n"
                  "ChangeTime1=60\nTmpDir=" + work.toUtf8() + "\n" + extra +
                      "[LX_BMP]\nBMPFileName1=" + a.toUtf8() + "\nBMPFileName2=" + b.toUtf8() +
                      "\nBMPFileDir=" + work.toUtf8() + "\n");
    }
    QString stored(const QString& key)
    {
        QSettings s(config + "/Lumavex/Lumavex.ini", QSettings::IniFormat);
        return s.value(key).toString();
    }
    void start()
    {
        QProcessEnvironment e = ScratchHomeEnv(home.path());
        e.insert("QT_QPA_PLATFORM", "xcb");
        e.insert("XDG_CURRENT_DESKTOP", "");
        e.remove("DBUS_SESSION_BUS_ADDRESS"); // no StatusNotifierItem host: XEmbed
        app.setProcessEnvironment(e);
        app.setWorkingDirectory(work);
        app.start(LX_LUMAVEX, QStringList{});
        QVERIFY(app.waitForStarted());
    }
    QRect icon()
    {
        QString w;
        if (!QTest::qWaitFor([&] { return !(w = IconWindow()).isEmpty(); }, 15000))
            return {};
        return Geometry(w);
    }
    // A left press on the icon; the menu that opens.
    QString openMenu()
    {
        // Apart from the last press, or the press is a double click.
        QTest::qWait(600);
        const QRect r = icon();
        if (!r.isValid())
            return {};
        Click(r.center());
        QString m;
        (void)QTest::qWaitFor([&] { return !(m = MenuWindow()).isEmpty(); }, 5000);
        return m;
    }

private slots:
    void initTestCase()
    {
        config = home.filePath("config");
        work = home.filePath("work");
        QDir().mkpath(work);
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner);
    }
    void cleanup()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
    void startsBehindTheIconAndTheMenuOpensAtThePointer();
    void optionsSwitchToTheTaskbar();
    void taskbarStartWithListsWaitsMinimised();
};

void TestTrayMode::startsBehindTheIconAndTheMenuOpensAtThePointer()
{
    writeStore();
    start();
    const QRect r = icon();
    QVERIFY2(r.isValid(), "no icon in the tray");
    QVERIFY(r.top() < 24 && r.left() > 1024 - 130); // in trayer at the top right
    QTest::qWait(500);
    QVERIFY(Visible("Lumavex!").isEmpty());
    QVERIFY(Visible("first.bmp").isEmpty() && Visible("second.bmp").isEmpty());
    QVERIFY(!Out("xprop", {"-root", "_XROOTPMAP_ID"}).contains("pixmap id"));

    const QString menu = openMenu();
    QVERIFY2(!menu.isEmpty(), "no menu after a left press");
    const QRect m = Geometry(menu);
    const QPoint at = r.center();
    // At the pointer, moved left just enough to fit on the screen.
    QVERIFY2(m.adjusted(-3, -3, 3, 3).contains(at),
             qPrintable(QStringLiteral("menu %1,%2 %3x%4").arg(m.x()).arg(m.y()).arg(m.width()).arg(m.height())));
    Out("import", {"-window", "root", home.filePath("menu.png")});
    if (!qEnvironmentVariableIsEmpty("LX_SHOTS"))
        QFile::copy(home.filePath("menu.png"), qEnvironmentVariable("LX_SHOTS") + "/menu.png");

    QVERIFY(app.state() == QProcess::Running);
}

void TestTrayMode::optionsSwitchToTheTaskbar()
{
    writeStore();
    start();
    QVERIFY(icon().isValid());
    QVERIFY(!openMenu().isEmpty());
    // "環境設定...": the second item.
    Quiet("xdotool", {"key", "Down"});
    Quiet("xdotool", {"key", "Down"});
    Quiet("xdotool", {"key", "Return"});
    QStringList dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = Visible("環境")).isEmpty(), 10000);
    const QString d = dialog.first();
    // The dialog is a tool window: left out of the taskbar.
    QVERIFY(Out("xprop", {"-id", d, "_NET_WM_WINDOW_TYPE"}).contains("UTILITY"));
    QTRY_VERIFY(Out("xprop", {"-id", d, "_NET_WM_STATE"}).contains("SKIP_TASKBAR"));
    Out("import", {"-window", "root", home.filePath("options.png")});
    if (!qEnvironmentVariableIsEmpty("LX_SHOTS"))
        QFile::copy(home.filePath("options.png"), qEnvironmentVariable("LX_SHOTS") + "/options.png");
    const QRect g = Geometry(d); // the client area
    // optTask(0) "ﾀｽｸﾊﾞｰ" at 1680 + 0, 4415 + 30 twips; then "登録".
    Click(g.topLeft() + QPoint((1680 + 200) / 15, (4415 + 30 + 150) / 15));
    Click(g.topLeft() + QPoint((5280 + 487) / 15, (120 + 172) / 15));
    // "設定内容を登録しました。": OK with Return.
    QStringList box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = Visible("Lumavex!")).isEmpty(), 10000);
    Quiet("xdotool", {"key", "--window", box.first(), "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(IconWindow().isEmpty(), 10000);
    QTRY_COMPARE(stored("LX_ENV/IconMode"), QStringLiteral("0"));
    // The window is now minimised in the taskbar.
    QStringList main;
    QTRY_VERIFY_WITH_TIMEOUT(!(main = Out("xdotool", {"search", "--class", "lumavex"})
                                          .split('\n', Qt::SkipEmptyParts))
                                  .isEmpty(),
                             5000);
    QString states;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     states.clear();
                     for (const QString& w : Out("xdotool", {"search", "--name", "^Lumavex!$"})
                                                 .split('\n', Qt::SkipEmptyParts))
                         states += WmState(w);
                     return states.contains("Iconic");
                 },
                 10000),
             qPrintable(states));
}

int main(int argc, char** argv)
{
    Desktop desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "cannot start Xvfb, openbox and trayer\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    int rc;
    {
        TestTrayMode t;
        rc = QTest::qExec(&t, argc, argv);
    }
    return rc;
}

// With lists stored, a taskbar start shows the window minimised and it
// stays so: a window that came up normal would stop the schedule.
void TestTrayMode::taskbarStartWithListsWaitsMinimised()
{
    writeStore({}, 0);
    start();
    QStringList windows;
    QVERIFY(QTest::qWaitFor(
        [&] {
            windows = Out("xdotool", {"search", "--pid", QString::number(app.processId())})
                          .split('\n', Qt::SkipEmptyParts);
            return !windows.isEmpty() && WmState(windows.constLast()).contains("Iconic");
        },
        15000));
    QTest::qWait(1000);
    QVERIFY(WmState(windows.constLast()).contains("Iconic"));
    QVERIFY(Visible("Lumavex!").isEmpty());
    QVERIFY(app.state() == QProcess::Running);
}

#include "test_traymode.moc"
