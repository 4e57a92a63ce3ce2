// The options dialog in-process, off screen: its layout, filling and
// enabling rules, the focus-lost checks of its boxes, the working-directory
// checks, the commit into AppState and the store, and the three ways out.
// Each case opens the real dialog and drives it from inside its modal wait.

#include "fixture.h"
#include "frmmenu.h"
#include "frmoption.h"
#include "msgbox.h"
#include "pixels.h"
#include "settings.h"
#include "testfiles.h"
#include "toolkit.h"
#include "tray.h"
#include "twips.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QtTest>
#include <functional>

namespace {

// These texts are compared whole with what the message boxes show, so a change of wording or
// punctuation in the dialog has to be made here too.
const QString EnterNumber = QStringLiteral("数値を入力して下さい。");
const QString DiscardChanges = QStringLiteral("変更をキャンセルしますか？");
const QString Stored = QStringLiteral("設定内容を登録しました。");
const QString StoreFailed = QStringLiteral("設定内容の登録に失敗しました。");

// Counts the calls of the callback that initTestCase installs. init sets it back to 0, so a case
// reads 1 after one commit that went through and 0 after a refusal or a cancel.
int g_resets = 0;

// The offscreen platform may leave no window active after a message box.
void Activate(QWidget* w)
{
    // Focus and key events need the active window. window() finds the top level of any widget, so
    // callers may pass the dialog itself or one of its boxes, and nothing happens when that window
    // is already active.
    if (QApplication::activeWindow() != w->window())
        QApplication::setActiveWindow(w->window());
}


// Opens the dialog and runs script inside its modal wait. Returns false when
// the dialog was still open after the script (it is then put away).
bool WithDialog(const std::function<void(frmOption&)>& script)
{
    bool leftOpen = false;
    // The timer is set before the dialog opens because ShowOptionsDialog does not return until the
    // dialog has gone. The zero delay lets the script run from the dialog's own event loop, and
    // the captured references stay good because this function is still waiting below.
    QTimer::singleShot(0, [&] {
        frmOption& d = *OptionsDialog();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        Activate(&d);
        QVERIFY(QApplication::activeWindow() == &d);
        script(d);
        // A QVERIFY or QCOMPARE that fails inside a script returns from the script alone, so
        // control still comes here. Hiding the dialog then ends the modal wait instead of leaving
        // the run stuck in it.
        if (d.isVisible()) {
            leftOpen = true;
            d.hide();
        }
    });
    ShowOptionsDialog();
    return !leftOpen;
}

// Replaces the text of a box the way a user would, so the length limit applies and the later loss
// of focus runs the box's check. setText, which other cases use, goes round both.
void Type(QLineEdit* box, const QString& text)
{
    Activate(box);
    box->setFocus(Qt::TabFocusReason);
    // Select and delete first, since the commit below inserts at the cursor and would otherwise
    // add to the old text. With an empty text the box simply stays cleared, which is how the
    // "empty" rows are made.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // What an input method commits (full-width digits) comes as one event.
    QInputMethodEvent typed;
    // The whole string arrives in one commit, and the box cuts it to its maximum length: 40 digits
    // sent to the two-character minutes box leave "12".
    typed.setCommitString(text);
    QApplication::sendEvent(box, &typed);
}

// Gives the name a screen reader would announce, or an empty string when the object has no
// accessible interface.
QString AccessibleName(QObject* o)
{
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
    return i ? i->text(QAccessible::Name) : QString();
}

// Every name in the accessibility tree below iface, as a screen reader walks it.
void CollectNames(QAccessibleInterface* iface, QStringList& names)
{
    // Walks depth first. Besides collecting names it checks that the tree agrees with itself: a
    // child must be found again at its own index and must point back to this parent. That matters
    // here because some labels are kept out of the tree, and a count and an index that disagreed
    // would confuse a screen reader.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* c = iface->child(i);
        QVERIFY(c);
        QCOMPARE(iface->indexOfChild(c), i);
        QCOMPARE(c->parent()->object(), iface->object());
        names << c->text(QAccessible::Name);
        CollectNames(c, names);
    }
}

// Moves the focus on, as the Tab key does, and lets the check run.
void Leave(frmOption& d, QWidget* to = nullptr)
{
    // The dialog is activated first because setFocus in an inactive window does not send the focus
    // events that start a box's check. Without a target the focus goes to chkStart, which has no
    // check of its own.
    Activate(&d);
    (to ? to : static_cast<QWidget*>(d.chkStart))->setFocus(Qt::TabFocusReason);
    // Lets the event loop run for a moment, so that work posted by the focus change is done before
    // the caller compares. Where a message box or a returning focus is expected, the cases poll
    // with QTRY_COMPARE on top of this.
    QTest::qWait(30);
}

// Names the controls that can be used now, in a fixed order. Groups are sampled by their ends:
// chkTime 0 and 3 stand for the four boxes, optMsg 0 and 2 for the three styles. isEnabled is also
// false when a parent is disabled, so it does not matter whether a rule switches the control or
// the frame round it.
QStringList Enabled(const frmOption& d)
{
    QStringList on;
    const QList<QPair<QString, QWidget*>> controls = {
        {"txtTime", d.txtTime},       {"chkTime0", d.chkTime[0]}, {"chkTime3", d.chkTime[3]},
        {"optMsg0", d.optMsg[0]},     {"optMsg2", d.optMsg[2]},   {"txtMsgTime", d.txtMsgTime},
        {"chkTenmetu", d.chkTenmetu}, {"txtMsg0", d.txtMsg[0]},   {"txtMsg1", d.txtMsg[1]}};
    for (const auto& c : controls)
        if (c.second->isEnabled())
            on << c.first;
    return on;
}

} // namespace

// QtTest calls init and cleanup round each data row, not just each case, so a row starts with a
// new store and the same AppState values. The main window and the work directory live for the
// whole run.
class TestOptions : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> store;
    // Made once and shared by all rows, so what one row creates is still there for the next. init
    // uses its path as the valid working directory.
    QTemporaryDir work;

    // Reads one key of the store's INI file as text, so numbers are compared as "7" rather than 7.
    // A key that is not there gives an empty string.
    QString stored(const QString& key) const
    {
        QSettings s(store->iniPath(), QSettings::IniFormat);
        return s.value(key).toString();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndControls_data();
    void windowAndControls();
    void decorations();
    void filledFromAppState();
    void enablingRules_data();
    void enablingRules();
    void numberCheck_data();
    void numberCheck();
    void focusLostChecksInTheBoxes_data();
    void focusLostChecksInTheBoxes();
    void notANumberRefusedAndFocusBack();
    void clickOnOkAfterABadNumberIsLost();
    void selectAllOnFocus();
    void textBoxesNamedAfterTheirCaptions_data();
    void textBoxesNamedAfterTheirCaptions();
    void styleOptionReadsAsItsAnnouncement();
    void headingsReadOnce();
    void contextMenuInJapanese();
    void unchanged_data();
    void unchanged();
    void tmpDirRefusals_data();
    void tmpDirRefusals();
    void tmpDirAccepted_data();
    void tmpDirAccepted();
    void commitCopiesStoresAndReports();
    void commitWithNothingChanged();
    void commitWhenTheStoreFails();
    void enterInANumberBoxSkipsItsCheck();
    void cancelAndClose_data();
    void cancelAndClose();
    void longStoredTextsKeptWhole_data();
    void longStoredTextsKeptWhole();
    void untouchedWithValuesNoControlShows_data();
    void untouchedWithValuesNoControlShows();
    void trayFollowsThePlacement();
    void placementRow();
    void lockRow_data();
    void lockRow();
    void placementFilledAndCommitted_data();
    void placementFilledAndCommitted();
    void rememberedPlace_data();
    void rememberedPlace();
};

void TestOptions::initTestCase()
{
    CreateMainWindow(false);
    // Puts a counter in place of the reset of the reference time, so a case can tell how often a
    // commit asked for it.
    SetReferenceTimeReset([] { ++g_resets; });
}

