// Command line, the shared helpers, the single-instance lock and saves that
// survive being killed.

#include "fixture.h"
#include "otheruser.h"
#include "testfiles.h"
#include "settings.h"
#include "startup.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// Checks pure text and state functions by calling them in process, and checks locking and saving
// by running small helper programs as child processes. The lock tests point a child at directories
// of their own through environment variables, then read the one word it prints about the lock. A
// helper started without "once" keeps running and holding its lock, so a test can start rivals
// beside it and kills it at the end. Tests that read the state behind App() reset it first,
// because it outlives a single test or data row.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests; a slot named like a test plus _data fills the table
    // whose rows that test then fetches one by one.
    void parseCommandLine_data();
    void parseCommandLine();
    void commandLineText();
    void fileNameOf_data();
    void fileNameOf();
    void slotCutAndTrim();
    void stampLastChange();
    void singleInstance();
    void lockFollowsTheUserId();
    void onlyALiveOwnerHoldsTheLock_data();
    void onlyALiveOwnerHoldsTheLock();
    void lockNameTakenByNoFile_data();
    void lockNameTakenByNoFile();
    void lockNeverInASharedDirectory_data();
    void lockNeverInASharedDirectory();
    void lockOfAnotherUser_data();
    void lockOfAnotherUser();
    void noLockAnywhereRefusesNothing();
    void killedSaveNeverTearsTheFile();
};

void TestStartup::parseCommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::newRow("empty") << "" << int(Normal) << "";
    // Only the bare switch, in either case, selects ChangeOnce. One blank before or after it
    // already makes the text a file name, which is then stored without the outer blanks: "/s "
    // gives the file "/s".
    QTest::newRow("/s") << "/s" << int(ChangeOnce) << "";
    QTest::newRow("/S") << "/S" << int(ChangeOnce) << "";
    QTest::newRow("/s blank") << "/s " << int(SetFile) << "/s";
    QTest::newRow("blank /s") << " /s" << int(SetFile) << "/s";
    QTest::newRow("-s") << "-s" << int(SetFile) << "-s";
    QTest::newRow("/S x") << "/S x" << int(SetFile) << "/S x";
    QTest::newRow("path with blanks") << "  /home/u/My Pictures/a b.bmp "
                                      << int(SetFile) << "/home/u/My Pictures/a b.bmp";
    // Quotes are ordinary characters here: they are not stripped, so they end up in CommandFile.
    QTest::newRow("quotes kept") << "\"/a b.bmp\"" << int(SetFile) << "\"/a b.bmp\"";
}

void TestStartup::parseCommandLine()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, file);
    ResetAppState();
    ParseCommandLine(text);
    QCOMPARE(int(App().LaunchMode), mode);
    QCOMPARE(App().CommandFile, file);
}

void TestStartup::commandLineText()
{
    char a0[] = "lumavex", a1[] = "/home/u/My", a2[] = "Pictures/a.bmp", a3[] = "";
    // The arguments after the program name are joined with one blank, so a path that the shell
    // split at its blank comes back whole: "/home/u/My" and "Pictures/a.bmp" give "/home/u/My
    // Pictures/a.bmp".
    char* argv[] = {a0, a1, a2, nullptr};
    QCOMPARE(CommandLineText(3, argv), QStringLiteral("/home/u/My Pictures/a.bmp"));
    QCOMPARE(CommandLineText(1, argv), QString());
    // An empty argument must give the same empty text as no argument at all.
    char* argv2[] = {a0, a3, nullptr};
    QCOMPARE(CommandLineText(2, argv2), QString());
}

void TestStartup::fileNameOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("unix") << "/home/u/a.bmp" << "a.bmp";
    QTest::newRow("windows") << "C:\\pics\\a.bmp" << "a.bmp";
    // Whichever separator comes last decides, slash or backslash: after the cut at the second
    // backslash only "a.bmp" is left.
    QTest::newRow("mixed") << "C:\\pics/sub\\a.bmp" << "a.bmp";
    QTest::newRow("backslash after slash") << "/a/b\\c.bmp" << "c.bmp";
    // Blanks go from the name itself too, not just from the whole path: the part after the last
    // slash is " b.bmp  " and becomes "b.bmp".
    QTest::newRow("blanks around parts") << "  /a/ b.bmp  " << "b.bmp";
    QTest::newRow("no separator") << "  a.bmp " << "a.bmp";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("ends in separator") << "/a/b/" << "";
    QTest::newRow("ends in backslash") << "C:\\a\\" << "";
    // Only the blank character is trimmed, so a general whitespace trim would fail this row by
    // eating the tab.
    QTest::newRow("tab is not a blank") << "/a/\tb.bmp" << "\tb.bmp";
    QTest::newRow("dots") << "../../x.bmp" << "x.bmp";
}

