// The version window: the printed texts at their places in their fonts and
// colours (and the run with the default font when the title's font is
// missing), the icon, the etched lines, and closing with OK or Enter only.

#include "draw.h"
#include "fonts.h"
#include "frmabout.h"
#include "persistentform.h"
#include "pixels.h"
#include "programicon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace {

const QColor Face(192, 192, 192);

bool Near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

// The smallest rectangle inside area holding every pixel of about this colour.
QRect Ink(const QImage& img, const QRect& area, QColor colour)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && Near(img.pixelColor(x, y), colour))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool AllFace(const QImage& img, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != Face)
                return false;
    return true;
}

// Runs body while the modal window is open, then makes sure it is closed.
// Returns whether the body ran.
bool WithAboutBox(const std::function<void(AboutForm&)>& body)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        if (AboutForm* f = frmAbout(); f && f->isVisible()) {
            ran = true;
            body(*f);
        }
        if (frmAbout())
            CloseAboutBox();
    });
    ShowAboutBox();
    return ran;
}

QFont DesignFont(const QString& family, double points, bool bold, bool italic)
{
    QFont f = LayoutFont(family, points, bold);
    f.setItalic(italic);
    return f;
}

// The surface as it looks with the texts printed in the given families.
QImage Expected(const QString& title, const QString& platform, const QString& version)
{
    PersistentForm f;
    f.resize(236, 159);
    f.setBackColor(Face);
    f.setForeColor(Qt::black);
    f.print(1200, 300, "Lumavex!", DesignFont(title, 18, true, false));
    f.setForeColor(QColor(255, 255, 0));
    f.print(1155, 255, "Lumavex!", DesignFont(title, 18, true, false));
    f.setForeColor(QColor(0, 0, 255));
    f.print(2130, 660, "for Win32", DesignFont(platform, 11, true, true));
    f.setForeColor(Qt::black);
    f.print(2220, 940, "Ver1.22", DesignFont(version, 11, true, false));
    return f.image();
}

void RestoreSubstitutions()
{
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("ＭＳ Ｐゴシック", {"IPAPGothic", "Noto Sans CJK JP"});
    QFont::insertSubstitutions("Courier", {"Liberation Mono", "Nimbus Mono PS"});
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowAndControls();
    void textsAtTheirPlaces();
    void etchedLines();
    void fonts_data();
    void fonts();
    void keys_data();
    void keys();
    void okCloses();
};

void TestAbout::initTestCase()
{
    RegisterFontSubstitutions();
}

