// Whole launches of the lumavex binary: "/s", a file argument, a second
// instance, on the real X server and with GSettings on its keyfile backend.

#include "e2e.h"
#include "hangguard.h"
#include "lzh_writer.h"
#include "testfiles.h"
#include "xvfb.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger than the screen, so that every visible pixel of the desktop is the picture.
QString makeScreenBitmap(const QString& path, QColor color)
{
    // Pixel checks depend on this size: a screen wider than 1600 or higher than 1000 could leave
    // the sampled corner outside the picture.
    return makeBitmap(path, color, {1600, 1000});
}

// Grabs window 0, the root, anew at each call, so callers see the desktop as it is at that moment.
// It reads 8 pixels in from the left and 8 up from the bottom: on a screen 768 high, that is the
// point (8, 760). A window lying over that corner would be read instead of the wallpaper. The
// screen comes from the application object that QTEST_MAIN creates.
QColor rootPixel()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage root = screen->grabWindow(0).toImage();
    // A corner: message boxes appear in the middle.
    return root.pixelColor(8, root.height() - 8);
}


// The title is used as a pattern, anchored at both ends so that a longer caption does not match.
// Characters special to regular expressions in a title would act as such; "Lumavex!" has none.
bool windowTitled(const QString& title)
{
    return !Windows({"--name", "^" + title + "$"}).isEmpty();
}

// Looks for the window by its process, not its title, so that a window of another instance with
// the same caption cannot satisfy the wait.
bool waitForWindowOf(const QProcess& proc, const QByteArray& display = {}, int ms = 15000)
{
    return WaitFor([&] { return !WindowsOf(proc, display).isEmpty(); }, ms);
}

bool waitForWindow(const QString& title, int ms = 15000)
{
    return WaitFor([&] { return windowTitled(title); }, ms);
}


void pressReturnInWindow(const QString& id)
{
    // Activation has to come first: the key below names no window, so it goes to whichever one has
    // the focus. With --sync, xdotool returns once the window is active, and execute() blocks
    // until xdotool ends.
    QProcess::execute("xdotool", {"windowactivate", "--sync", id});
    QProcess::execute("xdotool", {"key", "Return"});
    // The box may end its process on the press; make sure nothing stays held down.
    QProcess::execute("xdotool", {"keyup", "Return"});
}

void pressReturnIn(const QString& title)
{
    // The window may close between the caller's look and this one. value(0) then gives an empty
    // id, where plain indexing would run off the list.
    pressReturnInWindow(Windows({"--name", "^" + title + "$"}).value(0).trimmed());
}

// Answers the box with Return until the process ends: on a loaded machine a
// key pressed just as the box maps can reach it before it takes the focus.
bool answerUntilFinished(QProcess& p, const QString& title, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    // One round looks for the box, presses Return if it is there and then waits up to a second for
    // the end. The title is looked up anew each time, because the box may be gone while the
    // process is still shutting down. The limit is tested between rounds, so the call can last
    // somewhat longer than ms.
    while (t.elapsed() < ms) {
        if (windowTitled(title))
            pressReturnIn(title);
        if (p.waitForFinished(1000))
            return true;
    }
    return false;
}

// A refused start shows its box while the first instance's window stands:
// two "Lumavex!" windows.
bool refusalShown(const QProcess& second)
{
    // The count must be exactly two: a window of that name left by an earlier test would make
    // three and fail this. The state check then tells a box that is waiting for its answer from a
    // second instance that has already ended.
    return WaitFor([] { return Windows({"--name", "^Lumavex!$"}).size() == 2; }) &&
           second.state() == QProcess::Running;
}

} // namespace

