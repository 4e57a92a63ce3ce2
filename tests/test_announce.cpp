// The announcement window: its texts, and on the real X server (with a
// window manager) that it floats above the focused window without taking
// the focus or input, with its raised border kept on screen.

#include "announce.h"
#include "pixels.h"
#include "appstate.h"
#include "clock.h"
#include "scheduler.h"
#include "toolkit.h"

#include <QApplication>
#include <QFontInfo>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// True under the xcb plugin, which main selects when DISPLAY is set. Tests that read the real
// screen, stacking or focus skip when this is false, since the offscreen platform has no window
// manager.
bool OnX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Blocks for up to 10 s without running this program's event loop, so its own windows neither
// repaint nor handle input meanwhile. The exit code is not looked at: a tool that cannot start
// gives an empty string, which then fails the caller's comparison.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The id comes back as the text xdotool prints. It can be compared directly with targetId_,
// because that was read from xdotool as well.
QString ActiveWindow()
{
    return Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

// What the screen shows where the announcement stands.
QImage OnScreen()
{
    // The window is frameless, so its geometry is the whole window, border included.
    const QRect r = frmLoading().geometry();
    // Window 0 is the root window, so the grab holds whatever really lies at that place, including
    // another window on top. Rendering the form itself could not show that it is covered.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Border profiles from the outside in: left, right, top, bottom.
QStringList Border(const QImage& img)
{
    // For the 176 x 46 window, 175 and 45 are the last column and row, and 88 and 23 lie halfway
    // along the edges. The steps of -1 make the right and bottom runs read inwards too, so the
    // first letter is the outermost pixel on all four sides.
    return {PixelRun(img, 0, 23, 1, 0, 5), PixelRun(img, 175, 23, -1, 0, 5),
            PixelRun(img, 88, 0, 0, 1, 5), PixelRun(img, 88, 45, 0, -1, 5)};
}

// Mouse and key events meant for the announcement window.
struct InputCounter : QObject {
    int count = 0;
    // Returns false so that counting does not swallow the event. One real press may be counted
    // twice, once for the native window and once for the widget below it, so a count of zero is
    // the meaningful result.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::FocusIn:
            // Input arrives first at the native QWindow and is then passed on to the form or a
            // child label, so all three kinds of receiver are checked.
            if (o == frmLoading().windowHandle() || o == &frmLoading() ||
                (o->isWidgetType() && frmLoading().isAncestorOf(static_cast<QWidget*>(o))))
                ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

// In the order of Border: a black outer line, then two pixels that are white at left and top and
// grey at right and bottom, then the face. The light and dark sides are what make it look raised.
const QStringList RaisedDepth3 = {"KWW..", "KGG..", "KWW..", "KGG.."};

QString Prop(const QString& window, const QString& name)
{
    return Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
}

// A real click on one button of the box that opens next, moved so that the
// button lies under the announcement; meanwhile runs once the box is mapped.
// The box must lie above the announcement before the click. Armed before
// the box opens; a box still open 30 s later is closed (rescued).
struct CoveredClick {
    // Set on the last line of run. A failed QVERIFY there returns from run alone and not from the
    // test, so the test has to check this flag itself.
    bool clicked = false;
    bool rescued = false;

    // The zero timer fires once an event loop runs, which is the box's own loop while the caller
    // is blocked in it. The arguments are captured by value because arm has returned by then; this
    // object must outlive the box.
    void arm(QMessageBox::StandardButton which, std::function<void()> meanwhile)
    {
        QTimer::singleShot(0, [this, which, meanwhile] { run(which, meanwhile); });
    }

private:
    void run(QMessageBox::StandardButton which, const std::function<void()>& meanwhile)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Without this a click that misses would leave the modal loop running for good. The box is
        // the timer's context object, so the timer lapses if the box is destroyed first.
        QTimer::singleShot(30000, box, [this, box] {
            rescued = true;
            box->reject();
        });
        QVERIFY(QTest::qWaitForWindowExposed(box, 15000));
        meanwhile();
        QAbstractButton* button = box->button(which);
        QVERIFY(button);
        // A function and not a stored point, because the button moves with the box and the window
        // manager may shift it again.
        const auto centre = [button] { return button->mapToGlobal(button->rect().center()); };
        // Moves the box by the distance between the two centres. With the announcement's centre at
        // (640, 400) and the button's at (700, 500), the box moves by (-60, -100).
        box->move(box->pos() + frmLoading().geometry().center() - centre());
        // Once the window manager has placed and stacked it, however slow.
        QTRY_VERIFY_WITH_TIMEOUT(frmLoading().geometry().contains(centre()), 10000);
        // xprop lists window ids in hexadecimal with 0x, so both ids are written that way to be
        // found in its output.
        const QString boxId = QStringLiteral("0x%1").arg(box->winId(), 0, 16);
        const QString annId = QStringLiteral("0x%1").arg(frmLoading().winId(), 0, 16);
        // Declared outside the lambda so that a failure message can print the last list that was
        // read.
        QString stacking;
        const auto boxAbove = [&] {
            stacking = Run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                     QStringLiteral("_NET_CLIENT_LIST_STACKING")});
            // The window manager keeps this list from bottom to top, so a later position means
            // higher on the screen. A box not yet listed gives -1, which is not greater than any
            // position, so the wait goes on.
            return stacking.indexOf(boxId) > stacking.indexOf(annId);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(boxAbove(), qPrintable(stacking), 10000);
        // And it stays there: nothing lifts the announcement a moment later.
        QTest::qWait(500);
        QVERIFY2(boxAbove(), qPrintable(stacking));
        // Read again right before the click, since the box may have been moved during the waits.
        const QPoint at = centre();
        // The pointer event goes through the X server, which picks the window under the pointer. A
        // click made by QTest would go straight to the button and prove nothing about stacking.
        Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                        QString::number(at.y()), QStringLiteral("click"),
                                        QStringLiteral("1")});
        // Says that the click was sent, not that the box received it; rescued tells the two apart.
        clicked = true;
    }
};

} // namespace

