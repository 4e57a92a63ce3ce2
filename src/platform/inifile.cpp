#include "inifile.h"

#include "atomicfile.h"
#include "inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

QString decodeEscapes(QStringView s, qsizetype& i, QChar stop)
{
    QString out;
    while (i < s.size() && s[i] != stop) {
        QChar c = s[i++];
        if (c != u'\\' || i >= s.size()) {
            out += c;
            continue;
        }
        QChar e = s[i++];
        switch (e.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case '0': out += QChar(0); break;
        case 'x': {
            qsizetype j = i;
            while (j < s.size() && j - i < 4 && isxdigit(s[j].unicode() < 128 ? s[j].unicode() : 'g'))
                ++j;
            bool ok = false;
            uint code = s.mid(i, j - i).toUInt(&ok, 16);
            if (ok)
                out += QChar(char16_t(code));
            i = j;
            break;
        }
        default: out += e; break; // \\ \" \; and anything unknown
        }
    }
    return out;
}

// A settings file is small; anything larger is not ours.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

bool ReadWhole(const QString& path, QByteArray& bytes)
{
    return ReadWholeInputFile(path, MaxFileBytes, bytes);
}

bool PairedAt(const QString& s, qsizetype i)
{
    if (s[i].isHighSurrogate())
        return i + 1 < s.size() && s[i + 1].isLowSurrogate();
    return i > 0 && s[i - 1].isHighSurrogate();
}

// A key is read up to the first "=", quoted or not, and a line that starts
// with "[" names a section; an empty key needs its quotes to be read back.
QString EscapeKey(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("\"\"");
    QString out = IniFile::escape(key);
    out.replace(u'=', QStringLiteral("\\x003d"));
    return out.startsWith(u'[') ? u'"' + out + u'"' : out;
}

// Where the line starting at pos ends, its line feed included.
qsizetype LineEnd(const QByteArray& bytes, qsizetype pos)
{
    const qsizetype lf = bytes.indexOf('\n', pos);
    return lf < 0 ? bytes.size() : lf + 1;
}

QString Decoded(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    return QString::fromUtf8(bytes.constData() + from, to - from);
}

// The trimmed line when it names a section, else a null QString. Most lines
// are told apart by their first byte, without decoding them.
QString HeaderLine(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    while (from < to && (bytes[from] == ' ' || (bytes[from] >= '\t' && bytes[from] <= '\r')))
        ++from;
    if (from == to || (bytes[from] != '[' && uchar(bytes[from]) < 0x80))
        return {};
    QString line = Decoded(bytes, from, to).trimmed();
    return line.startsWith(u'[') ? line : QString();
}

// A key line's key and value; false for a blank line, a comment or no key.
bool SplitKeyLine(QStringView line, QString& key, QString& value)
{
    line = line.trimmed();
    if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
        return false;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return false;
    key = IniFile::unescape(line.left(eq).toString());
    value = IniFile::unescape(line.mid(eq + 1).toString());
    return true;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path)
{
    reload();
}

QString IniFile::unescape(const QString& raw)
{
    QString t = raw.trimmed();
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        if (t[i] == u'"') {
            ++i;
            out += decodeEscapes(t, i, u'"');
            ++i; // closing quote
        } else {
            out += decodeEscapes(t, i, u'"');
        }
    }
    return out;
}

QString IniFile::escape(const QString& value)
{
    bool quote = value.isEmpty() ? false
                                 : (value.front().isSpace() || value.back().isSpace() ||
                                    value.startsWith(u'@'));
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case 0: out += QStringLiteral("\\0"); break;
        case ';':
        case ',':
        case '=':
        case '#':
            quote = true;
            out += c;
            break;
        default:
            // A half of a surrogate pair on its own has no UTF-8 form.
            if (c.unicode() < 0x20 || (c.isSurrogate() && !PairedAt(value, i)))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return quote ? u'"' + out + u'"' : out;
}

void IniFile::reload()
{
    readWhole_ = ReadWhole(path_, raw_);
    if (!readWhole_)
        raw_.clear();
    parse();
}

void IniFile::revert()
{
    parse();
}

void IniFile::parse()
{
    sections_.clear();
    sectionAt_.clear();
    lead_ = raw_.size();
    qsizetype current = -1;
    for (qsizetype pos = 0, next = 0; pos < raw_.size(); pos = next) {
        next = LineEnd(raw_, pos);
        const QString line = HeaderLine(raw_, pos, next);
        if (line.isNull()) {
            QString key, value;
            if (current >= 0 && sections_[size_t(current)].changed &&
                SplitKeyLine(Decoded(raw_, pos, next), key, value))
                sections_[size_t(current)].changed->put(key, value);
            continue;
        }
        if (current < 0)
            lead_ = pos;
        else if (!sections_[size_t(current)].changed)
            sections_[size_t(current)].to = pos;
        const qsizetype end = line.indexOf(u']');
        const QString name = QStringView(line).mid(1, end < 0 ? -1 : end - 1).trimmed().toString();
        const auto it = sectionAt_.constFind(name);
        if (it != sectionAt_.cend()) {
            // A second part of a section: both parts become one, parsed.
            current = *it;
            keysOf(sections_[size_t(current)]);
            continue;
        }
        current = qsizetype(sections_.size());
        sectionAt_.insert(name, current);
        sections_.push_back({name, pos, raw_.size(), nullptr});
    }
}