// Sets the starting point the cases count on. MsgMode 1 with style 2 enables the lead box and both
// text boxes, so the cases can give them the focus. Minutes 15, lead 3 and the ChangeTime2 pattern
// 1, 0, 1, 0 are the "unchanged" values later rows are measured against.
void TestOptions::init()
{
    store = std::make_unique<StoreFixture>();
    AppState& a = App();
    // -999 stands for no remembered place, in which case the dialog opens centred.
    a.OptionLeft = a.OptionTop = -999;
    a.TmpDir = work.path();
    a.ChangeTime1 = 15;
    a.MsgTime = 3;
    a.ChangeTime2 = {1, 0, 1, 0};
    a.MsgMode = 1;
    a.MsgString = 2;
    a.MsgString1 = QStringLiteral("まもなく");
    a.MsgString2 = QStringLiteral("です。");
    g_resets = 0;
    // The main window is disabled while the dialog is open. A case that leaves the dialog open has
    // it hidden by WithDialog instead of closed by a button, so the window is enabled again here
    // for the next row.
    MainWindow()->setEnabled(true);
}

// Runs after a failed case as well, so a tray icon left by a commit cannot show up in the next
// row. The store goes last and is still in place while the icon and the window are put away.
void TestOptions::cleanup()
{
    UpdateTrayIcon(TrayDelete);
    MainWindow()->hide();
    store.reset();
}

// One row for each control compared. Positions are in twips, 15 to the pixel, so chkTenmetu at
// 4320, 2370 belongs at pixel 288, 158. They count from the control's parent: txtMsg0 at 390, 270
// is measured inside Picture2, not in the dialog.
void TestOptions::windowAndControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips"); // x, y, width, height
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("maxLength"); // text boxes; -1 otherwise

    // The defaults fit the usual control: 9.75 points, bold, and no length limit to compare. An
    // empty text means that the caption is not checked, which is what frames, text boxes and the
    // combo box use.
    auto row = [](const char* name, QRect r, const QString& text, double pt = 9.75,
                  bool bold = true, int max = -1) {
        QTest::newRow(name) << QString::fromLatin1(name) << r << text << pt << bold << max;
    };
    row("chkTenmetu", {4320, 2370, 855, 300}, "点滅");
    row("Picture2", {600, 2370, 4215, 660}, "");
    row("txtMsg1", {2040, 270, 855, 315}, "", 9.75, true, 20);
    row("txtMsg0", {390, 270, 855, 315}, "", 9.75, true, 20);
    row("optMsg0", {0, 0, 1800, 300}, "「Now Loading」");
    row("optMsg1", {2040, 0, 1800, 300}, "「HH:MM:NN」");
    row("optMsg2", {0, 300, 3855, 300}, "「            HH:MM             」");
    row("txtMsgTime", {4320, 2040, 240, 320}, "", 9.75, true, 1);
    row("chkNameMode", {320, 3570, 3600, 300}, "アイコンに壁紙ファイル名を表示する");
    row("Picture1", {1680, 4415, 3000, 300}, "");
    row("optTask1", {1500, 30, 1430, 300}, "ﾀｽｸﾄﾚｲ");
    row("optTask0", {0, 30, 1430, 300}, "ﾀｽｸﾊﾞｰ");
    // The one text box in normal weight. 32767 is the limit a QLineEdit has when none is set, so
    // this row says that paths are not cut short.
    row("txtTmpDir", {1680, 4760, 2910, 285}, "", 9.75, false, 32767);
    row("chkSystemMode", {320, 3270, 3600, 300}, "画面プロパティに保存する");
    row("chkRefMode", {320, 3870, 3600, 300}, "壁紙変更時に画面を再描画する");
    row("chkRanMode", {320, 2970, 3600, 300}, "ランダムに変更する");
    row("chkTime3", {4380, 900, 810, 315}, "45分");
    row("chkTime2", {3570, 900, 810, 315}, "30分");
    row("chkTime1", {2760, 900, 810, 315}, "15分");
    row("chkTime0", {2040, 900, 720, 315}, "0分");
    row("txtTime", {2040, 585, 375, 320}, "", 9.75, true, 2);
    row("optTime1", {320, 900, 1680, 300}, "変更時間");
    row("optTime0", {320, 600, 1680, 300}, "変更時間間隔");
    row("chkMsgBox", {320, 2070, 3600, 300}, "壁紙変更中にメッセージを出力する");
    row("cmdCansel", {5280, 465, 975, 345}, "ｷｬﾝｾﾙ");
    row("cmdOK", {5280, 120, 975, 345}, "登録");
    row("chkStart", {320, 1770, 3600, 300}, "起動時に壁紙を変更する");
    row("Label4", {324, 4470, 1320, 192}, "ｱｲｺﾝ表示位置");
    row("Label3", {320, 4780, 1185, 195}, "作業ﾃﾞｨﾚｸﾄﾘ");
    row("Label2", {720, 4170, 2505, 195}, "(画面が乱れる場合にセット)");
    row("lblSetting0", {120, 1380, 975, 225}, "各種設定", 11.25);
    // The shadow stands one pixel up and left of its front label.
    row("lblSetting1", {105, 1365, 975, 225}, "各種設定", 11.25);
    row("lblChengeTime0", {120, 210, 1455, 225}, "壁紙変更時間", 11.25);
    row("lblChengeTime1", {105, 195, 1455, 225}, "壁紙変更時間", 11.25);
    row("Label1", {2445, 675, 225, 195}, "分");
    // The placement row of its own, below the working directory.
    row("Label6", {320, 5170, 1185, 195}, "壁紙の表示");
    row("cmbPlace", {1680, 5100, 2910, 330}, "");
}

void TestOptions::windowAndControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(int, maxLength);
    QVERIFY(WithDialog([&](frmOption& d) {
        // Ties the names used in the rows to the dialog's members. A row whose name is not in this
        // map yields a null pointer and fails at the QVERIFY below, so a new row needs an entry
        // here too.
        const QMap<QString, QWidget*> byName = {
            {"chkTenmetu", d.chkTenmetu},   {"Picture2", d.Picture2},
            {"txtMsg1", d.txtMsg[1]},       {"txtMsg0", d.txtMsg[0]},
            {"optMsg0", d.optMsg[0]},       {"optMsg1", d.optMsg[1]},
            {"optMsg2", d.optMsg[2]},       {"txtMsgTime", d.txtMsgTime},
            {"chkNameMode", d.chkNameMode}, {"Picture1", d.Picture1},
            {"optTask1", d.optTask[1]},     {"optTask0", d.optTask[0]},
            {"txtTmpDir", d.txtTmpDir},     {"chkSystemMode", d.chkSystemMode},
            {"chkRefMode", d.chkRefMode},   {"chkRanMode", d.chkRanMode},
            {"chkTime3", d.chkTime[3]},     {"chkTime2", d.chkTime[2]},
            {"chkTime1", d.chkTime[1]},     {"chkTime0", d.chkTime[0]},
            {"txtTime", d.txtTime},         {"optTime1", d.optTime[1]},
            {"optTime0", d.optTime[0]},     {"chkMsgBox", d.chkMsgBox},
            {"cmdCansel", d.cmdCansel},     {"cmdOK", d.cmdOK},
            {"chkStart", d.chkStart},       {"Label4", d.Label4},
            {"Label3", d.Label3},           {"Label2", d.Label2},
            {"lblSetting0", d.lblSetting[0]}, {"lblSetting1", d.lblSetting[1]},
            {"lblChengeTime0", d.lblChengeTime[0]}, {"lblChengeTime1", d.lblChengeTime[1]},
            {"Label1", d.Label1},           {"Label6", d.Label6},
            {"cmbPlace", d.cmbPlace}};
        QWidget* w = byName.value(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), QRect(PixelsFromTwips(twips.x()), PixelsFromTwips(twips.y()),
                                      PixelsFromTwips(twips.width()),
                                      PixelsFromTwips(twips.height())));
        QString shown;
        // Check boxes, radio buttons and push buttons share QAbstractButton, and labels are the
        // other kind with a caption. For anything else the shown text stays empty.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        if (!text.isEmpty())
            QCOMPARE(shown, text);
        if (auto* t = qobject_cast<QLineEdit*>(w))
            QCOMPARE(t->maxLength(), maxLength);
        // The two frames show no text of their own, so their font is left out.
        if (!name.startsWith("Picture")) {
            const QFontInfo f(w->font());
            QCOMPARE(f.family(), QStringLiteral("IPAPGothic"));
            // Points become pixels at 96 dpi: 9.75 points give 13 pixels, and the headings' 11.25
            // points give 15.
            QCOMPARE(f.pixelSize(), qRound(points * 96 / 72));
            QCOMPARE(f.bold(), bold);
        }
        // Nothing was changed, so cancel closes without a question and no BoxAnswerer is needed.
        d.cmdCansel->click();
    }));
}