// All tests share the one announcement window and the global App() state. init and cleanup put
// these back around every test function and data row, while the target window is started once and
// kept until cleanupTestCase.
class TestAnnounce : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void loadedWindow();
    void texts_data();
    void texts();
    void userTextsDrawnAsTyped();
    void nothingWithMsgModeZero();
    void aboveFocusedWindowKeepsFocus();
    void borderSurvivesBeingCovered();
    void noInputNoTaskbar();
    void boxAboveItTakesTheClick_data();
    void boxAboveItTakesTheClick();
    void boxOfAScheduledChangeStaysAboveTheBlink();

private:
    void startTarget();
    QProcess target_;
    // Window id of the target as xdotool prints it; empty until startTarget has found the window.
    QString targetId_;
    // Holds the picture the target window shows, and gives a path where no picture exists for the
    // scheduled change.
    QTemporaryDir dir_;
};

// The reset comes first, or it would wipe the values set below. MsgMode 1 lets the announcement
// show; with 0 ShowAnnouncement leaves the window alone.
void TestAnnounce::init()
{
    ResetAppState();
    App().MsgMode = 1;
    App().MsgString1 = QStringLiteral("まもなく");
    App().MsgString2 = QStringLiteral("です。");
}

void TestAnnounce::cleanup()
{
    HideAnnouncement();
    // Shown again at once, the window manager may still be withdrawing it
    // and drop its always-on-top state.
    if (OnX())
        QTest::qWait(200);
}

// The target is not running when the X tests were skipped. Waiting after terminate lets the
// process end before its QProcess is destroyed.
void TestAnnounce::cleanupTestCase()
{
    if (target_.state() != QProcess::NotRunning) {
        target_.terminate();
        target_.waitForFinished(5000);
    }
}

