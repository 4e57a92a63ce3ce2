// The real lumavex binary as a native Wayland client (no X server at all) of
// a headless sway without a bar, so with no notification area: the list
// window instead of the icon, a change that sets sway's background, the
// register command sending the window away while the schedule runs, and a
// second start bringing it back over the session bus. Buttons are pressed
// through AT-SPI: the compositor has no input devices.

#include "e2e.h"
#include "privatebus.h"
#include "sway.h"
#include "testfiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every window sway manages, tiled or floating, from its tree.
void CollectViews(const QJsonObject& node, QList<QJsonObject>& out)
{
    if (node.contains(QStringLiteral("pid")))
        out << node;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            CollectViews(child.toObject(), out);
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    HeadlessSway sway{tmp.path()};
    PrivateBus bus;
    QProcess a11y;
    QProcess app;
    QString work;
    QSize screen;

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = ChildEnvironment(tmp.filePath("config"), tmp.filePath("cache"),
                                                 tmp.filePath("run"), tmp.filePath("audio.raw"));
        e.remove("DISPLAY");
        e.insert("QT_QPA_PLATFORM", "wayland");
        e.insert("WAYLAND_DISPLAY", sway.display());
        e.insert("SWAYSOCK", sway.socket());
        e.insert("XDG_CURRENT_DESKTOP", "sway");
        e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        e.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return e;
    }
    QList<QJsonObject> views(qint64 pid) const
    {
        QList<QJsonObject> all, out;
        CollectViews(QJsonDocument::fromJson(sway.msg({"-t", "get_tree"}).toUtf8()).object(), all);
        for (const QJsonObject& v : all)
            if (v.value("pid").toInteger() == pid)
                out << v;
        return out;
    }
    // The title of the program's one window on screen; empty when none is.
    QString shownTitle(qint64 pid) const
    {
        const QList<QJsonObject> v = views(pid);
        return v.size() == 1 && v[0].value("visible").toBool() ? v[0].value("name").toString()
                                                               : QString();
    }
    QRgb corner() const
    {
        const QImage shot = sway.screen();
        return shot.isNull() ? 0 : shot.pixel(2, 2) & 0xffffff;
    }
    QString press(const QString& button) const
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        p.setProcessEnvironment(e);
        p.start("/usr/bin/python3", {LX_TEST_DATA "/atspi_press.py", button});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    void start(QProcess& p)
    {
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(work);
        p.start(LX_LUMAVEX, QStringList{});
        QVERIFY(p.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        if (!HeadlessSway::installed())
            QSKIP("sway or grim is not installed");
        QVERIFY2(sway.start(), fileBytes(sway.log()).constData());
        QVERIFY(bus.start());
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        a11y.setProcessEnvironment(e);
        a11y.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
        QVERIFY(a11y.waitForStarted());
        screen = sway.screen().size();
        QVERIFY(!screen.isEmpty());

        work = tmp.filePath("work");
        QDir().mkpath(work);
        QDir().mkpath(tmp.filePath("config/Lumavex"));
        QDir().mkpath(tmp.filePath("run"));
        QFile::setPermissions(tmp.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void init()
    {
        QCOMPARE(corner(), 0x112233u); // sway's own background
        // Pictures of the output's size: centred, each fills the whole screen.
        const QString red = makeBitmap(work + "/red.bmp", Qt::red, screen);
        const QString blue = makeBitmap(work + "/blue.bmp", Qt::blue, screen);
        // The icon is asked for; a change at start, then one a minute in list order.
        QVERIFY(writeFile(tmp.filePath("config/Lumavex/Lumavex.ini"),
                          "[LX_ENV]\nLumavex=Win32\nIconMode=1\nNameMode=1\nMsgMode=0\n"
                          "StartMode=1\nTimeMode=0\nChangeTime1=1\nRanMode=0\nTmpDir=" +
                              work.toUtf8() + "\n[LX_BMP]\nBMPFileName1=" + red.toUtf8() +
                              "\nBMPFileName2=" + blue.toUtf8() + "\nBMPFileDir=" +
                              work.toUtf8() + "\n"));
    }
    void cleanup()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        sway.msg({"output * bg #112233 solid_color"});
        QTRY_COMPARE_WITH_TIMEOUT(corner(), 0x112233u, 10000);
    }
    void cleanupTestCase()
    {
        a11y.terminate();
        a11y.waitForFinished();
    }

    void listWindowInsteadOfTheIcon();
    void registerSendsTheWindowAwayAndSecondStartBringsItBack();
};

// Without a notification area the window is the way in: it comes up, the
// change at start and its change button set sway's background, and nothing
// is said about trays.
void TestWayland::listWindowInsteadOfTheIcon()
{
    start(app);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(app.processId()), QStringLiteral("Lumavex!"), 20000);
    QCOMPARE(views(app.processId())[0].value("app_id").toString(), QStringLiteral("lumavex"));
    QTRY_COMPARE_WITH_TIMEOUT(corner(), 0xff0000u, 10000);
    // The window's own change button takes the next picture.
    QCOMPARE(press(QStringLiteral("壁紙変更")), QStringLiteral("pressed"));
    QTRY_COMPARE_WITH_TIMEOUT(corner(), 0x0000ffu, 10000);
    QVERIFY(app.state() == QProcess::Running);
    app.kill();
    app.waitForFinished();
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(!err.contains("systemTrayWindowChanged"), qPrintable(err));
    QVERIFY2(!err.contains("platform plugin"), qPrintable(err));
}

// sway cannot minimise: the register command hides the window, the
// schedule runs, and a second start, after its refusal, brings it back.
void TestWayland::registerSendsTheWindowAwayAndSecondStartBringsItBack()
{
    start(app);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(app.processId()), QStringLiteral("Lumavex!"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(corner(), 0xff0000u, 10000);
    QCOMPARE(press(QStringLiteral("登録")), QStringLiteral("pressed"));
    QTRY_VERIFY_WITH_TIMEOUT(views(app.processId()).isEmpty(), 10000);
    // The next full minute changes to the second picture.
    QTRY_COMPARE_WITH_TIMEOUT(corner(), 0x0000ffu, 90000);
    QVERIFY(views(app.processId()).isEmpty());

    QProcess second;
    start(second);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(second.processId()), QStringLiteral("Lumavex!"), 20000);
    QVERIFY(views(app.processId()).isEmpty()); // not before the refusal is read
    // Closing the refusal answers it; the running one is asked to come forward.
    sway.msg({QStringLiteral("[pid=%1] kill").arg(second.processId())});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(app.processId()), QStringLiteral("Lumavex!"), 10000);
    QVERIFY(app.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestWayland)
#include "test_wayland.moc"
