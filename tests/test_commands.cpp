// The command words ("lumavex --change", ...) sent by the real binary to a
// running real instance over a private session bus, on a private X server
// with openbox and a tray: what each does to the desktop, when the instance
// refuses, and what a command does with no instance at all.

#include "desktop.h"
#include "lzh_writer.h"
#include "e2e.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

struct Answer {
    int code = -1;
    QString err;
};

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
    Desktop desktop;
    ChildHome home;
    QString work = home.filePath("pictures");
    QProcess app;

    void writeStore(const QByteArray& env, const QByteArray& first = {})
    {
        QDir().mkpath(work);
        const QString red = makeBitmap(work + "/red.bmp", Qt::red, {1024, 768});
        const QString blue = makeBitmap(work + "/blue.bmp", Qt::blue, {1024, 768});
        QVERIFY(home.writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTimeMode=0\nChangeTime1=1\nTmpDir=" +
                                work.toUtf8() + "\n" + env + "[LX_BMP]\nBMPFileName1=" +
                                (first.isEmpty() ? red.toUtf8() : first) +
                                "\nBMPFileName2=" + blue.toUtf8() + "\nBMPLastFile=blue.bmp\n"));
    }
    QProcessEnvironment environment(bool fast = false) const
    {
        QProcessEnvironment e = home.environment();
        e.insert("QT_QPA_PLATFORM", "xcb");
        return fast ? WithFakeTime(e, "+0 x10") : e;
    }
    // Started and answering commands (a refusal is an answer too).
    bool start(const QByteArray& env, bool fast = false, const QByteArray& first = {})
    {
        writeStore(env, first);
        if (!StartLumavex(app, environment(fast)))
            return false;
        // Automatic changes are on at start: asking for it changes nothing.
        return WaitFor([&] {
                   const Answer a = send({"--auto-change", "on"});
                   return a.code == 0 || (a.code == 1 && !a.err.contains("起動していません"));
               }, 15000) &&
               WaitFor([&] { return !WindowsOf(app).isEmpty(); }, 15000);
    }
    Answer send(const QStringList& words) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(LX_LUMAVEX, words);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }
    void stop()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000))
                app.kill();
            app.waitForFinished();
        }
    }