// Checks the window as it is built. In a full run this comes first, before any test has shown the
// window or changed its labels.
void TestAnnounce::loadedWindow()
{
    LoadingForm& f = frmLoading();
    QVERIFY(!f.isVisible());
    QCOMPARE(f.windowTitle(), QStringLiteral("Now Loading..."));
    QCOMPARE(f.size(), QSize(176, 46));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Integer division centres it: on a 1280 x 720 screen the position is (552, 337).
    QCOMPARE(f.pos(), QPoint((screen.width() - 176) / 2, (screen.height() - 46) / 2));
    // Centred across: 157.5 and 165 twips.
    QCOMPARE(f.lblText->geometry(), QRect(10, 9, 155, 29));
    // At 15 twips to the pixel, 165 twips are x 11, while the 157.5 of the label above are 10.5
    // and expected as 10.
    QCOMPARE(f.lblAlarm[0]->geometry(), QRect(11, 3, 154, 11));
    QCOMPARE(f.lblAlarm[1]->geometry(), QRect(11, 33, 154, 11));
    QVERIFY(f.lblText->alignment() & Qt::AlignHCenter);
    QVERIFY(f.lblAlarm[0]->alignment() & Qt::AlignLeft);
    QVERIFY(f.lblAlarm[1]->alignment() & Qt::AlignRight);
    // QFontInfo gives the font really used after substitution, not the one asked for, so these
    // checks need the named fonts installed.
    QCOMPARE(QFontInfo(f.lblText->font()).family(), QStringLiteral("Liberation Sans"));
    QVERIFY(QFontInfo(f.lblText->font()).bold());
    QCOMPARE(QFontInfo(f.lblAlarm[0]->font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(f.lblText->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    const Qt::WindowFlags flags = f.windowFlags();
    // Qt::Tool is made of several bits shared with other window types; testFlag demands all of
    // them.
    for (Qt::WindowType t : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                             Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput})
        QVERIFY(flags.testFlag(t));
    QVERIFY(f.testAttribute(Qt::WA_ShowWithoutActivating));
    // The raised border is in the image from the start.
    QCOMPARE(Border(f.image().copy(0, 0, 176, 46)), RaisedDepth3);
}

// Styles: 0 is the fixed "Now Loading", 1 the clock with seconds, 2 the minute. A count of 0 means
// no countdown is running, and phase 0 is the blink-off picture. The last column tells whether the
// two user texts are visible.
void TestAnnounce::texts_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("blinking");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tick");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("upper"); // MsgString1
    QTest::addColumn<QString>("lower"); // MsgString2
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("texts"); // both user texts shown

    const QString soon = QStringLiteral("まもなく"), is = QStringLiteral("です。");
    QTest::newRow("clock 20:59:57") << 1 << true << 1 << "20:59:57" << 1 << soon << is
                                    << "20:59:57" << false;
    // With blinking on, the blink-off clock has spaces for its colons. The next row is the same
    // moment with blinking off, where the colons stay.
    QTest::newRow("clock 20:59:57 blink-off") << 1 << true << 1 << "20:59:57" << 0 << soon << is
                                              << "20 59 57" << false;
    QTest::newRow("clock blink-off, blinking off") << 1 << false << 1 << "20:59:57" << 0 << soon
                                                   << is << "20:59:57" << false;
    QTest::newRow("clock 21:00:00") << 1 << true << 2 << "21:00:00" << 1 << soon << is
                                    << "21:00:00" << false;
    // On the full hour the blink-off picture keeps its colons, unlike the one three seconds
    // earlier.
    QTest::newRow("clock 21:00:00 blink-off") << 1 << true << 2 << "21:00:00" << 0 << soon << is
                                              << "21:00:00" << false;
    // The hour loses its leading zero, and seconds of 08 are expected as 00, whereas 57 and 30 in
    // the other rows stand as they are.
    QTest::newRow("clock 9:05:08") << 1 << true << 1 << "09:05:08" << 1 << soon << is
                                   << "9:05:00" << false;
    QTest::newRow("clock 9:05:08 blink-off") << 1 << true << 1 << "09:05:08" << 0 << soon << is
                                             << "9:05:00" << false;
    QTest::newRow("clock 12:05:30") << 1 << true << 1 << "12:05:30" << 1 << soon << is
                                    << "12:05:30" << false;
    // The minute style names the minute being counted down to: at 8:59:57 it reads 9:00, with the
    // user texts around it.
    QTest::newRow("minute 8:59:57") << 2 << true << 1 << "08:59:57" << 1 << soon << is << "9:00"
                                    << true;
    // Here the blink-off picture hides the user texts and keeps the time, the reverse of the clock
    // style.
    QTest::newRow("minute 8:59:57 blink-off") << 2 << true << 1 << "08:59:57" << 0 << soon << is
                                              << "9:00" << false;
    QTest::newRow("minute blink-off, blinking off") << 2 << false << 1 << "08:59:57" << 0 << soon
                                                    << is << "9:00" << true;
    // Once the minute has come the user texts go, while the time stays at 9:00.
    QTest::newRow("minute 9:00:00") << 2 << true << 3 << "09:00:00" << 1 << soon << is << "9:00"
                                    << false;
    // The coming minute wraps at midnight to 0:00 and not 24:00.
    QTest::newRow("minute 23:59:55") << 2 << true << 1 << "23:59:55" << 1 << soon << is << "0:00"
                                     << true;
    // Together with the two rows after it this fixes the rounding: 20 and 5 seconds stay on 9:12,
    // while 10:30:31 goes up to 10:31. At 5 seconds past, the user texts are hidden as well.
    QTest::newRow("minute 9:12:20") << 2 << true << 1 << "09:12:20" << 1 << soon << is << "9:12"
                                    << true;
    QTest::newRow("minute 9:12:05") << 2 << true << 1 << "09:12:05" << 1 << soon << is << "9:12"
                                    << false;
    QTest::newRow("minute 10:30:31") << 2 << true << 1 << "10:30:31" << 1 << soon << is
                                     << "10:31" << true;
    // Empty user texts still count as shown: the labels are visible with nothing in them.
    QTest::newRow("empty user texts") << 2 << true << 1 << "08:59:57" << 1 << "" << "" << "9:00"
                                      << true;
    QTest::newRow("clock outside a countdown") << 1 << true << 0 << "20:59:57" << 1 << soon << is
                                               << "Now Loading" << false;
    QTest::newRow("minute outside a countdown") << 2 << true << 0 << "08:59:57" << 1 << soon
                                                << is << "Now Loading" << false;
    QTest::newRow("Now Loading style during a count") << 0 << true << 2 << "08:59:57" << 1 << soon
                                                      << is << "Now Loading" << false;
    // A stored style outside 0 to 2 leaves the labels as they are.
    QTest::newRow("unknown style keeps the labels") << 3 << true << 1 << "08:59:57" << 1 << soon
                                                    << is << "before" << true;
}

void TestAnnounce::texts()
{
    QFETCH(int, style);
    QFETCH(bool, blinking);
    QFETCH(int, count);
    QFETCH(QString, tick);
    QFETCH(int, phase);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QString, text);
    QFETCH(bool, texts);

    LoadingForm& f = frmLoading();
    // A marker no style produces, so the unknown-style row can tell that the label was left alone.
    f.lblText->setText(QStringLiteral("before"));
    f.lblAlarm[0]->setText(upper);
    f.lblAlarm[1]->setText(lower);
    // Both start out visible, so a row expecting them hidden passes only if ShowAnnouncement hid
    // them.
    f.lblAlarm[0]->setVisible(true);
    f.lblAlarm[1]->setVisible(true);

    AppState& a = App();
    a.MsgString = qint16(style);
    a.TenmetuMode = blinking ? 1 : 0;
    a.AnnounceCount = qint16(count);
    a.MsgString1 = upper;
    a.MsgString2 = lower;
    a.TickTime = TickTimeText(QDateTime(QDate(2026, 3, 1), QTime::fromString(tick)));
    ShowAnnouncement(phase);

    QVERIFY(f.isVisible());
    QCOMPARE(f.lblText->text(), text);
    // isVisible on a child is true only while its window is shown too, so this has to come after
    // the call above.
    QCOMPARE(f.lblAlarm[0]->isVisible(), texts);
    QCOMPARE(f.lblAlarm[1]->isVisible(), texts);
    if (texts) {
        QCOMPARE(f.lblAlarm[0]->text(), upper);
        QCOMPARE(f.lblAlarm[1]->text(), lower);
    }
}

