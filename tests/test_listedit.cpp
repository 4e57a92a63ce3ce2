// List editing in the real main window: which list keeps a selection after
// each focus change, adding at the limit, moves, delete-all, removal, and
// the switch between the wallpaper and the sound list with registering.

#include "editorwindow.h"
#include "msgbox.h"
#include "settings.h"

#include <QTest>

namespace {

// The three rows follow SelectedRow, where -1 means no selection. The two flags each stand for a
// pair of controls that the tests expect to change together.
struct Selection {
    int bitmap, dir, file;
    bool preview, move;
};

// Each flag is true only if both of its controls are enabled, so a mixed pair reads as false. The
// widgets come from MainWindow(), so this can only be called while a window from init() exists.
Selection Current()
{
    frmMenu* w = MainWindow();
    return {SelectedRow(w->lstBitmap), SelectedRow(w->lstDirSel), SelectedRow(w->lstFileSel),
            w->cmdShow->isEnabled() && w->mnuRef->isEnabled(),
            w->cmdUpDown[0]->isEnabled() && w->cmdUpDown[1]->isEnabled()};
}

// Finds a widget by the object name that init() assigns. An unknown name gives null, so callers
// check the result before use.
QWidget* Control(const QString& name)
{
    return MainWindow()->findChild<QWidget*>(name);
}

} // namespace

// Qt Test runs a test once for each row of its _data function, with init() before and cleanup()
// after every row, so each row works on a window of its own.
class TestListEdit : public QObject {
    Q_OBJECT
    std::unique_ptr<EditorWindow> win;

private slots:
    void initTestCase() { QuietOffscreen(); }
    void init();
    // Destroys the window here and not in the next init(): make_unique builds the new object
    // before the assignment frees the old one, so without this two windows would exist for a
    // moment.
    void cleanup() { win.reset(); }
    void selectionRules_data();
    void selectionRules();
    void clickEnablesCommands();
    void addAtTheLimit();
    void sameNameFromAnotherFolder();
    void rootDirectoryEntry();
    void refusedNames_data();
    void refusedNames();
    void moves_data();
    void moves();
    void deleteAll_data();
    void deleteAll();
    void removalByDoubleClickAndEnter();
    void enterAfterRemovalRemovesNothingMore();
    void addByDoubleClickAndEnter();
    void modeTable_data();
    void modeTable();
    void registration_data();
    void registration();
    void cancelRestoresPosition_data();
    void cancelRestoresPosition();
    void closeRequest_data();
    void closeRequest();
};

// Builds a new window and names the widgets that the data tables refer to by string. A widget that
// a new table row mentions must be added to this list, or Control() returns null for it.
void TestListEdit::init()
{
    win = std::make_unique<EditorWindow>();
    frmMenu* w = win->w;
    // Object names for the tables below.
    const QList<QPair<QWidget*, const char*>> names = {
        {w->lstBitmap, "lstBitmap"}, {w->lstDirSel, "lstDirSel"}, {w->lstFileSel, "lstFileSel"},
        {w->cmdWav, "cmdWav"}, {w->cmdOption, "cmdOption"}, {w->cmdEnd, "cmdEnd"},
        {w->cmdOK, "cmdOK"}, {w->cmdDel, "cmdDel"}, {w->cmdSel, "cmdSel"},
        {w->cmdFile, "cmdFile"}, {w->cmdChange, "cmdChange"}, {w->cmdUpDown[0], "cmdUp"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));
}

