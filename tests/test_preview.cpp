// The preview window on the real X server: its layout round the picture,
// every way out of it, the failures and their questions, and setting the
// previewed picture as the wallpaper (read back from the root window).

#include "announce.h"
#include "appstate.h"
#include "archive.h"
#include "browser.h"
#include "e2e.h"
#include "editorwindow.h"
#include "frmmenu.h"
#include "frmpreview.h"
#include "listedit.h"
#include "lzh_writer.h"
#include "msgbox.h"
#include "persistentform.h"
#include "pixels.h"
#include "testfiles.h"
#include "toolkit.h"
#include "wallpaper.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void setList(const QStringList& items)
{
    SetTestList(0, items);
    ShowMediaList();
}

// A corner of the desktop that no window covers.
QColor rootPixel()
{
    const QImage root = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return root.pixelColor(8, root.height() - 8);
}

QColor rootPixelAt(QPoint p)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

QString Prop(QWidget* w, const QString& name)
{
    QProcess p;
    p.start("xprop", {"-id", QString::number(w->winId()), name});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A shown window whose title matches, other than those in known; empty
// when none came within the time.
QString WaitForWindow(const QString& titlePattern, const QStringList& known = {}, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        for (const QString& id : VisibleMatching(titlePattern))
            if (!known.contains(id))
                return id;
        QTest::qWait(100);
    }
    return {};
}

// A click at a place of the main window's surface (below its menu bar),
// in pixels.
void ClickMainWindow(const QString& id, QPoint at)
{
    const QString geometry = Xdo({"getwindowgeometry", id});
    const int height = QRegularExpression("Geometry: \\d+x(\\d+)").match(geometry).captured(1).toInt();
    const int menuBar = height - 273; // the surface is 4095 twips high
    Xdo({"mousemove", "--window", id, QString::number(at.x()), QString::number(menuBar + at.y()),
         "click", "1"});
}

// Waits until the window manager has done placing a window.
void WaitUntilSettled(const QString& id)
{
    QString last;
    for (int i = 0; i < 100; ++i) {
        QTest::qWait(150);
        const QString now = Xdo({"getwindowgeometry", id});
        if (now == last)
            return;
        last = now;
    }
}

// Clicks until a window with the title shows; the first clicks may come
// before the program is ready for them.
QString ClickUntilWindow(const QString& main, const QList<QPoint>& clicks,
                         const QString& titlePattern, const QStringList& known = {})
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const QPoint& at : clicks)
            ClickMainWindow(main, at);
        const QString id = WaitForWindow(titlePattern, known, 3000);
        if (!id.isEmpty())
            return id;
    }
    return {};
}

// Larger than the screen, so that the corner of the desktop shows the picture.
const QSize ScreenFilling(1600, 1000);

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
    QTemporaryDir work; // the working directory
    QTemporaryDir pics; // the user's pictures

    QString archiveOf(const QString& name, QColor colour, const QString& member = "pic.bmp")
    {
        const QByteArray bmp = fileBytes(makeBitmap(pics.filePath("member.bmp"), colour, ScreenFilling));
        const QString path = pics.filePath(name);
        lzhw::write(path, {{"readme.txt", "x"}, {member.toUtf8(), bmp}});
        return path;
    }
    QString tempBitmap() const { return work.filePath(TempBitmapName); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void previewShowsThePictureWhateverThePlacement_data();
    void previewShowsThePictureWhateverThePlacement();
    void windowManagerHints();
    void waysOut_data();
    void waysOut();
    void archiveCaptionAndEntry();
    void failures_data();
    void failures();
    void changeFailureTitleWithoutBang();
    void changeIsAnnounced();
    void bmpIndexFollowsPreview_data();
    void bmpIndexFollowsPreview();
    void largePictureSetsTheRealFile();
    void previewSelection_data();
    void previewSelection();
    void rowBeyondTheListDoesNothing();
    void soundPreviewPlaysToTheEndWithTheWindowDisabled();
    void endToEnd();
};