class TestLaunch : public QObject {
    Q_OBJECT
    ChildHome home;
    // Named as TmpDir in the stores and also used for the test's own pictures. As it is new for
    // each test, a check that lx_tesk.tmp is gone cannot trip over an older file.
    QString work;

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = home.environment();
        // SDL's disk driver pauses this many milliseconds between writes. Zero lets a launch that
        // waits for the end of its sound finish faster than real playing time.
        e.insert("SDL_DISKAUDIODELAY", "0");
        // Without this, a test run inside a sway session would hand that session's socket to the
        // child.
        e.remove("SWAYSOCK");
        return e;
    }

    // No display of any kind.
    QProcessEnvironment headlessEnv() const
    {
        return WithoutDisplay(env());
    }

    void writeStore(const QByteArray& ini) { home.writeStore(ini); }

    QString stored(const QString& key) { return home.stored(key); }

    // Runs the binary to its end and gives its exit code, or a negative value that no exit code
    // can equal: -1 if it did not finish in time or did not start, -2 if it crashed. Comparing
    // with 0 or 1 therefore covers those failures too.
    int run(const QStringList& args, QProcessEnvironment e = {}, int ms = 30000,
            const QString& cwd = {})
    {
        QProcess p;
        // An empty environment means "use env()", so a caller cannot ask for a child with no
        // variables at all.
        p.setProcessEnvironment(e.isEmpty() ? env() : e);
        if (!cwd.isEmpty())
            p.setWorkingDirectory(cwd);
        p.start(LX_LUMAVEX, args);
        if (!p.waitForFinished(ms)) {
            p.kill();
            // The second wait collects the killed process before the QProcess object goes out of
            // scope.
            p.waitForFinished();
            return -1;
        }
        // exitCode() has a meaning only after a normal exit, hence the separate value for a crash.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

private slots:
    void initTestCase();
    void init();
    void changeOnceResumesAndPlaysToTheEnd();
    void changeOnceOffersRemovalAndStoresTheList();
    void fileArgumentSetsBitmap();
    void fileArgumentSetsFirstArchiveMember();
    void fileLaunchWithoutCacheFolderKeepsToItsOwn_data();
    void fileLaunchWithoutCacheFolderKeepsToItsOwn();
    void toolkitOptionIsAFileName_data();
    void toolkitOptionIsAFileName();
    void missingFileArgumentShowsMessageAndKeepsWallpaper();
    void fifoFileArgumentShowsMessage_data();
    void fifoFileArgumentShowsMessage();
    void secondInstanceRefusedButFileLaunchWorks();
    void lockWithoutLiveOwnerRefusesNothing_data();
    void lockWithoutLiveOwnerRefusesNothing();
    void withoutDisplayTheMessageIsWrittenOut();
    void noLockAnywhereSaysSoAndStarts();
    void endSignalShutsDownInOrder_data();
    void endSignalShutsDownInOrder();
    void endSignalDropsUnstoredListWithoutAsking();
    void endSignalCutsTheChangeOnceSound();
    void endSignalDuringAStartUpMessage_data();
    void endSignalDuringAStartUpMessage();
    void unreachableDisplayEndsWithMessage_data();
    void unreachableDisplayEndsWithMessage();
    void changeOnceWithEmptyListsEndsWithoutDisplay();
    void displayGoingAwayEndsCleanly_data();
    void displayGoingAwayEndsCleanly();
    void gnomeKeyfileBackend();
};

void TestLaunch::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
}

void TestLaunch::init()
{
    // init() runs before each data row as well, so rows do not share a store: the first gets
    // config1, work1 and audio1.raw, the next config2 and so on. The audio file is only named
    // here, not made.
    static int n = 0;
    ++n;
    home.config = home.filePath(QStringLiteral("config%1").arg(n));
    work = home.filePath(QStringLiteral("work%1").arg(n));
    home.audio = home.filePath(QStringLiteral("audio%1.raw").arg(n));
    QDir().mkpath(home.config);
    QDir().mkpath(work);
}

void TestLaunch::changeOnceResumesAndPlaysToTheEnd()
{
    const QString red = makeScreenBitmap(work + "/red.bmp", QColor(255, 0, 0));
    const QString blue = makeScreenBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    QTemporaryDir tmp;
    const QByteArray green = fileBytes(makeScreenBitmap(tmp.filePath("g.bmp"), QColor(0, 255, 0)));
    // The text file stands first, so the program has to pass over a member that is not a picture.
    // The picture's stored name has a backslash path, and neither that name nor the temporary one
    // may be left in the work folder afterwards.
    lzhw::write(work + "/greens.lzh", {{"readme.txt", "x"}, {"pics\\green.bmp", green}});
    const QByteArray pcm = RampSamples(4410);
    QVERIFY(writeFile(work + "/ding.wav", WaveBytes(Format{}, pcm)));
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + red.toUtf8() + "\nBMPFileName2=" + work.toUtf8() +
               "/greens.lzh\nBMPFileName3=" + blue.toUtf8() + "\nBMPLastFile=" + work.toUtf8() +
               "/greens.lzh\n[LX_WAV]\nWAVFileName1=" + work.toUtf8() + "/ding.wav\n");
    // BMPLastFile names the second of three entries, so this run shows the archive's green picture
    // and stores the third, blue, as the next. The sound list has one entry, so its next entry is
    // the same file again.
    QCOMPARE(run({"/s"}), 0);
    QCOMPARE(rootPixel(), QColor(0, 255, 0));
    QCOMPARE(stored("LX_BMP/BMPLastFile"), blue);
    QCOMPARE(stored("LX_WAV/WAVLastFile"), work + "/ding.wav");
    // Played to its end: the whole wave is in the audio output.
    QVERIFY(fileBytes(home.audio).contains(pcm.mid(pcm.size() - 2000)));
    // Head and tail are searched for separately; finding both shows that the sound was neither
    // started late nor cut short. The middle is not compared.
    QVERIFY(fileBytes(home.audio).contains(pcm.left(2000)));
    QVERIFY(!QFile::exists(work + "/lx_tesk.tmp"));
    QVERIFY(!QFile::exists(work + "/green.bmp"));
}