// The expected rows and flags describe the state after focus has moved to the named control. A row
// that expects 1, 1, 1, true, true therefore says that nothing was touched.
void TestListEdit::selectionRules_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("current"); // CurrentWallpaper
    QTest::addColumn<int>("bitmap");
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("file");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("move");
    // Each case starts with row 1 selected in all three lists and every command enabled.
    QTest::newRow("media list") << "lstBitmap" << "" << 1 << -1 << -1 << true << true;
    QTest::newRow("directory list") << "lstDirSel" << "" << -1 << 1 << -1 << false << false;
    // A file chosen in the browser can still be previewed, but the move buttons act on the media
    // list, which has lost its selection, so only they go off.
    QTest::newRow("file list keeps preview") << "lstFileSel" << "" << -1 << -1 << 1 << true
                                             << false;
    QTest::newRow("sound button") << "cmdWav" << "" << -1 << -1 << -1 << false << false;
    QTest::newRow("options button") << "cmdOption" << "" << -1 << -1 << -1 << false << false;
    QTest::newRow("exit button") << "cmdEnd" << "" << -1 << -1 << -1 << false << false;
    QTest::newRow("register button has no handler") << "cmdOK" << "" << 1 << 1 << 1 << true
                                                    << true;
    QTest::newRow("delete-all button has no handler") << "cmdDel" << "" << 1 << 1 << 1 << true
                                                      << true;
    QTest::newRow("change button has no handler") << "cmdChange" << "" << 1 << 1 << 1 << true
                                                  << true;
    // The match goes by file name and ignores the folder: /else/c.bmp selects /p/c.bmp, which is
    // row 2 of the list a, b, c.
    QTest::newRow("current file found") << "cmdFile" << "/else/c.bmp" << 2 << -1 << -1 << true
                                        << true;
    QTest::newRow("current file not in list keeps selection")
        << "cmdFile" << "/else/zz.bmp" << 1 << -1 << -1 << true << true;
    // With no current wallpaper the media list loses its selection too, unlike the row above,
    // where a name that is merely not found leaves row 1 selected.
    QTest::newRow("no current file") << "cmdFile" << "" << -1 << -1 << -1 << false << false;
}

// Puts all lists and commands into a state that the window would not reach by itself, moves the
// focus once, and compares what the focus handlers left of it.
void TestListEdit::selectionRules()
{
    QFETCH(QString, control);
    QFETCH(QString, current);
    QFETCH(int, bitmap);
    QFETCH(int, dir);
    QFETCH(int, file);
    QFETCH(bool, preview);
    QFETCH(bool, move);
    frmMenu* w = win->w;
    // Two files give the file list a row 1 to select. The new folder serves the directory list in
    // the same way.
    win->file("x.bmp");
    win->file("y.bmp");
    QDir(win->folder.path()).mkdir("sub");
    win->refresh();
    SetTestList(0, {"/p/a.bmp", "/p/b.bmp", "/p/c.bmp"});
    ShowMediaList();
    App().CurrentWallpaper = current;
    // The focus starts on a button that leaves selections alone, as its own table row shows, so
    // that the later change of focus is the only one with an effect.
    w->cmdOK->setFocus(Qt::TabFocusReason);
    for (QListWidget* l : {w->lstBitmap, w->lstDirSel, w->lstFileSel}) {
        // Without the blocker, selecting a row would run the window's own handlers, which clear
        // the other lists, and the three selections could not exist side by side.
        const QSignalBlocker block(l);
        l->setCurrentRow(1);
    }
    // Enabled by hand so that a false flag at the end can only come from a handler that switched
    // the command off.
    for (QWidget* c : {static_cast<QWidget*>(w->cmdShow), static_cast<QWidget*>(w->cmdUpDown[0]),
                       static_cast<QWidget*>(w->cmdUpDown[1])})
        c->setEnabled(true);
    w->mnuRef->setEnabled(true);

    QWidget* target = Control(control);
    QVERIFY(target);
    if (auto* button = qobject_cast<QPushButton*>(target); button && control == "cmdFile")
        QTest::mouseClick(button, Qt::LeftButton); // the click takes the focus first
    else
        target->setFocus(Qt::TabFocusReason);
    // If the focus did not arrive, the rows that expect no change would pass without having tested
    // anything.
    QCOMPARE(QApplication::focusWidget(), target);
    const Selection s = Current();
    QCOMPARE(s.bitmap, bitmap);
    QCOMPARE(s.dir, dir);
    QCOMPARE(s.file, file);
    QCOMPARE(s.preview, preview);
    QCOMPARE(s.move, move);
}

// Goes through the commands in one window: first a file click, then a media click, then a
// selection by code, each checked against the state the step before it left.
void TestListEdit::clickEnablesCommands()
{
    frmMenu* w = win->w;
    win->file("x.bmp");
    win->refresh();
    SetTestList(0, {"/p/a.bmp", "/p/b.bmp"});
    ShowMediaList();
    // Sets the commands to their state for no selection, so that the flags read next come from the
    // click.
    UpdateListButtons(0);
    // A click in the file list enables the preview only.
    QTest::mouseClick(w->lstFileSel->viewport(), Qt::LeftButton, {},
                      w->lstFileSel->visualItemRect(w->lstFileSel->item(0)).center());
    QCOMPARE(Current().preview, true);
    QCOMPARE(Current().move, false);
    // A click in the media list: all four, and the file list loses its selection.
    QTest::mouseClick(w->lstBitmap->viewport(), Qt::LeftButton, {},
                      w->lstBitmap->visualItemRect(w->lstBitmap->item(1)).center());
    QCOMPARE(Current().bitmap, 1);
    QCOMPARE(Current().file, -1);
    QCOMPARE(Current().move, true);
    // A selection made by the program counts as a click.
    UpdateListButtons(0);
    // The entry is named without its folder; /p/a.bmp is found as a.bmp.
    QVERIFY(SelectListEntry("a.bmp"));
    QCOMPARE(Current().move, true);
    QCOMPARE(Current().preview, true);
}