void TestOptions::decorations()
{
    QVERIFY(WithDialog([](frmOption& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("環境"));
        // The design's 6360 x 5160 twips, the placement row's 360 and the
        // lock-screen row's 330.
        QCOMPARE(d.size(), QSize(424, 390));
        // Equal limits keep the user from resizing the window, whose controls stand at fixed
        // places.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.windowFlags() & Qt::Tool); // not in the taskbar
        QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(d.windowModality(), Qt::ApplicationModal);
        QVERIFY(d.cmdOK->isDefault());
        // Checked in here and again after WithDialog: the main window is disabled during the modal
        // wait and must be usable once the dialog has gone.
        QVERIFY(!MainWindow()->isEnabled());
        // The picture is taken from the widget itself, so it needs no visible screen. PixelRun
        // starts at a point, steps by the next two numbers and gives one letter a pixel: G for
        // grey, W for white, a dot for anything else.
        const QImage img = d.grab().toImage();
        // The etched top edge, then the two frames round the groups (grey
        // top and left, white bottom and right) and the lines under the titles.
        QCOMPARE(PixelRun(img, 200, 0, 0, 1, 3), QStringLiteral("GGW"));
        // Starting at x = 3 and stepping right, the grey pixel is the second, so the left edge of
        // the frame is exactly one pixel wide at x = 4. The dots on both sides make a shifted or
        // thicker line fail.
        QCOMPARE(PixelRun(img, 3, 40, 1, 0, 3), QStringLiteral(".G."));
        QCOMPARE(PixelRun(img, 10, 7, 0, 1, 3), QStringLiteral(".G."));
        QCOMPARE(PixelRun(img, 10, 81, 0, 1, 3), QStringLiteral(".W."));
        QCOMPARE(PixelRun(img, 346, 40, 1, 0, 3), QStringLiteral(".W."));
        // Stepping down from y = 31, the line under the title is grey at 32 and white at 33, with
        // plain background above and below it.
        QCOMPARE(PixelRun(img, 200, 31, 0, 1, 4), QStringLiteral(".GW."));
        QCOMPARE(PixelRun(img, 200, 109, 0, 1, 4), QStringLiteral(".GW."));
        QCOMPARE(PixelRun(img, 3, 200, 1, 0, 3), QStringLiteral(".G."));
        // The settings frame reaches round the added rows.
        QCOMPARE(PixelRun(img, 200, 384, 0, 1, 3), QStringLiteral(".W."));
        // The blue title lies in front of its white highlight.
        QVERIFY(d.lblChengeTime[1]->geometry().topLeft() ==
                d.lblChengeTime[0]->geometry().topLeft() - QPoint(1, 1));
        // childAt returns the topmost child at a point, so it tests the stacking order. The two
        // labels overlap but for one pixel, and if the white one were raised it would be found
        // here.
        QWidget* top = d.childAt(d.lblChengeTime[1]->geometry().center());
        QCOMPARE(top, static_cast<QWidget*>(d.lblChengeTime[1]));
        QCOMPARE(d.lblSetting[1]->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(d.lblSetting[0]->palette().color(QPalette::WindowText), QColor(Qt::white));
        // The blink box lies over the style frame, the text boxes over the caption.
        QCOMPARE(d.childAt(d.chkTenmetu->geometry().center()), static_cast<QWidget*>(d.chkTenmetu));
        // Asked of Picture2 and not of the dialog, because the box's geometry counts from the
        // frame that holds it.
        QCOMPARE(d.Picture2->childAt(d.txtMsg[0]->geometry().center()),
                 static_cast<QWidget*>(d.txtMsg[0]));
        d.cmdCansel->click();
    }));
    QVERIFY(MainWindow()->isEnabled());
}

