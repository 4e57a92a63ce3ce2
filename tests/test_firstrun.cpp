// Where things go when nothing is stored yet: the real binary started as
// from the menu (in the home folder) under a fresh HOME. The working folder
// is the program's own under the cache directory (0700), the browser opens
// in the user's pictures folder (else the home folder); stored values stay.

#include "e2e.h"
#include "lzh_writer.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>

class TestFirstRun : public QObject {
    Q_OBJECT
    std::unique_ptr<ChildHome> child;
    QString home;

    // The folders the program finds by itself below HOME: no XDG_CONFIG_HOME.
    QProcessEnvironment env(const QString& cacheHome) const
    {
        QProcessEnvironment e = child->environment();
        e.insert("HOME", home);
        e.remove("XDG_CONFIG_HOME");
        if (cacheHome.isEmpty())
            e.remove("XDG_CACHE_HOME");
        else
            e.insert("XDG_CACHE_HOME", home + u'/' + cacheHome);
        e.remove("SWAYSOCK");
        return e;
    }

private slots:
    void init();
    void normalStart_data();
    void normalStart();
    void fileLaunchBeforeAnyStart();
    void storeWithoutMarkerKeptAside_data();
    void storeWithoutMarkerKeptAside();
};

void TestFirstRun::init()
{
    child = std::make_unique<ChildHome>();
    home = child->path();
}

void TestFirstRun::normalStart_data()
{
    QTest::addColumn<QString>("cacheHome");   // XDG_CACHE_HOME below HOME, or unset
    QTest::addColumn<QStringList>("folders"); // made below HOME first
    QTest::addColumn<QByteArray>("userDirs"); // ~/.config/user-dirs.dirs
    QTest::addColumn<QByteArray>("store");    // "@HOME" stands for HOME
    QTest::addColumn<QString>("tmpDir");      // expected, below HOME ("" is HOME)
    QTest::addColumn<QString>("bmpFileDir");

    QTest::newRow("no pictures folder") << "" << QStringList{} << QByteArray() << QByteArray()
                                        << ".cache/lumavex" << "";
    QTest::newRow("~/Pictures") << "" << QStringList{"Pictures"} << QByteArray() << QByteArray()
                                << ".cache/lumavex" << "Pictures";
    QTest::newRow("xdg-user-dirs names it")
        << "" << QStringList{"Pictures", "写真"}
        << QByteArray("XDG_PICTURES_DIR=\"$HOME/写真\"\n") << QByteArray() << ".cache/lumavex"
        << "写真";
    QTest::newRow("xdg-user-dirs names a folder that is gone")
        << "" << QStringList{} << QByteArray("XDG_PICTURES_DIR=\"$HOME/gone\"\n") << QByteArray()
        << ".cache/lumavex" << "";
    QTest::newRow("XDG_CACHE_HOME") << "cache" << QStringList{"Pictures"} << QByteArray()
                                    << QByteArray() << "cache/lumavex" << "Pictures";
    // Not a folder of ours: the folder it was started in, as before.
    QTest::newRow("cache folder is a file") << "" << QStringList{".cache"} << QByteArray()
                                            << QByteArray() << "" << "";
    QTest::newRow("stored values stay")
        << "" << QStringList{"Pictures", "work", "pics"} << QByteArray()
        << QByteArray("[LX_ENV]\nLumavex=Win32\nTmpDir=@HOME/work\n[LX_BMP]\nBMPFileDir=@HOME/pics\n")
        << "work" << "pics";
}