// Starts with 98 entries and offers five files at once. Two fit, n1 and n2, which makes 100; the
// third meets the limit and ends the run.
void TestListEdit::addAtTheLimit()
{
    QStringList full;
    for (int i = 0; i < 98; ++i)
        full << QStringLiteral("/p/%1.bmp").arg(i);
    SetTestList(0, full);
    ShowMediaList();
    for (int i = 1; i <= 5; ++i)
        win->file(QStringLiteral("n%1.bmp").arg(i));
    win->refresh();
    // Has to exist before the click, because it answers and records the boxes that open while the
    // click is being handled.
    BoxAnswerer boxes;
    QTest::mouseClick(win->w->cmdSel, Qt::LeftButton);
    QCOMPARE(App().BmpCount, 100);
    QCOMPARE(win->w->lstBitmap->count(), 100);
    // Indexes 98 and 99 are the two new entries, stored with their full path and in name order.
    QCOMPARE(Entries(0).mid(98),
             QStringList({win->folder.filePath("n1.bmp"), win->folder.filePath("n2.bmp")}));
    // One message for the whole run, although three files were left over.
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("選択可能なファイル数は１００件までです。"));
    QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[0].buttons, QStringList{"OK"});
    QVERIFY(App().BmpListDirty);
    // A name already present is still reported as there, with no message.
    QVERIFY(AddFileToList("n1.bmp"));
    QCOMPARE(boxes.seen.size(), 1);
}

// Duplicates are judged by file name alone. Adding x.bmp from the test folder finds
// /elsewhere/x.bmp, so the call returns true but leaves the list and its dirty flag as they were.
void TestListEdit::sameNameFromAnotherFolder()
{
    win->file("x.bmp");
    // Needs a file system that tells upper and lower case apart; elsewhere this would be the same
    // file as x.bmp.
    win->file("X.BMP");
    win->refresh();
    SetTestList(0, {"/elsewhere/x.bmp"});
    ShowMediaList();
    BoxAnswerer boxes;
    QVERIFY(AddFileToList("x.bmp"));
    QCOMPARE(Entries(0), QStringList{"/elsewhere/x.bmp"});
    QVERIFY(!App().BmpListDirty);
    // Letter case counts.
    QVERIFY(AddFileToList("X.BMP"));
    QCOMPARE(Entries(0), QStringList({"/elsewhere/x.bmp", win->folder.filePath("X.BMP")}));
    QCOMPARE(ListBoxItems(), QStringList({"x.bmp", "X.BMP"}));
    QCOMPARE(boxes.seen.size(), 0);
}

// Joining the folder "/" and a name must give "/name" with a single slash, a case that no
// temporary folder can show.
void TestListEdit::rootDirectoryEntry()
{
    // The process id keeps test runs that go on at the same time from using the same file.
    const QString name = QStringLiteral("lx-root-entry-%1.bmp").arg(QCoreApplication::applicationPid());
    const QString path = u'/' + name;
    if (!makeBitmap(path, Qt::blue, {4, 4}).isEmpty() && !QFile::exists(path))
        QSKIP("the root directory is not writable here");
    QVERIFY(SetBrowserPath("/"));
    QVERIFY(AddFileToList(name));
    // Removed before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the file would stay in the root directory.
    QFile::remove(path);
    QCOMPARE(Entries(0), QStringList{path});
    QCOMPARE(ListBoxItems(), QStringList{name});
}

void TestListEdit::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // The name alone has 260 + 4 = 264 characters, so it is over the limit whatever folder stands
    // before it.
    QTest::newRow("path over 256 characters")
        << QString(260, u'L') + ".bmp" << QString(260, u'L') + ".bmp のパスは２５６文字までです。";
    // The file on disk is called " lead.bmp" with its blank. After trimming, the name asked for is
    // lead.bmp, which does not exist, hence the message about opening.
    QTest::newRow("leading blank trimmed away") << " lead.bmp" << "lead.bmp を開けません。";
}