void TestOptions::filledFromAppState()
{
    // These values differ from those init sets, so a control that was not filled would show.
    // ChangeTime2 is the exact reverse of the starting pattern. MsgMode is left at init's 1, which
    // is why chkMsgBox is expected to be ticked.
    AppState& a = App();
    a.TimeMode = 1;
    a.IconMode = 1;
    a.ChangeTime1 = 42;
    a.ChangeTime2 = {0, 1, 0, 1};
    a.StartMode = 1;
    a.RanMode = 1;
    a.NameMode = 1;
    a.MsgString = 1;
    a.MsgTime = 4;
    a.TenmetuMode = 1;
    QVERIFY(WithDialog([&](frmOption& d) {
        QVERIFY(d.optTime[1]->isChecked());
        QVERIFY(d.optTask[1]->isChecked());
        QCOMPARE(d.txtTime->text(), QStringLiteral("42"));
        QCOMPARE(d.chkTime[0]->isChecked(), false);
        QCOMPARE(d.chkTime[1]->isChecked(), true);
        QCOMPARE(d.chkTime[3]->isChecked(), true);
        QVERIFY(d.chkStart->isChecked() && d.chkMsgBox->isChecked() && d.chkRanMode->isChecked());
        QVERIFY(!d.chkRefMode->isChecked() && !d.chkSystemMode->isChecked());
        QVERIFY(d.chkNameMode->isChecked());
        QCOMPARE(d.txtTmpDir->text(), work.path());
        QVERIFY(d.optMsg[1]->isChecked());
        QCOMPARE(d.txtMsgTime->text(), QStringLiteral("4"));
        QCOMPARE(d.txtMsg[0]->text(), QStringLiteral("まもなく"));
        QCOMPARE(d.txtMsg[1]->text(), QStringLiteral("です。"));
        QVERIFY(d.chkTenmetu->isChecked());
        // Filling the controls must not count as a change, or cancel would ask its question in a
        // dialog nobody touched.
        QVERIFY(OptionsUnchanged());
        // What is typed into a cancelled dialog does not survive to the next opening.
        Type(d.txtMsg[0], "abc");
        // The typed text is a change, so cancel asks whether to discard it. The answerer has to
        // exist before the click, since the question holds up the click until it is answered.
        BoxAnswerer yes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
    QVERIFY(WithDialog([](frmOption& d) {
        QCOMPARE(d.txtMsg[0]->text(), QStringLiteral("まもなく"));
        d.cmdCansel->click();
    }));
}

void TestOptions::enablingRules_data()
{
    QTest::addColumn<int>("timeMode");
    QTest::addColumn<int>("msgMode");
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("enabled");
    const QStringList interval = {"txtTime"};
    const QStringList fixed = {"chkTime0", "chkTime3"};
    const QStringList styles = {"optMsg0", "optMsg2"};
    const QStringList clock = {"txtMsgTime", "chkTenmetu"};
    const QStringList texts = {"txtMsg0", "txtMsg1"};
    // Twelve rows, from two time modes, messages off or on, and three styles. With messages off
    // just the timing controls are enabled. With them on the styles join, any style but 0 adds the
    // lead box and the blink box, and style 2 adds the two texts. Time 1, on, style 1 thus gives
    // chkTime0, chkTime3, optMsg0, optMsg2, txtMsgTime and chkTenmetu.
    for (int t : {0, 1})
        for (int style : {0, 1, 2}) {
            const QStringList timing = t == 0 ? interval : fixed;
            QTest::addRow("time %d, off, style %d", t, style) << t << 0 << style << timing;
            QStringList on = timing + styles;
            if (style != 0)
                on += clock;
            if (style == 2)
                on += texts;
            QTest::addRow("time %d, on, style %d", t, style) << t << 1 << style << on;
        }
}

void TestOptions::enablingRules()
{
    QFETCH(int, timeMode);
    QFETCH(int, msgMode);
    QFETCH(int, style);
    QFETCH(QStringList, enabled);
    AppState& a = App();
    // Filled from the opposite values first, so the filling must switch every rule.
    a.TimeMode = qint16(1 - timeMode);
    a.MsgMode = qint16(1 - msgMode);
    // Steps to another of the three styles: 0 becomes 1, 1 becomes 2 and 2 becomes 0.
    a.MsgString = qint16((style + 1) % 3);
    QVERIFY(WithDialog([](frmOption& d) { d.cmdCansel->click(); }));
    a.TimeMode = qint16(timeMode);
    a.MsgMode = qint16(msgMode);
    a.MsgString = qint16(style);
    QVERIFY(WithDialog([&](frmOption& d) {
        QStringList want = enabled;
        QStringList got = Enabled(d);
        // Both lists are sorted, so the comparison does not depend on the order in which either
        // was put together.
        want.sort();
        got.sort();
        QCOMPARE(got, want);
        // The same rules follow the user's clicks.
        d.chkMsgBox->click();
        // The second click brings the box back to where it was, and the two option clicks below do
        // the same for the time mode. The expected list is therefore the same as before, though
        // each rule has been switched over and back.
        d.chkMsgBox->click();
        d.optTime[1 - timeMode]->click();
        d.optTime[timeMode]->click();
        got = Enabled(d);
        got.sort();
        QCOMPARE(got, want);
        d.cmdCansel->click();
    }));
}

void TestOptions::numberCheck_data()
{
    QTest::addColumn<int>("highest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("isNumber");
    // The minutes box accepts 1 to 60, and an empty text becomes "1". A number in range keeps its
    // text, one outside is replaced by the nearer limit, and what is no number comes back
    // unchanged with isNumber false, so that the caller can complain.
    auto minutes = [](const char* typed, const char* after, bool number = true) {
        QTest::addRow("minutes '%s'", typed) << 60 << QString::fromUtf8(typed)
                                             << QString::fromUtf8(after) << number;
    };
    minutes("0", "1");
    minutes("75", "60");
    minutes("", "1");
    // The range is tested on the rounded value while the text is kept. 60.5 rounds to 60 and stays
    // "60.5", whereas 0.5 rounds to 0, falls below 1 and becomes "1".
    minutes("5.5", "5.5"); // in range: left as typed, rounded on commit
    minutes("2.5", "2.5");
    minutes("0.5", "1"); // half to even: 0
    minutes("60.5", "60.5"); // half to even: 60
    minutes("61", "60");
    minutes("-3", "1");
    minutes("-", "-", false);
    minutes(".", ".", false);
    minutes("+", "+", false);
    minutes("1,5", "1,5", false);
    minutes("abc", "abc", false);
    minutes(" 7 ", "7");
    // Exponents count as numbers: 1e1 is 10, in range and left as typed, while 1e9 is cut to 60.
    minutes("1e1", "1e1");
    minutes("1e9", "60");
    minutes("６", "６"); // full width, as an input method types it
    minutes("１２０", "60");
    // Forty digits fit no integer type, yet this is a number and must go to the limit rather than
    // be refused. The row below is the same at the lower end.
    minutes("1234567890123456789012345678901234567890", "60");
    minutes("-1234567890123456789012345678901234567890", "1");
    // The lead box accepts 1 to 5 when something is typed, but an empty text becomes "0". Hence
    // "0" gives "1" while "" gives "0".
    auto lead = [](const char* typed, const char* after, bool number = true) {
        QTest::addRow("lead '%s'", typed) << 5 << QString::fromUtf8(typed)
                                          << QString::fromUtf8(after) << number;
    };
    lead("9", "5");
    lead("0", "1");
    lead("", "0");
    lead("3", "3");
    lead("-", "-", false);
    lead(".", ".", false);
}

void TestOptions::numberCheck()
{
    QFETCH(int, highest);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, isNumber);
    // The second argument is the text that takes the place of an empty box: "1" for the minutes,
    // told by their limit of 60, and "0" for the lead.
    const NumberBoxCheck r =
        CheckNumberText(typed, highest == 60 ? QStringLiteral("1") : QStringLiteral("0"), highest);
    QCOMPARE(r.text, after);
    QCOMPARE(r.isNumber, isNumber);
}

void TestOptions::focusLostChecksInTheBoxes_data()
{
    QTest::addColumn<bool>("leadBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("minutes 0") << false << "0" << "1";
    QTest::newRow("minutes 75") << false << "75" << "60";
    QTest::newRow("minutes empty") << false << "" << "1";
    QTest::newRow("minutes 7") << false << "7" << "7";
    QTest::newRow("minutes full width") << false << "６" << "６";
    // The box's limit of two characters acts before the check does, so the check sees 12, which is
    // in range. The same digits handed straight to CheckNumberText give 60.
    QTest::newRow("minutes 40 digits, cut to 2") << false
                                                 << "1234567890123456789012345678901234567890"
                                                 << "12";
    QTest::newRow("lead 9") << true << "9" << "5";
    QTest::newRow("lead 0") << true << "0" << "1";
    QTest::newRow("lead empty") << true << "" << "0";
}

void TestOptions::focusLostChecksInTheBoxes()
{
    QFETCH(bool, leadBox);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QVERIFY(WithDialog([&](frmOption& d) {
        // Given no answers, it serves here to record boxes: a value out of range is put right
        // silently, and a message would show up in seen.
        BoxAnswerer boxes;
        QLineEdit* box = leadBox ? d.txtMsgTime : d.txtTime;
        Type(box, typed);
        Leave(d);
        QCOMPARE(box->text(), after);
        QVERIFY(boxes.seen.isEmpty());
        // After a silent correction the focus stays where the user moved it. Just a text that is
        // no number pulls it back.
        QVERIFY(d.chkStart->hasFocus());
        // The box now differs from the stored 15 or 3, so cancel will ask and needs a Yes.
        BoxAnswerer yes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
}

void TestOptions::notANumberRefusedAndFocusBack()
{
    // Time mode 0 is needed for the minutes box to be enabled. In mode 1 it could not take the
    // focus.
    App().TimeMode = 0;
    for (QString typed : {"-", "."}) {
        QVERIFY(WithDialog([&](frmOption& d) {
            for (QLineEdit* box : {d.txtTime, d.txtMsgTime}) {
                BoxAnswerer boxes;
                Type(box, typed);
                Leave(d, d.chkRanMode);
                QTRY_COMPARE(boxes.seen.size(), 1);
                QCOMPARE(boxes.seen[0].title, QStringLiteral("Lumavex!"));
                QCOMPARE(boxes.seen[0].text, EnterNumber);
                QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
                QCOMPARE(boxes.seen[0].buttons, QStringList{"OK"});
                // The dialog's focusWidget is compared instead of box->hasFocus(), because
                // hasFocus also needs the window to be active, which is not certain after a
                // message box.
                QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(box));
                QCOMPARE(box->text(), typed); // the text as typed survives
                QVERIFY(d.optTime[0]->isChecked());
                // A valid text lets the focus leave this box without a second message, so the next
                // box starts with a count of none. 3 is in range for both boxes.
                Type(box, "3");
            }
            BoxAnswerer yes({QMessageBox::Yes});
            d.cmdCansel->click();
        }));
    }
}

// Pressing the mouse on OK takes the focus from the minutes box, whose check refuses "-" and shows
// its message. The click must not also commit, so WithDialog is expected to report the dialog
// still open.
void TestOptions::clickOnOkAfterABadNumberIsLost()
{
    QVERIFY(!WithDialog([&](frmOption& d) {
        BoxAnswerer boxes;
        Type(d.txtTime, "-");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, EnterNumber);
        // Gives a late click time to arrive before the dialog is found still open. The button must
        // not be left looking pressed either.
        QTest::qWait(50);
        QVERIFY(d.isVisible());
        QVERIFY(!d.cmdOK->isDown());
        QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(d.txtTime));
    }));
    QCOMPARE(App().ChangeTime1, qint16(15));
    QCOMPARE(g_resets, 0);
}

void TestOptions::selectAllOnFocus()
{
    // Blanks on both sides, so that the trimming on leaving the box can be seen at the end of the
    // case.
    App().TmpDir = QStringLiteral("  ") + work.path() + QStringLiteral("  ");
    QVERIFY(WithDialog([&](frmOption& d) {
        for (QLineEdit* box : {d.txtTime, d.txtMsgTime, d.txtTmpDir, d.txtMsg[0], d.txtMsg[1]}) {
            // By keyboard...
            d.chkStart->setFocus(Qt::TabFocusReason);
            box->setFocus(Qt::TabFocusReason);
            QCOMPARE(box->selectedText(), box->text());
            // ... and by a click in the middle of the text.
            d.chkStart->setFocus(Qt::TabFocusReason);
            // A click normally sets the cursor and drops the selection, so the selection must be
            // made after the mouse event. QTRY_COMPARE waits for it.
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            QTRY_COMPARE(box->selectedText(), box->text());
            // With an empty box the comparisons above would hold without any selection at all, so
            // this makes sure they had something to compare.
            QVERIFY(!box->text().isEmpty());
        }
        // Leaving the working directory trims it and selects it again.
        d.chkStart->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(d.txtTmpDir->text(), work.path());
        QCOMPARE(d.txtTmpDir->selectedText(), work.path());
        BoxAnswerer yes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
}

void TestOptions::textBoxesNamedAfterTheirCaptions_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    // This name joins two captions, that of the option before the box and the unit 分 standing
    // behind it.
    QTest::newRow("txtTime") << "txtTime" << "変更時間間隔(分)";
    QTest::newRow("txtMsgTime") << "txtMsgTime" << "秒前";
    QTest::newRow("txtMsg0") << "txtMsg0" << "HH:MM の前";
    QTest::newRow("txtMsg1") << "txtMsg1" << "HH:MM の後";
    QTest::newRow("txtTmpDir") << "txtTmpDir" << "作業ﾃﾞｨﾚｸﾄﾘ";
}

void TestOptions::textBoxesNamedAfterTheirCaptions()
{
    QFETCH(QString, box);
    QFETCH(QString, name);
    QVERIFY(WithDialog([&](frmOption& d) {
        const QMap<QString, QLineEdit*> boxes = {
            {"txtTime", d.txtTime}, {"txtMsgTime", d.txtMsgTime}, {"txtMsg0", d.txtMsg[0]},
            {"txtMsg1", d.txtMsg[1]}, {"txtTmpDir", d.txtTmpDir}};
        QCOMPARE(AccessibleName(boxes.value(box)), name);
        d.cmdCansel->click();
    }));
}

void TestOptions::styleOptionReadsAsItsAnnouncement()
{
    QVERIFY(WithDialog([](frmOption& d) {
        // Its caption is blanks under the two boxes: the name is what they make.
        QCOMPARE(AccessibleName(d.optMsg[2]), QStringLiteral("「まもなく HH:MM です。」"));
        Type(d.txtMsg[0], QStringLiteral("あと"));
        // The name follows the typing at once, before the focus leaves the box or anything is
        // committed.
        QCOMPARE(AccessibleName(d.optMsg[2]), QStringLiteral("「あと HH:MM です。」"));
        QCOMPARE(AccessibleName(d.optMsg[0]), QStringLiteral("「Now Loading」"));
        BoxAnswerer yes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
}

void TestOptions::headingsReadOnce()
{
    QVERIFY(WithDialog([](frmOption& d) {
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&d);
        QStringList names;
        // The walk goes down into the frames as well, so the counts below cover the whole dialog.
        // Each heading is drawn by two labels with the same text, and a reader would say it twice
        // if both were in the tree.
        CollectNames(dialog, names);
        QCOMPARE(names.count(QStringLiteral("壁紙変更時間")), 1);
        QCOMPARE(names.count(QStringLiteral("各種設定")), 1);
        // The blue titles stay; their white highlights are decoration.
        for (QLabel* title : {d.lblChengeTime[1], d.lblSetting[1]})
            QVERIFY(dialog->indexOfChild(QAccessible::queryAccessibleInterface(title)) >= 0);
        for (QLabel* highlight : {d.lblChengeTime[0], d.lblSetting[0]})
            QCOMPARE(dialog->indexOfChild(QAccessible::queryAccessibleInterface(highlight)), -1);
        // Every caption still reads, the controls in the frames included.
        for (const char* caption : {"点滅", "「Now Loading」", "ﾀｽｸﾄﾚｲ", "登録", "ｷｬﾝｾﾙ",
                                    "作業ﾃﾞｨﾚｸﾄﾘ", "秒前", "分"})
            QVERIFY2(names.contains(QString::fromUtf8(caption)), caption);
        d.cmdCansel->click();
    }));
}

void TestOptions::contextMenuInJapanese()
{
    EnsureGui(); // as every start does, whatever the locale
    QVERIFY(WithDialog([](frmOption& d) {
        for (QLineEdit* box : {d.txtTime, d.txtTmpDir}) {
            // createStandardContextMenu hands the menu over to the caller, and the unique_ptr
            // deletes it.
            const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
            // Separators have no text and are left out. The part after the tab is the shortcut,
            // whose Latin letters, as in Ctrl+Z, are no sign of a missing translation.
            QStringList items;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    items << action->text().section(u'\t', 0, 0);
            // Undo, Redo, Cut, Copy, Paste, Delete, Select All.
            QCOMPARE(items.size(), 7);
            for (QString item : items) {
                // Japanese menus carry the access key as a Latin letter in brackets, so "(&U)" is
                // removed before looking for Latin letters. A bare & goes as well.
                item.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
                QVERIFY2(!item.isEmpty() && !item.contains(QRegularExpression("[A-Za-z]")),
                         qPrintable(items.join(u'|')));
            }
        }
        d.cmdCansel->click();
    }));
}

void TestOptions::unchanged_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("same");
    // A row named after a button flips that button. Rows with "=" carry the text to set, and the
    // last row, with an empty string, matches no branch and leaves the dialog alone.
    for (const char* w :
         {"optTime", "optTask", "chkTime0", "chkTime3", "chkStart", "chkMsgBox", "chkRanMode",
          "chkRefMode", "chkSystemMode", "chkNameMode", "optMsg", "chkTenmetu", "cmbPlace"})
        QTest::newRow(w) << QString::fromLatin1(w) << false;
    QTest::newRow("txtTime 16") << "txtTime=16" << false;
    QTest::newRow("txtTime 15") << "txtTime=15" << true;
    QTest::newRow("txtTime .5 (not rounded)") << "txtTime=.5" << false;
    QTest::newRow("txtTime empty") << "txtTime=" << false;
    // Number boxes are compared by value: full-width １５ reads as 15 and so is no change. The
    // directory rows below are compared as text, where a different case or one trailing blank does
    // count.
    QTest::newRow("txtTime full width") << "txtTime=１５" << true;
    QTest::newRow("txtMsgTime full width 3") << "txtMsgTime=３" << true;
    QTest::newRow("txtMsgTime 4") << "txtMsgTime=4" << false;
    QTest::newRow("txtMsgTime 3") << "txtMsgTime=3" << true;
    QTest::newRow("txtTmpDir case") << "txtTmpDir=upper" << false;
    QTest::newRow("txtTmpDir trailing blank") << "txtTmpDir=blank" << false;
    QTest::newRow("txtMsg0") << "txtMsg0=まもなくx" << false;
    QTest::newRow("txtMsg1") << "txtMsg1=です" << false;
    QTest::newRow("nothing") << "" << true;
}

void TestOptions::unchanged()
{
    QFETCH(QString, what);
    QFETCH(bool, same);
    App().TmpDir = QStringLiteral("/tmp/Lx");
    QVERIFY(WithDialog([&](frmOption& d) {
        QVERIFY(OptionsUnchanged());
        // Everything after the first "=". For "txtTime=" this is empty, which is the text that row
        // wants to set.
        const QString value = what.section(u'=', 1);
        // For the options the map holds the button that is not chosen at the start. Checking it
        // makes the group move, whereas unchecking the chosen one of an exclusive group would do
        // nothing.
        const QMap<QString, QAbstractButton*> flips = {
            {"optTime", d.optTime[1]},       {"optTask", d.optTask[1]},
            {"chkTime0", d.chkTime[0]},      {"chkTime3", d.chkTime[3]},
            {"chkStart", d.chkStart},        {"chkMsgBox", d.chkMsgBox},
            {"chkRanMode", d.chkRanMode},    {"chkRefMode", d.chkRefMode},
            {"chkSystemMode", d.chkSystemMode}, {"chkNameMode", d.chkNameMode},
            {"optMsg", d.optMsg[1]},         {"chkTenmetu", d.chkTenmetu}};
        if (flips.contains(what))
            flips[what]->setChecked(!flips[what]->isChecked());
        else if (what == "cmbPlace")
            d.cmbPlace->setCurrentIndex(4);
        else if (what.startsWith("txtTime="))
            d.txtTime->setText(value);
        else if (what.startsWith("txtMsgTime="))
            d.txtMsgTime->setText(value);
        else if (what == "txtTmpDir=upper")
            d.txtTmpDir->setText("/tmp/LX");
        else if (what == "txtTmpDir=blank")
            d.txtTmpDir->setText("/tmp/Lx ");
        else if (what.startsWith("txtMsg0="))
            d.txtMsg[0]->setText(value);
        else if (what.startsWith("txtMsg1="))
            d.txtMsg[1]->setText(value);
        // The texts were set with setText and the focus was not moved, so no focus-lost check has
        // corrected or trimmed them before this comparison.
        QCOMPARE(OptionsUnchanged(), same);
        BoxAnswerer yes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
}

void TestOptions::tmpDirRefusals_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("message");
    // The answer to any path that does not start at the root. "~/work" gets it too, as the tilde
    // is not expanded here, and so does a path with a drive letter.
    const QString full = QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘをﾄﾞﾗｲﾌﾞ名を含むﾌﾙﾊﾟｽで指定して下さい。");
    QTest::newRow("empty") << "" << QStringLiteral("作業ﾃﾞｨﾚｸﾄﾘを指定して下さい。");
    QTest::newRow("relative") << "tmp/lumavex" << full;
    QTest::newRow("dot") << "./work" << full;
    QTest::newRow("drive letter") << "C:\\TEMP" << full;
    QTest::newRow("home shorthand") << "~/work" << full;
}

void TestOptions::tmpDirRefusals()
{
    QFETCH(QString, dir);
    QFETCH(QString, message);
    // The bytes of the file before the attempt, to show afterwards that a refusal wrote nothing.
    const QByteArray before = store->readIni();
    QVERIFY(!WithDialog([&](frmOption& d) {
        BoxAnswerer boxes;
        // Another change besides the directory. RanMode still being 0 at the end shows that the
        // directory is checked before any value is copied into AppState.
        d.chkRanMode->click();
        d.txtTmpDir->setText(dir);
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, message);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        QVERIFY(d.isVisible());
        QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(d.txtTmpDir));
    }));
    QCOMPARE(App().TmpDir, work.path());
    QCOMPARE(App().RanMode, qint16(0));
    QCOMPARE(store->readIni(), before);
    QCOMPARE(g_resets, 0);
}

// The path is accepted in all these rows, and the second column tells whether the directory exists
// afterwards. Just the last level is created: "new" is made, "nonexistent/deeper/x" is not.
void TestOptions::tmpDirAccepted_data()
{
    QTest::addColumn<QString>("relative"); // under the work directory
    QTest::addColumn<bool>("created");
    QTest::newRow("new last level") << "new" << true;
    QTest::newRow("existing") << "existing" << true;
    QTest::newRow("missing parent") << "nonexistent/deeper/x" << false;
    QTest::newRow("through a regular file") << "file.txt/sub" << false;
    // Longer than the 255 bytes that common file systems allow for one name, so creating it fails,
    // yet the path is still stored.
    QTest::newRow("300 characters") << QString(300, u'a') << false;
}

void TestOptions::tmpDirAccepted()
{
    QFETCH(QString, relative);
    QFETCH(bool, created);
    // Rows share the work directory, so both calls are repeated for each row. Writing the file
    // again and failing to make an existing directory do no harm.
    writeFile(work.filePath("file.txt"), "x");
    QDir(work.path()).mkdir("existing");
    const QString dir = work.path() + u'/' + relative;
    QVERIFY(WithDialog([&](frmOption& d) {
        BoxAnswerer boxes;
        d.txtTmpDir->setText(dir);
        d.cmdOK->click();
        // A directory that could not be made brings no message of its own: the one box is the
        // usual report.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, Stored);
    }));
    QCOMPARE(QFileInfo(dir).isDir(), created);
    QCOMPARE(App().TmpDir, dir);
    QCOMPARE(stored("LX_ENV/TmpDir"), dir);
    QCOMPARE(g_resets, 1);
}

void TestOptions::commitCopiesStoresAndReports()
{
    QVERIFY(WithDialog([&](frmOption& d) {
        BoxAnswerer boxes;
        // Typed before the time mode is switched, because mode 1 disables the minutes box. For the
        // same reason the option is clicked before the chkTime boxes, which mode 1 enables.
        Type(d.txtTime, "7");
        d.optTime[1]->click();
        // Turns box 1 on, and the next line turns box 2 off, so the starting 1, 0, 1, 0 becomes 1,
        // 1, 0, 0.
        d.chkTime[1]->click();
        d.chkTime[2]->click();
        d.chkStart->click();
        d.chkRanMode->click();
        d.chkRefMode->click();
        d.chkSystemMode->click();
        d.chkNameMode->click();
        d.optMsg[1]->click();
        Type(d.txtMsgTime, "4");
        // Style 1 has just disabled the text boxes, so the text is set directly. The blanks round
        // it must come through the commit, unlike those round the working directory.
        d.txtMsg[0]->setText(" soon ");
        d.chkTenmetu->click();
        // Lets the lead box run its check before OK. 4 is in range and stays.
        Leave(d);
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, Stored);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
        QVERIFY(!d.isVisible());
    }));
    const AppState& a = App();
    QCOMPARE(a.TimeMode, qint16(1));
    QCOMPARE(a.ChangeTime1, qint16(7));
    QCOMPARE(a.ChangeTime2, (std::array<qint16, 4>{1, 1, 0, 0}));
    QCOMPARE(a.StartMode, qint16(1));
    QCOMPARE(a.RanMode, qint16(1));
    QCOMPARE(a.RefMode, qint16(1));
    QCOMPARE(a.SystemMode, qint16(1));
    QCOMPARE(a.NameMode, qint16(1));
    QCOMPARE(a.MsgString, qint16(1));
    QCOMPARE(a.MsgTime, qint16(4));
    // With a style that shows the time, the lead in effect equals the number in the box. The
    // second half of this case shows that style 0 makes it 0 while MsgTime keeps its 4.
    QCOMPARE(a.LeadSeconds, qint16(4));
    QCOMPARE(a.MsgString1, QStringLiteral(" soon "));
    QCOMPARE(a.TenmetuMode, qint16(1));
    QCOMPARE(stored("LX_ENV/ChangeTime1"), QStringLiteral("7"));
    // The four boxes are stored as one number, box 0 counting 1 and box 1 counting 2: 1, 1, 0, 0
    // gives 1 + 2 = 3.
    QCOMPARE(stored("LX_ENV/ChangeTime2"), QStringLiteral("3"));
    QCOMPARE(stored("LX_ENV/MsgString1"), QStringLiteral(" soon "));
    QCOMPARE(g_resets, 1);
    QVERIFY(MainWindow()->isEnabled());
    // Closing the dialog has put its real place where the -999 marks were.
    QVERIFY(a.OptionLeft != -999 && a.OptionTop != -999);

    // The "Now Loading" style has no lead, whatever the lead box holds.
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.optMsg[0]->click();
        d.cmdOK->click();
    }));
    QCOMPARE(App().MsgTime, qint16(4));
    QCOMPARE(App().LeadSeconds, qint16(0));
}

// OK without a change skips the store and the report, but not the rest: the working directory is
// still created if it is missing, and the reference time is still reset.
void TestOptions::commitWithNothingChanged()
{
    const QString dir = work.filePath("fresh");
    App().TmpDir = dir;
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.cmdOK->click();
        QVERIFY(boxes.seen.isEmpty());
    }));
    QVERIFY(QFileInfo(dir).isDir());
    QVERIFY(store->readIni().isEmpty());
    QCOMPARE(g_resets, 1);
}

