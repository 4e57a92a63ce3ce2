// Shutdown of a running program: the questions about unstored lists, the
// resume entries, the temporary files. Each case is a real child process,
// since a shutdown ends its process.

#include "lzh_writer.h"

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Runs a helper program as a child process against a throwaway configuration, then checks its
// output, its exit code and what it left on disk. The child finds its settings through
// XDG_CONFIG_HOME and its working directory through the TmpDir setting, both in temporary
// directories. The disk is examined after the child has ended, so the checks see the final state.
// One table varies which lists are changed and how the questions are answered, the other how the
// program ends.
class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void shutDown_data();
    void shutDown();
    void tempFilesGoWhateverShowsLast_data();
    void tempFilesGoWhateverShowsLast();
};

// In dirty, b marks the wallpaper list as changed and w the sound list. answers holds one letter
// per expected question, in the order asked: ny refuses the wallpaper list and accepts the sound
// list, so only wavStored is true.
void TestShutdown::shutDown_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("dirty");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("bmpStored");
    QTest::addColumn<bool>("wavStored");

    // Each string is one whole line of the child's output, so wording, button texts and order must
    // match exactly.
    const QString askBmp = "壁紙リストが登録されていません。<br>登録しますか？|4|はい(&Y),いいえ(&N)";
    const QString askWav = "サウンドリストが登録されていません。<br>登録しますか？|4|はい(&Y),いいえ(&N)";
    const QString failBmp = "壁紙リストの登録に失敗しました。|2|OK";
    const QString failWav = "サウンドリストの登録に失敗しました。|2|OK";
    QTest::newRow("nothing changed") << "normal" << "-" << "" << false << QStringList{} << false
                                     << false;
    QTest::newRow("wallpaper list, yes") << "normal" << "b" << "y" << false << QStringList{askBmp}
                                         << true << false;
    QTest::newRow("wallpaper list, no") << "normal" << "b" << "n" << false << QStringList{askBmp}
                                        << false << false;
    QTest::newRow("both, no then yes") << "normal" << "bw" << "ny" << false
                                       << QStringList{askBmp, askWav} << false << true;
    QTest::newRow("sound list only, yes") << "normal" << "w" << "y" << false
                                          << QStringList{askWav} << false << true;
    QTest::newRow("once stores without asking") << "once" << "bw" << "" << false << QStringList{}
                                                << true << true;
    // Both failure boxes are expected: a failed wallpaper store must not keep the sound list from
    // being tried.
    QTest::newRow("once, store fails") << "once" << "bw" << "" << true
                                       << QStringList{failBmp, failWav} << false << false;
    QTest::newRow("yes, store fails") << "normal" << "b" << "y" << true
                                      << QStringList{askBmp, failBmp} << false << false;
}