void TestStartup::fileNameOf()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FileNameOf(path), name);
}

void TestStartup::slotCutAndTrim()
{
    SlotArray s;
    // 301 characters in all, so the slot must drop the last 45 and keep the slash and 255 x's.
    const QString longPath = u'/' + QString(300, u'x');
    s.set(0, longPath);
    s.set(1, QStringLiteral("  /a b.bmp  "));
    QCOMPARE(s.at(0), longPath.left(256));
    QCOMPARE(s.at(1), QStringLiteral("/a b.bmp"));
    // A slot never set reads as empty text.
    QCOMPARE(s.at(5), QString());
}

void TestStartup::stampLastChange()
{
    ResetAppState();
    // The clock is read on both sides of the call because the minute may turn in between. With
    // 10:59 before and 11:00 stamped, the first reading does not match but the second does.
    const QDateTime before = QDateTime::currentDateTime();
    StampLastChange();
    const QDateTime after = QDateTime::currentDateTime();
    const AppState& a = App();
    const bool matches = [&](const QDateTime& t) {
        return a.LastDay == t.date().day() && a.LastHour == t.time().hour() &&
               a.LastMinute == t.time().minute();
    }(before) || (a.LastDay == after.date().day() && a.LastMinute == after.time().minute());
    QVERIFY(matches);
}

namespace {

// Waits at most ten seconds for output and returns an empty text on a timeout, so a hung helper
// fails the caller's comparison instead of blocking the run. Waiting for the line also orders the
// processes: once it has arrived, the helper has already decided about the lock.
QString firstLine(QProcess& p)
{
    if (!p.waitForReadyRead(10000))
        return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

QString helper(const char* name)
{
    return QStringLiteral(LX_BIN_DIR "/tests/") + QString::fromLatin1(name);
}

// Starts the lock helper (staying, or ending when once); what it says:
// "free" when it took the lock, "taken" when another holds it.
QString startInstance(QProcess& p, const QProcessEnvironment& env, bool once)
{
    // The environment has to be set before start(), since a running child no longer sees changes
    // to it.
    p.setProcessEnvironment(env);
    p.start(helper("helper_instance"), once ? QStringList{"once"} : QStringList{});
    return firstLine(p);
}

} // namespace

void TestStartup::singleInstance()
{
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A runtime directory of its own keeps the test apart from an instance really running on this
    // machine.
    env.insert("XDG_RUNTIME_DIR", runtime.path());

    QProcess first;
    QCOMPARE(startInstance(first, env, false), QStringLiteral("free"));

    QProcess second;
    QCOMPARE(startInstance(second, env, true), QStringLiteral("taken"));
    QVERIFY(second.waitForFinished(10000));

    // A killed instance leaves its lock file behind but does not keep it.
    ::kill(pid_t(first.processId()), SIGKILL);
    // The kernel drops what a process holds only when it ends, so the third start must wait until
    // the first is really gone.
    QVERIFY(first.waitForFinished(10000));
    QProcess third;
    QCOMPARE(startInstance(third, env, true), QStringLiteral("free"));
    QVERIFY(third.waitForFinished(10000));
}

void TestStartup::lockFollowsTheUserId()
{
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("USER");
    QProcess first;
    QCOMPARE(startInstance(first, env, false), QStringLiteral("free"));

    // The holder ran with no USER at all. Whatever the variable says, even when empty, later
    // starts must meet the same lock, since it goes by the user id.
    for (const char* user : {"root", "somebody", ""}) {
        env.insert("USER", user);
        QProcess second;
        QCOMPARE(startInstance(second, env, true), QStringLiteral("taken"));
        QVERIFY(second.waitForFinished(10000));
    }
    first.kill();
    first.waitForFinished();
}

void TestStartup::onlyALiveOwnerHoldsTheLock_data()
{
    QTest::addColumn<QByteArray>("content"); // what the lock file holds before the start
    QTest::addColumn<bool>("owner");         // a live instance keeps the file open
    QTest::addColumn<QString>("answer");
    // A pid above the kernel's largest never runs.
    const QByteArray dead = "4194305\nhelper_instance\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    QTest::newRow("empty, no owner") << QByteArray() << false << "free";
    // The text before the closing zero byte has 11 bytes; the length 12 takes that zero in as
    // well, so the garbage also contains a NUL.
    QTest::newRow("garbage, no owner") << QByteArray("\x01\xff lock?\n\n\n", 12) << false << "free";
    QTest::newRow("one line, no owner") << QByteArray("12") << false << "free";
    QTest::newRow("a dead pid") << dead << false << "free";
    // A marker, not content: the test then leaves the file as the live owner wrote it.
    QTest::newRow("live owner") << QByteArray("<its own>") << true << "taken";
    // What the file says does not count while its owner lives: emptied or overwritten, the lock is
    // still taken.
    QTest::newRow("live owner, file emptied") << QByteArray() << true << "taken";
    QTest::newRow("live owner, garbage written over") << QByteArray("garbage") << true << "taken";
}

void TestStartup::onlyALiveOwnerHoldsTheLock()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, owner);
    QFETCH(QString, answer);
    QTemporaryDir runtime;
    // Only a private directory is accepted for the lock; in a world-writable one it would be made
    // elsewhere and the path below would name nothing.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString lock = runtime.filePath(QStringLiteral("lumavex-%1.lock").arg(geteuid()));

    QProcess first;
    // The owner has to start first, so that the content below is written over its lock file rather
    // than before it.
    if (owner)
        QCOMPARE(startInstance(first, env, false), QStringLiteral("free"));
    if (content != "<its own>") {
        // Rewritten in place: a live owner keeps the same file.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
        file.close();
    }
    QProcess second;
    QCOMPARE(startInstance(second, env, true), answer);
    // Read now, because processId() returns 0 once the process has finished.
    const qint64 secondPid = second.processId();
    QVERIFY(second.waitForFinished(10000));
    if (!owner) {
        // The new lock names the instance that took it.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readLine().trimmed(), QByteArray::number(secondPid));
    }
    // In rows without an owner this process was never started, and kill() then does nothing.
    first.kill();
    first.waitForFinished();
}