void TestOptions::commitWhenTheStoreFails()
{
    // A regular file where the store's directory must be.
    QFile::remove(store->iniPath());
    // rmpath removes empty directories alone, which is why the INI file had to go first. The name
    // is then free for the regular file.
    QDir(store->dir.path()).rmpath("Lumavex");
    writeFile(store->dir.filePath("Lumavex"), "not a directory");
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.chkRanMode->click();
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, StoreFailed);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
    }));
    // The new value counts in the running program even though it could not be stored, and the
    // dialog closes all the same.
    QCOMPARE(App().RanMode, qint16(1));
    QVERIFY(MainWindow()->isEnabled());
}

void TestOptions::enterInANumberBoxSkipsItsCheck()
{
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        Type(d.txtTime, "75");
        // Return presses the default button while the focus stays in the box, so the focus-lost
        // check does not run and 75 gets past the limit of 60. The Enter key on the lead box below
        // does the same with 9, above its limit of 5.
        QTest::keyClick(d.txtTime, Qt::Key_Return);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, Stored);
    }));
    QCOMPARE(App().ChangeTime1, qint16(75)); // taken as typed
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        Type(d.txtMsgTime, "9");
        QTest::keyClick(d.txtMsgTime, Qt::Key_Enter);
        QCOMPARE(boxes.seen.size(), 1);
    }));
    QCOMPARE(App().MsgTime, qint16(9));
    QCOMPARE(App().LeadSeconds, qint16(9));
    // Half a minute as typed rounds to the even 0.
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        Type(d.txtTime, ".5");
        QTest::keyClick(d.txtTime, Qt::Key_Return);
    }));
    QCOMPARE(App().ChangeTime1, qint16(0));
    // What is no number at all is refused rather than stored.
    QVERIFY(!WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        Type(d.txtTime, "-");
        QTest::keyClick(d.txtTime, Qt::Key_Return);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, EnterNumber);
        QTRY_COMPARE(d.focusWidget(), static_cast<QWidget*>(d.txtTime));
    }));
    // Still the 0 of the commit before, so the refused text changed nothing.
    QCOMPARE(App().ChangeTime1, qint16(0));
}

