// Drawing helpers, checked on the pixels of a window's persistent image.
// Colours are read back as letters (pixels.h).

#include "draw.h"
#include "fonts.h"
#include "persistentform.h"
#include "pixels.h"
#include "twips.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {

// Most tests here draw on a new 176 by 46 form and compare single rows and columns of its image
// with strings, where K is black, W white, G grey and a dot the face colour. A data method holds
// the expected strings, and the test it is named after fetches them, draws and compares. Positions
// go to the helpers in twips, 15 to the pixel, and are checked in pixels. The later tests leave
// the image aside and check where labels and windows end up and which fonts are matched. main
// chooses the platform before the application exists, and the window tests take their numbers from
// its screen.
const QColor Face(192, 192, 192);

// 176 x 46 pixels, the announcement window's size.
struct Form : PersistentForm {
    Form()
    {
        // The size comes before the colour here; the opposite order is covered by
        // imageAtTheWindowsOwnSize with a form of its own.
        resize(176, 46);
        setBackColor(Face);
    }
};

} // namespace

class TestDraw : public QObject {
    Q_OBJECT
private slots:
    void raisedBorder_data();
    void raisedBorder();
    void sunkenFrame_data();
    void sunkenFrame();
    void etchedLine_data();
    void etchedLine();
    void etchedTopEdge_data();
    void etchedTopEdge();
    void paintShowsTheImage();
    void imageAtTheWindowsOwnSize();
    void imageKeepsDrawingWhenShrunk();
    void shadowLabel_data();
    void shadowLabel();
    void centerForm_data();
    void centerForm();
    void keepOnScreen_data();
    void keepOnScreen();
    void fontSubstitutes_data();
    void fontSubstitutes();
};

void TestDraw::raisedBorder_data()
{
    // QFETCH has to name the same type as the column, so depth is an int here and is narrowed to
    // qint16 at the call.
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("left");   // columns 0..4 at mid height
    QTest::addColumn<QString>("right");  // columns 175..171
    QTest::addColumn<QString>("top");    // rows 0..4 at mid width
    QTest::addColumn<QString>("bottom"); // rows 45..41
    // Each bevel is depth - 1 pixels inside the one-pixel black outline.
    QTest::newRow("depth 1: outline only") << 1 << "K...." << "K...." << "K...." << "K....";
    // Each string reads from the edge inwards: the black outline, then 2 - 1 = 1 bevel pixel,
    // white on the left and top and grey on the right and bottom.
    QTest::newRow("depth 2") << 2 << "KW..." << "KG..." << "KW..." << "KG...";
    QTest::newRow("depth 3") << 3 << "KWW.." << "KGG.." << "KWW.." << "KGG..";
}

void TestDraw::raisedBorder()
{
    QFETCH(int, depth);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    Form f;
    RaisedBorder(f, qint16(depth));
    // PixelRun takes a start, a step and a count: five pixels from (0, 23) going right. The right
    // and bottom runs start at column 175 and row 45 and step by -1, so their strings begin at the
    // outline too.
    QCOMPARE(PixelRun(f.image(), 0, 23, 1, 0, 5), left);
    QCOMPARE(PixelRun(f.image(), 175, 23, -1, 0, 5), right);
    QCOMPARE(PixelRun(f.image(), 88, 0, 0, 1, 5), top);
    QCOMPARE(PixelRun(f.image(), 88, 45, 0, -1, 5), bottom);
    // The outline runs all the way round, corners included.
    QCOMPARE(PixelRun(f.image(), 0, 0, 1, 0, 176), QString(176, u'K'));
    QCOMPARE(PixelRun(f.image(), 0, 45, 1, 0, 176), QString(176, u'K'));
    QCOMPARE(PixelRun(f.image(), 175, 0, 0, 1, 46), QString(46, u'K'));
    // The pen left on the form is checked as well: width 1 and black, whatever the depth.
    QCOMPARE(f.drawWidth(), 1);
    QCOMPARE(f.foreColor(), QColor(Qt::black));
}