template <typename F>
void IniFile::forEachLine(const Section& s, F&& f) const
{
    for (qsizetype pos = LineEnd(raw_, s.from), next = 0; pos < s.to; pos = next) {
        next = std::min(LineEnd(raw_, pos), s.to);
        QString key, value;
        if (SplitKeyLine(Decoded(raw_, pos, next), key, value))
            f(key, value);
    }
}

IniFile::Keys& IniFile::keysOf(Section& s)
{
    if (!s.changed) {
        auto keys = std::make_unique<Keys>();
        forEachLine(s, [&](const QString& k, const QString& v) { keys->put(k, v); });
        s.changed = std::move(keys);
    }
    return *s.changed;
}

void IniFile::Keys::put(const QString& key, const QString& value)
{
    const auto it = at.constFind(key);
    if (it != at.cend()) {
        list[*it].second = value;
        return;
    }
    at.insert(key, list.size());
    list.append({key, value});
}

void IniFile::Keys::remove(const QString& key)
{
    const qsizetype gone = at.value(key, -1);
    if (gone < 0)
        return;
    at.remove(key);
    list.removeAt(gone);
    for (qsizetype i = gone; i < list.size(); ++i)
        at[list[i].first] = i;
}

IniFile::Section* IniFile::find(const QString& section)
{
    const qsizetype i = sectionAt_.value(section, -1);
    return i < 0 ? nullptr : &sections_[size_t(i)];
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    const qsizetype i = sectionAt_.value(section, -1);
    return i < 0 ? nullptr : &sections_[size_t(i)];
}

IniFile::Section& IniFile::findOrAdd(const QString& section)
{
    if (Section* s = find(section))
        return *s;
    sectionAt_.insert(section, qsizetype(sections_.size()));
    sections_.push_back({section, 0, 0, std::make_unique<Keys>()});
    return sections_.back();
}

QString IniFile::value(const QString& section, const QString& key) const
{
    const Section* s = find(section);
    if (!s)
        return {};
    QString found;
    const auto take = [&](const QString& v) { found = v.isNull() ? QStringLiteral("") : v; };
    if (s->changed) {
        const qsizetype i = s->changed->at.value(key, -1);
        if (i >= 0)
            take(s->changed->list[i].second);
    } else {
        // A later duplicate wins.
        forEachLine(*s, [&](const QString& k, const QString& v) {
            if (k == key)
                take(v);
        });
    }
    return found;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const auto& s : sections_)
        names << s.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const Section* s = find(section);
    if (!s)
        return names;
    if (s->changed) {
        for (const auto& kv : s->changed->list)
            names << kv.first;
        return names;
    }
    QSet<QString> seen;
    forEachLine(*s, [&](const QString& k, const QString&) {
        if (!seen.contains(k)) {
            seen.insert(k);
            names << k;
        }
    });
    return names;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    keysOf(findOrAdd(section)).put(key, value);
}

void IniFile::remove(const QString& section, const QString& key)
{
    if (value(section, key).isNull())
        return;
    keysOf(*find(section)).remove(key);
}

bool IniFile::copyTo(const QString& path) const
{
    return ReplaceFileAtomically(path, raw_);
}

bool IniFile::commit()
{
    // What was not read whole is never replaced: the user's lists would be
    // lost. That holds for a file that became unreadable since, too.
    QByteArray current;
    if (!readWhole_ || !ReadWhole(path_, current))
        return false;
    current.clear();
    QByteArray out;
    out.reserve(raw_.size() + 4096);
    const auto copy = [&](qsizetype from, qsizetype to) {
        out.append(raw_.constData() + from, to - from);
        if (to > from && !out.endsWith('\n'))
            out += '\n';
    };
    copy(0, lead_);
    for (const auto& s : sections_) {
        if (!s.changed) {
            copy(s.from, s.to);
            continue;
        }
        QString text = u'[' + s.name + QStringLiteral("]\n");
        for (const auto& kv : s.changed->list)
            text += EscapeKey(kv.first) + u'=' + escape(kv.second) + u'\n';
        text += u'\n';
        out += text.toUtf8();
    }
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()) || !ReplaceFileAtomically(path_, out))
        return false;
    raw_ = std::move(out);
    parse();
    return true;
}

QString ConfigHomeDirectory()
{
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(base) ? base : QDir::homePath() + QStringLiteral("/.config");
}

QString IniPathFor(const QString& app)
{
    return ConfigHomeDirectory() + u'/' + app + u'/' + app + QStringLiteral(".ini");
}
