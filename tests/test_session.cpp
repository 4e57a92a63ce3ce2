// The end of the desktop session: the real lumavex binary as the client of
// a real XSMP session manager (helper_sessionmanager, on libSM/libICE) on
// an X server, window manager and session bus of the test's own. A logout
// that lets the program ask runs the window's close request; one that does
// not ends it the orderly way, asking nothing. Either way the logout is not
// held up.

#include "desktop.h"
#include "e2e.h"
#include "privatebus.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

// The session manager as a child: its network ids, the client's messages
// it reports, line by line, and the logouts it is told to start.
class SessionManager {
public:
    bool start(const QProcessEnvironment& env)
    {
        sm_.setProcessEnvironment(env);
        sm_.start(LX_BIN_DIR "/tests/helper_sessionmanager", QStringList{});
        if (!sm_.waitForStarted())
            return false;
        const QString first = next(10000);
        if (!first.startsWith(QLatin1String("SESSION_MANAGER=")))
            return false;
        ids_ = first.mid(16);
        return true;
    }
    ~SessionManager()
    {
        sm_.closeWriteChannel();
        if (!sm_.waitForFinished(5000)) {
            sm_.kill();
            sm_.waitForFinished();
        }
    }
    QString ids() const { return ids_; }
    bool logout(const QString& style)
    {
        sm_.write("shutdown " + style.toLatin1() + '\n');
        return sm_.waitForBytesWritten(5000);
    }
    // The next line reported, or empty when none came in time.
    QString next(int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!sm_.canReadLine() && t.elapsed() < ms && sm_.state() == QProcess::Running)
            sm_.waitForReadyRead(100);
        return sm_.canReadLine() ? QString::fromUtf8(sm_.readLine()).trimmed() : QString();
    }
    // The lines reported until the client's connection closed or nothing
    // more came within the bound.
    QStringList untilClosed(int ms)
    {
        QStringList seen;
        for (QString line; seen.value(seen.size() - 1) != QLatin1String("closed") && !(line = next(ms)).isEmpty();)
            seen << line;
        return seen;
    }

private:
    QProcess sm_;
    QString ids_;
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    ChildHome home;
    PrivateBus bus;
    QProcess app;

    QString pics() const { return home.filePath("pics"); }
    QStringList boxes() const
    {
        QStringList shown = Visible("Lumavex!");
        shown.removeAll(mainWindow);
        return shown;
    }
    QString mainWindow;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(pics()));
        QVERIFY(QFile::exists(makeBitmap(pics() + "/a.bmp", Qt::red)));
        QVERIFY(QFile::exists(makeBitmap(pics() + "/z.bmp", Qt::blue)));
        QVERIFY(writeFile(pics() + "/s.wav", WaveBytes(Format{}, RampSamples(2000))));
        QVERIFY(bus.start());
    }
    void cleanup() { EndChild(app); }
    void logout_data();
    void logout();
};

void TestSession::logout_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("listStored");
    QTest::addColumn<QStringList>("messages");

    const QStringList plain{"closed"};
    const QStringList asked{"interact-request", "closed"};
    QTest::newRow("no interaction") << "none" << "" << false << plain;
    QTest::newRow("errors only") << "errors" << "" << false << plain;
    QTest::newRow("may ask, yes") << "any" << "alt+y" << true << asked;
    QTest::newRow("may ask, no") << "any" << "alt+n" << false << asked;
    // Editing the sound list, the window refuses to close.
    QTest::newRow("sound list, may ask") << "any" << "Return" << false
                                         << QStringList{"interact-request", "interact-done 1", "save-done 0"};
    QTest::newRow("sound list, no interaction") << "none" << "" << false << plain;
}