void TestFirstRun::normalStart()
{
    QFETCH(QString, cacheHome);
    QFETCH(QStringList, folders);
    QFETCH(QByteArray, userDirs);
    QFETCH(QByteArray, store);
    QFETCH(QString, tmpDir);
    QFETCH(QString, bmpFileDir);
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    for (const QString& f : folders)
        QVERIFY(QDir(home).mkpath(f));
    if (QTest::currentDataTag() == QByteArray("cache folder is a file"))
        QVERIFY(writeFile(home + "/.cache/lumavex", "not a folder"));
    QDir(home).mkpath(".config/Lumavex");
    if (!userDirs.isEmpty())
        QVERIFY(writeFile(home + "/.config/user-dirs.dirs", userDirs));
    if (!store.isEmpty())
        QVERIFY(writeFile(child->ini(), store.replace("@HOME", home.toUtf8())));
    const auto below = [this](const QString& rel) { return rel.isEmpty() ? home : home + u'/' + rel; };

    QProcess p;
    StartLumavex(p, env(cacheHome), {}, home); // as from the menu or at login
    // Both lists are empty: the set-up ends by showing the window. The
    // browser's folder is stored when the program ends.
    QProcess shown;
    shown.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                            QString::number(p.processId())});
    QVERIFY(shown.waitForFinished(20000));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(child->stored("LX_ENV/TmpDir"), below(tmpDir));
    QCOMPARE(child->stored("LX_BMP/BMPFileDir"), below(bmpFileDir));
    if (tmpDir.endsWith("lumavex")) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(below(tmpDir)).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
}

void TestFirstRun::fileLaunchBeforeAnyStart()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    // "Open with" on an archive before the program ever ran: its picture is
    // extracted into the program's own folder, set, and deleted again.
    QTemporaryDir tmp;
    const QByteArray bmp = fileBytes(makeBitmap(tmp.filePath("p.bmp"), Qt::darkMagenta));
    QVERIFY(lzhw::write(home + "/pics.lzh", {{"p.bmp", bmp}}));
    QProcess p;
    StartLumavex(p, env({}), {home + "/pics.lzh"}, home);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFileInfo(home + "/.cache/lumavex").isDir());
    QVERIFY(!QFile::exists(home + "/.cache/lumavex/lx_tesk.tmp"));
    QVERIFY(!QFile::exists(home + "/lx_tesk.tmp"));
    QVERIFY(!QFile::exists(child->ini())); // a file launch stores nothing
}

void TestFirstRun::storeWithoutMarkerKeptAside_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<bool>("keptAside");
    QTest::newRow("a hand-written list")
        << QByteArray("[LX_BMP]\nBMPFileName1=/pics/a.bmp\nBMPFileName2=/pics/b.bmp\n") << true;
    QTest::newRow("another marker") << QByteArray("[LX_ENV]\nLumavex=Win16\nChangeTime1=30\n") << true;
    QTest::newRow("nothing but blanks") << QByteArray("\n  \n") << false;
}

// A store without the takeover marker is another's and is made anew, but
// kept beside it first; the start says so once, and the next start not again.
void TestFirstRun::storeWithoutMarkerKeptAside()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, keptAside);
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    const QString ini = child->ini();
    QVERIFY(QDir(home).mkpath(".config/Lumavex"));
    QVERIFY(writeFile(ini, store));
    const auto start = [this] {
        QProcess p;
        p.setProcessEnvironment(env({}));
        p.start(LX_BIN_DIR "/tests/helper_startup", {});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QString told =
        QStringLiteral("Lumavex!|設定ファイル %1 を Lumavex.ini.old として保存し、新しく作り直しました。|%2|OK")
            .arg(ini)
            .arg(int(QMessageBox::Information));
    QStringList boxes = start();
    QCOMPARE(boxes.last(), QStringLiteral("started"));
    QCOMPARE(boxes.count(told), keptAside ? 1 : 0);
    QCOMPARE(QFile::exists(ini + ".old"), keptAside);
    if (keptAside)
        QCOMPARE(fileBytes(ini + ".old"), store);
    QCOMPARE(child->stored("LX_ENV/Lumavex"), QStringLiteral("Win32"));
    QCOMPARE(child->stored("LX_BMP/BMPFileName1"), QString()); // made anew, as the rule says

    boxes = start();
    QCOMPARE(boxes.last(), QStringLiteral("started"));
    QCOMPARE(boxes.count(told), 0);
}

QTEST_GUILESS_MAIN(TestFirstRun)
#include "test_firstrun.moc"
