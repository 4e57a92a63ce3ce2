// The file browser of the main window on real folders: the directory list
// with its "[..]" and drive entries, the three patterns, navigation, the
// path strip, and folders and volumes that change or go away while shown.

#include "editorwindow.h"
#include "msgbox.h"
#include "settings.h"
#include "toolkit.h"
#include "twips.h"

#include <QProcess>
#include <QTest>
#include <cmath>
#include <cstdio>

namespace {

// Texts come back in row order, so a comparison with an expected list checks the sorting as well
// as the content.
QStringList Items(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Gives the first row whose text matches exactly, or -1. Rows shift whenever the list is refilled,
// so callers look the row up again after each move instead of keeping a number.
int RowOf(const QListWidget* l, const QString& text)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text)
            return i;
    return -1;
}

// True only when the program started, ended by itself within 20 seconds and returned 0. A program
// that cannot be started makes waitForFinished fail, so a missing tool counts as a failure like
// any other.
bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A small real volume: an ext2 image mounted through a loop device.
struct LoopVolume {
    // Members are destroyed after the destructor's body has run, so the volume is unmounted before
    // this folder, which holds both the image and the mount point, is removed.
    QTemporaryDir dir;
    QString root;
    bool mounted = false;
    LoopVolume()
    {
        const QString image = dir.filePath("vol.img");
        root = dir.filePath("mnt");
        QDir().mkpath(root);
        // Each step needs the one before it, and && stops at the first failure: a 2 MiB file of
        // zeroes, a file system in it, then the mount. Where mounting is not permitted the flag
        // stays false and the tests skip.
        mounted = Run("dd", {"if=/dev/zero", "of=" + image, "bs=1M", "count=2", "status=none"}) &&
                  Run("mkfs.ext2", {"-q", image}) && Run("mount", {"-o", "loop", image, root});
    }
    void unmount()
    {
        if (mounted)
            mounted = !Run("umount", {root});
    }
    ~LoopVolume() { unmount(); }
};

} // namespace

class TestBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<EditorWindow> win;

private slots:
    void initTestCase() { QuietOffscreen(); }
    // Qt Test calls init and cleanup around every test function, and around each data row too, so
    // each one gets a new window and none inherits lists or selections from the widgets of
    // another.
    void init() { win = std::make_unique<EditorWindow>(); }
    void cleanup() { win.reset(); }
    void directoryOf_data();
    void directoryOf();
    void dirListEntries();
    void rootHasNoParentEntry();
    void patterns_data();
    void patterns();
    void navigation();
    void pathStrip();
    void awkwardNames();
    void symlinkLoop();
    void tenThousandFiles();
    void changedOnDisk();
    void folderRemovedWhileShown();
    void driveNotReady();
    void volumeUnmountedWhileShown();
};

// The path is trimmed and then cut at its last slash, without any tidying: "/a/b/" loses just the
// final slash and gives "/a/b", while "  /a b/c d  " gives "/a b" with the inner blank kept. A cut
// at the leading slash leaves "/" and not an empty text. Without a slash the result is empty.
void TestBrowser::directoryOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("two levels") << "/home/u" << "/home";
    QTest::newRow("below the root") << "/home" << "/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("trailing separator") << "/a/b/" << "/a/b";
    QTest::newRow("blanks around") << "  /a b/c d  " << "/a b";
    QTest::newRow("no separator") << "abc" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("backslash is a name character") << "/a\\b" << "/";
}

void TestBrowser::directoryOf()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(DirectoryOf(path), parent);
}

// Folders are made out of order and one of them is hidden: the list must sort them, leave
// ".hidden" out and put the drives after the last folder.
void TestBrowser::dirListEntries()
{
    QDir d(win->folder.path());
    for (const char* sub : {"b", "A", ".hidden", "sub dir", "漢字"})
        d.mkdir(QString::fromUtf8(sub));
    win->file("x.bmp");
    win->refresh();
    QStringList expect{"[..]", "[A]", "[b]", "[sub dir]", "[漢字]"};
    // The drives depend on the machine's mounts, so the expected tail is built from
    // BrowserDrives() and only its first entry, "/", is fixed.
    for (const QString& drive : BrowserDrives())
        expect << u'[' + drive + u']';
    QCOMPARE(Items(win->w->lstDirSel), expect);
    QCOMPARE(BrowserDrives().value(0), QStringLiteral("/"));
    QCOMPARE(Items(win->w->lstFileSel), QStringList{"x.bmp"});
}

