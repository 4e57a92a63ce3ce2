// Window placement on the real X server under a window manager that frames
// its windows (openbox): a window centred, sized or pulled onto the screen
// before it is shown ends where its frame says once it is framed.

#include "draw.h"
#include "twips.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

namespace {

QRect Screen()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// Framed and settled: the frame is known and the place no longer moves.
bool Settled(QWidget& w, QRect& frame)
{
    if (!FrameKnown(w))
        return false;
    const QRect before = w.frameGeometry();
    QTest::qWait(150);
    frame = w.frameGeometry();
    return frame == before;
}

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void centredBeforeShow_data();
    void centredBeforeShow();
    void sizedBeforeShow();
    void keptOnScreenBeforeShow();
    void centredAgainWhenShownAgain();
    void framelessNeedsNoSecondPlace();
};

void TestPlacement::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server with a window manager");
}

void TestPlacement::centredBeforeShow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("flags");
    const int plain = int(Qt::Window);
    const int tool = int(Qt::Tool | Qt::WindowCloseButtonHint);
    const int dialog = int(Qt::Dialog | Qt::WindowCloseButtonHint);
    QTest::newRow("both, plain window") << 0 << plain;
    QTest::newRow("across only") << 1 << plain;
    QTest::newRow("down only") << 2 << plain;
    QTest::newRow("both, tool window") << 0 << tool;
    QTest::newRow("both, dialog") << 0 << dialog;
}

void TestPlacement::centredBeforeShow()
{
    QFETCH(int, code);
    QFETCH(int, flags);
    QWidget w(nullptr, Qt::WindowFlags(flags));
    w.setWindowTitle(QStringLiteral("placement"));
    SetTwipsGeometry(w, 600, 450, 4500, 3000); // 40,30 and 300 x 200 pixels
    CenterForm(w, qint16(code));
    w.show();
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(Settled(w, frame), 10000);
    QVERIFY2(frame.size() != w.size(), "the window manager put no frame round the window");
    QCOMPARE(w.size(), QSize(300, 200));
    const QRect s = Screen();
    // Centred by the frame, to the pixel the halving rounds to.
    if (code != 2)
        QVERIFY2(qAbs(frame.left() - (s.width() - frame.width()) / 2) <= 1, qPrintable(QStringLiteral("left %1").arg(frame.left())));
    else
        QCOMPARE(frame.left(), 40);
    if (code != 1)
        QVERIFY2(qAbs(frame.top() - (s.height() - frame.height()) / 2) <= 1, qPrintable(QStringLiteral("top %1").arg(frame.top())));
    else
        QCOMPARE(frame.top(), 30);
}

void TestPlacement::sizedBeforeShow()
{
    // Before the frame exists the size is the client size, and stays so;
    // once framed, a size is the outer one.
    QWidget w;
    w.setWindowTitle(QStringLiteral("placement"));
    SetTwipsSize(w, 6000, 4500);
    CenterForm(w, 0);
    w.show();
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(Settled(w, frame), 10000);
    QCOMPARE(w.size(), QSize(400, 300));
    QCOMPARE(TwipsWidth(w), frame.width() * 15);
    QCOMPARE(TwipsHeight(w), frame.height() * 15);
    const QRect s = Screen();
    QVERIFY(qAbs(frame.top() - (s.height() - frame.height()) / 2) <= 1);

    const QSize extra = frame.size() - w.size();
    SetTwipsSize(w, 6000, 4500);
    QTRY_COMPARE_WITH_TIMEOUT(w.frameGeometry().size(), QSize(400, 300), 5000);
    QCOMPARE(w.size(), QSize(400, 300) - extra);
}

void TestPlacement::keptOnScreenBeforeShow()
{
    const QRect s = Screen();
    QWidget w;
    w.setWindowTitle(QStringLiteral("placement"));
    w.resize(300, 200);
    w.move(s.width() - 100, s.height() - 100);
    KeepOnScreen(w);
    w.show();
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(Settled(w, frame), 10000);
    // Right on the screen's right and bottom edges, frame and all.
    QCOMPARE(frame.right(), s.width() - 1);
    QCOMPARE(frame.bottom(), s.height() - 1);
}

void TestPlacement::centredAgainWhenShownAgain()
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("placement"));
    w.resize(320, 180);
    CenterForm(w, 0);
    w.show();
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(Settled(w, frame), 10000);
    w.hide();
    QTest::qWait(200);
    w.move(0, 0);
    CenterForm(w, 0);
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(Settled(w, frame), 10000);
    const QRect s = Screen();
    QVERIFY2(qAbs(frame.left() - (s.width() - frame.width()) / 2) <= 1, qPrintable(QStringLiteral("left %1").arg(frame.left())));
    QVERIFY2(qAbs(frame.top() - (s.height() - frame.height()) / 2) <= 1, qPrintable(QStringLiteral("top %1").arg(frame.top())));
}

void TestPlacement::framelessNeedsNoSecondPlace()
{
    QWidget w(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    w.resize(176, 46);
    QVERIFY(FrameKnown(w));
    CenterForm(w, 0);
    const QPoint placed = w.pos();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    QCOMPARE(w.frameGeometry(), QRect(placed, QSize(176, 46)));
}

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"
