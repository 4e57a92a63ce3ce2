// Whole runs of the lumavex binary in tray mode on a private X server with
// openbox and a real XEmbed tray (trayer), driven with real pointer clicks
// and keys (xdotool): the start behind the icon, the task menu at the
// pointer, and switching to the taskbar from the options.

#include "desktop.h"
#include "lzh_writer.h"
#include "e2e.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

namespace {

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

// The popup menu: a mapped override-redirect window of the program.
QString MenuWindow()
{
    for (const QString& w : Windows({"--onlyvisible", "--class", "lumavex"}))
    {
        const QString type = Out("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"});
        if (type.contains("OVERRIDE") && !type.contains("TOOLTIP")) // not the icon's tip
            return w;
    }
    return {};
}

} // namespace

class TestTrayMode : public QObject {
    Q_OBJECT
    ChildHome home;
    QString work;
    QProcess app;

    void writeStore(const QByteArray& extra = {}, int iconMode = 1)
    {
        const QString a = makeBitmap(work + "/first.bmp", Qt::red, {1100, 800});
        const QString b = makeBitmap(work + "/second.bmp", Qt::blue, {1100, 800});
        QVERIFY(home.writeStore(
            "[LX_ENV]\nLumavex=Win32\nIconMode=" + QByteArray::number(iconMode) + "\nNameMode=1\nMsgMode=0\nStartMode=0\nTimeMode=0\n"
            "ChangeTime1=60\nTmpDir=" + work.toUtf8() + "\n" + extra +
            "[LX_BMP]\nBMPFileName1=" + a.toUtf8() + "\nBMPFileName2=" + b.toUtf8() +
            "\nBMPFileDir=" + work.toUtf8() + "\n"));
    }
    QString stored(const QString& key) { return home.stored(key); }
    // fast: the clock and the timers run ten times as fast.
    void start(bool fast = false)
    {
        QProcessEnvironment e = fast ? WithFakeTime(home.environment(), "+0 x10") : home.environment();
        e.insert("QT_QPA_PLATFORM", "xcb");
        e.insert("XDG_CURRENT_DESKTOP", "");
        e.remove("DBUS_SESSION_BUS_ADDRESS"); // no StatusNotifierItem host: XEmbed
        QVERIFY(StartLumavex(app, e, {}, work));
    }
    // A click on the menu's item (0 元の画面に戻す, 1 環境設定..., 2 自動変更,
    // 3 壁紙変更, 4 壁紙なし, 5 終了): items 22 pixels high, separators 2 more.
    // The menu opens with its top at the pointer, at the icon's centre.
    bool chooseFromMenu(int item)
    {
        if (openMenu().isEmpty())
            return false;
        const QPoint at = icon().center();
        const int y = 10 + 22 * item + (item >= 2 ? 2 : 0) + (item >= 5 ? 2 : 0);
        const QPoint choice = at + QPoint(-50, y);
        // Clicked once the menu stands there, however slow the program.
        const bool shown = QTest::qWaitFor(
            [&] {
                for (const QString& w : Windows({"--onlyvisible", "--class", "lumavex"}))
                    if (Geometry(w).contains(choice))
                        return true;
                return false;
            },
            10000);
        QTest::qWait(200);
        Click(choice);
        return shown;
    }
    // The options dialog from the task menu; its client area.
    QRect openOptions()
    {
        if (!chooseFromMenu(1))
            return {};
        QStringList dialog;
        if (!QTest::qWaitFor([&] { return !(dialog = Visible("環境")).isEmpty(); }, 10000))
            return {};
        // Placed again once framed: taken when two looks agree.
        QRect last, now = Geometry(dialog.first());
        for (int look = 0; look < 50 && now != last; ++look) {
            QTest::qWait(200);
            last = now;
            now = Geometry(dialog.first());
        }
        return now;
    }
    // The one message box up now, after the last one has gone.
    QString box()
    {
        QStringList boxes;
        (void)QTest::qWaitFor([&] { return (boxes = Visible("Lumavex!")).size() == 1; }, 10000);
        return boxes.size() == 1 ? boxes.first() : QString();
    }
    bool noBox(int ms = 1500)
    {
        QTest::qWait(ms);
        return Visible("Lumavex!").isEmpty();
    }
    // Alive, still behind a docked icon.
    bool livesInTheTray()
    {
        QTest::qWait(1000);
        return app.state() == QProcess::Running && !IconWindow().isEmpty() &&
               Visible("Lumavex!").isEmpty();
    }
    bool scheduleRuns()
    {
        const QString before = RootColour();
        return QTest::qWaitFor([&] { return RootColour() != before; }, 30000);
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
        (void)QTest::qWaitFor([&] { return !(m = MenuWindow()).isEmpty(); }, 15000);
        return m;
    }

private slots:
    void initTestCase()
    {
        work = home.filePath("work");
        QDir().mkpath(work);
    }
    void cleanup() { EndChild(app); }
    void startsBehindTheIconAndTheMenuOpensAtThePointer();
    void optionsSwitchToTheTaskbar();
    void staysAfterTheOptions_data();
    void staysAfterTheOptions();
    void staysAfterTheRemovalQuestion_data();
    void staysAfterTheRemovalQuestion();
    void exitFromTheMenuDeletesTheExtractedPicture();
    void minimiseSendsTheWindowToTheTray();
    void iconBringsBackAMinimisedDialog_data();
    void iconBringsBackAMinimisedDialog();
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
    QVERIFY(AnswerUntilGone(box.first(), "Return", "^Lumavex!$"));
    QTRY_VERIFY_WITH_TIMEOUT(IconWindow().isEmpty(), 10000);
    QTRY_COMPARE(stored("LX_ENV/IconMode"), QStringLiteral("0"));
    // The window is now minimised in the taskbar.
    QStringList main;
    QTRY_VERIFY_WITH_TIMEOUT(!(main = Windows({"--class", "lumavex"})).isEmpty(), 15000);
    QString states;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     states.clear();
                     for (const QString& w : Windows({"--name", "^Lumavex!$"}))
                         states += WmState(w);
                     return states.contains("Iconic");
                 },
                 10000),
             qPrintable(states));
}