// A refused name must leave three traces and no more: a false result, one warning, and a list that
// is neither altered nor marked as changed.
void TestListEdit::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // A name too long for the file system is refused the same way without one.
    if (name.size() < 250)
        win->file(name);
    win->refresh();
    SetTestList(0, {"/p/a.bmp"});
    ShowMediaList();
    BoxAnswerer boxes;
    QVERIFY(!AddFileToList(TrimBlanks(name)));
    QCOMPARE(Entries(0), QStringList{"/p/a.bmp"});
    QVERIFY(!App().BmpListDirty);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, message);
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
}

// Direction 0 moves up and 1 moves down, which is also the index of the button in cmdUpDown. The
// selection follows the moved entry: c at row 2 moved up gives a, c, b with row 1 selected.
void TestListEdit::moves_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("changed");
    QTest::newRow("up at the top") << 0 << 0 << QStringList{"a", "b", "c"} << 0 << false;
    QTest::newRow("down at the bottom") << 2 << 1 << QStringList{"a", "b", "c"} << 2 << false;
    QTest::newRow("up") << 2 << 0 << QStringList{"a", "c", "b"} << 1 << true;
    QTest::newRow("down") << 0 << 1 << QStringList{"b", "a", "c"} << 1 << true;
    QTest::newRow("nothing selected") << -1 << 1 << QStringList{"a", "b", "c"} << -1 << false;
}

// Compares the stored entries and the visible items separately, since a move has to swap both; if
// they drifted apart, later edits by row would hit the wrong file.
void TestListEdit::moves()
{
    QFETCH(int, row);
    QFETCH(int, direction);
    QFETCH(QStringList, order);
    QFETCH(int, selected);
    QFETCH(bool, changed);
    // The three folders differ, so each entry carries a path of its own along with its name. The
    // last argument sets the list position that is checked at the end.
    SetTestList(0, {"/p/a.bmp", "/q/b.bmp", "/r/c.bmp"}, 2);
    ShowMediaList();
    if (row >= 0)
        win->w->lstBitmap->setCurrentRow(row);
    // Without a selection the function is called directly, so that its own check for a missing row
    // is tested and not just the state of the buttons.
    if (row >= 0)
        QTest::mouseClick(win->w->cmdUpDown[direction], Qt::LeftButton);
    else
        MoveListEntry(qint16(direction));
    QStringList names, entries;
    for (const QString& e : Entries(0))
        names << QFileInfo(e).completeBaseName();
    QCOMPARE(names, order);
    QCOMPARE(ListBoxItems().size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ListBoxItems()[i], order[i] + ".bmp");
    QCOMPARE(SelectedRow(win->w->lstBitmap), selected);
    QCOMPARE(App().BmpListDirty, changed);
    QCOMPARE(App().BmpIndex, qint16(2)); // the position names a place, not a file
}

// The empty list has a Yes ready that must stay unused: no box may open when there is nothing to
// delete.
void TestListEdit::deleteAll_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("left");
    QTest::newRow("empty list asks nothing") << 0 << int(QMessageBox::Yes) << 0 << 0;
    QTest::newRow("no keeps everything") << 2 << int(QMessageBox::No) << 1 << 2;
    QTest::newRow("yes deletes") << 2 << int(QMessageBox::Yes) << 1 << 0;
}

void TestListEdit::deleteAll()
{
    QFETCH(int, entries);
    QFETCH(int, answer);
    QFETCH(int, boxes);
    QFETCH(int, left);
    QStringList list;
    for (int i = 0; i < entries; ++i)
        list << QStringLiteral("/p/%1.bmp").arg(i);
    SetTestList(0, list, 1);
    ShowMediaList();
    // The answer is queued before the menu command runs, since the question opens and closes
    // within trigger().
    BoxAnswerer answerer({QMessageBox::StandardButton(answer)});
    win->w->mnuDel->trigger();
    QCOMPARE(answerer.seen.size(), boxes);
    if (boxes) {
        QCOMPARE(answerer.seen[0].text, QStringLiteral("全リストを削除しますか？"));
        QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
        QCOMPARE(answerer.seen[0].buttons, QStringList({"はい(&Y)", "いいえ(&N)"}));
    }
    QCOMPARE(App().BmpCount, qint16(left));
    QCOMPARE(win->w->lstBitmap->count(), left);
    // The list counts as changed only if something was really removed, so neither the empty list
    // nor the answer No sets the flag.
    QCOMPARE(App().BmpListDirty, entries > 0 && left == 0);
    // The position was 1 before; with no entries left it has to become -1, as any other value
    // would point outside the list.
    if (entries > 0 && left == 0)
        QCOMPARE(App().BmpIndex, qint16(-1));
}