private slots:
    void initTestCase() { QVERIFY(desktop.start()); }
    void cleanup() { stop(); }

    void noInstance_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("change") << QStringList{"--change"};
        QTest::newRow("auto change off") << QStringList{"--auto-change", "off"};
        QTest::newRow("quit") << QStringList{"--quit"};
    }
    // One line, status 1, and nothing started: no window, no lock of a
    // normal start left behind.
    void noInstance()
    {
        QFETCH(QStringList, words);
        writeStore({});
        const QStringList before = Windows({"--class", "lumavex"});
        const Answer a = send(words);
        QCOMPARE(a.code, 1);
        QCOMPARE(a.err, QStringLiteral("Lumavex: Lumavex は起動していません。"));
        QCOMPARE(Windows({"--class", "lumavex"}), before);
        QVERIFY(QDir(home.run).entryList({"*.lock"}, QDir::Files).isEmpty());
    }

    // Tray mode: each command does what its menu item does.
    void changeAndNoWallpaper()
    {
        QVERIFY(start("IconMode=1\nStartMode=0\n"));
        QCOMPARE(send({"--change"}).code, 0);
        QVERIFY2(RootColour().contains("red"), qPrintable(RootColour()));
        QCOMPARE(send({"--change"}).code, 0);
        QVERIFY2(RootColour().contains("blue"), qPrintable(RootColour()));
        QCOMPARE(send({"--no-wallpaper"}).code, 0);
        QVERIFY(!Out("xprop", {"-root", "_XROOTPMAP_ID"}).contains("pixmap id"));
        // Shown for editing, the list window takes no change from outside.
        QCOMPARE(send({"--show"}).code, 0);
        QVERIFY(WaitFor([&] { return !Visible("Lumavex!").isEmpty(); }));
        const Answer refused = send({"--change"});
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.err, QStringLiteral("Lumavex: リストの編集中は実行できません。"));
        QCOMPARE(send({"--quit"}).code, 0);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }

    // Every minute, ten times as fast: off, no change comes for two
    // minutes; on again, the next one does.
    void autoChangeOffStopsTheSchedule()
    {
        QVERIFY(start("IconMode=1\nStartMode=0\n", true));
        QCOMPARE(send({"--change"}).code, 0);
        QVERIFY(RootColour().contains("red"));
        QCOMPARE(send({"--auto-change", "off"}).code, 0);
        QTest::qWait(13000);
        QVERIFY2(RootColour().contains("red"), qPrintable(RootColour()));
        QCOMPARE(send({"--auto-change", "on"}).code, 0);
        QVERIFY(WaitFor([] { return RootColour().contains("blue"); }, 15000));
    }

    // In taskbar mode there is no automatic switch to turn.
    void autoChangeOnlyInTrayMode()
    {
        QVERIFY(start("IconMode=0\nStartMode=0\nStartMinimized=1\n"));
        const Answer a = send({"--auto-change", "off"});
        QCOMPARE(a.code, 1);
        QVERIFY2(a.err.startsWith("Lumavex: 自動変更は"), qPrintable(a.err));
    }

    // A change may wait with the event loop running (for the last extracted
    // picture to go): a command meanwhile is refused, never run inside it.
    void refusedDuringAChange()
    {
        QDir().mkpath(work);
        const QByteArray bmp = fileBytes(makeBitmap(work + "/inner.bmp", Qt::green, {64, 48}));
        QVERIFY(lzhw::write(work + "/one.lzh", {{"one.bmp", bmp}}));
        QVERIFY(lzhw::write(work + "/two.lzh", {{"two.bmp", bmp}}));
        // Archives beside a bitmap: extracted pictures come and go.
        QVERIFY(start("IconMode=1\nStartMode=0\n", false,
                      (work + "/one.lzh\nBMPFileName3=" + work + "/two.lzh").toUtf8()));
        QCOMPARE(send({"--change"}).code, 0); // one.lzh, the first extraction: nothing to wait for
        QCOMPARE(send({"--change"}).code, 0); // blue.bmp
        QProcess first;
        first.setProcessEnvironment(environment());
        first.start(LX_LUMAVEX, {"--change"});
        QVERIFY(first.waitForStarted());
        int refused = 0;
        while (first.state() != QProcess::NotRunning && !first.waitForFinished(20)) {
            const Answer a = send({"--no-wallpaper"});
            if (a.code == 1 && a.err == QStringLiteral("Lumavex: 壁紙を変更しているため、実行できません。"))
                ++refused;
        }
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(refused > 0, "a command ran inside a change");
        QVERIFY(app.state() == QProcess::Running);
    }

    // A box of the instance waits for the user (the removal question of a
    // change that a command asked for): other commands are refused and the
    // box stays as it was; the first command is answered once it is done.
    void refusedWhileABoxIsOpen()
    {
        QVERIFY(start("IconMode=1\nStartMode=0\n", false, (work + "/gone.bmp").toUtf8()));
        QProcess first;
        first.setProcessEnvironment(environment());
        first.start(LX_LUMAVEX, {"--change"});
        QStringList box;
        QVERIFY(WaitFor([&] { return !(box = Visible("Lumavex!")).isEmpty(); }));
        for (const char* word : {"--change", "--quit", "--show"}) {
            const Answer a = send({word});
            QCOMPARE(a.code, 1);
            QCOMPARE(a.err, QStringLiteral("Lumavex: ほかのウィンドウが開いているため、実行できません。"));
        }
        QCOMPARE(Visible("Lumavex!"), box);
        QCOMPARE(first.state(), QProcess::Running);
        // No (Esc does not answer a Yes/No question): the entry stays.
        QVERIFY(AnswerUntilGone(box.first(), "n", "^Lumavex!$"));
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(15000));
        QCOMPARE(first.readAllStandardError(), QByteArray());
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(app.state() == QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "test_commands.moc"