void TestAnnounce::userTextsDrawnAsTyped()
{
    AppState& a = App();
    a.MsgString = 2;
    a.AnnounceCount = 1;
    a.MsgString1 = QStringLiteral("<u>注意</u>");
    // As rich text this would be a bold ampersand, so tags and entity alike must come out as
    // typed.
    a.MsgString2 = QStringLiteral("<b>&amp;</b>");
    a.TickTime = TickTimeText(QDateTime(QDate(2026, 3, 1), QTime(8, 59, 57)));
    ShowAnnouncement(1);
    LoadingForm& f = frmLoading();
    const auto image = [](QLabel& l) {
        QImage img(l.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        // DrawChildren without DrawWindowBackground leaves the white fill in place, so both
        // pictures have the same ground.
        l.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    // Each label looks like a plain-text label of the same text, tags and all.
    for (QLabel* shown : {f.lblAlarm[0], f.lblAlarm[1]}) {
        QVERIFY(shown->isVisible());
        // The reference label copies the font, alignment, palette and size of the real one. Any
        // further property that changes how the real label is drawn must be copied here too, or
        // the pictures differ.
        const auto drawn = [&](Qt::TextFormat format) {
            QLabel l;
            l.setTextFormat(format);
            l.setText(shown->text());
            l.setFont(shown->font());
            l.setAlignment(shown->alignment());
            l.setPalette(shown->palette());
            l.resize(shown->size());
            return image(l);
        };
        QCOMPARE(image(*shown), drawn(Qt::PlainText));
        // Proves the comparison above can fail: the same text taken as rich text gives another
        // picture.
        QVERIFY(image(*shown) != drawn(Qt::RichText));
    }
}

void TestAnnounce::nothingWithMsgModeZero()
{
    LoadingForm& f = frmLoading();
    f.lblText->setText(QStringLiteral("before"));
    AppState& a = App();
    a.MsgMode = 0;
    a.MsgString = 1;
    a.AnnounceCount = 1;
    a.TickTime = TickTimeText(QDateTime(QDate(2026, 3, 1), QTime(20, 59, 57)));
    ShowAnnouncement(1);
    // Both phases are tried, as either could show the window or write to its labels.
    ShowAnnouncement(0);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.lblText->text(), QStringLiteral("before"));
}

// A window of another program, covering the screen's centre, with the focus.
void TestAnnounce::startTarget()
{
    // One target serves all tests that need it; later calls return here with targetId_ already
    // known.
    if (target_.state() == QProcess::Running)
        return;
    QImage green(600, 400, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString file = dir_.filePath(QStringLiteral("target.png"));
    QVERIFY(green.save(file));
    // The window covers x 340 to 939 and y 200 to 599, which on a 1280 x 800 screen puts its
    // middle at (640, 400), right under the announcement.
    target_.start(QStringLiteral("feh"),
                  {QStringLiteral("--title"), QStringLiteral("lx-focus-target"),
                   QStringLiteral("--geometry"), QStringLiteral("600x400+340+200"), file});
    QVERIFY(target_.waitForStarted());
    // --sync waits until a window of that process exists. The search may print several ids, one a
    // line, and the first is taken.
    targetId_ = Run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                     QString::number(target_.processId())})
                    .section(u'\n', 0, 0);
    QVERIFY(!targetId_.isEmpty());
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), targetId_});
    QTRY_COMPARE(ActiveWindow(), targetId_);
}