void TestLaunch::changeOnceOffersRemovalAndStoresTheList()
{
    const QString blue = makeScreenBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + work.toUtf8() + "/gone.bmp\nBMPFileName2=" +
               blue.toUtf8() + "\n");
    QProcess p;
    StartLumavex(p, env(), {"/s"});
    QVERIFY(waitForWindow("Lumavex!"));
    QVERIFY(answerUntilFinished(p, "Lumavex!")); // Yes is the default button
    QCOMPARE(p.exitCode(), 1); // the wallpaper did not change
    QVERIFY(rootPixel() != QColor(0, 0, 255)); // no wallpaper after the failure
    QCOMPARE(stored("LX_BMP/BMPFileName1"), blue);
    QVERIFY(stored("LX_BMP/BMPFileName2").isEmpty());
    // The removal leaves the position on the entry that followed the dropped one.
    QCOMPARE(stored("LX_BMP/BMPLastFile"), blue);
}

void TestLaunch::fileArgumentSetsBitmap()
{
    const QString pic = makeScreenBitmap(work + "/a picture.bmp", QColor(10, 200, 30));
    // The name is split at its blank, as an unquoted shell argument would be. The program has to
    // join "a" and "picture.bmp" with a blank to find the file.
    QCOMPARE(run({work + "/a", "picture.bmp"}), 0);
    QCOMPARE(rootPixel(), QColor(10, 200, 30));
    QVERIFY(!QFile::exists(home.ini())); // only read
}

void TestLaunch::fileArgumentSetsFirstArchiveMember()
{
    QTemporaryDir tmp;
    const QByteArray first = fileBytes(makeScreenBitmap(tmp.filePath("1.bmp"), QColor(200, 100, 0)));
    const QByteArray second = fileBytes(makeScreenBitmap(tmp.filePath("2.bmp"), QColor(0, 0, 0)));
    // The order of the members matters: both are pictures, and the colour checked below belongs to
    // the first. Swapping them would make the root black.
    lzhw::write(work + "/a.lzh", {{"first.bmp", first}, {"second.bmp", second}});
    // With the announcement off the launch runs without any toolkit at all.
    writeStore("[LX_ENV]\nMsgMode=0\nTmpDir=" + work.toUtf8() + "\n");
    QCOMPARE(run({work + "/a.lzh"}), 0);
    QCOMPARE(rootPixel(), QColor(200, 100, 0));
    QVERIFY(!QFile::exists(work + "/lx_tesk.tmp"));
    QVERIFY(!QFile::exists(work + "/first.bmp"));
}

void TestLaunch::fileLaunchWithoutCacheFolderKeepsToItsOwn_data()
{
    QTest::addColumn<bool>("runtimeDir");
    QTest::newRow("a folder of its own under the runtime folder") << true;
    QTest::newRow("no private folder at all: refused") << false;
}

// Nothing stored and no cache folder to be had (a file stands where it
// must be; root is not stopped by modes): the picture goes through a
// private folder of the launch's own, never through "/" or the folder it
// was started in.
void TestLaunch::fileLaunchWithoutCacheFolderKeepsToItsOwn()
{
    QFETCH(bool, runtimeDir);
    QTemporaryDir tmp, cwd;
    lzhw::write(work + "/a.lzh", {{"a.bmp", fileBytes(makeScreenBitmap(tmp.filePath("a.bmp"), QColor(40, 80, 160)))}});
    QVERIFY(writeFile(home.filePath("blocked-cache"), "a file, not a folder"));
    QProcessEnvironment e = runtimeDir ? env() : headlessEnv();
    e.insert("XDG_CACHE_HOME", home.filePath("blocked-cache"));
    if (!runtimeDir)
        e.remove("XDG_RUNTIME_DIR");
    // What is written and removed again shows only as a change of the folder.
    QFileSystemWatcher watch({"/", cwd.path(), home.run});
    QSignalSpy changed(&watch, &QFileSystemWatcher::directoryChanged);
    QProcess p;
    QVERIFY(StartLumavex(p, e, {work + "/a.lzh"}, cwd.path()));
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
    QTest::qWait(200);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QStringList touched;
    for (const QList<QVariant>& c : changed)
        touched << c.at(0).toString();
    touched.removeDuplicates();
    QCOMPARE(touched, runtimeDir ? QStringList{home.run} : QStringList{});
    if (runtimeDir) {
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(rootPixel(), QColor(40, 80, 160));
    } else {
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘ ") + home.filePath("blocked-cache/lumavex")), qPrintable(err));
    }
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{});
    // Earlier launches leave their lock there; the folder of this one is gone.
    QCOMPARE(QDir(home.run).entryList({"lumavex-*"}, QDir::Dirs | QDir::Hidden | QDir::System), QStringList{});
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{"a.lzh"});
    QVERIFY(!QFile::exists(home.ini()));
}

