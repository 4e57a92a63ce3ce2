// The main window as built: every control at its place with its caption and
// font, the menus and their start states, names for assistive technology,
// and the set-up that fills, decorates and presents it.

#include "editorwindow.h"
#include "msgbox.h"
#include "persistentform.h"
#include "startup.h"
#include "twips.h"

#include <QAccessible>
#include <QFileInfo>
#include <QFontInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lies outside 0 and 1, the two results of int(isEnabled()), so a layout row can say that the
// enabled state is not to be compared.
constexpr int c_any = -1;

// The table is built afresh on each call from the window MainWindow() returns, so no control
// pointer outlives the window of one test row. A name that is not listed gives a null pointer:
// layout() checks for it, while fonts() dereferences the result at once, so names in the font rows
// must be listed here.
QWidget* ByName(const QString& name)
{
    frmMenu* w = MainWindow();
    const QHash<QString, QWidget*> all = {
        {"imgTitleIcon", w->imgTitleIcon}, {"lblTitle", w->lblTitle},
        {"lstBitmap", w->lstBitmap},       {"cmdDel", w->cmdDel},
        {"cmdUp", w->cmdUpDown[0]},        {"cmdDown", w->cmdUpDown[1]},
        {"picDir", w->picDir},             {"hscDir", w->hscDir},
        {"lstDirSel", w->lstDirSel},       {"lstFileSel", w->lstFileSel},
        {"cmbPattern", w->cmbPattern},     {"cmdShow", w->cmdShow},
        {"cmdSel", w->cmdSel},             {"cmdOK", w->cmdOK},
        {"cmdWav", w->cmdWav},             {"cmdOption", w->cmdOption},
        {"cmdChange", w->cmdChange},       {"cmdNoWal", w->cmdNoWal},
        {"cmdEnd", w->cmdEnd},             {"cmdFile", w->cmdFile}};
    return all.value(name);
}

// An object without an accessibility interface gives an empty string, so a missing interface shows
// up as a failed comparison rather than a crash.
QString AccessibleName(QObject* o)
{
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets an EditorWindow of its
// own and changes one row makes to the window do not reach the next. Tests reach the controls
// through win->w or ByName(), and the application state through App(). The three setUp tests also
// run SetUpMainWindow() on the window; the others look at it as built.
class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<EditorWindow> win;

private slots:
    void initTestCase() { QuietOffscreen(); }
    void init() { win = std::make_unique<EditorWindow>(); }
    // Runs after a failed row too, so the old window is gone before init() makes the next one.
    void cleanup() { win.reset(); }
    void layout_data();
    void layout();
    void clientArea();
    void fonts_data();
    void fonts();
    void menus_data();
    void menus();
    void accessibleNames();
    void setUpDirectories_data();
    void setUpDirectories();
    void setUpPresents_data();
    void setUpPresents();
    void setUpDecorates();
};