void TestShutdown::shutDown()
{
    QFETCH(QString, mode);
    QFETCH(QString, dirty);
    QFETCH(QString, answers);
    QFETCH(bool, broken);
    QFETCH(QStringList, boxes);
    QFETCH(bool, bmpStored);
    QFETCH(bool, wavStored);

    QTemporaryDir config, work;
    QDir().mkpath(config.path() + "/Lumavex");
    {
        // The inner block closes the file, and so flushes it, before the child starts.
        QFile ini(config.path() + "/Lumavex/Lumavex.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Two wallpapers and one sound are stored at the start, so an added entry would land in
        // BMPFileName3 or WAVFileName2.
        ini.write("[LX_ENV]\nLumavex=Win32\nTmpDir=" + work.path().toUtf8() +
                  "\n[LX_BMP]\nBMPFileName1=/p/a.bmp\nBMPFileName2=/p/b.bmp\n"
                  "BMPLastFile=/p/b.bmp\nBMPFileDir=/p\n"
                  "[LX_WAV]\nWAVFileName1=/w/a.wav\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    QStringList args{mode, dirty, answers};
    if (broken)
        args << "break";
    p.start(LX_BIN_DIR "/tests/helper_shutdown", args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // Dropping empty parts removes the piece after the last newline and lets a silent run compare
    // equal to an empty list.
    const QStringList seen =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(seen, boxes);

    QSettings s(config.path() + "/Lumavex/Lumavex.ini", QSettings::IniFormat);
    // A missing key reads as an empty string, so the comparison gives false, as the rows with a
    // refused or failed store expect.
    QCOMPARE(s.value("LX_BMP/BMPFileName3").toString() == "/new/added.bmp", bmpStored);
    QCOMPARE(s.value("LX_WAV/WAVFileName2").toString() == "/new/added.wav", wavStored);
    if (!broken) {
        // The resume entry names the entry at the index, even one whose
        // addition was dropped.
        QCOMPARE(s.value("LX_BMP/BMPLastFile").toString(),
                 dirty.contains('b') ? QStringLiteral("/new/added.bmp")
                                     : QStringLiteral("/p/b.bmp"));
        // The file written above has no WAVLastFile, so this entry can only come from the child.
        QCOMPARE(s.value("LX_WAV/WAVLastFile").toString(), QStringLiteral("/w/a.wav"));
        QCOMPARE(s.value("LX_BMP/BMPFileDir").toString(), QStringLiteral("/p"));
    }
    QVERIFY(!QFile::exists(work.filePath("lx_tesk.tmp")));
    QVERIFY(!QFile::exists(work.filePath("lx_wav.tmp")));
}

void TestShutdown::tempFilesGoWhateverShowsLast_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("code");
    // The exit button and the tray's exit both ask; the end signal drops.
    QTest::newRow("exit command") << "normal" << 0;
    QTest::newRow("end signal") << "signal" << 0;
    QTest::newRow("one-shot change") << "once" << 0;
    // Stands in for a display killed mid-change: the toolkit's or Xlib's
    // exit(1) on the broken connection, which may come before our shutdown
    // is through.
    QTest::newRow("exit on a lost X connection") << "lost" << 1;
}

// An archive entry, then a plain bitmap: the picture extracted first is
// still in the working directory when the program ends.
void TestShutdown::tempFilesGoWhateverShowsLast()
{
    QFETCH(QString, mode);
    QFETCH(int, code);
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    QTemporaryDir config, work;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QVERIFY(picture.save(work.filePath("plain.bmp"), "BMP"));
    QFile pic(work.filePath("plain.bmp"));
    QVERIFY(pic.open(QIODevice::ReadOnly));
    lzhw::write(work.filePath("pics.lzh"), {{"p.bmp", pic.readAll()}});
    QDir().mkpath(config.path() + "/Lumavex");
    {
        QFile ini(config.path() + "/Lumavex/Lumavex.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nTmpDir=" + work.path().toUtf8() +
                  "\n[LX_BMP]\nBMPFileName1=" + work.filePath("pics.lzh").toUtf8() +
                  "\nBMPFileName2=" + work.filePath("plain.bmp").toUtf8() + "\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("XDG_CURRENT_DESKTOP");
    p.setProcessEnvironment(env);
    // The dash and the empty string fill the dirty and answers places, so the scenario name
    // arrives as the fourth argument.
    p.start(LX_BIN_DIR "/tests/helper_shutdown", {mode, "-", "", "archive-then-plain"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), code);
    // Proves that the temporary file existed before the end; otherwise the directory check below
    // would also pass if it had never been made.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
             QStringLiteral("shown plain.bmp, lx_tesk.tmp there"));
    // Hidden entries, system entries and subdirectories are listed too, so a leftover under
    // another name also fails the case. The default sort by name gives the order compared here.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{"pics.lzh", "plain.bmp"}));
}

// This process needs only a core application; the display is for the child.
QTEST_GUILESS_MAIN(TestShutdown)
#include "test_shutdown.moc"
