// One whole session of the list editor with the real lumavex binary on the
// real X server and window manager, driven by pointer clicks and keys
// (xdotool) at the places the window's layout gives, and judged by the
// settings file and the window states the window manager reports.

#include "e2e.h"
#include "lzh_writer.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTest>

class TestEditorEndToEnd : public QObject {
    Q_OBJECT
    ChildHome home;
    QString main; // the main window's id
    int x0 = 0, y0 = 0;
    int shot = 0;

    QString stored(const QString& key) const { return home.stored(key); }

    // The client area below the menu bar, in screen pixels.
    void locate()
    {
        const QRect g = Geometry(main);
        x0 = g.x();
        y0 = g.y() + g.height() - 273;
    }
    void pointAt(int twipsX, int twipsY)
    {
        locate();
        // Not --sync: it waits for a motion that never comes when the pointer is there already.
        Xdo({"mousemove", QString::number(x0 + twipsX / 15), QString::number(y0 + twipsY / 15)});
    }
    // Every press and key is waited for until the program has handled it.
    void handled() { Handled(main); }
    void click(int twipsX, int twipsY)
    {
        pointAt(twipsX, twipsY);
        Xdo({"click", "1"});
        handled();
    }
    void key(const QString& k)
    {
        Xdo({"key", k});
        handled();
    }
    // Waits for a message box (a second window of that title) and answers it.
    // On a loaded machine a key pressed as the box maps can be lost, so the
    // key is pressed again for as long as the box stays.
    bool answerBox(const QString& keys)
    {
        if (!WaitFor([] { return Visible("Lumavex!").size() >= 2; }))
            return false;
        snap();
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QStringList ids = Visible("Lumavex!");
            if (ids.size() < 2)
                return true;
            for (const QString& id : ids)
                if (id != main)
                    Xdo({"windowactivate", "--sync", id});
            key(keys);
            if (WaitFor([] { return Visible("Lumavex!").size() < 2; }, 2000))
                return true;
        }
        return false;
    }
    void snap()
    {
        const QString dir = qEnvironmentVariable("LX_E2E_SHOTS");
        if (!dir.isEmpty())
            QProcess::execute("import", {"-window", "root", QStringLiteral("%1/e2e-%2.png").arg(dir).arg(++shot)});
    }

private slots:
    void wholeSession();
};

void TestEditorEndToEnd::wholeSession()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server");
    const QDir root(home.path());
    root.mkpath("pics");
    makeBitmap(home.filePath("pics/a.bmp"), Qt::red);
    makeBitmap(home.filePath("pics/b.bmp"), Qt::green);
    const QByteArray bmp = fileBytes(home.filePath("pics/a.bmp"));
    QVERIFY(lzhw::write(home.filePath("pics/c.lzh"), {{"inner.bmp", bmp}}));
    Format f;
    QVERIFY(writeFile(home.filePath("pics/s.wav"), WaveBytes(f, RampSamples(2000))));
    // No lists yet; the taskbar window rather than the tray icon, so that
    // registering minimises it.
    QVERIFY(home.writeStore("[LX_ENV]\nLumavex=Win32\nIconMode=0\nStartMode=0\nMsgMode=0\n"));

    QProcessEnvironment env = home.environment();
    env.insert("HOME", home.path()); // no pictures folder there: the browser starts in it
    QProcess app;
    QVERIFY(StartLumavex(app, env, {}, home.path()));
    QVERIFY(WaitFor([] { return Visible("Lumavex!").size() == 1; }));
    main = Visible("Lumavex!").first();
    QVERIFY(WaitFor([this] { return Geometry(main).width() == 424; }));
    Xdo({"windowactivate", "--sync", main});
    snap();

    // Into the fixtures folder: "[..]" is the first row, "[pics]" the second
    // (the other folders here are hidden ones, which the browser leaves out).
    click(2505 + 300, 1200 + 120);
    key("Down");
    key("Return");
    // Stored at set-up, none was there: the program's own folder.
    QCOMPARE(stored("LX_ENV/TmpDir"), home.filePath(".cache/lumavex"));
    // Two bitmaps from the file list: a double-click and Enter.
    pointAt(2505 + 300, 2280 + 120);
    Xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    handled();
    key("Down");
    key("Return");
    // The archive: the second file type, chosen with the keyboard from the
    // file list (a popup opened by a click may map only after the keys on a
    // loaded machine), then Enter on its only file.
    key("Tab");
    key("Down");
    click(2505 + 300, 2280 + 120);
    key("Return");
    snap();

    // Sound mode, one wave, and register it.
    click(5160 + 580, 885 + 170);
    click(2505 + 300, 2280 + 120);
    key("Return");
    click(5160 + 580, 540 + 170);
    QVERIFY(answerBox("Return")); // "サウンドリストを登録しました。"
    // Back in wallpaper mode: register the wallpaper list.
    click(5160 + 580, 540 + 170);
    QVERIFY(answerBox("Return")); // "壁紙リストを登録しました。"
    QVERIFY(WaitFor([this] { return WmState(main).contains("Iconic"); }));
    QVERIFY(WmState(main).contains("_NET_WM_STATE_HIDDEN"));
    snap();

    const QString pics = home.filePath("pics");
    const QStringList wallpapers{pics + "/a.bmp", pics + "/b.bmp", pics + "/c.lzh"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(stored(QStringLiteral("LX_BMP/BMPFileName%1").arg(i + 1)), wallpapers[i]);
    QCOMPARE(stored("LX_BMP/BMPFileName4"), QString());
    QCOMPARE(stored("LX_WAV/WAVFileName1"), pics + "/s.wav");
    QCOMPARE(stored("LX_WAV/WAVFileName2"), QString());

    // Restore, delete all (Yes), exit answering No: the stored list stays.
    Xdo({"windowactivate", "--sync", main});
    // Mapped again, then kept on the screen by the program: placed once its
    // frame is known.
    QVERIFY(WaitFor([this] { return Viewable(main) && OnScreen(SettledGeometry(main)); }));
    snap();
    click(60 + 400, 3750 + 170);
    QVERIFY(answerBox("Return")); // "全リストを削除しますか？", Yes is the default
    click(5160 + 580, 2265 + 170);
    QVERIFY(answerBox("alt+n")); // "壁紙リストが登録されていません。" - No
    // The process may have ended while the answer was being waited for.
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(15000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(stored(QStringLiteral("LX_BMP/BMPFileName%1").arg(i + 1)), wallpapers[i]);
    QCOMPARE(stored("LX_WAV/WAVFileName1"), pics + "/s.wav");
    QCOMPARE(stored("LX_BMP/BMPFileDir"), pics);
}

QTEST_GUILESS_MAIN(TestEditorEndToEnd)
#include "test_editor_e2e.moc"