void TestPreview::initTestCase()
{
    // Sounds go to a file of SDL's disk driver, in real time.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(work.filePath("audio.raw")));
    QVERIFY2(QGuiApplication::platformName() == u"xcb", "needs the X server");
    CreateMainWindow(false);
    InstallMainWindowHooks();
    MainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainWindow()));
}

void TestPreview::init()
{
    ResetAppState();
    App().TmpDir = work.path();
    MainWindow()->setEnabled(true);
    ShowMediaList();
    SetDesktopWallpaper(NoWallpaperName, WallpaperAnnounce);
}

void TestPreview::cleanup()
{
    if (SampleForm* f = frmSample())
        f->unload();
    QFile::remove(tempBitmap());
    QTRY_VERIFY(!QApplication::topLevelWidgets().contains(nullptr));
}

void TestPreview::layout_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("client"); // empty: the picture is larger than the screen
    // The window is at least 2380 twips (159 px) wide and 27 px taller than
    // the picture: buttons, etched line and gap.
    QTest::newRow("narrow") << QSize(64, 48) << QSize(159, 75);
    QTest::newRow("just the least width") << QSize(159, 20) << QSize(159, 47);
    QTest::newRow("wide") << QSize(600, 90) << QSize(600, 117);
    QTest::newRow("wider than the screen") << QSize(4000, 300) << QSize();
    QTest::newRow("taller than the screen") << QSize(300, 3000) << QSize();
    QTest::newRow("larger both ways") << QSize(3000, 2000) << QSize();
}

void TestPreview::layout()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, client);
    const QString path = makeBitmap(pics.filePath("p.bmp"), Qt::red, picture);
    ShowPreview(path, false);
    SampleForm* f = frmSample();
    QVERIFY(f);
    QTRY_VERIFY(f->isVisible());
    QVERIFY(!MainWindow()->isEnabled());
    QCOMPARE(f->windowTitle(), path);
    QCOMPARE(App().PreviewEntry, path);
    QVERIFY(App().PreviewArchive.isEmpty());
    QVERIFY(!BusyPointerShown());

    const QSize shown = f->picSample->pixmap().size();
    if (client.isValid()) {
        QCOMPARE(shown, picture);
        QCOMPARE(f->size(), client);
    } else {
        // Scaled down to fit the screen, the same shape.
        QVERIFY(shown.width() < picture.width() || shown.height() < picture.height());
        QVERIFY(qAbs(double(shown.width()) / shown.height() - double(picture.width()) / picture.height()) <
                0.02 * picture.width() / picture.height() + 1.0 / shown.height());
        QCOMPARE(f->size(), QSize(qMax(shown.width(), 159), shown.height() + 27));
        QTRY_VERIFY(f->frameGeometry().size() != f->size()); // the frame is on
        const QRect free = f->screen()->availableGeometry();
        QTRY_VERIFY2(free.contains(f->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(f->frameGeometry().x()).arg(f->frameGeometry().y())
                                    .arg(f->frameGeometry().width()).arg(f->frameGeometry().height())));
    }
    QCOMPARE(f->picSample->geometry(), QRect(QPoint(0, 27), shown));
    QCOMPARE(f->cmdChange2->geometry(), QRect(0, 2, 77, 23));
    QCOMPARE(f->cmdCancel2->geometry(), QRect(77, 2, 77, 23));
    QCOMPARE(f->cmdChange2->text(), QStringLiteral("壁紙変更"));
    QCOMPARE(f->cmdCancel2->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QVERIFY(f->cmdChange2->isDefault());
    QVERIFY(f->cmdChange2->font().bold());
    QCOMPARE(f->minimumSize(), f->maximumSize());
    // Etched top edge and the groove under the buttons, across the whole width.
    const QImage& img = f->face->image();
    const int right = f->width() - 1;
    QCOMPARE(PixelRun(img, 156, 0, 0, 1, 3), QStringLiteral("GGW"));
    QCOMPARE(PixelRun(img, 156, 24, 0, 1, 3), QStringLiteral(".GW"));
    QCOMPARE(PixelRun(img, right, 25, 0, 1, 1), QStringLiteral("G"));
    QCOMPARE(PixelRun(img, 0, 25, 0, 1, 1), QStringLiteral("G"));
    // Centred on the screen with its frame.
    const QRect screen = f->screen()->geometry();
    QTRY_VERIFY(qAbs(f->frameGeometry().center().x() - screen.center().x()) <= 1 &&
                qAbs(f->frameGeometry().center().y() - screen.center().y()) <= 1);
    f->cmdCancel2->click();
    QVERIFY(!frmSample());
    QVERIFY(MainWindow()->isEnabled());
}

