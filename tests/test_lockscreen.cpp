// The lock screen's picture: real GSettings (the keyfile backend) for GNOME,
// MATE and Cinnamon, KDE's real configuration tool writing the screen
// locker's file (Plasma itself stands in as a D-Bus object: it cannot run
// here), the plain X11 root without one (on a server of the test's own);
// and the real binary's file launch,
// where LockMode decides whether anything is written at all.

#include "e2e.h"
#include "lzh_writer.h"
#include "privatebus.h"
#include "testfiles.h"
#include "xvfb.h"

#include <QtDBus/QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

class PlasmaShellDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public slots:
    void evaluateScript(const QString&) {}
};

QString Uri(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace

class TestLockScreen : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString config = tmp.filePath("config");
    QString cache = tmp.filePath("cache");
    PrivateBus bus;

    QProcessEnvironment env(const QString& desktop) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("GSETTINGS_BACKEND", "keyfile");
        e.insert("XDG_CONFIG_HOME", config);
        e.insert("XDG_CACHE_HOME", cache);
        e.insert("XDG_CURRENT_DESKTOP", desktop);
        if (!bus.address().isEmpty())
            e.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        return e;
    }
    // The helper's line ("1 gnome"); the event loop runs meanwhile, for the
    // Plasma stand-in.
    QString setAndLock(const QString& desktop, const QString& path, const QByteArray& display = {}) const
    {
        QProcess helper;
        QProcessEnvironment e = env(desktop);
        if (!display.isEmpty())
            e.insert("DISPLAY", QString::fromLatin1(display));
        helper.setProcessEnvironment(e);
        helper.start(LX_BIN_DIR "/tests/helper_setwall", {"lock", path});
        QSignalSpy finished(&helper, &QProcess::finished);
        if (!finished.wait(30000))
            helper.kill();
        return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    }
    QString gsettings(const QString& schema, const QString& key) const
    {
        QProcess tool;
        tool.setProcessEnvironment(env("GNOME"));
        tool.start("gsettings", {"get", schema, key});
        tool.waitForFinished();
        QString value = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    // A file this test made that the desktop keeps: under our cache folder.
    bool isKeptCopy(const QString& path) const
    {
        return path.startsWith(cache + "/lumavex/") && !path.endsWith(".tmp");
    }

private slots:
    void gsettingsDesktops_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("schema"); // empty: no lock screen to set
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("uri");
        QTest::addColumn<bool>("extracted"); // a temporary file, as an archive's member
        QTest::newRow("GNOME, a file") << "GNOME" << "org.gnome.desktop.screensaver" << "picture-uri" << true << false;
        QTest::newRow("GNOME, an extraction") << "GNOME" << "org.gnome.desktop.screensaver" << "picture-uri" << true << true;
        QTest::newRow("MATE, a file") << "MATE" << "org.mate.screensaver" << "picture-filename" << false << false;
        QTest::newRow("MATE, an extraction") << "MATE" << "org.mate.screensaver" << "picture-filename" << false << true;
        QTest::newRow("Cinnamon: its locker shows the desktop's") << "X-Cinnamon" << "" << "" << true << false;
    }
    void gsettingsDesktops()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, schema);
        QFETCH(QString, key);
        QFETCH(bool, uri);
        QFETCH(bool, extracted);
        const QString path = makeBitmap(tmp.filePath(extracted ? "lx_tesk.tmp" : "壁紙 1.bmp"), Qt::red);
        const QString backend = desktop == "X-Cinnamon" ? "cinnamon" : desktop.toLower();
        const QString line = setAndLock(desktop, path);
        if (schema.isEmpty()) {
            QCOMPARE(line, "0 " + backend);
            return;
        }
        QCOMPARE(line, "1 " + backend);
        const QString stored = gsettings(schema, key);
        const QString file = uri ? QUrl(stored).toLocalFile() : stored;
        if (extracted)
            QVERIFY2(isKeptCopy(file) && QFile::exists(file), qPrintable(stored));
        else
            QCOMPARE(stored, uri ? Uri(path) : path);
    }

    // Plasma's screen locker: its own file, written by KDE's tool.
    void kdeScreenLocker()
    {
        QVERIFY(bus.start());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "plasma-double");
        QVERIFY(connection.isConnected());
        PlasmaShellDouble plasma;
        QVERIFY(connection.registerObject("/PlasmaShell", &plasma, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService("org.kde.plasmashell"));
        const QString path = makeBitmap(tmp.filePath("kde.bmp"), Qt::blue);
        QCOMPARE(setAndLock("KDE", path), QStringLiteral("1 kde"));
        const QString rc = QString::fromUtf8(fileBytes(config + "/kscreenlockerrc"));
        QVERIFY2(rc.contains("[Greeter]\nWallpaperPlugin=org.kde.image"), qPrintable(rc));
        QVERIFY2(rc.contains("[Greeter][Wallpaper][org.kde.image][General]\nImage=" + Uri(path)), qPrintable(rc));
        connection.unregisterService("org.kde.plasmashell");
        QDBusConnection::disconnectFromBus("plasma-double");
        bus.stop();
    }

    // On a server of its own: the picture goes on its root.
    void plainX11HasNone()
    {
        const PrivateXvfb xvfb("640x480x24");
        QVERIFY(!xvfb.name().isEmpty());
        QCOMPARE(setAndLock("", makeBitmap(tmp.filePath("x.bmp"), Qt::green), xvfb.name()),
                 QStringLiteral("0 x11"));
    }

    // The real file launch on GNOME: the lock screen follows only with
    // LockMode 1, and an archive's picture reaches it as a kept copy.
    void lockModeDecides_data()
    {
        QTest::addColumn<int>("lockMode");
        QTest::addColumn<bool>("archive");
        QTest::newRow("off: nothing written") << 0 << false;
        QTest::newRow("on, a file") << 1 << false;
        QTest::newRow("on, an archive") << 1 << true;
    }
    void lockModeDecides()
    {
        QFETCH(int, lockMode);
        QFETCH(bool, archive);
        const QString before = gsettings("org.gnome.desktop.screensaver", "picture-uri");
        const QString work = tmp.filePath("work");
        QDir().mkpath(work);
        const QString bmp = makeBitmap(work + "/launch.bmp", Qt::yellow);
        QString file = bmp;
        if (archive) {
            file = work + "/launch.lzh";
            QVERIFY(lzhw::write(file, {{"inner.bmp", fileBytes(bmp)}}));
        }
        QDir().mkpath(config + "/Lumavex");
        QVERIFY(writeFile(config + "/Lumavex/Lumavex.ini",
                          "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nLockMode=" + QByteArray::number(lockMode) +
                              "\nTmpDir=" + work.toUtf8() + "\n"));
        QProcess app;
        QVERIFY(StartLumavex(app, env("GNOME"), {file}, work));
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitCode(), 0);
        const QString after = gsettings("org.gnome.desktop.screensaver", "picture-uri");
        if (lockMode == 0) {
            QCOMPARE(after, before);
            return;
        }
        if (archive)
            QVERIFY2(isKeptCopy(QUrl(after).toLocalFile()) && QFile::exists(QUrl(after).toLocalFile()),
                     qPrintable(after));
        else
            QCOMPARE(after, Uri(bmp));
        QCOMPARE(gsettings("org.gnome.desktop.background", "picture-uri"), after);
    }
};

QTEST_GUILESS_MAIN(TestLockScreen)
#include "test_lockscreen.moc"
