/*
 * Converts between layout twips and widget pixels at one fixed ratio. Sizes count the outer frame
 * both ways: the getters read it, and the setters subtract what the frame adds before resizing the
 * client area. Positions go to move() unadjusted.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

int PixelsFromTwips(double twips)
{
    // In the default rounding mode halves go to even: 37.5 twips are 2.5 pixels and give 2, while
    // 52.5 are 3.5 and give 4.
    return int(std::nearbyint(twips / TwipsPerPixel));
}

namespace {

// The outer frame's size; for a child, or a window not yet decorated by the
// window manager, the frame is the widget itself.
QSize FrameSize(const QWidget& w)
{
    return w.frameGeometry().size();
}

QSize FrameExtra(const QWidget& w)
{
    return FrameSize(w) - w.size();
}

} // namespace

int TwipsLeft(const QWidget& w) { return w.pos().x() * TwipsPerPixel; }
int TwipsTop(const QWidget& w) { return w.pos().y() * TwipsPerPixel; }
int TwipsWidth(const QWidget& w) { return FrameSize(w).width() * TwipsPerPixel; }
int TwipsHeight(const QWidget& w) { return FrameSize(w).height() * TwipsPerPixel; }

void SetTwipsLeft(QWidget& w, double left)
{
    w.move(PixelsFromTwips(left), w.pos().y());
}

void SetTwipsTop(QWidget& w, double top)
{
    w.move(w.pos().x(), PixelsFromTwips(top));
}

void SetTwipsSize(QWidget& w, double width, double height)
{
    const QSize extra = FrameExtra(w);
    w.resize(PixelsFromTwips(width) - extra.width(), PixelsFromTwips(height) - extra.height());
}

void SetTwipsGeometry(QWidget& w, double left, double top, double width, double height)
{
    w.move(PixelsFromTwips(left), PixelsFromTwips(top));
    SetTwipsSize(w, width, height);
}

namespace {

QSize ScreenPixels()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen the empty QSize is -1 by -1, so both screen sizes come out as -15
    // twips.
    return s ? s->geometry().size() : QSize();
}

} // namespace

int ScreenTwipsWidth() { return ScreenPixels().width() * TwipsPerPixel; }
int ScreenTwipsHeight() { return ScreenPixels().height() * TwipsPerPixel; }