void TestLaunch::toolkitOptionIsAFileName_data()
{
    // The arguments, one file name when joined by blanks.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("-display") << QStringList{"-display"};
    QTest::newRow("-display x.bmp") << QStringList{"-display", "x.bmp"};
    QTest::newRow("-platform y") << QStringList{"-platform", "y"};
    QTest::newRow("-style=x") << QStringList{"-style=x"};
}

void TestLaunch::toolkitOptionIsAFileName()
{
    QFETCH(QStringList, args);
    // The announcement is on (the default), so the toolkit starts.
    writeStore("[LX_ENV]\nTmpDir=" + work.toUtf8() + "\n");
    // The file is named exactly like the joined arguments, for example "-display x.bmp". If the
    // toolkit took the option out of the arguments, the program would look for another name and
    // the colour would not appear. Two of the rows have no .bmp ending, and their pictures must be
    // set as well.
    makeScreenBitmap(work + "/" + args.join(' '), QColor(70, 20, 140));
    // The names are relative, so the launch has to run in the work folder.
    QCOMPARE(run(args, {}, 30000, work), 0);
    QCOMPARE(rootPixel(), QColor(70, 20, 140));
}

void TestLaunch::missingFileArgumentShowsMessageAndKeepsWallpaper()
{
    const QString pic = makeScreenBitmap(work + "/before.bmp", QColor(50, 60, 70));
    // A first launch puts a known colour on the desktop. Without it, "unchanged" would have
    // nothing to be compared with, both while the box stands and after it is answered.
    QCOMPARE(run({pic}), 0);
    QProcess p;
    StartLumavex(p, env(), {work + "/missing.bmp"});
    QVERIFY(waitForWindow("Lumavex!"));
    QCOMPARE(rootPixel(), QColor(50, 60, 70));
    QVERIFY(answerUntilFinished(p, "Lumavex!"));
    QCOMPARE(p.exitCode(), 1); // so that a script can tell
    QCOMPARE(rootPixel(), QColor(50, 60, 70));
}

void TestLaunch::fifoFileArgumentShowsMessage_data()
{
    QTest::addColumn<QString>("name");
    // The two endings send the name down the picture path and the archive path, each of which has
    // to cope with a FIFO.
    QTest::newRow("picture") << "x.bmp";
    QTest::newRow("archive") << "x.lzh";
}

// A FIFO is a file that cannot be opened: the message comes, and the launch
// ends when it is answered.
void TestLaunch::fifoFileArgumentShowsMessage()
{
    QFETCH(QString, name);
    const QString fifo = work + u'/' + name;
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A plain open of a FIFO for reading waits until a writer comes, which would hang the launch
    // for good. The guard has to stand before the process starts.
    FifoHangGuard guard({fifo});
    QProcess p;
    StartLumavex(p, env(), {fifo});
    QVERIFY(waitForWindow("Lumavex!"));
    QVERIFY(answerUntilFinished(p, "Lumavex!"));
    // Asked once the process has ended. A true result counts as failure even though the box did
    // appear.
    QVERIFY2(!guard.stop(), "blocked opening the FIFO");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);

    // Without a display the same message is written out.
    FifoHangGuard again({fifo});
    QProcess headless;
    StartLumavex(headless, headlessEnv(), {fifo});
    QVERIFY(headless.waitForFinished(30000));
    QVERIFY2(!again.stop(), "blocked opening the FIFO");
    QVERIFY(QString::fromUtf8(headless.readAllStandardError()).contains("Lumavex!: " + name + " を開けません。"));
}

void TestLaunch::secondInstanceRefusedButFileLaunchWorks()
{
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nStartMode=0\nTmpDir=" + work.toUtf8() +
               "\n");
    QProcess first;
    StartLumavex(first, env(), {});
    QVERIFY(waitForWindowOf(first));

    QProcess second;
    StartLumavex(second, env(), {});
    QVERIFY(refusalShown(second));

    const QString pic = makeScreenBitmap(work + "/while.bmp", QColor(1, 2, 250));
    // The file launch runs while the first instance and the refused second one are both alive, so
    // it must neither need the lock nor disturb its owner.
    QCOMPARE(run({pic}), 0);
    QCOMPARE(rootPixel(), QColor(1, 2, 250));

    second.kill();
    second.waitForFinished();
    // A killed process cannot tidy up, so its lock file may still be there at the next start.
    // Waiting for the end makes sure that the recorded owner is really gone by then.
    first.kill();
    first.waitForFinished();
}