void TestPreview::previewShowsThePictureWhateverThePlacement_data()
{
    QTest::addColumn<int>("placeMode");
    for (int mode = 0; mode <= 4; ++mode)
        QTest::addRow("PlaceMode %d", mode) << mode;
}

void TestPreview::previewShowsThePictureWhateverThePlacement()
{
    QFETCH(int, placeMode);
    App().PlaceMode = qint16(placeMode);
    const QString path = makeBitmap(pics.filePath("own.bmp"), Qt::red, QSize(64, 48));
    ShowPreview(path, false);
    SampleForm* f = frmSample();
    QVERIFY(f);
    QTRY_VERIFY(f->isVisible());
    QCOMPARE(f->picSample->pixmap().size(), QSize(64, 48));
    QCOMPARE(f->picSample->pixmap().toImage().pixelColor(63, 47), QColor(Qt::red));
    f->cmdCancel2->click();
    QVERIFY(!frmSample());
}

void TestPreview::windowManagerHints()
{
    ShowPreview(makeBitmap(pics.filePath("p.bmp"), Qt::red), false);
    SampleForm* f = frmSample();
    QVERIFY(f);
    QVERIFY(QTest::qWaitForWindowExposed(f));
    // Modal, out of the taskbar, and of a size the window manager cannot change.
    QTRY_VERIFY(Prop(f, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
    QVERIFY(Prop(f, "_NET_WM_STATE").contains("_NET_WM_STATE_MODAL"));
    QVERIFY(Prop(f, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_UTILITY"));
    const QString actions = Prop(f, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY(actions.contains("_NET_WM_ACTION_CLOSE"));
    QVERIFY(!actions.contains("_NET_WM_ACTION_MAXIMIZE"));
    QVERIFY(!actions.contains("_NET_WM_ACTION_RESIZE"));
}

void TestPreview::waysOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Enter in the picture") << "enter";
    QTest::newRow("Enter elsewhere sets the wallpaper") << "default";
    QTest::newRow("closing the window") << "close";
    QTest::newRow("change wallpaper") << "change";
}

void TestPreview::waysOut()
{
    QFETCH(QString, way);
    const QString archive = archiveOf("pics.lzh", QColor(20, 140, 60));
    setList({archive});
    const QColor before = rootPixel();
    QVERIFY(before != QColor(20, 140, 60));
    ShowPreview(archive, true);
    SampleForm* f = frmSample();
    QVERIFY(f);
    QTRY_VERIFY(f->isVisible());
    QVERIFY(!MainWindow()->isEnabled());
    QVERIFY(QFile::exists(tempBitmap()));
    QCOMPARE(App().PreviewArchive, archive);

    QPointer<SampleForm> guard(f);
    if (way == u"cancel") {
        f->cmdCancel2->click();
    } else if (way == u"esc") {
        QTest::keyClick(f, Qt::Key_Escape);
    } else if (way == u"enter") {
        f->picSample->setFocus();
        QTest::keyClick(f->picSample, Qt::Key_Return);
    } else if (way == u"default") {
        QTest::keyClick(f, Qt::Key_Return);
    } else if (way == u"close") {
        f->close();
    } else {
        f->cmdChange2->click();
    }
    QVERIFY(!frmSample());
    QTRY_VERIFY(guard.isNull());
    // The extracted file is gone whichever way the window went.
    QVERIFY(!QFile::exists(tempBitmap()));
    QVERIFY(App().PreviewArchive.isEmpty());
    QVERIFY(MainWindow()->isEnabled());
    const bool set = way == u"change" || way == u"default";
    // A wallpaper set from the extracted file stays after the file is gone.
    QTRY_COMPARE(rootPixel(), set ? QColor(20, 140, 60) : before);
    QCOMPARE(App().CurrentWallpaper, set ? work.filePath("pic.bmp") : QString());
    QCOMPARE(App().BmpIndex, qint16(set ? 1 : 0));
    QCOMPARE(App().BmpCount, qint16(1));
}

void TestPreview::archiveCaptionAndEntry()
{
    const QString archive = archiveOf("Holiday.LZH", Qt::blue, "trip\\beach.bmp");
    ShowPreview(archive, false);
    SampleForm* f = frmSample();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), "beach.bmp(" + archive + ")");
    QCOMPARE(App().PreviewEntry, work.filePath("beach.bmp"));
    QCOMPARE(App().TempBitmap, tempBitmap());
    // Shown scaled: the member is larger than the screen.
    QVERIFY(f->picSample->pixmap().width() < ScreenFilling.width());
    QCOMPARE(f->picSample->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
    // The wait for the old extracted file must not leave the main window enabled.
    QVERIFY(!MainWindow()->isEnabled());
}

void TestPreview::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("listEntry");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("text"); // %1 stands for the file's full path
    const QString ask = "\nリストから削除しますか？";
    QTest::newRow("browser file not a bitmap") << "notes.txt" << false << false << "notes.txt を開けません。";
    QTest::newRow("browser archive without bitmap")
        << "nobmp.lzh" << false << false << "nobmp.lzh 中にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが存在しません。";
    QTest::newRow("list archive without bitmap, yes")
        << "nobmp.lzh" << true << true << "nobmp.lzh 中にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが存在しません。" + ask;
    QTest::newRow("list archive without bitmap, no")
        << "nobmp.lzh" << true << false << "nobmp.lzh 中にﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙが存在しません。" + ask;
    QTest::newRow("list unreadable archive") << "broken.lzh" << true << true << "broken.lzh を開けません。" + ask;
    // A member that is no bitmap is named with the archive's path as passed.
    QTest::newRow("list member not a bitmap")
        << "badmember.lzh" << true << true << "bad.bmp(%1) を開けません。" + ask;
    QTest::newRow("list missing bitmap") << "gone.bmp" << true << true << "gone.bmp を開けません。" + ask;
}

void TestPreview::failures()
{
    QFETCH(QString, file);
    QFETCH(bool, listEntry);
    QFETCH(bool, yes);
    QFETCH(QString, text);
    writeFile(pics.filePath("notes.txt"), "just text");
    lzhw::write(pics.filePath("nobmp.lzh"), {{"readme.txt", "hello"}});
    lzhw::write(pics.filePath("badmember.lzh"), {{"bad.bmp", "BM not really"}});
    writeFile(pics.filePath("broken.lzh"), "\x15\x00-lh5-garbage");
    const QString path = pics.filePath(file);
    const QString keep = makeBitmap(pics.filePath("keep.bmp"), Qt::green);
    setList({keep, path});

    BoxAnswerer boxes({yes ? QMessageBox::Yes : QMessageBox::No});
    ShowPreview(path, listEntry);
    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.title, QStringLiteral("Lumavex!"));
    QCOMPARE(box.text, QString(text).replace("%1", path));
    QCOMPARE(box.icon, listEntry ? QMessageBox::Question : QMessageBox::Warning);
    QCOMPARE(box.buttons, (listEntry ? QStringList{"はい(&Y)", "いいえ(&N)"} : QStringList{"OK"}));
    const bool removed = listEntry && yes;
    QCOMPARE(ListBoxItems(), (removed ? QStringList{"keep.bmp"} : QStringList{"keep.bmp", file}));
    QCOMPARE(App().BmpCount, qint16(removed ? 1 : 2));
    QCOMPARE(App().BmpListDirty, removed);
    QVERIFY(!frmSample());
    QVERIFY(MainWindow()->isEnabled());
    QVERIFY(!BusyPointerShown());
    QVERIFY(App().PreviewArchive.isEmpty());
    QTRY_VERIFY(!QFile::exists(tempBitmap()));
}

void TestPreview::changeFailureTitleWithoutBang()
{
    const QString path = makeBitmap(pics.filePath("soon gone.bmp"), Qt::yellow);
    App().CurrentWallpaper = "/old/choice.bmp";
    ShowPreview(path, false);
    QVERIFY(frmSample());
    QFile::remove(path);
    BoxAnswerer boxes;
    frmSample()->cmdChange2->click();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("soon gone.bmp を開けません。"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList{"OK"});
    QVERIFY(App().CurrentWallpaper.isEmpty());
    QVERIFY(!frmSample());
    QVERIFY(!BusyPointerShown());
}

void TestPreview::changeIsAnnounced()
{
    App().MsgMode = 1;
    ShowPreview(makeBitmap(pics.filePath("a.bmp"), Qt::red, ScreenFilling), false);
    QVERIFY(frmSample());
    struct Shows : QObject {
        int shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            shown += e->type() == QEvent::Show;
            return false;
        }
    } shows;
    frmLoading().installEventFilter(&shows);
    frmSample()->cmdChange2->click();
    frmLoading().removeEventFilter(&shows);
    QCOMPARE(shows.shown, 1);
    QVERIFY(!frmLoading().isVisible());
    QCOMPARE(frmLoading().lblText->text(), QStringLiteral("Now Loading"));
    QTRY_COMPARE(rootPixel(), QColor(Qt::red));
}