void TestBrowser::rootHasNoParentEntry()
{
    QVERIFY(SetBrowserPath("/"));
    const QStringList items = Items(win->w->lstDirSel);
    QVERIFY(!items.contains("[..]"));
    QVERIFY(items.contains("[tmp]"));
    QCOMPARE(items.last(), u'[' + BrowserDrives().last() + u']');
    QCOMPARE(App().BmpFileDir, QStringLiteral("/"));
}

// The item column is an index into the pattern box, and its meaning depends on the mode: index 0
// shows bitmaps in mode 0 and sounds in mode 1. Matching and sorting both ignore case, hence
// "B.BMP" between "a.bmp" and "c.Bmp".
void TestBrowser::patterns_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("files");
    const QStringList bmp{"a.bmp", "B.BMP", "c.Bmp"};
    const QStringList lzh{"d.lzh", "E.LZH"};
    const QStringList all{"a.bmp", "B.BMP", "c.Bmp", "d.lzh", "E.LZH", "f.wav", "noext"};
    QTest::newRow("bitmaps") << 0 << 0 << bmp;
    QTest::newRow("archives") << 0 << 1 << lzh;
    QTest::newRow("all files") << 0 << 2 << all;
    QTest::newRow("sounds") << 1 << 0 << QStringList{"f.wav"};
    QTest::newRow("sound mode archives") << 1 << 1 << lzh;
}

void TestBrowser::patterns()
{
    QFETCH(int, mode);
    QFETCH(int, item);
    QFETCH(QStringList, files);
    for (const char* name : {"a.bmp", "B.BMP", "c.Bmp", "d.lzh", "E.LZH", "f.wav", "noext", ".dot.bmp"})
        win->file(QString::fromLatin1(name), false);
    // A folder whose name fits the bitmap pattern. Like ".dot.bmp", it is expected in no row, not
    // even under all files.
    QDir(win->folder.path()).mkdir("dir.bmp");
    // The mode is switched before the index is set, because the index selects from the patterns of
    // the current mode.
    if (mode == 1)
        QTest::mouseClick(win->w->cmdWav, Qt::LeftButton);
    win->refresh();
    win->w->cmbPattern->setCurrentIndex(item);
    QCOMPARE(Items(win->w->lstFileSel), files);
}

// Every move must keep several things in step: the browser's path, the stored BmpFileDir, the
// label and the file list. The first step checks all four, the later ones mainly the path.
void TestBrowser::navigation()
{
    frmMenu* w = win->w;
    QDir(win->folder.path()).mkpath("sub/deeper");
    makeBitmap(win->folder.filePath("sub/in-sub.bmp"), Qt::green, {4, 4});
    win->refresh();
    DoubleClickRow(w->lstDirSel, RowOf(w->lstDirSel, "[sub]"));
    const QString sub = win->folder.filePath("sub");
    QCOMPARE(BrowserPath(), sub);
    QCOMPARE(App().BmpFileDir, sub);
    QCOMPARE(w->lblDir->text(), sub);
    QCOMPARE(Items(w->lstFileSel), QStringList{"in-sub.bmp"});
    // Enter works as the double-click.
    w->lstDirSel->setFocus();
    w->lstDirSel->setCurrentRow(RowOf(w->lstDirSel, "[deeper]"));
    QTest::keyClick(w->lstDirSel, Qt::Key_Return);
    QCOMPARE(BrowserPath(), sub + "/deeper");
    w->lstDirSel->setCurrentRow(RowOf(w->lstDirSel, "[..]"));
    QTest::keyClick(w->lstDirSel, Qt::Key_Return);
    QCOMPARE(BrowserPath(), sub);
    // The root volume's entry.
    w->lstDirSel->setCurrentRow(RowOf(w->lstDirSel, "[/]"));
    QTest::keyClick(w->lstDirSel, Qt::Key_Return);
    QCOMPARE(BrowserPath(), QStringLiteral("/"));
    QCOMPARE(App().BmpFileDir, QStringLiteral("/"));
    // Nothing selected: nothing happens.
    ClearSelection(w->lstDirSel);
    QTest::keyClick(w->lstDirSel, Qt::Key_Return);
    QCOMPARE(BrowserPath(), QStringLiteral("/"));
}