void TestDraw::sunkenFrame_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("across"); // columns 8..32 at row 15
    QTest::addColumn<QString>("down");   // rows 7..23 at column 20
    // Frame at (150,150) twips, 300 x 150: pixels 10..30 by 10..20.
    QTest::newRow("depth 1") << 1 << ("..G" + QString(19, u'.') + "W..")
                             << ("...G" + QString(9, u'.') + "W...");
    // The second ring lies outside the first, unlike the bevel of the raised border: grey at
    // columns 9 and 10, white at 30 and 31, and the same 19 face pixels between them.
    QTest::newRow("depth 2") << 2 << (".GG" + QString(19, u'.') + "WW.")
                             << ("..GG" + QString(9, u'.') + "WW..");
}

void TestDraw::sunkenFrame()
{
    QFETCH(int, depth);
    QFETCH(QString, across);
    QFETCH(QString, down);
    Form f;
    SunkenFrame(f, 150, 150, 300, 150, qint16(depth));
    // Row 15 and column 20 pass through the middle of the frame, so both runs cross its sides and
    // stay clear of the corners.
    QCOMPARE(PixelRun(f.image(), 8, 15, 1, 0, 25), across);
    QCOMPARE(PixelRun(f.image(), 20, 7, 0, 1, 17), down);
    // White wins the lower left and upper right corners, drawn last.
    QCOMPARE(PixelRun(f.image(), 10, 20, 1, 0, 1), QStringLiteral("W"));
    QCOMPARE(PixelRun(f.image(), 30, 10, 1, 0, 1), QStringLiteral("W"));
    QCOMPARE(PixelRun(f.image(), 10, 10, 1, 0, 1), QStringLiteral("G"));
    QCOMPARE(f.drawWidth(), 1);
    QCOMPARE(f.foreColor(), QColor(Qt::white));
}

void TestDraw::etchedLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("across"); // rows 18..25 at column 50, horizontal line at row 20
    QTest::addColumn<QString>("side");   // columns 98..105 at row 5, vertical line at column 100
    QTest::newRow("width 1") << 1 << "..GW...." << "..GW....";
    // Grey takes rows 20 and 21 and white rows 22 and 23. The white line is moved by the full
    // width, so it covers none of the grey.
    QTest::newRow("width 2") << 2 << "..GGWW.." << "..GGWW..";
}

void TestDraw::etchedLine()
{
    QFETCH(int, width);
    QFETCH(QString, across);
    QFETCH(QString, side);
    Form f;
    // The arguments are both x values, then both y values, then the width. This line runs from
    // column 10 to 80 at row 20; the next one is vertical at column 100, from row 0 to 40.
    EtchedLine(f, 150, 1200, 300, 300, qint16(width));
    EtchedLine(f, 1500, 1500, 0, 600, qint16(width));
    QCOMPARE(PixelRun(f.image(), 50, 18, 0, 1, 8), across);
    QCOMPARE(PixelRun(f.image(), 98, 5, 1, 0, 8), side);
    // The white line is shifted right as well as down.
    QCOMPARE(PixelRun(f.image(), 10, 20, 1, 0, 1), QStringLiteral("G"));
    // At width 2 the pixel (10, 22) is still face colour and the white starts at (12, 22).
    QCOMPARE(PixelRun(f.image(), 10, 20 + width, 1, 0, 1), QStringLiteral("."));
    QCOMPARE(PixelRun(f.image(), 10 + width, 20 + width, 1, 0, 1), QStringLiteral("W"));
    // The line's own width stays set on the form, where the border and the frame go back to 1.
    QCOMPARE(f.drawWidth(), width);
    QCOMPARE(f.foreColor(), QColor(Qt::white));
}