void TestPreview::bmpIndexFollowsPreview_data()
{
    QTest::addColumn<QString>("previewed");
    QTest::addColumn<bool>("random");
    QTest::addColumn<int>("index");
    // The list is a, b, pics.lzh, d; BmpIndex starts at 1.
    QTest::newRow("third entry") << "c.bmp" << false << 3;
    QTest::newRow("last entry") << "d.bmp" << false << 4;
    QTest::newRow("archive entry") << "pics.lzh" << false << 3;
    QTest::newRow("browser file not in the list") << "other.bmp" << false << 1;
    QTest::newRow("random order") << "d.bmp" << true << 1;
}

void TestPreview::bmpIndexFollowsPreview()
{
    QFETCH(QString, previewed);
    QFETCH(bool, random);
    QFETCH(int, index);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "other.bmp"})
        makeBitmap(pics.filePath(name), QColor(90, 90, 200), ScreenFilling);
    const QString archive = archiveOf("pics.lzh", QColor(90, 90, 200));
    // c.bmp is both a file and, under its name, not in the list: only exact entries count.
    setList({pics.filePath("a.bmp"), pics.filePath("b.bmp"),
             previewed == u"c.bmp" ? pics.filePath("c.bmp") : archive, pics.filePath("d.bmp")});
    App().BmpIndex = 1;
    App().RanMode = random ? 1 : 0;
    ShowPreview(pics.filePath(previewed), true);
    QVERIFY(frmSample());
    frmSample()->cmdChange2->click();
    QCOMPARE(int(App().BmpIndex), index);
    QTRY_COMPARE(rootPixel(), QColor(90, 90, 200));
}