// Both ways of removing must take the entry from the stored list and from the list box. Starting
// with a, b, c, the double click takes b and Enter takes a, which leaves c.
void TestListEdit::removalByDoubleClickAndEnter()
{
    QListWidget* l = win->w->lstBitmap;
    SetTestList(0, {"/p/a.bmp", "/q/b.bmp", "/r/c.bmp"});
    ShowMediaList();
    DoubleClickRow(l, 1);
    QCOMPARE(Entries(0), QStringList({"/p/a.bmp", "/r/c.bmp"}));
    QCOMPARE(ListBoxItems(), QStringList({"a.bmp", "c.bmp"}));
    l->setFocus();
    l->setCurrentRow(0);
    QTest::keyClick(l, Qt::Key_Return);
    QCOMPARE(Entries(0), QStringList{"/r/c.bmp"});
    QVERIFY(App().BmpListDirty);
    // Enter with nothing selected does nothing.
    ClearSelection(l);
    QTest::keyClick(l, Qt::Key_Return);
    QCOMPARE(Entries(0), QStringList{"/r/c.bmp"});
}

// A list widget moves on to a neighbouring row when its current item goes, so repeated Enter could
// empty the list. Of the three key presses only the first may remove an entry, red.bmp.
void TestListEdit::enterAfterRemovalRemovesNothingMore()
{
    QListWidget* l = win->w->lstBitmap;
    SetTestList(0, {"/p/red.bmp", "/p/blue.bmp", "/p/green.bmp", "/p/yellow.bmp"});
    ShowMediaList();
    l->setFocus();
    l->setCurrentRow(0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(l, Qt::Key_Return);
    QCOMPARE(Entries(0), QStringList({"/p/blue.bmp", "/p/green.bmp", "/p/yellow.bmp"}));
    // Current row and selection are separate things in Qt, and a row can be current without being
    // selected, so both are checked.
    QCOMPARE(SelectedRow(l), -1);
    QCOMPARE(l->currentRow(), -1);
}

// The first name has a blank and characters outside ASCII, so it shows that names pass whole from
// the file list into the stored entry.
void TestListEdit::addByDoubleClickAndEnter()
{
    QListWidget* f = win->w->lstFileSel;
    win->file("my picture 壁紙.bmp");
    win->file("b.bmp");
    win->refresh();
    QCOMPARE(f->count(), 2);
    // Looked up by name so that the test does not depend on the sort order. If nothing matches,
    // value(0) gives null and row becomes -1, which the next check catches.
    const int row = f->findItems("my picture 壁紙.bmp", Qt::MatchExactly).value(0) ? f->row(
        f->findItems("my picture 壁紙.bmp", Qt::MatchExactly)[0]) : -1;
    QVERIFY(row >= 0);
    DoubleClickRow(f, row);
    f->setFocus();
    // With two files in the list, 1 - row is the other one.
    f->setCurrentRow(1 - row);
    // Key_Enter is the key on the number pad; the removal tests use Key_Return, the main one.
    QTest::keyClick(f, Qt::Key_Enter);
    QCOMPARE(Entries(0), QStringList({win->folder.filePath("my picture 壁紙.bmp"),
                                      win->folder.filePath("b.bmp")}));
    QCOMPARE(ListBoxItems(), QStringList({"my picture 壁紙.bmp", "b.bmp"}));
}

// The window's states in each mode, after the switch by button or menu.
void TestListEdit::modeTable_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("button") << "cmdWav";
    QTest::newRow("menu") << "mnuSound";
}