void TestOptions::cancelAndClose_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closed");
    for (bool closeBox : {false, true}) {
        const char* how = closeBox ? "close box" : "cancel";
        // Without a change no question comes, so the answer is a filler that goes unused.
        QTest::addRow("%s unchanged", how) << closeBox << false << QMessageBox::NoButton << true;
        QTest::addRow("%s changed, yes", how) << closeBox << true << QMessageBox::Yes << true;
        QTest::addRow("%s changed, no", how) << closeBox << true << QMessageBox::No << false;
    }
}

void TestOptions::cancelAndClose()
{
    QFETCH(bool, closeBox);
    QFETCH(bool, change);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closed);
    const bool shut = WithDialog([&](frmOption& d) {
        BoxAnswerer boxes({answer});
        if (change)
            d.chkRanMode->click();
        // close() stands for the window's close box and must follow the same path as the cancel
        // button, question included.
        if (closeBox)
            d.close();
        else
            d.cmdCansel->click();
        QCOMPARE(boxes.seen.size(), change ? 1 : 0);
        if (change) {
            QCOMPARE(boxes.seen[0].text, DiscardChanges);
            QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
            QCOMPARE(boxes.seen[0].buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
        }
        QCOMPARE(!d.isVisible(), closed);
        // After a No the dialog is still open and the main window must stay disabled. It is
        // enabled just when the dialog has really closed.
        QCOMPARE(MainWindow()->isEnabled(), closed);
    });
    // WithDialog hides a dialog that was left open, so its result, and not the visibility at this
    // point, tells the two outcomes apart.
    QCOMPARE(shut, closed);
    // Neither Yes nor No may copy the ticked box into AppState, write the store or reset the
    // reference time.
    QCOMPARE(App().RanMode, qint16(0));
    QVERIFY(store->readIni().isEmpty());
    QCOMPARE(g_resets, 0);
}