void TestPreview::largePictureSetsTheRealFile()
{
    // Black, with a red square of 300 px in the middle: scaled to the screen
    // the square would be far smaller than that.
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::black);
    for (int y = 850; y < 1150; ++y)
        for (int x = 1350; x < 1650; ++x)
            big.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = pics.filePath("big.bmp");
    QVERIFY(big.save(path, "BMP"));
    ShowPreview(path, false);
    QVERIFY(frmSample());
    QVERIFY(frmSample()->picSample->pixmap().width() < 1300);
    frmSample()->cmdChange2->click();
    QCOMPARE(App().CurrentWallpaper, path);
    MainWindow()->hide();
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    QTRY_COMPARE(rootPixelAt(centre + QPoint(120, 120)), QColor(Qt::red));
    QCOMPARE(rootPixelAt(centre + QPoint(200, 0)), QColor(Qt::black));
    MainWindow()->show();
}

void TestPreview::previewSelection_data()
{
    QTest::addColumn<bool>("entry"); // a row of the media list selected
    QTest::addColumn<bool>("file");  // a row of the browser's file list selected
    QTest::addColumn<QString>("caption"); // of the preview, %1 the pictures' folder
    QTest::newRow("list entry") << true << false << "%1/listed.bmp";
    QTest::newRow("browser file") << false << true << "%1/browsed.bmp";
    QTest::newRow("both: cancelled") << true << true << "";
    QTest::newRow("neither") << false << false << "";
}

