#pragma once
// Pixels as letters, so that a row of them reads as a short text in a test:
// K black, W white, G grey, . face grey, R red, ? anything else, - outside.

#include <QImage>
#include <QString>

inline QChar PixelLetter(QRgb p)
{
    switch (p & 0xFFFFFF) {
    case 0x000000: return u'K';
    case 0xFFFFFF: return u'W';
    case 0x808080: return u'G';
    case 0xC0C0C0: return u'.';
    case 0xFF0000: return u'R';
    default: return u'?';
    }
}

// n pixels from (x, y), stepping by (dx, dy).
inline QString PixelRun(const QImage& img, int x, int y, int dx, int dy, int n)
{
    QString s;
    for (int i = 0; i < n; ++i, x += dx, y += dy)
        s += img.rect().contains(x, y) ? PixelLetter(img.pixel(x, y)) : QChar(u'-');
    return s;
}
