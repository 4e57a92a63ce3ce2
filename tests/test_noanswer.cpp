// A desktop that answers too late, in this process: the change and the
// preview's change tell the user so in a box of its own, keep the entry and
// leave the desktop alone. The wallpaper backend is chosen once a process,
// so sway's is chosen here for the whole run; a stand-in swaymsg that
// answers after 8 s stands in for a slow sway, which cannot be made slow.

#include "appstate.h"
#include "change.h"
#include "engine.h"
#include "frmmenu.h"
#include "frmpreview.h"
#include "hooks.h"
#include "msgbox.h"
#include "testfiles.h"
#include "wallpaper.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString NoAnswerBox = QStringLiteral("デスクトップが応答しません。\nリストはそのままです。");

void UseList(const QStringList& items)
{
    AppState& a = App();
    a.BmpFiles.clear();
    for (int i = 0; i < items.size(); ++i)
        a.BmpFiles.set(i, items[i]);
    a.BmpCount = qint16(items.size());
    a.BmpIndex = 0;
}

} // namespace

class TestNoAnswer : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString calls; // one line for each time the stand-in starts

    // Until the stand-in started for an earlier test has ended.
    bool standInIdle() const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && QFile::exists(work.filePath("busy")))
            QTest::qWait(100);
        return !QFile::exists(work.filePath("busy"));
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void changeKeepsTheEntry();
    void previewChangeKeepsTheDesktop();
};

void TestNoAnswer::initTestCase()
{
    const QString bin = work.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    calls = work.filePath("calls");
    const QByteArray busy = QFile::encodeName(work.filePath("busy"));
    QVERIFY(writeFile(bin + "/swaymsg", "#!/bin/sh\necho \"$5\" >> '" + QFile::encodeName(calls) + "'\ntouch '" + busy +
                                             "'\nsleep 8\nrm -f '" + busy + "'\n"));
    QVERIFY(QFile::setPermissions(bin + "/swaymsg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    qputenv("SWAYSOCK", QFile::encodeName(work.filePath("sway-ipc.none.sock")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath("cache")));
    QCOMPARE(WallpaperBackendName(), QStringLiteral("sway"));
    CreateMainWindow(false);
    InstallMainWindowHooks();
}

void TestNoAnswer::init()
{
    ResetAppState();
    App().TmpDir = work.path();
    QFile::remove(calls);
    QVERIFY(standInIdle());
}

void TestNoAnswer::cleanup()
{
    if (SampleForm* form = frmSample())
        form->unload();
}

// No removal question, whose default button would remove a good entry: a
// message with OK alone, and the entry in the list and named as the current one.
void TestNoAnswer::changeKeepsTheEntry()
{
    const QString picture = makeBitmap(work.filePath("写真.bmp"), Qt::darkGreen);
    UseList({ picture });
    ShowMediaList();
    BoxAnswerer boxes;
    QVERIFY(!ChangeWallpaper());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
    QCOMPARE(boxes.seen[0].text, NoAnswerBox);
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList { "OK" });
    QCOMPARE(App().BmpCount, qint16(1));
    QCOMPARE(App().BmpFiles.at(0), picture);
    QVERIFY(!App().BmpListDirty);
    QCOMPARE(App().CurrentWallpaper, picture);
    QCOMPARE(fileBytes(calls), QFile::encodeName(picture) + '\n');
}

void TestNoAnswer::previewChangeKeepsTheDesktop()
{
    const QString picture = makeBitmap(work.filePath("preview.bmp"), Qt::darkBlue);
    ShowPreview(picture, false);
    QVERIFY(frmSample());
    BoxAnswerer boxes;
    frmSample()->cmdChange2->click();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("デスクトップが応答しません。"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList { "OK" });
    QCOMPARE(App().CurrentWallpaper, picture);
    QCOMPARE(fileBytes(calls), QFile::encodeName(picture) + '\n');
}

QTEST_MAIN(TestNoAnswer)
#include "test_noanswer.moc"