void TestAnnounce::aboveFocusedWindowKeepsFocus()
{
    if (!OnX())
        QSKIP("needs an X server ($DISPLAY) with a window manager");
    startTarget();
    const QString before = ActiveWindow();
    QCOMPARE(before, targetId_);

    App().MsgString = 0;
    ShowAnnouncement(1);
    QVERIFY(QTest::qWaitForWindowExposed(&frmLoading(), 15000));
    // On screen, over the other window, border and all.
    QTRY_COMPARE(Border(OnScreen()), RaisedDepth3);
    const QImage shown = OnScreen();
    int ink = 0;
    // The loops cover the rectangle of lblText, (10, 9) with size 155 x 29, and count pixels of
    // exactly its colour, 0000C0. Smoothed glyph edges have other colours, so the limit of 20 is
    // far below the text's full size.
    for (int y = 9; y < 38; ++y)
        for (int x = 10; x < 165; ++x)
            ink += (shown.pixel(x, y) & 0xFFFFFF) == 0x0000C0;
    QVERIFY2(ink > 20, "the text is drawn in dark blue");
    // That focus does not move cannot be polled for, so the window manager gets a fixed time in
    // which it could have moved it.
    QTest::qWait(300);
    QCOMPARE(ActiveWindow(), before);

    // Shown again during a countdown: still no focus taken.
    App().MsgString = 1;
    App().AnnounceCount = 1;
    App().TickTime = TickTimeText(QDateTime(QDate(2026, 3, 1), QTime(20, 59, 57)));
    ShowAnnouncement(1);
    ShowAnnouncement(0);
    QTest::qWait(300);
    QCOMPARE(ActiveWindow(), before);
    // Null means that no window of this program has the focus, which the id comparison alone would
    // not say.
    QVERIFY(!QGuiApplication::focusWindow());
}