void TestPreview::previewSelection()
{
    QFETCH(bool, entry);
    QFETCH(bool, file);
    QFETCH(QString, caption);
    QTemporaryDir folder;
    makeBitmap(folder.filePath("browsed.bmp"), Qt::darkCyan);
    setList({makeBitmap(pics.filePath("listed.bmp"), Qt::darkRed)});
    frmMenu* w = MainWindow();
    QVERIFY(SetBrowserPath(folder.path()));
    QTRY_COMPARE(w->lstFileSel->count(), 1);
    if (entry)
        w->lstBitmap->setCurrentRow(0);
    if (file)
        w->lstFileSel->setCurrentRow(0);
    BoxAnswerer boxes;
    PreviewSelection();
    const QString folderOf = caption.startsWith("%1/listed") ? pics.path() : folder.path();
    if (caption.isEmpty()) {
        QVERIFY(!frmSample());
    } else {
        QVERIFY(frmSample());
        QCOMPARE(frmSample()->windowTitle(), QString(caption).replace("%1", folderOf));
        // The main window's preview command has the focus again when it closes.
        frmSample()->cmdCancel2->click();
        if (w->cmdShow->isEnabled())
            QTRY_VERIFY(w->cmdShow->hasFocus() || !w->isActiveWindow());
    }
    if (entry && file) {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, QStringLiteral("選択内容が正しくありません。\n処理をキャンセルします。"));
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QCOMPARE(SelectedRow(w->lstBitmap), -1);
        QCOMPARE(SelectedRow(w->lstFileSel), -1);
    } else {
        QVERIFY(boxes.seen.isEmpty());
    }
    QVERIFY(w->isEnabled());
}

void TestPreview::rowBeyondTheListDoesNothing()
{
    setList({makeBitmap(pics.filePath("one.bmp"), Qt::red)});
    // A row the list does not count (the list box ahead of the list).
    MainWindow()->lstBitmap->addItem("stray.bmp");
    MainWindow()->lstBitmap->setCurrentRow(1);
    BoxAnswerer boxes;
    PreviewSelection();
    QVERIFY(!frmSample());
    QVERIFY(boxes.seen.isEmpty());
}

void TestPreview::soundPreviewPlaysToTheEndWithTheWindowDisabled()
{
    const QString wave = pics.filePath("chime.wav");
    QVERIFY(writeFile(wave, WaveBytes(Format{}, RampSamples(Format{}.rate * 6 / 10)))); // 0.6 s
    AppState& a = App();
    a.ListMode = 1;
    a.WavFiles.set(0, wave);
    a.WavCount = 1;
    ShowMediaList();
    MainWindow()->lstBitmap->setCurrentRow(0);
    // Every change of the main window's enabled state, in order.
    struct Watch : QObject {
        QList<bool> states;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange)
                states << static_cast<QWidget*>(o)->isEnabled();
            return false;
        }
    } watch;
    MainWindow()->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    PreviewSelection();
    const qint64 took = t.elapsed();
    MainWindow()->removeEventFilter(&watch);
    QVERIFY2(took >= 550, qPrintable(QString::number(took)));
    QVERIFY(!frmSample());
    QCOMPARE(watch.states, (QList<bool>{false, true}));
    QVERIFY(!BusyPointerShown());
    QVERIFY(QFileInfo(qEnvironmentVariable("SDL_DISKAUDIOFILE")).size() > 0);
}

