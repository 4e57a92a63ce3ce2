#include "catalogue.h"
#include "appstate.h"
#include "owndir.h"
#include "settings.h"
#include "store.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

enum class Rule {
    OneElseZero,  // 1 stays 1, any other number 0
    ZeroElseOne,  // 0 stays 0, any other number 1
    Clamp,        // into [lo, hi]
    Unchanged,    // as read, kept within 16 bits
    Bits,         // ChangeTime2's four flags
    OneOfElseZero, // one of lo..hi stays, anything else 0
};

struct NumberKey {
    const char* key;
    Rule rule;
    qint16 fallback;
    qint16 lo = 0, hi = 0;
};

qint16 to16(double v)
{
    v = std::nearbyint(v);
    v = std::clamp(v, double(std::numeric_limits<qint16>::min()),
                   double(std::numeric_limits<qint16>::max()));
    return qint16(v);
}

qint16 applyRule(const NumberKey& k, double v)
{
    const double r = std::nearbyint(v);
    switch (k.rule) {
    case Rule::OneElseZero: return r == 1 ? 1 : 0;
    case Rule::ZeroElseOne: return r == 0 ? 0 : 1;
    case Rule::Clamp: return qint16(std::clamp(r, double(k.lo), double(k.hi)));
    case Rule::OneOfElseZero: return r >= k.lo && r <= k.hi ? qint16(r) : 0;
    case Rule::Unchanged:
    case Rule::Bits: return to16(r);
    }
    return k.fallback;
}

// The power of ten of a number's first significant digit (0 for 1..9),
// from its text alone; the text matched the stored-number form.
qint64 DecimalMagnitude(const QString& t)
{
    const qsizetype e = t.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    const QString mantissa = t.left(e < 0 ? t.size() : e);
    qint64 exponent = 0;
    if (e >= 0) {
        const QString digits = t.mid(e + 1);
        bool ok = false;
        exponent = digits.toLongLong(&ok);
        if (!ok) // beyond any count of digits a text can hold
            exponent = digits.startsWith(u'-') ? -(qint64(1) << 40) : qint64(1) << 40;
    }
    const qsizetype point = mantissa.contains(u'.') ? mantissa.indexOf(u'.') : mantissa.size();
    for (qsizetype i = 0; i < mantissa.size(); ++i) {
        const QChar c = mantissa[i];
        if (c.isDigit() && c != u'0')
            return exponent + (i < point ? point - i - 1 : point - i);
    }
    return 0;
}

} // namespace

std::optional<double> ParseStoredNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)? *$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const QString t = TrimBlanks(text);
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        return v;
    // Out of double's range. Too small is 0; too large keeps its sign and
    // the clamps do the rest.
    if (DecimalMagnitude(t) < 0)
        return 0.0;
    return t.startsWith(u'-') ? -1e300 : 1e300;
}

namespace {

qint16 readNumber(const QString& section, const NumberKey& k, bool fromPrimary)
{
    const QString text = ReadSetting(section, QString::fromLatin1(k.key), fromPrimary);
    if (text == SettingUnknown)
        return k.fallback;
    const auto v = ParseStoredNumber(text);
    return v ? applyRule(k, *v) : k.fallback;
}

void setFlags(qint16 combined)
{
    for (int i = 0; i < 4; ++i)
        App().ChangeTime2[i] = (quint16(combined) >> i) & 1;
}

} // namespace