void TestAnnounce::borderSurvivesBeingCovered()
{
    if (!OnX())
        QSKIP("needs an X server ($DISPLAY) with a window manager");
    ShowAnnouncement(1);
    QVERIFY(QTest::qWaitForWindowExposed(&frmLoading(), 15000));
    QTRY_COMPARE(Border(OnScreen()), RaisedDepth3);

    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus);
    cover.setAttribute(Qt::WA_ShowWithoutActivating);
    cover.setStyleSheet(QStringLiteral("background: #ff0000"));
    // Twenty pixels larger on every side, so the announcement's border lies wholly beneath it.
    cover.setGeometry(frmLoading().geometry().adjusted(-20, -20, 20, 20));
    cover.show();
    cover.raise();
    QVERIFY(QTest::qWaitForWindowExposed(&cover, 15000));
    // All red shows that the border was really covered and that OnScreen reads the screen, which
    // gives the next comparison its meaning.
    QTRY_COMPARE(Border(OnScreen()), QStringList({"RRRRR", "RRRRR", "RRRRR", "RRRRR"}));
    cover.hide();
    QTRY_COMPARE(Border(OnScreen()), RaisedDepth3);

    // Hidden and shown again, the border still stands.
    HideAnnouncement();
    QTest::qWait(100);
    ShowAnnouncement(1);
    QTRY_COMPARE(Border(OnScreen()), RaisedDepth3);
}