void TestDraw::etchedTopEdge_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("rows"); // rows 0..4, at the left end, middle and right end
    // White at 10 twips (width 1) or 20 twips (width 2), grey on top at row 0.
    QTest::newRow("width 1") << 1 << "GW...";
    // Neither offset is a whole pixel, 10 / 15 being 0.67 and 20 / 15 being 1.33, yet one white
    // row has to show under the grey in both cases: row 1 at width 1 and row 2 at width 2.
    QTest::newRow("width 2") << 2 << "GGW..";
}

void TestDraw::etchedTopEdge()
{
    QFETCH(int, width);
    QFETCH(QString, rows);
    Form f;
    EtchedTopEdge(f, qint16(width));
    // The first and last columns show that the edge spans the whole window.
    for (int x : {0, 88, 175})
        QCOMPARE(PixelRun(f.image(), x, 0, 0, 1, 5), rows);
    QCOMPARE(f.drawWidth(), width);
    QCOMPARE(f.foreColor(), QColor(0x80, 0x80, 0x80));
}

void TestDraw::paintShowsTheImage()
{
    Form f;
    RaisedBorder(f, 3);
    SunkenFrame(f, 300, 150, 600, 300, 2);
    // Comparing two QImages also compares their formats, so the grabbed picture is converted
    // first.
    const QImage shown = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(176, 46));
    // The image can be larger than the window, as after a shrink, so the window's area is cut out
    // of it.
    QCOMPARE(shown, f.image().copy(0, 0, 176, 46));
}

// Cleared before the window is given its size, the image is the window's
// size, not the toolkit's default: memory the small windows never use.
void TestDraw::imageAtTheWindowsOwnSize()
{
    struct Early : PersistentForm {
        Early()
        {
            setBackColor(Face);
            setFixedSize(176, 46);
        }
    } f;
    RaisedBorder(f, 3);
    // The pixel check below would also pass on a larger image, so the size is compared by itself.
    QCOMPARE(f.image().size(), QSize(176, 46));
    QCOMPARE(PixelRun(f.image(), 175, 23, -1, 0, 5), QStringLiteral("KGG.."));
}

void TestDraw::imageKeepsDrawingWhenShrunk()
{
    Form f;
    RaisedBorder(f, 3);
    // Shrinking must not crop the image: column 175 lies outside the 100 pixel window, and its
    // bevel has to be there when the window grows back.
    f.resize(100, 30);
    f.resize(176, 46);
    QCOMPARE(PixelRun(f.image(), 175, 23, -1, 0, 5), QStringLiteral("KGG.."));
    // Growing past the first size fills the new part with the background.
    f.resize(200, 60);
    QCOMPARE(PixelRun(f.image(), 190, 50, 1, 0, 3), QStringLiteral("..."));
}

void TestDraw::shadowLabel_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
}

void TestDraw::shadowLabel()
{
    QFETCH(int, depth);
    // The parent is declared before its labels. They are destroyed first and leave its child list,
    // so it does not try to delete objects on the stack.
    QWidget w;
    QLabel front(QStringLiteral("x"), &w), shadow(QStringLiteral("x"), &w);
    SetTwipsGeometry(front, 300, 450, 1500, 300);
    SetTwipsGeometry(shadow, 0, 0, 1500, 300);
    ShadowLabel(front, shadow, qint16(depth));
    // The front label is at 300 / 15 = 20 and 450 / 15 = 30, so depth 2 puts the shadow at (18,
    // 28), which is 270 twips from the left. Its own start at (0, 0) plays no part.
    QCOMPARE(shadow.pos(), QPoint(20 - depth, 30 - depth));
    QCOMPARE(TwipsLeft(shadow), 300 - depth * 15);
    QCOMPARE(front.pos(), QPoint(20, 30));
}

void TestDraw::centerForm_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("moveX");
    QTest::addColumn<bool>("moveY");
    QTest::newRow("0 both") << 0 << true << true;
    QTest::newRow("1 across") << 1 << true << false;
    QTest::newRow("2 down") << 2 << false << true;
    QTest::newRow("3 nothing") << 3 << false << false;
    QTest::newRow("-1 nothing") << -1 << false << false;
}