// One unstored addition to the wallpaper list, or in sound mode to the
// sound list, then a logout.
void TestSession::logout()
{
    QFETCH(QString, style);
    QFETCH(QString, answer);
    QFETCH(bool, listStored);
    QFETCH(QStringList, messages);
    const bool sound = QByteArray(QTest::currentDataTag()).startsWith("sound");

    QVERIFY(home.writeStore("[LX_ENV]\nLumavex=Win32\nIconMode=0\nStartMode=0\nMsgMode=0\n"
                            "[LX_BMP]\nBMPFileName1=" + (pics() + "/z.bmp").toUtf8() +
                            "\nBMPFileDir=" + pics().toUtf8() + "\n"));
    QProcessEnvironment env = home.environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    env.insert("ICEAUTHORITY", home.filePath(".ICEauthority"));
    SessionManager sm;
    QVERIFY(sm.start(env));
    env.insert("SESSION_MANAGER", sm.ids());
    QVERIFY(StartLumavex(app, env, {}, home.path()));
    // A new client is saved once at once: that is no end.
    QCOMPARE(sm.next(), QStringLiteral("registered"));
    QCOMPARE(sm.next(), QStringLiteral("save-done 1"));

    // With a list stored the window starts minimised; restored, the first
    // file of the browser's folder (a.bmp) is added with a double click.
    QVERIFY(WaitFor([this] {
        mainWindow = Windows({"--pid", QString::number(app.processId()), "--name", "^Lumavex!$"}).value(0);
        return !mainWindow.isEmpty() && WmState(mainWindow).contains("Iconic");
    }));
    Xdo({"windowactivate", "--sync", mainWindow});
    QVERIFY(WaitFor([this] { return WmState(mainWindow).contains("Normal"); }));
    QVERIFY(Handled(mainWindow));
    const QRect g = SettledGeometry(mainWindow);
    // Clicks at a place of the client area below the menu bar, in twips.
    const auto click = [&](int twipsX, int twipsY, const QString& times) {
        Xdo({"mousemove", QString::number(g.x() + twipsX / 15),
             QString::number(g.y() + g.height() - 273 + twipsY / 15)});
        Xdo({"click", "--repeat", times, "--delay", "60", "1"});
        return Handled(mainWindow);
    };
    if (sound)
        QVERIFY(click(5160 + 580, 885 + 170, "1")); // to the sound list
    QVERIFY(click(2505 + 300, 2280 + 120, "2"));
    QVERIFY(boxes().isEmpty());

    QVERIFY(sm.logout(style));
    if (!answer.isEmpty()) {
        // "壁紙リストが登録されていません。" with Yes and No, or the
        // refusal "設定内容を登録して下さい。" with OK.
        QVERIFY(WaitFor([this] { return !boxes().isEmpty(); }));
        QVERIFY(AnswerUntilGone(boxes().first(), answer, "^Lumavex!$"));
    }
    if (sound && style == QLatin1String("any")) {
        // The logout is cancelled, not held up: the program stays.
        QStringList seen;
        for (QString line; seen.value(seen.size() - 1) != QLatin1String("save-done 0") &&
                           !(line = sm.next()).isEmpty();)
            seen << line;
        QCOMPARE(seen, messages);
        QVERIFY(Handled(mainWindow));
        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(home.stored("LX_WAV/WAVFileName1"), QString());
        // And it takes the user's input again: the sound list is registered.
        QVERIFY(click(5160 + 580, 540 + 170, "1"));
        QVERIFY(WaitFor([this] { return !boxes().isEmpty(); })); // "サウンドリストを登録しました。"
        QVERIFY(AnswerUntilGone(boxes().first(), "Return", "^Lumavex!$"));
        QCOMPARE(home.stored("LX_WAV/WAVFileName1"), pics() + "/s.wav");
        return;
    }
    // The program ends by itself, asking nothing it was not allowed to:
    // an unanswered box would keep it, and the logout, waiting.
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(15000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(sm.untilClosed(5000), messages);

    QCOMPARE(home.stored("LX_BMP/BMPFileName1"), pics() + "/z.bmp");
    QCOMPARE(home.stored("LX_BMP/BMPFileName2"), listStored ? pics() + "/a.bmp" : QString());
    QCOMPARE(home.stored("LX_WAV/WAVFileName1"), QString());
    // The resume entry is stored whatever became of the list.
    QCOMPARE(home.stored("LX_BMP/BMPLastFile"), pics() + "/z.bmp");
}

int main(int argc, char** argv)
{
    return RunOnOwnDesktop<TestSession>(argc, argv);
}

#include "test_session.moc"