void TestBrowser::pathStrip()
{
    frmMenu* w = win->w;
    // The path "/" fits into the strip, so there is nothing to scroll: the bar is disabled and its
    // maximum is 0.
    QVERIFY(SetBrowserPath("/"));
    QVERIFY(!w->hscDir->isEnabled());
    QCOMPARE(w->hscDir->maximum(), 0);
    // Two names of 40 letters make the path wider than the strip whatever the temporary folder is
    // called.
    const QString deep = win->folder.filePath(QString(40, u'd') + "/" + QString(40, u'e'));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(SetBrowserPath(deep));
    QCOMPARE(w->lblDir->text(), deep);
    QVERIFY(w->hscDir->isEnabled());
    // The scroll range is the part of the label that overhangs the strip, plus 120 twips, which is
    // 8 pixels at 15 twips each. A label of 3000 twips in a strip of 2400 gives 720, so at the far
    // end the label stands 48 pixels to the left.
    const int max = int(std::nearbyint(TwipsWidth(*w->lblDir) - TwipsWidth(*w->picDir) + 120.0));
    QVERIFY(max > 0);
    QCOMPARE(w->hscDir->maximum(), max);
    // A page as large as the range means that one page step goes from one end of the path to the
    // other.
    QCOMPARE(w->hscDir->pageStep(), max);
    QCOMPARE(w->lblDir->x(), 0);
    w->hscDir->setValue(max);
    QCOMPARE(w->lblDir->x(), -PixelsFromTwips(max));
    // The end of the path is inside the strip now.
    QVERIFY(w->lblDir->geometry().right() <= w->picDirView->width());
    // A new path starts at the left again.
    QVERIFY(SetBrowserPath(win->folder.path()));
    QCOMPARE(w->lblDir->x(), 0);
}

void TestBrowser::awkwardNames()
{
    const QDir d(win->folder.path());
    const QStringList names{"with blanks inside.bmp", "壁紙 一.bmp", "new\nline.bmp"};
    for (const QString& n : names)
        win->file(n, false);
    // Bytes that are no text in the file system's encoding.
    const QByteArray raw = QFile::encodeName(win->folder.path()) + "/bad\xff\xfe.bmp";
    FILE* f = std::fopen(raw.constData(), "w");
    QVERIFY(f && std::fclose(f) == 0);
    win->refresh();
    // A name that is not text cannot be offered: the toolkit leaves it out
    // of the listing, so it never becomes an entry that names no file.
    QCOMPARE(win->w->lstFileSel->count(), 3);
    SetTestList(0, {});
    ShowMediaList();
    // Must exist before the files are added, so that a message box raised by one of them is
    // recorded; the count of 0 below then shows that none was.
    BoxAnswerer boxes;
    for (int i = 0; i < win->w->lstFileSel->count(); ++i)
        AddFileToList(TrimBlanks(win->w->lstFileSel->item(i)->text()));
    const QStringList added = Entries(0);
    QCOMPARE(added.size(), 3);
    for (const QString& n : names)
        QVERIFY2(added.contains(d.filePath(n)), qPrintable(n));
    QCOMPARE(boxes.seen.size(), 0);
    // Registered and read back unchanged.
    QVERIFY(SaveMediaList(0));
    // The state in memory is dropped first, so the entries compared below have to come from what
    // was saved. The line break and the blanks in the names must survive that trip.
    ResetAppState();
    LoadAllSettings();
    QCOMPARE(Entries(0), added);
}

void TestBrowser::symlinkLoop()
{
    const QDir d(win->folder.path());
    // The link "loop" leads to its own folder, so it can be entered without end. "self.bmp" leads
    // to itself and resolves to no file, which keeps it out of the list although its name fits.
    QVERIFY(QFile::link(".", d.filePath("loop")));
    QVERIFY(QFile::link("self.bmp", d.filePath("self.bmp")));
    win->file("real.bmp");
    win->refresh();
    QCOMPARE(Items(win->w->lstFileSel), QStringList{"real.bmp"});
    QVERIFY(Items(win->w->lstDirSel).contains("[loop]"));
    // The path grows by the name of the link at each step and is not resolved to the real folder;
    // otherwise it would still be the starting folder after three rounds.
    for (int i = 0; i < 3; ++i)
        DoubleClickRow(win->w->lstDirSel, RowOf(win->w->lstDirSel, "[loop]"));
    QCOMPARE(BrowserPath(), d.filePath("loop/loop/loop"));
    QCOMPARE(Items(win->w->lstFileSel), QStringList{"real.bmp"});
}

