#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cmath>

void RegisterFontSubstitutions()
{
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

namespace {

// The family when it is installed, else the first installed font it is
// mapped onto. Naming that font directly gives the same face, and spares the
// toolkit a fontconfig fallback search per missing family and script, which
// took a sixth of the start-up.
QString InstalledFamily(const QString& family)
{
    const QStringList installed = QFontDatabase::families();
    const auto has = [&installed](const QString& f) {
        return installed.contains(f, Qt::CaseInsensitive);
    };
    if (has(family))
        return family;
    const QStringList mapped = QFont::substitutes(family);
    const auto found = std::find_if(mapped.begin(), mapped.end(), has);
    return found != mapped.end() ? *found : family;
}

} // namespace

QFont LayoutFont(const QString& family, double points, bool bold)
{
    QFont f(InstalledFamily(family));
    f.setPixelSize(int(std::nearbyint(points * 96.0 / 72.0)));
    f.setBold(bold);
    return f;
}