void TestTrayMode::staysAfterTheOptions_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("change, store, OK") << "store";
    QTest::newRow("change, cancel, yes") << "cancel";
    QTest::newRow("no working directory, refusal, cancel, yes") << "refusal";
}

// Closing the last window of the program (a box, the options) is no end of
// the program: it stays behind its icon and changes on schedule.
void TestTrayMode::staysAfterTheOptions()
{
    QFETCH(QString, path);
    writeStore("ChangeTime1=1\n");
    start(true);
    const QRect g = openOptions();
    QVERIFY2(g.isValid(), "no options dialog");
    const QPoint ok = g.topLeft() + QPoint((5280 + 487) / 15, (120 + 172) / 15);
    const QPoint cancel = g.topLeft() + QPoint((5280 + 487) / 15, (465 + 172) / 15);
    if (path == "refusal") {
        Click(g.topLeft() + QPoint((1680 + 1400) / 15, (4760 + 140) / 15)); // txtTmpDir
        Quiet("xdotool", {"key", "ctrl+a", "BackSpace"});
        Click(ok);
        const QString refusal = box();
        QVERIFY2(!refusal.isEmpty(), "no refusal");
        QVERIFY(AnswerUntilGone(refusal, "Return", "^Lumavex!$"));
        QVERIFY2(noBox(), "a question nobody asked for");
    } else {
        Click(g.topLeft() + QPoint((320 + 150) / 15, (2970 + 150) / 15)); // chkRanMode
    }
    Click(path == "store" ? ok : cancel);
    const QString answer = box();
    QVERIFY(!answer.isEmpty());
    QVERIFY(AnswerUntilGone(answer, "Return", "^Lumavex!$")); // OK, or はい
    QVERIFY(noBox());
    QVERIFY(Visible("環境").isEmpty());
    QVERIFY2(livesInTheTray(), "the program ended");
    QVERIFY2(scheduleRuns(), "no scheduled change after the dialog");
    if (path == "store")
        QCOMPARE(stored("LX_ENV/RanMode"), QStringLiteral("1"));
}

