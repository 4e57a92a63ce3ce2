// The lumavex binary's command line as scripts meet it: --help and --version
// on the standard output, every other text one file path, and the exit
// status of a one-shot launch (0 when the desktop shows the file, else 1).

#include "e2e.h"
#include "lzh_writer.h"
#include "testfiles.h"

#include <QDir>
#include <algorithm>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
    ChildHome home;

    // No display unless asked for: the texts and most failures need none.
    QProcessEnvironment env(bool display = false, const QString& desktop = {}) const
    {
        QProcessEnvironment e = home.environment();
        e.insert("HOME", home.path());
        e.remove("SWAYSOCK");
        e.remove("QT_QPA_PLATFORM");
        e.remove("WAYLAND_DISPLAY");
        if (!display)
            e.remove("DISPLAY");
        if (desktop.isEmpty())
            e.remove("XDG_CURRENT_DESKTOP");
        else
            e.insert("XDG_CURRENT_DESKTOP", desktop);
        return e;
    }

    Outcome run(const QStringList& args, const QProcessEnvironment& e,
                const QString& stdoutFile = {}) const
    {
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(home.path());
        if (!stdoutFile.isEmpty())
            p.setStandardOutputFile(stdoutFile);
        p.start(LX_LUMAVEX, args);
        Outcome o;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return o;
        }
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

private slots:
    void helpAndVersion();
    void unwritableOutputFails();
    void otherTextsAreFileNames_data();
    void otherTextsAreFileNames();
    void oneShotStatus_data();
    void oneShotStatus();
};

void TestCommandLine::helpAndVersion()
{
    // Before anything else runs: no display, no settings read or written.
    const Outcome help = run({"--help"}, env());
    QCOMPARE(help.status, 0);
    QCOMPARE(help.err, QString());
    const QStringList lines = help.out.split(u'\n');
    for (const char* form : {"  lumavex  ", "  lumavex /s  ", "  lumavex ファイル  "})
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& l) { return l.startsWith(QString::fromUtf8(form)); }),
                 form);
    const Outcome version = run({"--version"}, env());
    QCOMPARE(version.status, 0);
    QCOMPARE(version.err, QString());
    QCOMPARE(version.out, QStringLiteral("Lumavex " LX_VERSION "\n"));
    QVERIFY(!QFile::exists(home.config + "/Lumavex"));
    QVERIFY(!QFile::exists(home.cache + "/lumavex"));
}

void TestCommandLine::unwritableOutputFails()
{
    // Help that never reached its reader is no success.
    QCOMPARE(run({"--help"}, env(), "/dev/full").status, 1);
}

void TestCommandLine::otherTextsAreFileNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name"); // as the message names the file
    QTest::newRow("--help x") << QStringList{"--help", "x"} << "--help x";
    QTest::newRow("--HELP") << QStringList{"--HELP"} << "--HELP";
    QTest::newRow("-h") << QStringList{"-h"} << "-h";
    QTest::newRow("--version and a blank") << QStringList{"--version", ""} << "--version";
    QTest::newRow("-platform x") << QStringList{"-platform", "x"} << "-platform x";
    QTest::newRow("-display y") << QStringList{"-display", "y"} << "-display y";
}

void TestCommandLine::otherTextsAreFileNames()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    const Outcome o = run(args, env());
    QCOMPARE(o.status, 1);
    QCOMPARE(o.out, QString());
    QCOMPARE(o.err, QStringLiteral("Lumavex!: ") + name + QStringLiteral(" を開けません。\n"));
}

void TestCommandLine::oneShotStatus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("status");
    QTest::newRow("bitmap on the X server") << "a.bmp" << true << "" << 0;
    QTest::newRow("missing file") << "none.bmp" << false << "" << 1;
    QTest::newRow("archive without bitmap") << "text.lzh" << false << "" << 1;
    QTest::newRow("no display to set") << "a.bmp" << false << "" << 1;
    // Plasma is not installed here: nobody answers on the bus.
    QTest::newRow("Plasma not running") << "a.bmp" << false << "KDE" << 1;
}

void TestCommandLine::oneShotStatus()
{
    QFETCH(QString, file);
    QFETCH(bool, display);
    QFETCH(QString, desktop);
    QFETCH(int, status);
    if (display && qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server");
    makeBitmap(home.filePath("a.bmp"), Qt::darkCyan);
    QVERIFY(lzhw::write(home.filePath("text.lzh"), {{"readme.txt", "hello"}}));
    // The announcement off: a launch with a display shows no window at all.
    QVERIFY(home.writeStore("[LX_ENV]\nMsgMode=0\n"));
    const Outcome o = run({home.filePath(file)}, env(display, desktop));
    QCOMPARE(o.status, status);
    QCOMPARE(o.out, QString());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
