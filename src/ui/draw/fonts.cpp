/*
 * Maps the Windows font families named by the layouts to substitute families, and builds fonts
 * with a pixel size that does not depend on the screen's density.
 */
#include "fonts.h"

#include <QStringList>
#include <cmath>

void RegisterFontSubstitutions()
{
    // Qt's substitution table is shared by the whole process, so one pass is enough and later
    // calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList pGothic = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
    const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), pGothic);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), pGothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS Gothic"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("Liberation Sans"),
                                           QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               QStringList{QStringLiteral("Liberation Serif"),
                                           QStringLiteral("Nimbus Roman")});
    QFont::insertSubstitutions(QStringLiteral("Courier"),
                               QStringList{QStringLiteral("Liberation Mono"),
                                           QStringLiteral("Nimbus Mono PS")});
}

QFont LayoutFont(const QString& family, double points, bool bold)
{
    QFont f(family);
    // Points convert at a fixed 96 dots per inch, in step with 15 twips per pixel: 18 points give
    // 24 pixels, 8.25 give 11.
    f.setPixelSize(int(std::nearbyint(points * 96.0 / 72.0)));
    f.setBold(bold);
    return f;
}