// The real program: a file of the browser previewed and set, then a list
// entry that is an archive without a bitmap previewed and removed.
void TestPreview::endToEnd()
{
    ChildHome home;
    QDir().mkpath(home.filePath("pics"));
    QDir().mkpath(home.filePath("work"));
    const QString sunset = makeBitmap(home.filePath("pics/sunset.bmp"), QColor(200, 60, 30), ScreenFilling);
    const QString notes = home.filePath("notes.lzh");
    lzhw::write(notes, {{"readme.txt", "hello"}});
    const QString ini = home.ini();
    home.writeStore("[LX_ENV]\nLumavex=Win32\nMsgMode=0\nStartMode=0\nIconMode=0\nTmpDir=" +
                       home.filePath("work").toUtf8() + "\n[LX_BMP]\nBMPFileName1=" + notes.toUtf8() +
                       "\nBMPFileDir=" + home.filePath("pics").toUtf8() + "\n");

    MainWindow()->hide(); // this process's own window stays out of the way
    QProcess lumavex;
    StartLumavex(lumavex, home.environment());
    const auto stop = qScopeGuard([&] {
        if (lumavex.state() != QProcess::NotRunning) {
            lumavex.kill();
            lumavex.waitForFinished();
        }
        MainWindow()->show();
    });
    // With a list stored the window starts minimised: the user restores it.
    const auto mainOf = [&lumavex] {
        for (const QString& id : Xdo({"search", "--pid", QString::number(lumavex.processId())})
                                     .split('\n', Qt::SkipEmptyParts))
            if (Xdo({"getwindowname", id}) == QLatin1String("Lumavex!"))
                return id;
        return QString();
    };
    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(!(main = mainOf()).isEmpty(), 20000);
    Xdo({"windowactivate", "--sync", main});
    QVERIFY2(WaitForWindow("^Lumavex!$") == main, "the main window did not show");
    WaitUntilSettled(main);

    // Browser file: select it (first row of the file list at 2505,2280 twips),
    // press "参照..." (2505,3750), then Enter in the preview: the default
    // button sets the wallpaper.
    const QString preview = ClickUntilWindow(main, {{187, 160}, {193, 261}}, "sunset\\.bmp$");
    QVERIFY2(!preview.isEmpty(), "the preview did not open");
    QVERIFY(AnswerUntilGone(preview, "Return", "sunset\\.bmp$"));
    QTRY_COMPARE_WITH_TIMEOUT(rootPixel(), QColor(200, 60, 30), 10000);

    // List entry: the archive in the first row of the list (60,540 twips).
    const QString question = ClickUntilWindow(main, {{44, 44}, {193, 261}}, "^Lumavex!$", {main});
    QVERIFY2(!question.isEmpty(), "no removal question");
    QVERIFY(AnswerUntilGone(question, "Return", "^Lumavex!$")); // Yes is the default
    // The entry is gone: exiting asks to store the changed list, Yes stores it.
    const QString store = ClickUntilWindow(main, {{382, 162}}, "^Lumavex!$", {main, question}); // "終了" at 5160,2265
    QVERIFY2(!store.isEmpty(), "no question to store the list");
    QVERIFY(AnswerUntilGone(store, "Return", "^Lumavex!$"));
    QVERIFY(lumavex.waitForFinished(20000));
    QSettings stored(ini, QSettings::IniFormat);
    QVERIFY(stored.value("LX_BMP/BMPFileName1").toString().isEmpty());
    QCOMPARE(stored.value("LX_BMP/BMPFileDir").toString(), home.filePath("pics"));
    QVERIFY(!QFile::exists(home.filePath("work/lx_tesk.tmp")));
}

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
