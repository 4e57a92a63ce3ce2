/*
 * Draws grooves, frames and bevels as light and dark lines on a form, and places labels and
 * windows. The drawing helpers set width and colour through Pen, then change only the colour
 * between passes. Positions are in twips, while pen widths and depths are in pixels and are scaled
 * by P where they become offsets. The two window placers run again once the frame is known, if it
 * was not at the first call.
 */
#include "draw.h"

#include "persistentform.h"
#include "twips.h"

#include <QColor>
#include <QWidget>

namespace {

constexpr int P = TwipsPerPixel;

void Pen(PersistentForm& form, int width, unsigned rgb)
{
    form.setDrawWidth(width);
    form.setForeColor(QColor::fromRgb(rgb));
}

} // namespace

// The parameters come as both x values, then both y values, unlike form.line, which takes point by
// point.
void EtchedLine(PersistentForm& form, qint16 x1, qint16 x2, qint16 y1, qint16 y2, qint16 width)
{
    Pen(form, width, EtchGrey);
    form.line(x1, y1, x2, y2);
    form.setForeColor(QColor::fromRgb(EtchWhite));
    const int a = width * P;
    form.line(x1 + a, y1 + a, x2 + a, y2 + a);
}

void EtchedTopEdge(PersistentForm& form, qint16 width)
{
    Pen(form, width, EtchWhite);
    // Two thirds of the pen width: width 2 puts the white line at 4P/3 twips. Grey is drawn second
    // and covers it where they overlap.
    const double y = width * P * 2.0 / 3.0;
    form.line(0, y, form.scaleWidth(), y);
    form.setForeColor(QColor::fromRgb(EtchGrey));
    form.line(0, 0, form.scaleWidth(), 0);
}

void SunkenFrame(PersistentForm& form, qint16 x, qint16 y, qint16 width, qint16 height,
                 qint16 depth)
{
    // The loops step by one twip and grow outward from the rectangle: depth 1 gives the single
    // pass i = 0, depth 2 runs on to i = P, one pixel out.
    const int last = depth * P - P;
    const int w = width, h = height;
    Pen(form, 1, EtchGrey);
    for (int i = 0; i <= last; ++i) {
        form.line(x - i, y - i, x - i, y + h + i);
        form.line(x - i, y - i, x + w + i, y - i);
    }
    form.setForeColor(QColor::fromRgb(EtchWhite));
    for (int i = 0; i <= last; ++i) {
        form.line(x + w + i, y - i, x + w + i, y + h + i + 1);
        form.line(x - i, y + h + i, x + w + i + 1, y + h + i);
    }
}

void RaisedBorder(PersistentForm& form, qint16 depth)
{
    const double w = form.scaleWidth(), h = form.scaleHeight();
    Pen(form, 1, EtchWhite);
    for (int i = 0; i <= depth * P - P; ++i) {
        form.line(i, 0, i, h - i);
        form.line(0, i, w - i, i);
    }
    form.setForeColor(QColor::fromRgb(EtchGrey));
    // Counts from 1 because w and h lie just past the client area; the bevel grows inward from
    // there.
    for (int i = 1; i <= depth * P; ++i) {
        form.line(w - i, i, w - i, h);
        form.line(i, h - i, w, h - i);
    }
    form.setForeColor(QColor::fromRgb(EtchBlack));
    // Drawn last so that the outline stays on top of both bevels.
    form.box(0, 0, w - P, h - P);
}

void ShadowLabel(QWidget& front, QWidget& shadow, qint16 depth)
{
    // The shadow's place is taken from the front label, which must have its final position by now.
    const int d = depth * P;
    SetTwipsLeft(shadow, TwipsLeft(front) - d);
    SetTwipsTop(shadow, TwipsTop(front) - d);
    // The pair shows one title: a screen reader reads it once.
    KeepOutOfAccessibility(front);
}

void CenterForm(QWidget& window, qint16 code)
{
    const bool framed = FrameKnown(window);
    if (code == 0 || code == 1)
        SetTwipsLeft(window, (ScreenTwipsWidth() - TwipsWidth(window)) / 2.0);
    if (code == 0 || code == 2)
        SetTwipsTop(window, (ScreenTwipsHeight() - TwipsHeight(window)) / 2.0);
    // Recorded after the moves it made, so that it runs last again.
    if (!framed)
        RepeatOnceFramed(window, [code](QWidget& w) { CenterForm(w, code); });
}

void KeepOnScreen(QWidget& window)
{
    const bool framed = FrameKnown(window);
    const int sw = ScreenTwipsWidth(), sh = ScreenTwipsHeight();
    const int w = TwipsWidth(window), h = TwipsHeight(window);
    // A window 400 wide at 700 on a screen of 1000 reaches 1100 and moves to 600.
    if (TwipsLeft(window) + w >= sw)
        SetTwipsLeft(window, sw - w);
    else if (TwipsLeft(window) < 0)
        SetTwipsLeft(window, 0);
    if (TwipsTop(window) + h >= sh)
        SetTwipsTop(window, sh - h);
    else if (TwipsTop(window) < 0)
        SetTwipsTop(window, 0);
    // Recorded after the moves it made, so that it runs last again.
    if (!framed)
        RepeatOnceFramed(window, [](QWidget& w) { KeepOnScreen(w); });
}