void TestStartup::lockNameTakenByNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    // The link itself stands at the lock's name, so a start that followed it would end up at the
    // FIFO.
    QTest::newRow("a link to a FIFO") << "link";
    QTest::newRow("an empty directory") << "dir";
    QTest::newRow("a directory with contents") << "full";
}

void TestStartup::lockNameTakenByNoFile()
{
    QFETCH(QString, kind);
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const QByteArray lock = QFile::encodeName(runtime.filePath(QStringLiteral("lumavex-%1.lock").arg(geteuid())));
    const QByteArray fifo = QFile::encodeName(runtime.filePath(QStringLiteral("fifo")));
    // Opening a FIFO for reading or writing alone can block until the other end is opened. A start
    // caught that way would print nothing, and firstLine would return an empty text instead of
    // "free".
    if (kind == u"fifo")
        QCOMPARE(mkfifo(lock.constData(), 0600), 0);
    if (kind == u"link") {
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(symlink(fifo.constData(), lock.constData()), 0);
    }
    if (kind == u"dir" || kind == u"full")
        QVERIFY(QDir().mkdir(QFile::decodeName(lock)));
    // A directory with contents cannot simply be removed by rmdir, and the file inside shows later
    // whether anything was lost.
    if (kind == u"full")
        QVERIFY(writeFile(QFile::decodeName(lock) + QStringLiteral("/kept"), "contents"));
    QProcess start;
    QCOMPARE(startInstance(start, env, true), QStringLiteral("free"));
    QVERIFY(start.waitForFinished(10000));
    // isFile() follows links, so in the link row it holds only once the link to the FIFO has given
    // way to a regular file.
    QVERIFY(QFileInfo(QFile::decodeName(lock)).isFile());
    if (kind == u"full") {
        // Set aside, with what it held.
        const QStringList aside = QDir(runtime.path()).entryList({ QStringLiteral("lumavex-*.lock.aside-*") }, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(runtime.filePath(aside.constFirst() + QStringLiteral("/kept"))), QByteArray("contents"));
    }
}

