// The settings file on a real, small file system (a 64 KiB tmpfs) that is
// full or nearly so: every save fails cleanly, the old file stays byte for
// byte, no temporary file is left, and each caller shows its failure message.
// Then what a start tells the user about a settings file it cannot read.

#include "e2e.h"
#include "editorwindow.h"
#include "frmoption.h"
#include "msgbox.h"
#include "otheruser.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString BmpFailed = QStringLiteral("壁紙リストの登録に失敗しました。");
const QString WavFailed = QStringLiteral("サウンドリストの登録に失敗しました。");
const QString OptionsFailed = QStringLiteral("設定内容の登録に失敗しました。");
const QString Unreadable =
    QStringLiteral("設定ファイル %1 を読み込めません。\n設定は変更されません。");

// A tmpfs of 64 KiB mounted for one case (needs root).
struct SmallDisk {
    QTemporaryDir base;
    QString root = base.filePath("config");
    QString filler = base.filePath("config/filler");
    bool mounted = false;

    SmallDisk()
    {
        QDir().mkpath(root);
        mounted = ::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs",
                          MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(root).constData(), MNT_DETACH);
    }
    qint64 freeBytes() const
    {
        struct statvfs st;
        return ::statvfs(QFile::encodeName(root).constData(), &st) == 0
            ? qint64(st.f_bavail) * qint64(st.f_frsize)
            : -1;
    }
    // Fills the disk to the last byte, then gives `leave` bytes back.
    bool fill(qint64 leave) const
    {
        const int fd = ::open(QFile::encodeName(filler).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const off_t full = ::lseek(fd, 0, SEEK_END);
        const bool ok = ::ftruncate(fd, full - leave) == 0;
        return ::close(fd) == 0 && ok && freeBytes() == leave;
    }
    void empty() const { QFile::remove(filler); }
};

QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestStoreDisk : public QObject {
    Q_OBJECT
    std::unique_ptr<EditorWindow> win;
    std::unique_ptr<SmallDisk> disk;
    QString ini;
    QString storeHome; // XDG_CONFIG_HOME of the case

    // Both lists full of real files and every setting, stored by the program
    // on the small disk: a file of about 7 KiB.
    void storeEverything()
    {
        AppState& a = App();
        QStringList pictures, sounds;
        for (int i = 1; i <= 100; ++i)
            pictures << win->file(QStringLiteral("wallpaper %1 of the long list.bmp").arg(i));
        const QString wave = win->folder.filePath("chime.wav");
        QVERIFY(writeFile(wave, WaveBytes(Format{}, RampSamples(441))));
        for (int i = 0; i < 30; ++i)
            sounds << wave;
        SetTestList(0, pictures);
        SetTestList(1, sounds);
        a.BmpLastFile = pictures[0];
        a.MsgMode = 0;
        a.IconMode = 0;
        QVERIFY(SaveWholeStore());
        QVERIFY(fileBytes(ini).size() > 4096); // more than the free space left below
    }

    // Runs one save the way its caller does; returns the messages shown.
    QStringList runSave(const QString& how)
    {
        AppState& a = App();
        BoxAnswerer boxes;
        if (how == u"wallpaper list") {
            a.BmpFiles.set(0, win->file("new picture.bmp"));
            a.BmpListDirty = true;
            RegisterCurrentList();
        } else if (how == u"sound list") {
            a.ListMode = 1;
            a.WavFiles.set(0, win->folder.filePath("new sound.wav"));
            a.WavListDirty = true;
            RegisterCurrentList();
        } else if (how == u"options") {
            QTimer::singleShot(0, [] {
                frmOption& d = *OptionsDialog();
                d.chkRanMode->click();
                d.cmdOK->click();
                d.hide();
            });
            ShowOptionsDialog();
        } else if (how == u"last places") {
            a.BmpLastFile = a.BmpFiles.at(5);
            if (!SaveLastPlaces())
                return {"failed, silently"};
        } else if (how == u"shutdown") {
            return runProgram(LX_BIN_DIR "/tests/helper_shutdown", {"normal", "b", "y"});
        } else if (how == u"/s") {
            return runProgram(LX_LUMAVEX, {"/s"});
        }
        QStringList texts;
        for (const SeenBox& b : boxes.seen)
            texts << b.text;
        return texts;
    }

    // A child process on the store in config.
    QProcessEnvironment childEnvironment(const QString& config) const
    {
        return ChildEnvironment(config, win->folder.filePath("cache"), win->folder.path(),
                                win->folder.filePath("audio.raw"));
    }

    // A whole process on the same store: its standard output and error,
    // line by line, and its exit status.
    QStringList runProgram(const QString& program, const QStringList& args)
    {
        QProcessEnvironment e = childEnvironment(storeHome);
        if (program == LX_LUMAVEX)
            e.remove("QT_QPA_PLATFORM"); // the real display of the test run
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(program, args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return {"hung"};
        }
        QStringList out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
                              .split(u'\n', Qt::SkipEmptyParts);
        out.removeIf([](const QString& l) { return !l.contains(QStringLiteral("失敗")); });
        out << (p.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed")
                                                      : QStringLiteral("exit %1").arg(p.exitCode()));
        return out;
    }

private slots:
    void initTestCase() { QuietOffscreen(); }
    void init();
    void cleanup();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void fileSizeLimitKeepsTheOldFile_data();
    void fileSizeLimitKeepsTheOldFile();
    void folderThatCannotBeSyncedStillSaves();
    void unreadableFileIsNamedAtStart_data();
    void unreadableFileIsNamedAtStart();
    void unreadableFileIsWrittenOutWithoutDisplay();
};