// Rectangles are in twips at 15 to the pixel: lstBitmap's 60, 540, 2385, 3180 becomes 4, 36, 159,
// 212. The caption counts for push buttons alone, so the rows of other controls leave it empty.
// The last column is 1 for enabled, 0 for disabled or c_any.
void TestMainWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("enabled");
    QTest::newRow("lstBitmap") << "lstBitmap" << QRect(60, 540, 2385, 3180) << "" << 1;
    QTest::newRow("cmdDel") << "cmdDel" << QRect(60, 3750, 795, 345) << "全削除" << 1;
    QTest::newRow("cmdUp") << "cmdUp" << QRect(855, 3750, 795, 345) << "上へ" << 0;
    QTest::newRow("cmdDown") << "cmdDown" << QRect(1650, 3750, 795, 345) << "下へ" << 0;
    QTest::newRow("picDir") << "picDir" << QRect(2505, 540, 2595, 360) << "" << 1;
    // Whether the path strip scrolls depends on the folder shown: see the browser test.
    QTest::newRow("hscDir") << "hscDir" << QRect(2505, 900, 2595, 240) << "" << c_any;
    QTest::newRow("lstDirSel") << "lstDirSel" << QRect(2505, 1200, 2595, 1020) << "" << 1;
    QTest::newRow("lstFileSel") << "lstFileSel" << QRect(2505, 2280, 2595, 1020) << "" << 1;
    QTest::newRow("cmbPattern") << "cmbPattern" << QRect(2505, 3360, 2595, 360) << "" << 1;
    QTest::newRow("cmdShow") << "cmdShow" << QRect(2505, 3750, 795, 345) << "参照..." << 0;
    QTest::newRow("cmdSel") << "cmdSel" << QRect(4305, 3750, 795, 345) << "全選択" << 1;
    QTest::newRow("cmdOK") << "cmdOK" << QRect(5160, 540, 1160, 345) << "登録" << 1;
    QTest::newRow("cmdWav") << "cmdWav" << QRect(5160, 885, 1160, 345) << "サウンド" << 1;
    QTest::newRow("cmdOption") << "cmdOption" << QRect(5160, 1230, 1160, 345) << "環境..." << 1;
    QTest::newRow("cmdChange") << "cmdChange" << QRect(5160, 1575, 1160, 345) << "壁紙変更" << 1;
    QTest::newRow("cmdNoWal") << "cmdNoWal" << QRect(5160, 1920, 1160, 345) << "壁紙なし" << 1;
    QTest::newRow("cmdEnd") << "cmdEnd" << QRect(5160, 2265, 1160, 345) << "終了" << 1;
    QTest::newRow("cmdFile") << "cmdFile" << QRect(5160, 2955, 1160, 345) << "ｶﾚﾝﾄﾌｧｲﾙ" << 1;
}

// Checks one control per row against the table, after converting the design's twips with the same
// function the program's helpers offer.
void TestMainWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(int, enabled);
    QWidget* c = ByName(name);
    QVERIFY(c);
    // geometry() is relative to the parent, so the rectangles mean something only if the control
    // sits directly on the surface.
    QCOMPARE(c->parentWidget(), static_cast<QWidget*>(win->w->surface));
    // Position and size are converted one by one, not as edges. A width of 1160 twips is 77.33
    // pixels, so the expected value depends on how PixelsFromTwips() rounds.
    const QRect px(PixelsFromTwips(twips.x()), PixelsFromTwips(twips.y()),
                   PixelsFromTwips(twips.width()), PixelsFromTwips(twips.height()));
    QCOMPARE(c->geometry(), px);
    if (auto* b = qobject_cast<QPushButton*>(c))
        QCOMPARE(b->text(), caption);
    if (enabled != c_any)
        QCOMPARE(int(c->isEnabled()), enabled);
    // True only if the window and all parents in between are shown as well.
    QVERIFY(c->isVisible());
}