void TestStartup::lockNeverInASharedDirectory_data()
{
    QTest::addColumn<QString>("runtime"); // "<none>": not set; "<open>": a world-writable directory
    QTest::newRow("no runtime directory") << "<none>";
    QTest::newRow("empty") << "";
    QTest::newRow("the shared /tmp") << "/tmp";
    QTest::newRow("world-writable") << "<open>";
    // A relative path would mean a different place for each working directory, so two instances
    // could miss each other.
    QTest::newRow("relative") << "run";
    QTest::newRow("missing") << "/nonexistent/run";
}

void TestStartup::lockNeverInASharedDirectory()
{
    QFETCH(QString, runtime);
    QTemporaryDir home, open;
    // These are Qt's permission flags, one hex digit each for owner, user, group and other: 0x7777
    // gives everybody read, write and execute.
    QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point into a temporary directory, so a fallback to the cache leaves the real
    // home untouched.
    env.insert("HOME", home.path());
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    // Unset and empty are separate cases: the empty row goes to the other branch and sets the
    // variable to an empty text.
    if (runtime == u"<none>")
        env.remove("XDG_RUNTIME_DIR");
    else
        env.insert("XDG_RUNTIME_DIR", runtime == u"<open>" ? open.path() : runtime);

    QProcess first;
    QCOMPARE(startInstance(first, env, false), QStringLiteral("free"));
    QProcess second;
    // "taken" shows that both starts, turning down the same runtime directory, settled on the same
    // other place.
    QCOMPARE(startInstance(second, env, true), QStringLiteral("taken"));
    QVERIFY(second.waitForFinished(10000));

    // In the session's runtime directory when the system has one, else in
    // the user's own cache directory, which nobody else may write.
    const QString name = QStringLiteral("/lumavex-%1.lock").arg(geteuid());
    const QString session = QStringLiteral("/run/user/%1").arg(geteuid());
    const QString cache = home.filePath("cache/lumavex");
    QVERIFY(QFile::exists(session + name) || QFile::exists(cache + name));
    QVERIFY(!QFile::exists(open.path() + name));
    // The mask keeps the group and other digits, so a directory of mode 0700, 0x7700 in Qt's
    // flags, leaves nothing.
    if (QFile::exists(cache + name))
        QCOMPARE(QFileInfo(cache).permissions() & 0x0077, QFileDevice::Permissions());
    first.kill();
    first.waitForFinished();
}

void TestStartup::lockOfAnotherUser_data()
{
    QTest::addColumn<bool>("readOnlyRuntime"); // else a lock file of mode 000 stands in it
    QTest::newRow("a lock file that cannot be opened") << false;
    QTest::newRow("a runtime directory that takes no lock") << true;
}

// A lock file its user may not open (mode 000) is no lock: it is set aside
// and the start goes on; a runtime directory that cannot hold the lock
// gives way to the user's cache directory. Root opens any file and writes
// any directory, so the start runs as another user, whose directories they are.
void TestStartup::lockOfAnotherUser()
{
    QFETCH(bool, readOnlyRuntime);
    const passwd* other = OtherUser();
    if (!other)
        QSKIP("needs root, to start as another user");
    QTemporaryDir base;
    // QTemporaryDir makes its directory for the owner alone; the other user must be able to pass
    // through it to reach run and cache.
    QFile::setPermissions(base.path(), QFileDevice::Permissions(0x7755));
    const QString run = base.filePath(QStringLiteral("run"));
    const QString cache = base.filePath(QStringLiteral("cache"));
    // Built from the other user's id, not geteuid(), as the helper will run under that id.
    const QString name = QStringLiteral("/lumavex-%1.lock").arg(other->pw_uid);
    QVERIFY(QDir().mkdir(run) && QDir().mkdir(cache));
    if (!readOnlyRuntime) {
        QVERIFY(writeFile(run + name, "4194305\nlumavex\nhost\n"));
        QCOMPARE(::chmod(QFile::encodeName(run + name).constData(), 0), 0);
        QVERIFY(GiveToOtherUser(run + name));
    }
    // Mode 0500 lets the owner list and enter the directory but create nothing in it, so no lock
    // file can be made there.
    QCOMPARE(::chmod(QFile::encodeName(run).constData(), readOnlyRuntime ? 0500 : 0700), 0);
    QVERIFY(GiveToOtherUser(run) && GiveToOtherUser(cache));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("HOME", base.path());
    env.insert("XDG_CACHE_HOME", cache);
    QProcess start;
    start.setProcessEnvironment(env);
    // setpriv changes the user and group, drops the supplementary groups inherited from root, and
    // then runs the helper in its own place, so the line read below comes from the helper.
    start.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=%1").arg(other->pw_uid),
                                             QStringLiteral("--regid=%1").arg(other->pw_gid),
                                             QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                             helper("helper_instance"), QStringLiteral("once") });
    QCOMPARE(firstLine(start), QStringLiteral("free"));
    QVERIFY(start.waitForFinished(10000));
    if (readOnlyRuntime) {
        QVERIFY(QFileInfo(cache + QStringLiteral("/lumavex") + name).isFile());
    } else {
        // The new lock stands at the name, the old file beside it.
        QVERIFY(QFileInfo(run + name).permissions() & QFileDevice::ReadOwner);
        QCOMPARE(QDir(run).entryList({ QStringLiteral("lumavex-*.lock.aside-*") }, QDir::Files).size(), 1);
    }
}