void TestOptions::longStoredTextsKeptWhole_data()
{
    QTest::addColumn<int>("box"); // txtMsg index
    QTest::newRow("MsgString1") << 0;
    QTest::newRow("MsgString2") << 1;
}

// A box's 20-character limit holds back typing only: a longer stored text
// goes through an unrelated commit whole, and typing does not lengthen it.
void TestOptions::longStoredTextsKeptWhole()
{
    QFETCH(int, box);
    AppState& a = App();
    const QString longText = QStringLiteral("まもなく壁紙が変わります。もう少しお待ちください。");
    // Makes sure the sample really is longer than the 20 characters the box takes. A shorter one
    // would let the case pass without testing anything.
    QCOMPARE(longText.size(), 25);
    (box == 0 ? a.MsgString1 : a.MsgString2) = longText;
    QVERIFY(WithDialog([&](frmOption& d) {
        BoxAnswerer boxes;
        QCOMPARE(d.txtMsg[box]->text(), longText);
        d.chkRanMode->click();
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
    }));
    QCOMPARE(box == 0 ? a.MsgString1 : a.MsgString2, longText);
    QCOMPARE(stored(box == 0 ? "LX_ENV/MsgString1" : "LX_ENV/MsgString2"), longText);

    QVERIFY(WithDialog([&](frmOption& d) {
        QLineEdit* t = d.txtMsg[box];
        Activate(t);
        t->setFocus(Qt::TabFocusReason);
        // The cursor goes to the end with nothing selected, so the key would add to the text
        // instead of replacing it.
        t->end(false);
        QTest::keyClick(t, Qt::Key_A);
        QCOMPARE(t->text(), longText);
        // Deleting works and leaves 24 characters. That is still over 20, so the next A is refused
        // too and the text stays at 24.
        QTest::keyClick(t, Qt::Key_Backspace);
        QTest::keyClick(t, Qt::Key_A);
        QCOMPARE(t->text(), longText.left(24));
        // Once the old text has been deleted the ordinary limit holds again: of 30 characters 20
        // remain.
        Type(t, QString(30, u'x'));
        QCOMPARE(t->text(), QString(20, u'x'));
        BoxAnswerer boxes({QMessageBox::Yes});
        d.cmdCansel->click();
    }));
}

void TestOptions::untouchedWithValuesNoControlShows_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("MsgString 5") << "MsgString";
    QTest::newRow("TimeMode 7") << "TimeMode";
    QTest::newRow("StartMode 3") << "StartMode";
}

// A stored value that no control can show is no change of the user's:
// cancel asks nothing, OK stores nothing.
void TestOptions::untouchedWithValuesNoControlShows()
{
    QFETCH(QString, field);
    AppState& a = App();
    qint16& value = field == "MsgString" ? a.MsgString : field == "TimeMode" ? a.TimeMode : a.StartMode;
    // None of these fits a control: there are three styles, two time modes, and a check box that
    // knows just ticked and not ticked.
    value = field == "MsgString" ? 5 : field == "TimeMode" ? 7 : 3;
    QVERIFY(WithDialog([](frmOption& d) {
        // Should the question come after all, No would keep the dialog open and WithDialog would
        // return false, so the case fails twice over.
        BoxAnswerer boxes({QMessageBox::No});
        QVERIFY(OptionsUnchanged());
        d.cmdCansel->click();
        QCOMPARE(boxes.seen.size(), 0);
    }));
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 0);
    }));
    QVERIFY(store->readIni().isEmpty());
}