void TestStoreDisk::init()
{
    win = std::make_unique<EditorWindow>();
}

void TestStoreDisk::cleanup()
{
    win.reset();
    disk.reset();
}

void TestStoreDisk::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("left"); // bytes free while saving
    QTest::addColumn<QStringList>("shown");
    const QList<QPair<const char*, QStringList>> saves = {
        {"wallpaper list", {BmpFailed}},
        {"sound list", {WavFailed}},
        {"options", {OptionsFailed}},
        {"last places", {"failed, silently"}}, // the resume entries are stored without a word
        {"shutdown", {"壁紙リストの登録に失敗しました。|2|OK", "exit 0"}},
        {"/s", {"exit 0"}},
    };
    for (const auto& [how, shown] : saves) {
        QTest::addRow("%s, no space", how) << QString::fromLatin1(how) << qint64(0) << shown;
        QTest::addRow("%s, 4 KiB free", how) << QString::fromLatin1(how) << qint64(4096) << shown;
    }
}

void TestStoreDisk::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(qint64, left);
    QFETCH(QStringList, shown);
    if (how == u"/s" && qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the one-shot change needs the X server of the test run");
    disk = std::make_unique<SmallDisk>();
    if (!disk->mounted)
        QSKIP("mounting a tmpfs was refused (needs root): the full-disk cases cannot run");
    storeHome = disk->root;
    qputenv("XDG_CONFIG_HOME", disk->root.toUtf8());
    ReloadSettingsStore();
    ini = disk->root + "/Lumavex/Lumavex.ini";
    storeEverything();
    const QByteArray before = fileBytes(ini);
    QVERIFY(disk->fill(left));

    QCOMPARE(runSave(how), shown);
    QCOMPARE(fileBytes(ini), before);
    QCOMPARE(FilesIn(disk->root + "/Lumavex"), QStringList{"Lumavex.ini"});

    if (how == u"shutdown" || how == u"/s")
        return; // their process has ended
    // With room again, the next save writes every section whole, and only
    // what that save stores is new.
    disk->empty();
    App().BmpLastFile = App().BmpFiles.at(7);
    QVERIFY(SaveLastPlaces());
    QCOMPARE(FilesIn(disk->root + "/Lumavex"), QStringList{"Lumavex.ini"});
    const QByteArray after = fileBytes(ini);
    QVERIFY(after.contains("BMPLastFile=" + App().BmpFiles.at(7).toUtf8()));
    QCOMPARE(after.count("BMPFileName"), 100);
    QCOMPARE(after.count("WAVFileName"), 30);
    QVERIFY(after.contains("Lumavex=Win32"));
    QVERIFY(after.contains("RanMode=0"));
    QVERIFY(!after.contains("new "));
}

void TestStoreDisk::fileSizeLimitKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("options") << "options" << QStringList{OptionsFailed};
    QTest::newRow("wallpaper list") << "wallpaper list" << QStringList{BmpFailed};
    // The real program, which must not be ended by SIGXFSZ.
    QTest::newRow("/s") << "/s" << QStringList{"exit 0"};
}

// A file-size limit below the store's size (as prlimit --fsize sets it):
// the save fails like on a full disk, and no temporary file is left.
void TestStoreDisk::fileSizeLimitKeepsTheOldFile()
{
    QFETCH(QString, how);
    QFETCH(QStringList, shown);
    if (how == u"/s" && qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the one-shot change needs the X server of the test run");
    const QString config = win->folder.filePath("config");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    storeHome = config;
    ReloadSettingsStore();
    ini = config + "/Lumavex/Lumavex.ini";
    storeEverything();
    const QByteArray before = fileBytes(ini);

    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // In this process as in the program: the write fails instead of the
    // signal ending the test. A child gets the limit but the default action.
    const bool inProcess = how != u"/s";
    const auto oldAction = ::signal(SIGXFSZ, inProcess ? SIG_IGN : SIG_DFL);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QStringList seen = runSave(how);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldAction);

    QCOMPARE(seen, shown);
    QCOMPARE(fileBytes(ini), before);
    QCOMPARE(FilesIn(config + "/Lumavex"), QStringList{"Lumavex.ini"});
}

