#include "inifile.h"

#include "atomicfile.h"
#include "inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    sections_.clear();
    sectionAt_.clear();
    QByteArray bytes;
    readWhole_ = ReadWhole(path_, bytes);
    if (readWhole_)
        parse(bytes);
    savedSections_ = sections_;
    savedSectionAt_ = sectionAt_;
}

void IniFile::revert()
{
    sections_ = savedSections_;
    sectionAt_ = savedSectionAt_;
}

void IniFile::parse(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            qsizetype end = line.indexOf(u']');
            current = &findOrAdd(line.mid(1, end < 0 ? -1 : end - 1).trimmed().toString());
            continue;
        }
        qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !current)
            continue;
        // A later duplicate wins, at the place of the first.
        current->put(unescape(line.left(eq).toString()), unescape(line.mid(eq + 1).toString()));
    }
}

void IniFile::Section::put(const QString& key, const QString& value)
{
    const auto it = at.constFind(key);
    if (it != at.cend()) {
        keys[*it].second = value;
        return;
    }
    at.insert(key, keys.size());
    keys.append({key, value});
}

IniFile::Section* IniFile::find(const QString& section)
{
    const qsizetype i = sectionAt_.value(section, -1);
    return i < 0 ? nullptr : &sections_[i];
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    const qsizetype i = sectionAt_.value(section, -1);
    return i < 0 ? nullptr : &sections_.at(i);
}

IniFile::Section& IniFile::findOrAdd(const QString& section)
{
    if (Section* s = find(section))
        return *s;
    sectionAt_.insert(section, sections_.size());
    sections_.append({section, {}, {}});
    return sections_.back();
}

QString IniFile::value(const QString& section, const QString& key) const
{
    const Section* s = find(section);
    const qsizetype i = s ? s->at.value(key, -1) : -1;
    if (i < 0)
        return {};
    const QString& v = s->keys[i].second;
    return v.isNull() ? QStringLiteral("") : v;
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
    if (const Section* s = find(section))
        for (const auto& kv : s->keys)
            names << kv.first;
    return names;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    findOrAdd(section).put(key, value);
}

void IniFile::remove(const QString& section, const QString& key)
{
    Section* s = find(section);
    const qsizetype gone = s ? s->at.value(key, -1) : -1;
    if (gone < 0)
        return;
    s->at.remove(key);
    s->keys.removeAt(gone);
    for (qsizetype i = gone; i < s->keys.size(); ++i)
        s->at[s->keys[i].first] = i;
}

bool IniFile::commit()
{
    // What was not read whole is never replaced: the user's lists would be
    // lost. That holds for a file that became unreadable since, too.
    QByteArray current;
    if (!readWhole_ || !ReadWhole(path_, current))
        return false;
    QString text;
    for (const auto& s : sections_) {
        text += u'[' + s.name + QStringLiteral("]\n");
        for (const auto& kv : s.keys)
            text += EscapeKey(kv.first) + u'=' + escape(kv.second) + u'\n';
        text += u'\n';
    }
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()) ||
        !ReplaceFileAtomically(path_, text.toUtf8()))
        return false;
    savedSections_ = sections_;
    savedSectionAt_ = sectionAt_;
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