void TestLaunch::lockWithoutLiveOwnerRefusesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The length counts the four leading bytes and the twelve characters after them; it has to
    // follow when the text changes.
    QTest::newRow("garbage") << QByteArray("\x7f\x45\x4c\x46 not a lock\n", 16);
    // A pid above the kernel's largest never runs.
    QTest::newRow("a dead pid") << "4194305\nlumavex\n" + QSysInfo::machineHostName().toUtf8() + "\n";
}

void TestLaunch::lockWithoutLiveOwnerRefusesNothing()
{
    QFETCH(QByteArray, content);
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nStartMode=0\nTmpDir=" + work.toUtf8() + "\n");
    // The path has to be the one the program itself uses, with the effective user id in the name.
    // The pid comparison below would fail if the two differed.
    const QString lock = home.run + QStringLiteral("/lumavex-%1.lock").arg(geteuid());
    QVERIFY(writeFile(lock, content));
    QProcess first;
    first.setProcessEnvironment(env());
    first.start(LX_LUMAVEX, QStringList{});
    QVERIFY(waitForWindowOf(first));
    // The first line now holds the new process's pid. This shows that the stale lock was taken
    // over, not just ignored, and it is what lets the next start be refused.
    QCOMPARE(fileBytes(lock).split('\n').value(0), QByteArray::number(first.processId()));
    // Now the lock has a live owner: the next start is refused.
    QProcess second;
    second.setProcessEnvironment(env());
    second.start(LX_LUMAVEX, QStringList{});
    QVERIFY(refusalShown(second));
    second.kill();
    second.waitForFinished();
    first.kill();
    first.waitForFinished();
}