void TestAbout::windowAndControls()
{
    QVERIFY(WithAboutBox([](AboutForm& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(f.size(), QSize(236, 159)); // 3540 x 2385 twips
        QVERIFY(f.isModal());
        QVERIFY(f.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QCOMPARE(f.imgIcon->geometry(), QRect(20, 16, 32, 32));
        QCOMPARE(f.imgIcon->pixmap().isNull(), ProgramIcon().isNull());
        QCOMPARE(f.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(f.cmdOK->geometry(), QRect(92, 130, 57, 23));
        QVERIFY(f.cmdOK->font().bold());
        QCOMPARE(f.Label2->geometry(), QRect(0, 106, 237, 19));
        QCOMPARE(f.Label2->textFormat(), Qt::PlainText);
        QVERIFY(!f.Label2->text().isEmpty());
        QVERIFY(f.Label2->alignment() & Qt::AlignHCenter);
        // The credit line, kanji and all, in the face of the box's other texts.
        QCOMPARE(QFontInfo(f.Label2->font()).family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(QFontInfo(f.Label2->font()).family(), QFontInfo(f.cmdOK->font()).family());
        QVERIFY(QFontMetrics(f.Label2->font()).inFont(u'版'));
        // The printed texts reach assistive technology through the surface.
        QCOMPARE(f.face->accessibleName(), QStringLiteral("Lumavex! for Win32 Ver1.22"));
    }));
}

void TestAbout::textsAtTheirPlaces()
{
    QVERIFY(WithAboutBox([](AboutForm& f) {
        const QImage img = f.grab().toImage();
        // The yellow title starts at 1155,255 twips (77,17 px), its black
        // shadow three pixels right and below.
        const QRect yellow = Ink(img, QRect(70, 10, 140, 35), QColor(255, 255, 0));
        const QRect black = Ink(img, QRect(70, 10, 150, 38), QColor(0, 0, 0));
        QVERIFY(yellow.width() > 60);
        QVERIFY(qAbs(yellow.left() - 77) <= 2);
        QVERIFY(qAbs(yellow.top() - 17) <= 6);
        QCOMPARE(black.left() - yellow.left(), 3);
        QCOMPARE(black.right() - yellow.right(), 3);
        // "for Win32" in light blue at 2130,660 (142,44).
        const QRect blue = Ink(img, QRect(135, 38, 100, 22), QColor(0, 0, 255));
        QVERIFY(blue.width() > 40);
        QVERIFY(qAbs(blue.left() - 142) <= 2);
        QVERIFY(qAbs(blue.top() - 44) <= 5);
        // "Ver1.22" in black at 2220,940 (148,63).
        const QRect version = Ink(img, QRect(140, 60, 90, 22), QColor(0, 0, 0));
        QVERIFY(version.width() > 40);
        QVERIFY(qAbs(version.left() - 148) <= 2);
        QVERIFY(qAbs(version.top() - 63) <= 5);
        // Between the icon and the title, and below the texts, only the face.
        QVERIFY(AllFace(img, QRect(56, 20, 18, 30)));
        QVERIFY(AllFace(img, QRect(10, 85, 120, 12)));
        // The icon shows at 300,240 twips.
        if (!ProgramIcon().isNull())
            QVERIFY(!AllFace(img, QRect(20, 16, 32, 32)));
        // The credit line is printed too.
        QVERIFY(!Ink(img, QRect(0, 106, 236, 19), QColor(0, 0, 0)).isEmpty());
    }));
}

void TestAbout::etchedLines()
{
    QVERIFY(WithAboutBox([](AboutForm& f) {
        const QImage& img = f.face->image();
        // Top edge, width 2: grey rows 0-1, white row 2.
        QCOMPARE(PixelRun(img, 30, 0, 0, 1, 4), QStringLiteral("GGW."));
        // 120..3420 at 1530 twips: grey row 102, white row 103, from x 8 to 228.
        QCOMPARE(PixelRun(img, 20, 101, 0, 1, 4), QStringLiteral(".GW."));
        QCOMPARE(PixelRun(img, 6, 102, 1, 0, 4), QStringLiteral("..GG"));
        QCOMPARE(PixelRun(img, 226, 102, 1, 0, 4), QStringLiteral("GGG."));
        // 2100..3200 at 880 twips (under "for Win32"): row 59, x 140 to 213.
        QCOMPARE(PixelRun(img, 180, 59, 0, 1, 2), QStringLiteral("GW"));
        QCOMPARE(PixelRun(img, 138, 59, 1, 0, 3), QStringLiteral("..G"));
        QCOMPARE(PixelRun(img, 212, 59, 1, 0, 3), QStringLiteral("GG."));
        QCOMPARE(PixelRun(img, 213, 60, 1, 0, 3), QStringLiteral("WW."));
    }));
}

void TestAbout::fonts_data()
{
    QTest::addColumn<QString>("missing"); // a design font taken away
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("version");
    const QString sans = "Liberation Sans", pgothic = "IPAPGothic", mono = "Liberation Mono";
    const QString fallback = "ＭＳ ゴシック"; // the window's default font
    QTest::newRow("all there") << "" << sans << pgothic << mono;
    // The title's font missing: a second run, all texts in the default font.
    QTest::newRow("no MS Sans Serif") << "MS Sans Serif" << fallback << fallback << fallback;
    // A later font missing: that text keeps the font before it.
    QTest::newRow("no MS PGothic") << "ＭＳ Ｐゴシック" << sans << sans << mono;
    QTest::newRow("no Courier") << "Courier" << sans << pgothic << pgothic;
}

void TestAbout::fonts()
{
    QFETCH(QString, missing);
    QFETCH(QString, title);
    QFETCH(QString, platform);
    QFETCH(QString, version);
    const QString fallback = "ＭＳ ゴシック";
    if (!missing.isEmpty())
        QFont::removeSubstitutions(missing);
    const bool ran = WithAboutBox([&](AboutForm& f) {
        const QImage& img = f.face->image();
        const QImage want = Expected(title, platform, version);
        // Each text's area, clear of the etched lines.
        const QRect titleArea(70, 10, 160, 33), platformArea(135, 38, 100, 20),
            versionArea(140, 61, 95, 20);
        QCOMPARE(img.copy(titleArea), want.copy(titleArea));
        QCOMPARE(img.copy(platformArea), want.copy(platformArea));
        QCOMPARE(img.copy(versionArea), want.copy(versionArea));
        // And the families differ where it counts, so the comparison means something.
        QVERIFY(Expected("Liberation Sans", "IPAPGothic", "Liberation Mono").copy(titleArea) !=
                Expected(fallback, "IPAPGothic", "Liberation Mono").copy(titleArea));
    });
    RestoreSubstitutions();
    QVERIFY(ran);
}

void TestAbout::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

void TestAbout::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    bool closed = false;
    QVERIFY(WithAboutBox([&](AboutForm& f) {
        // To the window and to the OK button that holds the focus.
        QTest::keyClick(&f, Qt::Key(key));
        QTest::keyClick(f.cmdOK, Qt::Key(key));
        closed = frmAbout() == nullptr;
    }));
    QCOMPARE(closed, closes);
}

void TestAbout::okCloses()
{
    bool closed = false;
    QVERIFY(WithAboutBox([&](AboutForm& f) {
        f.cmdOK->click();
        closed = frmAbout() == nullptr;
    }));
    QVERIFY(closed);
    const QWidgetList left = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(left.begin(), left.end(),
                         [](QWidget* w) { return qobject_cast<AboutForm*>(w) != nullptr; }));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestAbout t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_about.moc"