void TestAnnounce::noInputNoTaskbar()
{
    if (!OnX())
        QSKIP("needs an X server ($DISPLAY) with a window manager");
    startTarget();
    ShowAnnouncement(1);
    QVERIFY(QTest::qWaitForWindowExposed(&frmLoading(), 15000));
    const QString id = QString::number(frmLoading().winId());
    // The window manager sets the state some time after mapping, hence the repeated reading.
    QTRY_VERIFY(
        Prop(id, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    // What taskbars go by to leave a window out: a utility window belonging to the program.
    QVERIFY(Prop(id, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                .contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY")));
    QVERIFY(Prop(id, QStringLiteral("WM_TRANSIENT_FOR")).contains(QLatin1String("window id")));
    // This hint asks the window manager not to give the window the keyboard focus.
    QVERIFY(Prop(id, QStringLiteral("WM_HINTS")).contains(QLatin1String("input focus: False")));
    QTRY_VERIFY(Prop(id, QStringLiteral("_NET_WM_STATE"))
                    .contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")));

    // A click and a key press on the announcement: it gets neither, and the
    // other window keeps the focus.
    InputCounter counter;
    // A filter on the application object sees the events of all objects in this thread, native
    // windows included.
    qApp->installEventFilter(&counter);
    const QPoint c = frmLoading().geometry().center();
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(c.x()),
                                    QString::number(c.y()), QStringLiteral("click"),
                                    QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("a")});
    // Run blocked the event loop, so input that did reach this program is delivered, and counted,
    // only now.
    QTest::qWait(300);
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.count, 0);
    QCOMPARE(ActiveWindow(), targetId_);
    QVERIFY(!QGuiApplication::focusWindow());
}

void TestAnnounce::boxAboveItTakesTheClick_data()
{
    QTest::addColumn<bool>("boxFirst");
    QTest::newRow("box over the announcement") << false;
    // A countdown starting while a box is open.
    QTest::newRow("announcement shown under an open box") << true;
}

// A message box lies above the announcement, whichever came first, and a
// click on the part of the box the announcement would cover reaches the box.
void TestAnnounce::boxAboveItTakesTheClick()
{
    if (!OnX())
        QSKIP("needs an X server ($DISPLAY) with a window manager");
    QFETCH(bool, boxFirst);
    if (!boxFirst) {
        ShowAnnouncement(1);
        QVERIFY(QTest::qWaitForWindowExposed(&frmLoading(), 15000));
    }
    CoveredClick click;
    // The lambda runs inside the box's event loop, so in the second row the announcement comes up
    // while the box is already open.
    click.arm(QMessageBox::Ok, [boxFirst] {
        if (boxFirst) {
            ShowAnnouncement(1);
            QVERIFY(QTest::qWaitForWindowExposed(&frmLoading(), 15000));
        }
    });
    // Blocks until the box is closed, by the click or by the rescue, which is why the click is
    // armed beforehand.
    ShowOk(QStringLiteral("ＯＫを押して下さい"), MsgIcon::Exclamation);
    QVERIFY(click.clicked);
    QVERIFY2(!click.rescued, "the click did not reach the box");
    ShowAnnouncement(0);
}

// A scheduled change whose picture cannot be opened asks whether to remove
// it while the announcement blinks: the blink-off picture drawn meanwhile,
// from inside the box's event loop, leaves the box above the announcement,
// and a real click on the covered button answers it.
void TestAnnounce::boxOfAScheduledChangeStaysAboveTheBlink()
{
    if (!OnX())
        QSKIP("needs an X server ($DISPLAY) with a window manager");
    InstallAnnouncementHooks();
    InstallSchedulerHooks();
    AppState& a = App();
    a.MsgString = 1;
    a.TenmetuMode = 1;
    a.LeadSeconds = 3;
    a.AnnounceCount = 3; // the countdown has run: the change is now
    a.TimeMode = 0;
    a.ChangeTime1 = 1;
    a.LastDay = 0; // another day: due
    // No file of this name is ever written to dir_, so opening the single list entry fails and
    // brings up the question.
    a.BmpFiles.set(0, dir_.filePath("gone.bmp"));
    a.BmpCount = 1;
    // A fixed time of day, so the outcome does not depend on when the test is run.
    SetClock([] { return QDateTime(QDate::currentDate(), QTime(8, 1, 0)); });
    // Runs on every way out, including the early return of a failed QVERIFY, so the fixed clock
    // and scheduler state do not leak into other tests.
    const auto reset = qScopeGuard([] { ResetScheduler(); });

    bool blinked = false;
    CoveredClick click;
    click.arm(QMessageBox::Yes, [&blinked] {
        // The next blink-off picture comes while the box is up, however
        // long the box took to map.
        tim500.setInterval(500);
        // The timer goes off again once its blink-off picture is drawn, so the wait below takes
        // its being disabled as the sign that the tick has run. The wait keeps events running,
        // without which the timer could not fire.
        tim500.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(!tim500.enabled(), 5000);
        // Reached only if the wait succeeded, because a failed one returns from this lambda; the
        // test checks the flag afterwards.
        blinked = true;
    });
    // Opens the box and does not return until it is answered, so everything armed above happens
    // within this call.
    TimChangeTick();
    QVERIFY(blinked);
    QVERIFY(click.clicked);
    QVERIFY2(!click.rescued, "the click did not reach the box");
    QCOMPARE(a.BmpCount, qint16(0)); // はい: the entry is gone
}

int main(int argc, char** argv)
{
    // Has to be settled before QApplication is constructed, which reads QT_QPA_PLATFORM and loads
    // the plugin.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    int rc;
    {
        // The inner block destroys the test object, with its process and temporary folder, while
        // the application still exists.
        TestAnnounce t;
        rc = QTest::qExec(&t, argc, argv);
    }
    // The announcement is a widget that outlives the tests, and widgets must be gone before
    // QApplication is destroyed at the end of main.
    UnloadAnnouncementWindow();
    return rc;
}

#include "test_announce.moc"