// Switches to the sound list and back and checks the whole window both times, since any control
// that one direction sets and the other forgets would stay wrong from then on.
void TestListEdit::modeTable()
{
    QFETCH(QString, via);
    frmMenu* w = win->w;
    AppState& a = App();
    SetTestList(0, {"/p/a.bmp", "/p/b.bmp"});
    SetTestList(1, {"/s/one.wav", "/s/two.wav", "/s/three.wav"}, 2);
    // The folder differs from the list entry on purpose: the row is found by file name, so
    // /old/two.wav selects /s/two.wav at row 1.
    a.CurrentSound = "/old/two.wav";
    ShowMediaList();
    win->file("x.bmp");
    win->refresh();
    w->cmbPattern->setCurrentIndex(1); // "圧縮ﾌｧｲﾙ(*.lzh)" before the switch
    QCOMPARE(BrowserPattern(), QStringLiteral("*.lzh"));
    w->lstFileSel->setCurrentRow(0);
    if (via == "cmdWav")
        QTest::mouseClick(w->cmdWav, Qt::LeftButton);
    else
        w->mnuSound->trigger();
    QCOMPARE(a.ListMode, qint16(1));
    // The position on entry is kept aside so that cancelling can bring it back.
    QCOMPARE(a.SavedWavIndex, qint16(2));
    QVERIFY(!a.WavListDirty);
    QCOMPARE(w->lblTitle->text(), QStringLiteral("サウンド選択"));
    QCOMPARE(w->cmdWav->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents,
    // which isVisible() would mix in.
    for (QWidget* hidden : {w->cmdOption, w->cmdChange, w->cmdEnd, w->cmdNoWal})
        QVERIFY(hidden->isHidden());
    QVERIFY(!w->mnuEnd->isEnabled());
    QVERIFY(w->mnuCansel->isEnabled());
    QVERIFY(w->mnuWall->isEnabled());
    QVERIFY(!w->mnuSound->isEnabled());
    QVERIFY(!w->mnu2->menuAction()->isEnabled());
    QCOMPARE(w->cmbPattern->currentText(), QStringLiteral("ｻｳﾝﾄﾞ(*.wav)"));
    // Only the first pattern changes with the mode. The other two stay, and the choice falls back
    // from *.lzh to the first one.
    QCOMPARE(w->cmbPattern->itemText(1), QStringLiteral("圧縮ﾌｧｲﾙ(*.lzh)"));
    QCOMPARE(w->cmbPattern->itemText(2), QStringLiteral("すべてのﾌｧｲﾙ(*.*)"));
    QCOMPARE(BrowserPattern(), QStringLiteral("*.wav"));
    QCOMPARE(ListBoxItems(), QStringList({"one.wav", "two.wav", "three.wav"}));
    QCOMPARE(SelectedRow(w->lstBitmap), 1); // named like the sound last played
    // Row 0 was selected before the switch; the file list is filled again for the new pattern and
    // starts without a selection.
    QCOMPARE(SelectedRow(w->lstFileSel), -1);

    // Back without changes: no question.
    BoxAnswerer boxes;
    w->mnuCansel->trigger();
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(a.ListMode, qint16(0));
    QCOMPARE(w->lblTitle->text(), QStringLiteral("壁紙選択"));
    QCOMPARE(w->cmdWav->text(), QStringLiteral("サウンド"));
    for (QWidget* shown : {w->cmdOption, w->cmdChange, w->cmdEnd, w->cmdNoWal})
        QVERIFY(!shown->isHidden());
    QVERIFY(w->mnuEnd->isEnabled());
    QVERIFY(!w->mnuCansel->isEnabled());
    QVERIFY(!w->mnuWall->isEnabled());
    QVERIFY(w->mnuSound->isEnabled());
    QVERIFY(w->mnu2->menuAction()->isEnabled());
    QCOMPARE(w->cmbPattern->currentText(), QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟ(*.bmp)"));
    QCOMPARE(BrowserPattern(), QStringLiteral("*.bmp"));
    QCOMPARE(ListBoxItems(), QStringList({"a.bmp", "b.bmp"}));
}

// Registering and cancelling: what is stored, what is asked, where the window goes.
void TestListEdit::registration_data()
{
    QTest::addColumn<QString>("start");   // w: sound mode; b/s: that list changed
    QTest::addColumn<QStringList>("bmp"); // wallpaper list entries
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answers"); // y/n per question
    QTest::addColumn<int>("iconMode");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("window"); // normal, minimised, hidden
    QTest::addColumn<bool>("stored");    // the changed list reached the store
    const QStringList one{"/p/a.bmp"};
    // The entry is in memory but was never saved, and an unchanged list is not written, so the
    // store is still empty afterwards.
    QTest::newRow("unchanged wallpaper list") << "" << one << "cmdOK" << "" << 0 << QStringList{}
                                              << 0 << "minimised" << false;
    QTest::newRow("changed wallpaper list")
        << "b" << one << "mnuReg" << "" << 0 << QStringList{"壁紙リストを登録しました。"} << 0
        << "minimised" << true;
    // Off screen there is no notification area to hide in: the window stays
    // reachable, minimised as in taskbar mode.
    QTest::newRow("tray mode without a tray") << "" << one << "cmdOK" << "" << 1 << QStringList{}
                                              << 0 << "minimised" << false;
    QTest::newRow("both lists empty")
        << "" << QStringList{} << "cmdOK" << "" << 0 << QStringList{"ファイルを選択して下さい。"}
        << 0 << "normal" << false;
    // The empty list is written first and only then found to be unusable, hence two messages, a
    // stored result and a window that stays open.
    QTest::newRow("all deleted then registered")
        << "b" << QStringList{} << "cmdOK" << "" << 0
        << QStringList{"壁紙リストを登録しました。", "ファイルを選択して下さい。"} << 0 << "normal"
        << true;
    // Registering in sound mode leads back to the wallpaper list and does not minimise the window.
    QTest::newRow("sound list registered")
        << "ws" << one << "cmdOK" << "" << 0 << QStringList{"サウンドリストを登録しました。"} << 0
        << "normal" << true;
    QTest::newRow("sound list unchanged") << "w" << one << "cmdOK" << "" << 0 << QStringList{}
                                          << 0 << "normal" << false;
    // Answering no keeps the user in sound mode with the changes still there, so the mode stays 1.
    QTest::newRow("cancel with changes, no")
        << "ws" << one << "cmdWav" << "n" << 0 << QStringList{"変更をキャンセルしますか？"} << 1
        << "normal" << false;
    QTest::newRow("cancel with changes, yes")
        << "ws" << one << "cmdWav" << "y" << 0 << QStringList{"変更をキャンセルしますか？"} << 0
        << "normal" << false;
    // Yes has the opposite effect here to the cancel question: there it drops the changes, here it
    // stores them. No drops them in this case and still leaves sound mode.
    QTest::newRow("wallpaper menu, register")
        << "ws" << one << "mnuWall" << "y" << 0
        << QStringList{"設定内容を登録しますか？", "サウンドリストを登録しました。"} << 0 << "normal"
        << true;
    QTest::newRow("wallpaper menu, drop")
        << "ws" << one << "mnuWall" << "n" << 0 << QStringList{"設定内容を登録しますか？"} << 0
        << "normal" << false;
    QTest::newRow("wallpaper menu, unchanged") << "w" << one << "mnuWall" << "" << 0
                                               << QStringList{} << 0 << "normal" << false;
}

// Prepares the lists and flags, runs one command with its answers queued, and then checks the
// messages, the mode, the window and at last the store.
void TestListEdit::registration()
{
    QFETCH(QString, start);
    QFETCH(QStringList, bmp);
    QFETCH(QString, command);
    QFETCH(QString, answers);
    QFETCH(int, iconMode);
    QFETCH(QStringList, texts);
    QFETCH(int, mode);
    QFETCH(QString, window);
    QFETCH(bool, stored);
    frmMenu* w = win->w;
    AppState& a = App();
    a.IconMode = qint16(iconMode);
    // The stored sound list, which cancelling reads back.
    if (start.contains('w')) {
        SetTestList(1, {"/s/stored.wav"});
        QVERIFY(SaveMediaList(1));
    }
    SetTestList(0, bmp);
    ShowMediaList();
    // Set after the list is filled, so the flag depends on the table row alone and not on how the
    // entries got there.
    a.BmpListDirty = start.contains('b');
    if (start.contains('w')) {
        QTest::mouseClick(w->cmdWav, Qt::LeftButton);
        QCOMPARE(a.ListMode, qint16(1));
        if (start.contains('s')) {
            win->file("new.wav", false);
            win->refresh();
            // A real addition makes the change here, so the list holds /s/stored.wav followed by
            // new.wav.
            QVERIFY(AddFileToList("new.wav"));
            QVERIFY(a.WavListDirty);
        }
    }
    QList<QMessageBox::StandardButton> buttons;
    for (QChar c : answers)
        buttons << (c == 'y' ? QMessageBox::Yes : QMessageBox::No);
    BoxAnswerer boxes(buttons);
    if (command == "cmdOK")
        QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    else if (command == "cmdWav")
        QTest::mouseClick(w->cmdWav, Qt::LeftButton);
    else if (command == "mnuReg")
        w->mnuReg->trigger();
    else if (command == "mnuWall")
        w->mnuWall->trigger();
    // Lets pending events run so that the window state read below is the settled one.
    QApplication::processEvents();

    QStringList seen;
    for (const SeenBox& b : boxes.seen)
        seen << b.text;
    QCOMPARE(seen, texts);
    QCOMPARE(a.ListMode, qint16(mode));
    // Hidden is tested first, so a window that is both hidden and minimised counts as hidden.
    const QString state = w->isHidden() ? "hidden" : w->isMinimized() ? "minimised" : "normal";
    QCOMPARE(state, window);
    // The change timer has to run exactly while the window is out of the way, and must not run
    // while the user is still editing.
    QCOMPARE(timChange.running(), window != "normal");
    // What the store holds now.
    ResetAppState();
    // Memory is cleared and then filled from the store, so the comparisons below see what was
    // saved and not what the window still held.
    LoadAllSettings();
    const bool soundCase = start.contains('w');
    if (soundCase) {
        // Without registering, the new file must be gone and the entry saved at the start must
        // still be there.
        const QStringList expect = stored ? QStringList{"/s/stored.wav", win->folder.filePath("new.wav")}
                                          : QStringList{"/s/stored.wav"};
        QCOMPARE(Entries(1), expect);
    } else {
        QCOMPARE(Entries(0), stored ? bmp : QStringList{});
    }
}

void TestListEdit::cancelRestoresPosition_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("restored");
    QTest::newRow("inside the list read back") << 0 << 0;
    QTest::newRow("beyond the list read back") << 2 << -1;
}

// Saves a list of one entry, then puts three in memory. Entering sound mode notes the position,
// and cancelling reads the short list back: position 0 still fits, while 2 lies beyond one entry
// and becomes -1.
void TestListEdit::cancelRestoresPosition()
{
    QFETCH(int, index);
    QFETCH(int, restored);
    AppState& a = App();
    SetTestList(1, {"/s/one.wav"});
    QVERIFY(SaveMediaList(1));
    SetTestList(1, {"/s/one.wav", "/s/two.wav", "/s/three.wav"}, qint16(index));
    QTest::mouseClick(win->w->cmdWav, Qt::LeftButton);
    // Changes the position while in sound mode, so that the result has to come from the value
    // noted on entry.
    a.WavIndex = 0;
    QTest::mouseClick(win->w->cmdWav, Qt::LeftButton);
    QCOMPARE(a.ListMode, qint16(0));
    QCOMPARE(Entries(1), QStringList{"/s/one.wav"});
    QCOMPARE(a.WavIndex, qint16(restored));
}

void TestListEdit::closeRequest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("soundChanged");
    QTest::addColumn<bool>("refused");
    QTest::newRow("wallpaper mode") << 0 << false << false;
    // The flag alone does not block closing; it matters only while the sound list is being edited.
    QTest::newRow("wallpaper mode, sound list changed elsewhere") << 0 << true << false;
    QTest::newRow("sound mode unchanged") << 1 << false << false;
    QTest::newRow("sound mode changed") << 1 << true << true;
}

void TestListEdit::closeRequest()
{
    QFETCH(int, mode);
    QFETCH(bool, soundChanged);
    QFETCH(bool, refused);
    if (mode == 1)
        QTest::mouseClick(win->w->cmdWav, Qt::LeftButton);
    // Set after the switch, because entering sound mode leaves the flag cleared.
    App().WavListDirty = soundChanged;
    BoxAnswerer boxes;
    // close() returns false when the close event is ignored, so ending the program is seen only
    // through the count of shutdown calls.
    QVERIFY(!win->w->close()); // the window itself never closes
    QCOMPARE(ShutDownCalls, refused ? 0 : 1);
    QCOMPARE(boxes.seen.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(boxes.seen[0].text, QStringLiteral("設定内容を登録して下さい。"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
    }
    QVERIFY(win->w->isVisible());
    // The exit commands go straight to the shutdown.
    ShutDownCalls = 0;
    win->w->mnuEnd->trigger();
    // A disabled action ignores trigger(), so in sound mode the count stays at 0.
    QCOMPARE(ShutDownCalls, mode == 1 ? 0 : 1); // disabled in sound mode
}

LX_OFFSCREEN_TEST_MAIN(TestListEdit)
#include "test_listedit.moc"