// Where no lock can be made at all the start is not refused; it says so.
void TestStartup::noLockAnywhereRefusesNothing()
{
    // With a session directory present the lock would be made there and the answer "none" could
    // not come about.
    if (QFileInfo::exists(QStringLiteral("/run/user/%1").arg(geteuid())))
        QSKIP("this system has a session directory to lock in");
    QTemporaryDir home;
    // A plain file where a directory is needed stops even root from making one below it, which
    // permission bits would not.
    QVERIFY(writeFile(home.filePath("cache"), "a file where the cache directory belongs"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("HOME", home.path());
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    QProcess first;
    QCOMPARE(startInstance(first, env, false), QStringLiteral("none"));
    QProcess second;
    // The first is still running here, yet the second is not told "taken": without a lock,
    // instances start side by side.
    QCOMPARE(startInstance(second, env, true), QStringLiteral("none"));
    QVERIFY(second.waitForFinished(10000));
    first.kill();
    first.waitForFinished();
}

void TestStartup::killedSaveNeverTearsTheFile()
{
    StoreFixture fx;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper saves into the fixture's directory, so the test reads back the very files the
    // killed process was writing.
    env.insert("XDG_CONFIG_HOME", fx.dir.path());
    // One kill may miss the critical moment, so there are 40 rounds, each killing after a random 1
    // to 59 ms.
    for (int round = 0; round < 40; ++round) {
        QProcess saver;
        saver.setProcessEnvironment(env);
        saver.start(helper("helper_saver"));
        // The delay counts from this line; killing before the helper says it is saving would test
        // nothing.
        QCOMPARE(firstLine(saver), QStringLiteral("saving"));
        QTest::qSleep(int(QRandomGenerator::global()->bounded(1, 60)));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));

        // Store and state are both renewed, so that the values checked come from disk and not from
        // the round before.
        ReloadSettingsStore();
        ResetAppState();
        WriteSetting(SectionEnv, "Lumavex", "Win32");
        LoadAllSettings();
        const AppState& a = App();
        QCOMPARE(a.BmpCount, 100);
        QCOMPARE(a.WavCount, 100);
        // Split at slashes, "/pictures/TAG/1-壁紙.bmp" gives an empty part 0, "pictures" as part 1
        // and the tag as part 2. The other entries must carry the tag of the first, so a list
        // mixed from two saves is caught.
        const QString bmpTag = a.BmpFiles.at(0).section(u'/', 2, 2);
        const QString wavTag = a.WavFiles.at(0).section(u'/', 2, 2);
        for (int i = 0; i < 100; ++i) {
            // Entries count from 0 and file names from 1, so entry 0 must be number 1 and entry 99
            // number 100.
            QCOMPARE(a.BmpFiles.at(i),
                     QStringLiteral("/pictures/%1/%2-壁紙.bmp").arg(bmpTag).arg(i + 1));
            QCOMPARE(a.WavFiles.at(i), QStringLiteral("/sounds/%1/%2.wav").arg(wavTag).arg(i + 1));
        }
    }
}

// The guiless main creates only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