void TestOptions::trayFollowsThePlacement()
{
    // Starts without the tray, so the icon seen after the commit comes from the option clicked
    // here.
    App().IconMode = 0;
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.optTask[1]->click();
        d.cmdOK->click();
    }));
    QVERIFY(TrayIcon() && TrayIcon()->isVisible());
    QCOMPARE(stored("LX_ENV/IconMode"), QStringLiteral("1"));
    QVERIFY(WithDialog([](frmOption& d) {
        BoxAnswerer boxes;
        d.optTask[0]->click();
        d.cmdOK->click();
    }));
    QVERIFY(!TrayIcon()->isVisible());
}

void TestOptions::placementRow()
{
    QVERIFY(WithDialog([](frmOption& d) {
        // The order matters, because the index of an item is the number stored as PlaceMode.
        const QStringList items = {"中央", "全体", "拡大", "伸縮", "並べて表示"};
        QCOMPARE(d.cmbPlace->count(), items.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(d.cmbPlace->itemText(i), items[i]);
        QVERIFY(!d.cmbPlace->isEditable());
        QCOMPARE(d.Label6->textFormat(), Qt::PlainText);
        QCOMPARE(d.cmbPlace->accessibleName(), QStringLiteral("壁紙の表示"));
        // A row of its own: below every control of the design, inside the window.
        const QRect row = d.cmbPlace->geometry().united(d.Label6->geometry());
        // Direct children alone, since a control inside a frame has coordinates of that frame and
        // could not be compared with the row. The lock-screen box is left out because it belongs
        // below this row.
        for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == d.cmbPlace || w == d.Label6 || w == d.chkLockMode || !w->isVisible())
                continue;
            QVERIFY2(w->geometry().bottom() < row.top(), qPrintable(w->objectName() + w->metaObject()->className()));
        }
        QVERIFY(d.rect().contains(row));
        // Tab order: after the working directory, before the buttons.
        QCOMPARE(d.txtTmpDir->nextInFocusChain(), static_cast<QWidget*>(d.cmbPlace));
        QWidget* next = d.cmbPlace->nextInFocusChain();
        // The focus chain also holds widgets the Tab key passes over, such as labels. The loop
        // skips them to reach the next real stop.
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, static_cast<QWidget*>(d.chkLockMode));
        d.cmdCansel->click();
    }));
}

// The lock-screen row: below the placement row, inside the window, before
// the buttons; shown from the store and stored by the commit.
void TestOptions::lockRow_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("off to on") << 0;
    QTest::newRow("on to off") << 1;
}

void TestOptions::lockRow()
{
    QFETCH(int, held);
    App().LockMode = qint16(held);
    QVERIFY(WithDialog([&](frmOption& d) {
        QCOMPARE(d.chkLockMode->text(), QStringLiteral("ロック画面にも同じ壁紙を表示する"));
        QCOMPARE(d.chkLockMode->isChecked(), held == 1);
        const QRect row = d.cmbPlace->geometry().united(d.Label6->geometry());
        QVERIFY(d.chkLockMode->geometry().top() > row.bottom());
        QVERIFY(d.rect().contains(d.chkLockMode->geometry()));
        QWidget* next = d.chkLockMode->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, static_cast<QWidget*>(d.cmdOK));
        // Ticked and back again is no change.
        d.chkLockMode->toggle();
        QVERIFY(!OptionsUnchanged());
        d.chkLockMode->toggle();
        QVERIFY(OptionsUnchanged());
        // The third toggle leaves the box opposite to the held value, so OK has something to
        // store: 0 becomes 1, and 1 becomes 0.
        d.chkLockMode->toggle();
        BoxAnswerer boxes;
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, Stored);
    }));
    QCOMPARE(App().LockMode, qint16(1 - held));
    QCOMPARE(stored("LX_ENV/LockMode"), QString::number(1 - held));
}

void TestOptions::placementFilledAndCommitted_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen");
    QTest::newRow("centred to fill") << 0 << 0 << 2;
    QTest::newRow("tiled to fit") << 4 << 4 << 1;
    QTest::newRow("stretch to centred") << 3 << 3 << 0;
    // No item has the number 9, so the list falls back to the first. In each row the chosen item
    // differs from the one shown, so that the choice counts as a change.
    QTest::newRow("out of range shows centred") << 9 << 0 << 3;
}

void TestOptions::placementFilledAndCommitted()
{
    QFETCH(int, held);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    App().PlaceMode = qint16(held);
    QVERIFY(WithDialog([&](frmOption& d) {
        QCOMPARE(d.cmbPlace->currentIndex(), shown);
        d.cmbPlace->setCurrentIndex(chosen);
        QVERIFY(!OptionsUnchanged());
        BoxAnswerer boxes;
        d.cmdOK->click();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, Stored);
    }));
    QCOMPARE(App().PlaceMode, qint16(chosen));
    QCOMPARE(stored("LX_ENV/PlaceMode"), QString::number(chosen));
}

void TestOptions::rememberedPlace_data()
{
    QTest::addColumn<QPoint>("remembered"); // twips; (-999, -999) for none
    // Pixels of the frame's corner; -1 centred, -2 against the far edge.
    QTest::addColumn<QPoint>("expected");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // 1500 twips are 100 pixels and 3000 are 200, so a place inside the screen comes back as it
    // was. The other rows put part of the dialog outside: 100 pixels from the right edge is too
    // little for its 424, and -3000 twips lie 200 pixels off the left, so it is pushed back to
    // that edge.
    QTest::newRow("none: centred") << QPoint(-999, -999) << QPoint(-1, -1);
    QTest::newRow("inside") << QPoint(1500, 3000) << QPoint(100, 200);
    QTest::newRow("off the right") << QPoint((screen.width() - 100) * 15, 3000) << QPoint(-2, 200);
    QTest::newRow("off the bottom left") << QPoint(-3000, (screen.height() - 50) * 15)
                                         << QPoint(0, -2);
    QTest::newRow("off the top") << QPoint(1500, -600) << QPoint(100, 0);
}

void TestOptions::rememberedPlace()
{
    QFETCH(QPoint, remembered);
    QFETCH(QPoint, expected);
    // The place is kept in twips in a 16-bit number, which ends at 32767, or about 2184 pixels.
    App().OptionLeft = qint16(remembered.x());
    App().OptionTop = qint16(remembered.y());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QPoint seen;
    QVERIFY(WithDialog([&](frmOption& d) {
        // Read before the move below, so this is the place the dialog chose when it opened.
        seen = d.pos();
        const QSize frame = d.frameGeometry().size();
        auto place = [](int want, int screenSize, int frameSize) {
            return want == -1 ? (screenSize - frameSize) / 2
                              : want == -2 ? screenSize - frameSize : want;
        };
        // The marks -1 and -2 are worked out here because the frame's size is known once the
        // dialog is open. With a screen 800 wide and a frame of 424, centred is 188 and the far
        // edge 376.
        expected = QPoint(place(expected.x(), screen.width(), frame.width()),
                          place(expected.y(), screen.height(), frame.height()));
        // Moved by different amounts across and down, so that keeping the opening place or
        // swapping the two coordinates would show in the comparisons at the end.
        d.move(d.pos() + QPoint(7, 3));
        d.cmdCansel->click();
    }));
    // One pixel either way is allowed for rounding in the centring and in the change from twips.
    QVERIFY2(qAbs(seen.x() - expected.x()) <= 1 && qAbs(seen.y() - expected.y()) <= 1,
             qPrintable(QStringLiteral("at %1,%2").arg(seen.x()).arg(seen.y())));
    // The place the dialog had when it went away is kept for the next opening.
    QCOMPARE(App().OptionLeft, qint16((seen.x() + 7) * 15));
    QCOMPARE(App().OptionTop, qint16((seen.y() + 3) * 15));
}

int main(int argc, char** argv)
{
    // The platform has to be set before QApplication is built, since that is when Qt loads it.
    // This is why the file has a main of its own in place of QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, which the members need if they
    // still hold anything of Qt.
    TestOptions t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_options.moc"