void TestDraw::centerForm()
{
    QFETCH(int, code);
    QFETCH(bool, moveX);
    QFETCH(bool, moveY);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QWidget w;
    SetTwipsGeometry(w, 150, 300, 4500, 3000);
    // The start is checked first because an axis that is not moved is expected to keep its 10 or
    // 20.
    QCOMPARE(w.geometry(), QRect(10, 20, 300, 200));
    CenterForm(w, qint16(code));
    QCOMPARE(w.pos().x(), moveX ? (screen.width() - 300) / 2 : 10);
    QCOMPARE(w.pos().y(), moveY ? (screen.height() - 200) / 2 : 20);
    QCOMPARE(w.size(), QSize(300, 200));
}

void TestDraw::keepOnScreen_data()
{
    // The rows are computed from the real screen, which exists only once main has made the
    // application.
    const QSize s = QGuiApplication::primaryScreen()->geometry().size();
    QTest::addColumn<QRect>("before");
    QTest::addColumn<QPoint>("after");
    QTest::newRow("inside") << QRect(40, 50, 200, 100) << QPoint(40, 50);
    QTest::newRow("past the right") << QRect(s.width() - 100, 50, 200, 100)
                                    << QPoint(s.width() - 200, 50);
    QTest::newRow("right edge on the screen's edge") << QRect(s.width() - 200, 50, 200, 100)
                                                     << QPoint(s.width() - 200, 50);
    QTest::newRow("past the bottom") << QRect(40, s.height() - 10, 200, 100)
                                     << QPoint(40, s.height() - 100);
    QTest::newRow("left of the screen") << QRect(-30, -40, 200, 100) << QPoint(0, 0);
    // Too big to fit: the far edges win, so left and top go negative.
    QTest::newRow("wider than the screen") << QRect(30, 50, s.width() + 100, 100)
                                           << QPoint(-100, 50);
    // With the bottom edges level, a window 80 pixels taller than the screen has its top at -80,
    // although it started at -60.
    QTest::newRow("taller than the screen") << QRect(30, -60, 200, s.height() + 80)
                                            << QPoint(30, -80);
}

void TestDraw::keepOnScreen()
{
    QFETCH(QRect, before);
    QFETCH(QPoint, after);
    QWidget w;
    w.setGeometry(before);
    KeepOnScreen(w);
    QCOMPARE(w.pos(), after);
    QCOMPARE(w.size(), before.size());
}

void TestDraw::fontSubstitutes_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    // The pixel sizes are points times 96 / 72: 18 gives 24, 8.25 gives 11 and 9 gives 12.
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << 18.0 << "Liberation Sans" << 24;
    QTest::newRow("MS PGothic full width") << "ＭＳ Ｐゴシック" << 8.25 << "IPAPGothic" << 11;
    QTest::newRow("MS PGothic") << "MS PGothic" << 9.0 << "IPAPGothic" << 12;
    QTest::newRow("MS Gothic full width") << "ＭＳ ゴシック" << 9.0 << "IPAGothic" << 12;
    QTest::newRow("Times New Roman") << "Times New Roman" << 12.0 << "Liberation Serif" << 16;
    QTest::newRow("Courier") << "Courier" << 12.0 << "Liberation Mono" << 16;
}

void TestDraw::fontSubstitutes()
{
    QFETCH(QString, design);
    QFETCH(double, points);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    // This runs again for each row, so registering the substitutions repeatedly must not change
    // the result.
    RegisterFontSubstitutions();
    // QFontInfo reports the font that was really matched, not the one asked for, so the expected
    // families have to be installed.
    const QFontInfo info(LayoutFont(design, points, true));
    QCOMPARE(info.family(), family);
    QCOMPARE(info.pixelSize(), pixels);
    QVERIFY(info.bold());
}

int main(int argc, char** argv)
{
    // Qt reads this while QApplication is being constructed, so it has to be set before that; the
    // tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDraw t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_draw.moc"