// A folder that can be written but not opened: the rename replaces the
// file, but the folder cannot be synced. That save has succeeded and says
// so, and a later save does not write the old value back.
void TestStoreDisk::folderThatCannotBeSyncedStillSaves()
{
    QTemporaryDir base;
    QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ExeGroup | QFile::ExeOther));
    const QString folder = base.filePath("Lumavex");
    ini = folder + "/Lumavex.ini";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(ini, "[LX_ENV]\nLumavex=Win32\nRanMode=0\nTmpDir=/tmp\n"));
    QVERIFY(GiveToVictim(folder) && GiveToVictim(ini));
    QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_CONFIG_HOME", base.path().toUtf8());
    QStringList seen;
    {
        ActingAsVictim victim;
        if (!victim.ok())
            QSKIP("needs root to be another user: root opens any folder");
        ReloadSettingsStore();
        LoadAllSettings();
        QCOMPARE(App().RanMode, 0);
        seen = runSave("options");
        QVERIFY(SaveLastPlaces());
    }
    QCOMPARE(seen, QStringList{QStringLiteral("設定内容を登録しました。")});
    QCOMPARE(App().RanMode, 1);
    QVERIFY(fileBytes(ini).contains("RanMode=1"));
    QCOMPARE(FilesIn(folder), QStringList{"Lumavex.ini"});
}

void TestStoreDisk::unreadableFileIsNamedAtStart_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("how");
    for (const char* how : {"too large", "directory", "file in place of its folder"}) {
        QTest::addRow("normal start, %s", how) << "" << QString::fromLatin1(how);
        QTest::addRow("/s, %s", how) << "/s" << QString::fromLatin1(how);
    }
}

// A store that cannot be read is never replaced; the start says so once,
// naming the file, and runs on as with an empty store.
void TestStoreDisk::unreadableFileIsNamedAtStart()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, how);
    const QString config = win->folder.filePath("config");
    const QString path = config + "/Lumavex/Lumavex.ini";
    QDir().mkpath(config + "/Lumavex");
    if (how == u"too large") {
        QVERIFY(writeFile(path, "[LX_ENV]\nLumavex=Win32\n" + QByteArray(17 * 1024 * 1024, '#')));
    } else if (how == u"directory") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(QDir(config).rmdir("Lumavex"));
        QVERIFY(writeFile(config + "/Lumavex", "not a folder"));
    }
    const QByteArray before = fileBytes(path);

    QProcessEnvironment e = childEnvironment(config);
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(LX_BIN_DIR "/tests/helper_startup", commandLine.isEmpty() ? QStringList{} : QStringList{commandLine});
    QVERIFY(p.waitForFinished(30000));
    const QStringList boxes =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString told = QStringLiteral("Lumavex!|%1|%2|OK")
                             .arg(QString(Unreadable).arg(path).replace(u'\n', QStringLiteral("<br>")))
                             .arg(int(QMessageBox::Warning));
    QCOMPARE(boxes.value(0), told);
    QCOMPARE(boxes.count(told), 1);
    if (commandLine.isEmpty())
        QCOMPARE(boxes.last(), QStringLiteral("started"));
    else // nothing to change from: the usual request follows
        QCOMPARE(boxes.value(1).section(u'|', 1, 1), QStringLiteral("壁紙リストを登録して下さい。"));
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QFileInfo(path).isDir(), how == u"directory");
}

void TestStoreDisk::unreadableFileIsWrittenOutWithoutDisplay()
{
    const QString config = win->folder.filePath("config");
    const QString path = config + "/Lumavex/Lumavex.ini";
    QVERIFY(QDir().mkpath(path)); // a directory where the file must be
    const QProcessEnvironment e = WithoutDisplay(childEnvironment(config));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(LX_LUMAVEX, {"/s"});
    // Read until the request for a list that follows it, then end the run.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && !err.contains("壁紙リストを登録して下さい。")) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
        if (p.state() == QProcess::NotRunning)
            break;
    }
    p.kill();
    p.waitForFinished();
    err += p.readAllStandardError();
    const QByteArray told = "Lumavex!: " + QString(Unreadable).arg(path).toUtf8() + "\n";
    QCOMPARE(err.count(told), 1);
    QVERIFY(QFileInfo(path).isDir());
}

LX_OFFSCREEN_TEST_MAIN(TestStoreDisk)
#include "test_store_disk.moc"