void TestLaunch::withoutDisplayTheMessageIsWrittenOut()
{
    // The whole of standard error is compared below, not just searched, so a single extra warning
    // from the toolkit fails the test.
    QProcess p;
    StartLumavex(p, headlessEnv(), {work + "/gone.bmp"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // With the announcement on (the default), still nothing but the message.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QStringLiteral("Lumavex!: gone.bmp を開けません。\n"));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
}

// Where no lock can be made, the start says so and goes on unguarded.
void TestLaunch::noLockAnywhereSaysSoAndStarts()
{
    if (QFileInfo::exists(QStringLiteral("/run/user/%1").arg(geteuid())))
        QSKIP("this system has a session directory to lock in");
    const QString pic = makeBitmap(work + "/a.bmp", QColor(1, 2, 3));
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.toUtf8() + "\n[LX_BMP]\nBMPFileName1=" +
               pic.toUtf8() + "\n");
    QVERIFY(writeFile(work + "/cache", "a file where the cache directory belongs"));
    QProcessEnvironment e = headlessEnv();
    e.remove("XDG_RUNTIME_DIR");
    e.insert("XDG_CACHE_HOME", work + "/cache");
    QProcess p;
    StartLumavex(p, e, {"/s"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype told = err.indexOf(
        QStringLiteral("Lumavex!: ロックファイルを作成できません。\n二重起動を確認せずに起動します。\n"));
    QVERIFY2(told >= 0, qPrintable(err));
    // The change of "/s" came after it: without a display it fails.
    QVERIFY2(err.indexOf(QStringLiteral("Lumavex!: a.bmp を開けません。")) > told, qPrintable(err));
}

void TestLaunch::endSignalShutsDownInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestLaunch::endSignalShutsDownInOrder()
{
    QFETCH(int, signal);
    QTemporaryDir tmp;
    // The signal number is part of the colour: (90, 15, 90) for SIGTERM, (90, 1, 90) for SIGHUP,
    // (90, 2, 90) for SIGINT. The wait for the pixel thus cannot be met by the picture that the
    // row before left on the desktop.
    lzhw::write(work + "/pics.lzh",
                {{"a.bmp", fileBytes(makeScreenBitmap(tmp.filePath("a.bmp"), QColor(90, signal, 90)))}});
    const QString blue = makeScreenBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    // The change at start extracts the archive's picture into the working directory.
    // NameMode 0: the minimised window keeps the caption it is looked for by.
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nNameMode=0\nStartMode=1\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + work.toUtf8() + "/pics.lzh\nBMPFileName2=" +
               blue.toUtf8() + "\nBMPFileDir=" + tmp.path().toUtf8() + "\n");
    QProcess p;
    StartLumavex(p, env(), {});
    QVERIFY(waitForWindowOf(p));
    // The signal must not be sent before the picture is up, or it would interrupt the change at
    // start. The extracted file is there while the program runs and has to be gone after the end.
    QTRY_COMPARE_WITH_TIMEOUT(rootPixel(), QColor(90, signal, 90), 15000);
    QVERIFY(QFile::exists(work + "/lx_tesk.tmp"));
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    // A process that dies of the signal itself is reported as a crash, so a normal exit with code
    // 0 shows that the program caught the signal and ended by its own path.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(stored("LX_BMP/BMPLastFile"), blue); // the entry that comes next
    QCOMPARE(stored("LX_BMP/BMPFileDir"), tmp.path());
    QVERIFY(!QFile::exists(work + "/lx_tesk.tmp"));
    QVERIFY(!QFile::exists(work + "/lx_wav.tmp"));
}

void TestLaunch::endSignalDropsUnstoredListWithoutAsking()
{
    const QString blue = makeScreenBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    // NameMode 0: the minimised window keeps the caption it is looked for by.
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nNameMode=0\nStartMode=1\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + work.toUtf8() + "/gone.bmp\nBMPFileName2=" +
               blue.toUtf8() + "\n");
    QProcess p;
    StartLumavex(p, env(), {});
    // The start-up change offers to remove the missing entry: Yes (the default)
    // leaves a changed list that is not stored.
    // The main window is not shown yet, so the box is the one visible window.
    const QByteArray display = qgetenv("DISPLAY");
    QStringList ids;
    // The assignment inside the condition keeps the list from the poll that succeeded, so the box
    // need not be looked up again.
    QTRY_VERIFY_WITH_TIMEOUT(!(ids = Visible("Lumavex!", display)).isEmpty(), 15000);
    const QString box = ids.constLast();
    // Pressed again while the box stays: a key can be lost as the box maps.
    QElapsedTimer t;
    t.start();
    // Watches for this one id, not the title, because the main window can appear under the same
    // caption once the box has closed.
    while (Visible("Lumavex!", display).contains(box) && t.elapsed() < 20000) {
        pressReturnInWindow(box);
        QTest::qWait(500);
    }
    // The loop also ends when its 20 seconds are over, so the box's absence is checked again here.
    QVERIFY(!Visible("Lumavex!", display).contains(box));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(20000)); // no question holds it up
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The store still has the missing entry in first place, so the removal was dropped. The
    // position below was written all the same and names blue.bmp.
    QCOMPARE(stored("LX_BMP/BMPFileName1"), work + "/gone.bmp");
    QCOMPARE(stored("LX_BMP/BMPFileName2"), blue);
    QCOMPARE(stored("LX_BMP/BMPLastFile"), blue);
}

// A "/s" holds its thread until its sound has ended; a termination signal
// must not wait for it.
void TestLaunch::endSignalCutsTheChangeOnceSound()
{
    // Five minutes at 8 kHz: allowed, and far longer than the test waits.
    const Format slow{8, 1, 8000, false};
    QVERIFY(writeFile(work + "/long.wav", WaveBytes(slow, QByteArray(8000 * 300, char(0x90)))));
    const QString blue = makeScreenBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + blue.toUtf8() + "\n[LX_WAV]\nWAVFileName1=" +
               work.toUtf8() + "/long.wav\n");
    QProcessEnvironment e = env();
    e.remove("SDL_DISKAUDIODELAY"); // the driver's own pace: about real time
    QProcess p;
    QVERIFY(StartLumavex(p, e, {"/s"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.audio).size() > 4000, 20000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY2(p.waitForFinished(5000), "the end waited for the sound");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(QFileInfo(home.audio).size() < 8000 * 60);
}

void TestLaunch::endSignalDuringAStartUpMessage_data()
{
    QTest::addColumn<bool>("refused"); // the box: a refused second start's, or the unreadable store's
    QTest::newRow("the settings file cannot be read") << false;
    QTest::newRow("a second start is refused") << true;
}

// A session end before the lists are loaded and shown: the start ends at
// once, the orderly way, with nothing to store and no question.
void TestLaunch::endSignalDuringAStartUpMessage()
{
    QFETCH(bool, refused);
    QProcess first;
    const auto ended = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished();
    });
    if (refused) {
        writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nStartMode=0\nTmpDir=" + work.toUtf8() + "\n");
        StartLumavex(first, env(), {});
        QVERIFY(waitForWindowOf(first));
    } else {
        QVERIFY(QDir().mkpath(home.ini())); // no regular file: it cannot be read
    }
    QProcess p;
    StartLumavex(p, env(), {});
    QVERIFY(WaitFor([&] {
        return !WindowsOf(p).isEmpty() && Visible("Lumavex!").size() == (refused ? 2 : 1);
    }));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    if (refused)
        QCOMPARE(first.state(), QProcess::Running);
    else
        QVERIFY(QFileInfo(home.ini()).isDir());
}