// Ties the pixel size to the twips of the design: 6360 / 15 = 424 and 4095 / 15 = 273. The menu
// bar's height comes on top of that, so it is read from the bar and never written as a number.
void TestMainWindow::clientArea()
{
    frmMenu* w = win->w;
    QCOMPARE(w->surface->size(), QSize(424, 273));
    QCOMPARE(TwipsWidth(*w->surface), 6360);
    QCOMPARE(TwipsHeight(*w->surface), 4095);
    // Every control fits inside the client area below the menu bar.
    for (QWidget* c : w->surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(w->surface->rect().contains(c->geometry()), qPrintable(c->metaObject()->className()));
    QCOMPARE(w->surface->y(), w->menuBar->height());
    // A fixed size: the window manager offers no maximise and no resize.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->size(), QSize(424, 273 + w->menuBar->height()));
    QCOMPARE(w->surface->backColor(), QColor(192, 192, 192));
    QCOMPARE(w->lblTitle->pos(), QPoint(44, 18));
    QCOMPARE(w->lblTitle->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    // Without a background of its own the label lets the surface behind it show through.
    QVERIFY(!w->lblTitle->autoFillBackground());
    // Plain text keeps Qt from guessing: under automatic detection a folder name that looks like
    // markup would be rendered as rich text in the path strip.
    QCOMPARE(w->lblTitle->textFormat(), Qt::PlainText);
    QCOMPARE(w->lblDir->textFormat(), Qt::PlainText);
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!w->imgTitleIcon->pixmap().isNull());
    // No button may be the default, or Enter pressed elsewhere could trigger it.
    for (QPushButton* b : w->surface->findChildren<QPushButton*>())
        QVERIFY(!b->isDefault() && !b->autoDefault());
}

void TestMainWindow::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::newRow("buttons") << "cmdOK" << "IPAPGothic" << 13 << true;
    QTest::newRow("current file") << "cmdFile" << "IPAPGothic" << 12 << true;
    QTest::newRow("media list") << "lstBitmap" << "IPAPGothic" << 16 << false;
    QTest::newRow("file list") << "lstFileSel" << "IPAPGothic" << 16 << false;
    QTest::newRow("pattern box") << "cmbPattern" << "IPAPGothic" << 16 << false;
    QTest::newRow("title") << "lblTitle" << "IPAPGothic" << 16 << true;
}

// QFontInfo tells which family was really found, so the test fails where the font is not
// installed. pixelSize() is read from the QFont itself and would be -1 had the size been set in
// points.
void TestMainWindow::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    const QFont f = ByName(name)->font();
    QCOMPARE(QFontInfo(f).family(), family);
    QCOMPARE(f.pixelSize(), pixels);
    QCOMPARE(f.bold(), bold);
    // The path strip uses the fixed-pitch gothic.
    QCOMPARE(QFontInfo(win->w->lblDir->font()).family(), QStringLiteral("IPAGothic"));
}

// The first column is the index in the menu bar. A "-" stands for a separator, and separators have
// an entry in the enabled list too, because menus() walks over all actions alike. In the file menu
// the entries at index 1 and 5 start disabled.
void TestMainWindow::menus_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("file") << 0 << "ファイル(&F)"
                          << QStringList{"登録(&R)", "ｷｬﾝｾﾙ(&C)", "-", "全選択(&A)", "全削除(&D)",
                                         "参照(&R)...", "-", "ｶﾚﾝﾄﾌｧｲﾙ選択(&S)", "-", "終了(&X)"}
                          << QList<bool>{true, false, true, true, true, false, true, true, true, true};
    QTest::newRow("mode") << 1 << "モード変更(&M)" << QStringList{"壁紙選択(&W)", "サウンド選択(&S)"}
                          << QList<bool>{false, true};
    QTest::newRow("environment") << 2 << "環境(&E)" << QStringList{"環境(&E)..."}
                                 << QList<bool>{true};
    QTest::newRow("other") << 3 << "その他(&O)" << QStringList{"バージョン情報(&A)..."}
                           << QList<bool>{true};
}

void TestMainWindow::menus()
{
    QFETCH(int, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QList<bool>, enabled);
    const QList<QAction*> bar = win->w->menuBar->actions();
    // Comes before the indexing: a failed QCOMPARE leaves the function, so bar[3] is never read
    // from a shorter list.
    QCOMPARE(bar.size(), 4);
    QMenu* m = bar[menu]->menu();
    QCOMPARE(m->title(), title);
    QVERIFY(bar[menu]->isEnabled());
    QStringList texts;
    QList<bool> states;
    // Builds two parallel lists, so a wrong order, a missing entry and a wrong state all show in
    // the two comparisons below.
    for (QAction* a : m->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        states << a->isEnabled();
    }
    QCOMPARE(texts, items);
    QCOMPARE(states, enabled);
}