void TestTrayMode::staysAfterTheRemovalQuestion_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("no") << "n";
    QTest::newRow("yes") << "Return";
}

// A change from the task menu that meets a missing entry asks to remove it;
// Esc does not answer; neither answer ends the program or asks anything else.
void TestTrayMode::staysAfterTheRemovalQuestion()
{
    QFETCH(QString, key);
    writeStore();
    QSettings s(home.ini(), QSettings::IniFormat);
    s.setValue("LX_BMP/BMPFileName1", work + "/missing.bmp");
    s.sync();
    start();
    QVERIFY(chooseFromMenu(3)); // 壁紙変更
    const QString question = box();
    QVERIFY2(!question.isEmpty(), "no removal question");
    PressIn(question, "Escape");
    QTest::qWait(800);
    QVERIFY2(Visible("Lumavex!").contains(question), "Esc answered a Yes/No question");
    QVERIFY(AnswerUntilGone(question, key, "^Lumavex!$"));
    QVERIFY2(noBox(), "a question nobody asked for");
    QVERIFY2(livesInTheTray(), "the program ended");
}

// A change to an archive's picture leaves it extracted in the working
// folder; 終了 from the task menu deletes it on the way out.
void TestTrayMode::exitFromTheMenuDeletesTheExtractedPicture()
{
    const QString archive = work + "/pictures.lzh";
    QVERIFY(lzhw::write(archive, {{"red.bmp", fileBytes(makeBitmap(home.filePath("red.bmp"), Qt::red))}}));
    writeStore("StartMode=1\n");
    QSettings s(home.ini(), QSettings::IniFormat);
    s.setValue("LX_BMP/BMPFileName1", archive);
    s.remove("LX_BMP/BMPFileName2");
    s.sync();
    start();
    const QString extracted = work + "/lx_tesk.tmp";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(extracted), 10000);
    QVERIFY(chooseFromMenu(5)); // 終了
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(!QFile::exists(extracted), "lx_tesk.tmp left behind");
}

// In tray mode a minimise by the window manager sends the window to the
// tray: no taskbar needed, 元の画面に戻す brings it back.
void TestTrayMode::minimiseSendsTheWindowToTheTray()
{
    writeStore();
    start();
    QVERIFY(chooseFromMenu(0)); // 元の画面に戻す
    QStringList main;
    QTRY_VERIFY_WITH_TIMEOUT(!(main = Visible("Lumavex!")).isEmpty(), 10000);
    Quiet("xdotool", {"windowminimize", main.first()});
    QTRY_VERIFY_WITH_TIMEOUT(Visible("Lumavex!").isEmpty(), 10000);
    QVERIFY(!WmState(main.first()).contains("Iconic")); // withdrawn, not in a taskbar
    QVERIFY(chooseFromMenu(0));
    QTRY_VERIFY_WITH_TIMEOUT(!Visible("Lumavex!").isEmpty(), 10000);
    QTRY_VERIFY(WmState(Visible("Lumavex!").value(0)).contains("Normal"));
}

void TestTrayMode::iconBringsBackAMinimisedDialog_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << 1;
    QTest::newRow("right") << 3;
}

// A click on the icon while the options dialog is open brings the dialog
// back, minimised or not.
void TestTrayMode::iconBringsBackAMinimisedDialog()
{
    QFETCH(int, button);
    writeStore();
    start();
    QVERIFY(openOptions().isValid());
    const QString dialog = Visible("環境").first();
    Quiet("xdotool", {"windowminimize", dialog});
    QTRY_VERIFY_WITH_TIMEOUT(Visible("環境").isEmpty(), 10000);
    QTest::qWait(600);
    Click(icon().center(), button);
    QTRY_VERIFY_WITH_TIMEOUT(!Visible("環境").isEmpty(), 10000);
    QTRY_VERIFY(WmState(Visible("環境").first()).contains("Normal"));
    QVERIFY(app.state() == QProcess::Running);
}

int main(int argc, char** argv)
{
    return RunOnOwnDesktop<TestTrayMode>(argc, argv);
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