void TestLaunch::unreachableDisplayEndsWithMessage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString gone = QStringLiteral("Lumavex!: gone.bmp を開けません。");
    const QString none = QStringLiteral("Lumavex!: ディスプレイに接続できません。");
    // "none": a display number of the test's own with no server behind it.
    QTest::newRow("file, no X server there") << QStringList{"gone.bmp"} << "none" << "" << 1 << gone;
    QTest::newRow("file, a Wayland socket that is gone") << QStringList{"gone.bmp"} << "" << "wayland-97" << 1 << gone;
    QTest::newRow("normal start, no X server there") << QStringList{} << "none" << "" << 1 << none;
    QTest::newRow("normal start, no display at all") << QStringList{} << "" << "" << 1 << none;
    // The X server runs, the screen named is not one of it.
    const QString noScreen = qEnvironmentVariable("DISPLAY").section(u'.', 0, 0) + QStringLiteral(".97");
    QTest::newRow("file, a screen the X server lacks") << QStringList{"gone.bmp"} << noScreen << "" << 1 << gone;
    QTest::newRow("normal start, a screen the X server lacks") << QStringList{} << noScreen << "" << 1 << none;
}

void TestLaunch::unreachableDisplayEndsWithMessage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QByteArray ini = "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nStartMode=1\nTmpDir=" + work.toUtf8() +
                           "\n[LX_BMP]\nBMPFileName1=" + work.toUtf8() + "/a.bmp\n";
    writeStore(ini);
    QProcessEnvironment e = headlessEnv();
    const NoXServer noServer;
    if (display == u"none") {
        QVERIFY(!noServer.name().isEmpty());
        display = QString::fromLatin1(noServer.name());
    }
    if (!display.isEmpty())
        e.insert("DISPLAY", display);
    if (!wayland.isEmpty())
        e.insert("WAYLAND_DISPLAY", wayland);
    QProcess p;
    StartLumavex(p, e, args, work);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(fileBytes(home.ini()), ini);
}

void TestLaunch::changeOnceWithEmptyListsEndsWithoutDisplay()
{
    const QByteArray ini = "[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.toUtf8() + "\n";
    writeStore(ini);
    QProcess p;
    p.setProcessEnvironment(headlessEnv());
    p.start(LX_LUMAVEX, {"/s"});
    // It turns into a normal start, which has nothing to show: it ends, so
    // the next start on the desktop finds no instance.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype asked = err.indexOf(QStringLiteral("Lumavex!: 壁紙リストを登録して下さい。"));
    // Checked before the order: a missing request would give -1, and then the display message at
    // any position would pass the comparison below.
    QVERIFY2(asked >= 0, qPrintable(err));
    QVERIFY2(err.indexOf(QStringLiteral("Lumavex!: ディスプレイに接続できません。")) > asked, qPrintable(err));
    QCOMPARE(fileBytes(home.ini()), ini);
}

void TestLaunch::displayGoingAwayEndsCleanly_data()
{
    QTest::addColumn<bool>("firstMissing");
    QTest::newRow("resume entries") << false;
    QTest::newRow("a list changed by a removal") << true;
}