void TestMainWindow::accessibleNames()
{
    frmMenu* w = win->w;
    for (QPushButton* b : w->surface->findChildren<QPushButton*>())
        QCOMPARE(AccessibleName(b), b->text());
    // The casts give the braced list a single element type; without them the loop would not
    // compile, as the pointers have different classes.
    for (QWidget* c : {static_cast<QWidget*>(w->lstBitmap), static_cast<QWidget*>(w->lstDirSel),
                       static_cast<QWidget*>(w->lstFileSel), static_cast<QWidget*>(w->cmbPattern),
                       static_cast<QWidget*>(w->hscDir), static_cast<QWidget*>(w->imgTitleIcon)})
        QVERIFY2(!AccessibleName(c).isEmpty(), c->metaObject()->className());
    QCOMPARE(AccessibleName(w->lstBitmap), QStringLiteral("壁紙選択"));
    QCOMPARE(AccessibleName(w->lblTitle), QStringLiteral("壁紙選択"));
    QCOMPARE(AccessibleName(w->lblDir), w->lblDir->text());
    // List items read as their texts.
    SetTestList(0, {"/p/壁紙.bmp"});
    ShowMediaList();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->lstBitmap);
    QVERIFY(list);
    bool found = false;
    // The position of the item is left open; any child with the bare file name will do. The entry
    // was stored as a path, so this also shows that the folder part is not read out.
    for (int i = 0; i < list->childCount(); ++i)
        found = found || list->child(i)->text(QAccessible::Name) == QStringLiteral("壁紙.bmp");
    QVERIFY(found);
}

// The first two rows have the same input and differ only in the expected word, which decides
// whether the test creates a Pictures folder in the fresh home.
void TestMainWindow::setUpDirectories_data()
{
    QTest::addColumn<QString>("tmpDir");
    QTest::addColumn<QString>("bmpDir"); // "folder": the test's own, which exists
    QTest::addColumn<QString>("expected"); // also "pictures" or "home" of a fresh home
    // Nothing stored: the program's own folder and the user's pictures,
    // wherever the program was started.
    QTest::newRow("both missing") << "" << "" << "pictures";
    QTest::newRow("both missing, no pictures folder") << "" << "" << "home";
    QTest::newRow("stored folder") << "/tmp" << "folder" << "folder";
    QTest::newRow("folder removed since") << "/tmp" << "/no/such/folder" << "cwd";
    QTest::newRow("not a path from the root") << "/tmp" << "\\\\server\\share" << "cwd";
    QTest::newRow("blanks around") << "/tmp" << "  folder  " << "folder";
}