// The environment settings in load order; also used by the reduced load.
namespace catalogue {

const NumberKey TimeMode{"TimeMode", Rule::OneElseZero, 0};
const NumberKey IconMode{"IconMode", Rule::ZeroElseOne, 1};
const NumberKey ChangeTime1{"ChangeTime1", Rule::Clamp, 5, 1, 60};
const NumberKey ChangeTime2{"ChangeTime2", Rule::Bits, 1};
const NumberKey SystemMode{"SystemMode", Rule::OneElseZero, 0};
const NumberKey StartMode{"StartMode", Rule::ZeroElseOne, 1};
const NumberKey MsgMode{"MsgMode", Rule::ZeroElseOne, 1};
const NumberKey RanMode{"RanMode", Rule::OneElseZero, 0};
const NumberKey RefMode{"RefMode", Rule::OneElseZero, 0};
const NumberKey NameMode{"NameMode", Rule::ZeroElseOne, 1};
const NumberKey MsgString{"MsgString", Rule::Unchanged, 0};
const NumberKey MsgTime{"MsgTime", Rule::Clamp, 3, 1, 5};
const NumberKey TenmetuMode{"TenmetuMode", Rule::ZeroElseOne, 1};
// Stores of earlier versions lack it and keep the centred picture.
const NumberKey PlaceMode{"PlaceMode", Rule::OneOfElseZero, 0, 0, 4};
// Off unless asked for: the lock screen is the user's own otherwise.
const NumberKey LockMode{"LockMode", Rule::OneElseZero, 0};

} // namespace catalogue

namespace {

QString readText(const QString& section, const QString& key, bool fromPrimary,
                 const QString& fallback)
{
    const QString text = ReadSetting(section, key, fromPrimary);
    return text == SettingUnknown ? fallback : text;
}

} // namespace

void LoadEnvSettingsFrom(bool src)
{
    using namespace catalogue;
    AppState& a = App();
    a.TimeMode = readNumber(SectionEnv, TimeMode, src);
    a.IconMode = readNumber(SectionEnv, IconMode, src);
    a.ChangeTime1 = readNumber(SectionEnv, ChangeTime1, src);
    setFlags(readNumber(SectionEnv, ChangeTime2, src));
    a.SystemMode = readNumber(SectionEnv, SystemMode, src);
    a.StartMode = readNumber(SectionEnv, StartMode, src);
    a.MsgMode = readNumber(SectionEnv, MsgMode, src);
    a.RanMode = readNumber(SectionEnv, RanMode, src);
    a.RefMode = readNumber(SectionEnv, RefMode, src);
    a.NameMode = readNumber(SectionEnv, NameMode, src);
    a.MsgString = readNumber(SectionEnv, MsgString, src);
    a.MsgTime = readNumber(SectionEnv, MsgTime, src);
    a.MsgString1 = readText(SectionEnv, QStringLiteral("MsgString1"), src, QStringLiteral("まもなく"));
    a.MsgString2 = readText(SectionEnv, QStringLiteral("MsgString2"), src, QStringLiteral("です。"));
    a.TenmetuMode = readNumber(SectionEnv, TenmetuMode, src);
    a.TmpDir = TrimBlanks(readText(SectionEnv, QStringLiteral("TmpDir"), src, QString()));
    a.PlaceMode = readNumber(SectionEnv, PlaceMode, src);
    a.LockMode = readNumber(SectionEnv, LockMode, src);
}

void LoadCommandLineSettings()
{
    using namespace catalogue;
    AppState& a = App();
    a.SystemMode = readNumber(SectionEnv, SystemMode, true);
    a.MsgMode = readNumber(SectionEnv, MsgMode, true);
    a.RefMode = readNumber(SectionEnv, RefMode, true);
    a.TmpDir = TrimBlanks(readText(SectionEnv, QStringLiteral("TmpDir"), true, QString()));
    // None stored yet ("Open with" before any normal start): an archive's
    // member goes to the folder a first normal start would choose, not to
    // "/"; where that cannot be had, to a folder of this launch's own.
    // Nothing is stored.
    if (a.TmpDir.isEmpty() || IsOwnCacheDirectory(a.TmpDir)) {
        a.TmpDir = OwnCacheDirectory();
        if (a.TmpDir.isEmpty())
            a.TmpDir = RuntimeWorkDirectory();
        if (a.TmpDir.isEmpty())
            a.TmpDir = OwnCacheDirectoryPath(); // named in the refusal
    }
    // A one-shot launch places the picture as a scheduled change does.
    a.PlaceMode = readNumber(SectionEnv, PlaceMode, true);
    a.LockMode = readNumber(SectionEnv, LockMode, true);
}