void TestLaunch::displayGoingAwayEndsCleanly()
{
    QFETCH(bool, firstMissing);
    // A server of the test's own, which can be stopped without taking away the display that the
    // test program is connected to.
    PrivateXvfb xvfb("1024x768x24");
    QVERIFY(!xvfb.name().isEmpty());
    const QString red = makeBitmap(work + "/red.bmp", QColor(255, 0, 0));
    const QString blue = makeBitmap(work + "/blue.bmp", QColor(0, 0, 255));
    const QString first = firstMissing ? work + "/gone.bmp" : red;
    // NameMode 0: the minimised window keeps the caption it is looked for by.
    writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nNameMode=0\nStartMode=1\nTmpDir=" + work.toUtf8() +
               "\n[LX_BMP]\nBMPFileName1=" + first.toUtf8() + "\nBMPFileName2=" + blue.toUtf8() +
               "\nBMPLastFile=" + first.toUtf8() + "\nBMPFileDir=" + work.toUtf8() + "\n");
    QProcessEnvironment e = env();
    e.insert("DISPLAY", QString::fromLatin1(xvfb.name()));
    QProcess p;
    StartLumavex(p, e, {}, work);
    if (firstMissing) {
        // The removal question: Yes, the default button.
        QStringList ids;
        QTRY_VERIFY_WITH_TIMEOUT(!(ids = Visible("Lumavex!", xvfb.name())).isEmpty(), 20000);
        const QString box = ids.constLast();
        // xdotool has to talk to the private server, so pressReturnInWindow(), which runs with the
        // test's own DISPLAY, will not do here. The key is sent to the box by its id, with no
        // activation first.
        QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
        x.insert("DISPLAY", QString::fromLatin1(xvfb.name()));
        QElapsedTimer t;
        t.start();
        while (Visible("Lumavex!", xvfb.name()).contains(box) && t.elapsed() < 20000) {
            QProcess key;
            key.setProcessEnvironment(x);
            key.start("xdotool", {"key", "--window", box, "Return"});
            key.waitForFinished(5000);
            QTest::qWait(500);
        }
        QVERIFY(!Visible("Lumavex!", xvfb.name()).contains(box));
    }
    QVERIFY(waitForWindowOf(p, xvfb.name(), 20000));
    // A start that was about to fail gets time to do so. The check that follows makes sure the
    // program ends because of the stopped server and not before it.
    QTest::qWait(500);
    QCOMPARE(p.state(), QProcess::Running);

    xvfb.stop();
    QVERIFY2(p.waitForFinished(10000), "still running after its display went away");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Losing the display while running is an orderly end with code 0, unlike a normal start that
    // finds no display, which ends with 1.
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(stored("LX_BMP/BMPFileDir"), work);
    if (firstMissing) {
        // Stored without a question: nobody could answer one.
        QCOMPARE(stored("LX_BMP/BMPFileName1"), blue);
        QVERIFY(stored("LX_BMP/BMPFileName2").isEmpty());
        QCOMPARE(stored("LX_BMP/BMPLastFile"), blue);
    } else {
        QCOMPARE(stored("LX_BMP/BMPFileName1"), red);
        QCOMPARE(stored("LX_BMP/BMPLastFile"), blue); // the entry after the one shown
    }
}

void TestLaunch::gnomeKeyfileBackend()
{
    QProcess probe;
    probe.start("gsettings", {"list-keys", "org.gnome.desktop.background"});
    probe.waitForFinished();
    if (probe.exitCode() != 0)
        QSKIP("org.gnome.desktop.background is not installed");
    QProcessEnvironment e = env();
    e.insert("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // GLib's keyfile backend keeps the settings in a file instead of dconf. The launch and get()
    // share this environment, so what one writes the other reads.
    e.insert("GSETTINGS_BACKEND", "keyfile");
    auto get = [&](const QString& key) {
        QProcess g;
        g.setProcessEnvironment(e);
        g.start("gsettings", {"get", "org.gnome.desktop.background", key});
        g.waitForFinished();
        return QString::fromUtf8(g.readAllStandardOutput()).trimmed();
    };
    const QString pic = makeScreenBitmap(work + "/g.bmp", QColor(9, 9, 9));
    QCOMPARE(run({pic}, e), 0);
    // gsettings prints a string value in single quotes, so the expected text carries them too.
    const QString uri = "'" + QUrl::fromLocalFile(pic).toString(QUrl::FullyEncoded) + "'";
    QCOMPARE(get("picture-uri"), uri);
    QCOMPARE(get("picture-uri-dark"), uri);

    QTemporaryDir tmp;
    lzhw::write(work + "/g.lzh",
                {{"in.bmp", fileBytes(makeScreenBitmap(tmp.filePath("x.bmp"), QColor(3, 4, 5)))}});
    writeStore("[LX_ENV]\nTmpDir=" + work.toUtf8() + "\n");
    QCOMPARE(run({work + "/g.lzh"}, e), 0);
    // The desktop opens the file behind this URI by itself, possibly long after the launch has
    // ended. The temporary lx_tesk.tmp is deleted, so the URI has to name a copy in the cache
    // folder that stays.
    const QString kept = get("picture-uri");
    QVERIFY2(kept.contains(home.cache + "/lumavex/"), qPrintable(kept));
    QVERIFY(!kept.contains("lx_tesk.tmp"));
    // Takes off the two quotes: a text of n characters gives the n - 2 after the first.
    const QString keptPath = QUrl(kept.mid(1, kept.size() - 2)).toLocalFile();
    QCOMPARE(QImage(keptPath).pixelColor(5, 5), QColor(3, 4, 5));
    QVERIFY(!QFile::exists(work + "/lx_tesk.tmp"));
}

// The variant with an application object is needed here, because rootPixel() asks QGuiApplication
// for the screen.
QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