// Runs the set-up with a home directory of its own and checks that the folder chosen reaches
// AppState, the browser and the path strip alike, without any message box.
void TestMainWindow::setUpDirectories()
{
    QFETCH(QString, tmpDir);
    QFETCH(QString, bmpDir);
    QFETCH(QString, expected);
    AppState& a = App();
    const QString cwd = QDir::currentPath();
    QTemporaryDir home;
    if (expected == "pictures")
        QVERIFY(QDir(home.path()).mkpath("Pictures"));
    ResetBrowser(); // the browser starts in the process's working directory
    a.TmpDir = tmpDir;
    // Puts the real path in place of the word and leaves blanks around it. In the row
    // "/no/such/folder" the word is replaced as well, giving "/no/such/" followed by a full path,
    // which still names no folder.
    a.BmpFileDir = QString(bmpDir).replace("folder", win->folder.path());
    BoxAnswerer boxes;
    {
        // Both objects live just as long as this block, so the changed environment covers the
        // set-up and nothing after it.
        const ScopedEnv homeDir("HOME", home.path().toUtf8());
        const ScopedEnv cacheHome("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        SetUpMainWindow();
    }
    // Set after SetUpMainWindow(), so this is the handler in force from here on, whatever the
    // set-up did: a shutdown adds to a counter.
    SetShutDownHandler([] { ++ShutDownCalls; });
    const QMap<QString, QString> places = {{"cwd", cwd},
                                           {"folder", win->folder.path()},
                                           {"pictures", home.path() + "/Pictures"},
                                           {"home", home.path()}};
    const QString where = places.value(expected);
    QCOMPARE(a.BmpFileDir, where);
    QCOMPARE(BrowserPath(), where);
    QCOMPARE(win->w->lblDir->text(), where);
    QCOMPARE(boxes.seen.size(), 0);
    // With no stored working directory the set-up picks one under the cache folder, creates it and
    // writes it to the store. A stored one is kept as it is and not written again.
    if (tmpDir.isEmpty()) {
        const QString own = home.path() + "/cache/lumavex";
        QCOMPARE(a.TmpDir, own);
        QVERIFY(QFileInfo(own).isDir());
        QVERIFY(win->store.readIni().contains(("TmpDir=" + own).toUtf8()));
    } else {
        QCOMPARE(a.TmpDir, tmpDir);
        QVERIFY(!win->store.readIni().contains("TmpDir="));
    }
    QCOMPARE(win->w->windowTitle(), QStringLiteral("Lumavex!"));
}

void TestMainWindow::setUpPresents_data()
{
    QTest::addColumn<int>("iconMode");
    QTest::addColumn<bool>("lists");
    QTest::addColumn<QString>("window");
    QTest::newRow("taskbar, lists stored") << 0 << true << "minimised";
    QTest::newRow("taskbar, lists empty") << 0 << false << "normal";
    // Off screen there is no notification area: the window is shown as in taskbar mode.
    QTest::newRow("tray, lists stored, no tray") << 1 << true << "minimised";
    QTest::newRow("tray, lists empty") << 1 << false << "normal";
}

// Follows the start-up order: mode and lists first, then the window state on a hidden window, then
// the set-up that shows it.
void TestMainWindow::setUpPresents()
{
    QFETCH(int, iconMode);
    QFETCH(bool, lists);
    QFETCH(QString, window);
    frmMenu* w = win->w;
    AppState& a = App();
    a.IconMode = qint16(iconMode);
    a.BmpFileDir = win->folder.path();
    if (lists)
        SetTestList(0, {"/p/a.bmp"});
    w->hide();
    // The state the start-up chose: minimised unless both lists are empty.
    w->setWindowState(lists ? Qt::WindowMinimized : Qt::WindowNoState);
    SetUpMainWindow();
    SetShutDownHandler([] { ++ShutDownCalls; });
    // Hidden is asked first, because a hidden window still keeps its minimised state.
    const QString state = w->isHidden() ? "hidden" : w->isMinimized() ? "minimised" : "normal";
    QCOMPARE(state, window);
    QVERIFY(timChange.running());
}

void TestMainWindow::setUpDecorates()
{
    frmMenu* w = win->w;
    App().BmpFileDir = win->folder.path();
    SetUpMainWindow();
    SetShutDownHandler([] { ++ShutDownCalls; });
    // The title icon sits in the middle of the band above the list.
    QCOMPARE(w->imgTitleIcon->size(), QSize(32, 32));
    // 30 twips are 2 pixels. The list starts at 540 twips, 36 pixels, so a 32 pixel icon has 2
    // pixels above it and 2 below.
    QCOMPARE(TwipsTop(*w->imgTitleIcon), 30);
    QCOMPARE(w->lblTitle->text(), QStringLiteral("壁紙選択"));
    // The etched line along the top edge: grey above, white below.
    const QImage& img = w->surface->image();
    QCOMPARE(img.pixelColor(100, 0), QColor(0x80, 0x80, 0x80));
    QCOMPARE(img.pixelColor(100, 2), QColor(Qt::white));
    QCOMPARE(img.pixelColor(100, 6), QColor(192, 192, 192));
    QCOMPARE(w->cmbPattern->currentText(), QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ(*.bmp)"));
}

LX_OFFSCREEN_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