void TestBrowser::tenThousandFiles()
{
    const QDir d(win->folder.path());
    // Numbers are padded to five digits so that name order equals number order and row 9999 must
    // be "p09999.bmp". Each temporary QFile closes at the end of its statement, so open handles do
    // not pile up.
    for (int i = 0; i < 10000; ++i)
        QFile(d.filePath(QStringLiteral("p%1.bmp").arg(i, 5, 10, QChar(u'0')))).open(QIODevice::WriteOnly);
    win->refresh();
    QCOMPARE(win->w->lstFileSel->count(), 10000);
    QCOMPARE(win->w->lstFileSel->item(9999)->text(), QStringLiteral("p09999.bmp"));
    QVERIFY(!BusyPointerShown());
}

void TestBrowser::changedOnDisk()
{
    win->refresh();
    QCOMPARE(win->w->lstFileSel->count(), 0);
    // No refresh follows the changes. The waiting checks below run the event loop and poll for up
    // to 10 seconds, so the browser has to notice the new entries by itself.
    win->file("arrived.bmp");
    QDir(win->folder.path()).mkdir("new folder");
    QTRY_COMPARE_WITH_TIMEOUT(Items(win->w->lstFileSel), QStringList{"arrived.bmp"}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Items(win->w->lstDirSel).contains("[new folder]"), 10000);
}

void TestBrowser::folderRemovedWhileShown()
{
    const QString shown = win->folder.filePath("a/b");
    QVERIFY(QDir().mkpath(shown));
    makeBitmap(shown + "/gone.bmp", Qt::red, {4, 4});
    QVERIFY(SetBrowserPath(shown));
    SetTestList(0, {"/p/kept.bmp"});
    ShowMediaList();
    // Removing "a" takes the parent of the shown folder along, so going up one level is not
    // enough: the browser has to pass "a/b" and "a" before it finds a folder that exists.
    QVERIFY(QDir(win->folder.filePath("a")).removeRecursively());
    // The browser moves up to the nearest folder that is left.
    QTRY_COMPARE_WITH_TIMEOUT(BrowserPath(), win->folder.path(), 10000);
    QCOMPARE(App().BmpFileDir, win->folder.path());
    QCOMPARE(win->w->lblDir->text(), win->folder.path());
    QCOMPARE(win->w->lstFileSel->count(), 0);
    QCOMPARE(Entries(0), QStringList{"/p/kept.bmp"});
}

void TestBrowser::driveNotReady()
{
    LoopVolume vol;
    if (!vol.mounted)
        QSKIP("no loop device can be mounted here");
    win->refresh();
    const QString entry = u'[' + vol.root + u']';
    const int row = RowOf(win->w->lstDirSel, entry);
    QVERIFY2(row >= 0, qPrintable(Items(win->w->lstDirSel).join(' ')));
    // The volume goes after its row was looked up, so the list still offers a drive that is no
    // longer there when the row is opened. One warning must appear and the path must stay as it
    // was.
    vol.unmount();
    QVERIFY(!vol.mounted);
    BoxAnswerer boxes;
    win->w->lstDirSel->setCurrentRow(row);
    OpenDirSelection();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, "ドライブ [" + vol.root + "] の準備ができていません。");
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(BrowserPath(), win->folder.path());
}

void TestBrowser::volumeUnmountedWhileShown()
{
    LoopVolume vol;
    if (!vol.mounted)
        QSKIP("no loop device can be mounted here");
    makeBitmap(vol.root + "/on-volume.bmp", Qt::red, {4, 4});
    win->refresh();
    win->w->lstDirSel->setCurrentRow(RowOf(win->w->lstDirSel, u'[' + vol.root + u']'));
    OpenDirSelection();
    QCOMPARE(BrowserPath(), vol.root);
    QCOMPARE(Items(win->w->lstFileSel), QStringList{"on-volume.bmp"});
    // The registered list is separate from the browser's view: this entry has to remain even when
    // its file disappears with the volume.
    SetTestList(0, {vol.root + "/on-volume.bmp"});
    ShowMediaList();
    vol.unmount();
    // The system refuses to unmount a volume that is in use, so this also fails if browsing keeps
    // a file or folder on it open.
    QVERIFY(!vol.mounted);
    // What is left is the empty folder it was mounted on.
    QTRY_COMPARE_WITH_TIMEOUT(win->w->lstFileSel->count(), 0, 10000);
    QCOMPARE(Entries(0), QStringList{vol.root + "/on-volume.bmp"});
}

LX_OFFSCREEN_TEST_MAIN(TestBrowser)
#include "test_browser.moc"
