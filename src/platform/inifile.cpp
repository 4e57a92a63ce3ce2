#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

// The file's bytes; false when a file stands there but cannot be read
// whole (no access, a read error, too large, a directory, a FIFO, a
// dangling link). No file at all is an empty store.
bool ReadWhole(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.read(MaxFileBytes + 1);
    return f.error() == QFileDevice::NoError && bytes.size() <= MaxFileBytes;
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
    QByteArray bytes;
    readWhole_ = ReadWhole(path_, bytes);
    if (!readWhole_)
        return;
    const QString text = QString::fromUtf8(bytes);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            qsizetype end = line.indexOf(u']');
            QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed().toString();
            current = find(name);
            if (!current) {
                sections_.append({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !current)
            continue;
        QString key = unescape(line.left(eq).toString());
        QString value = unescape(line.mid(eq + 1).toString());
        bool replaced = false;
        for (auto& kv : current->keys) {
            if (kv.first == key) {
                kv.second = value; // a later duplicate wins
                replaced = true;
            }
        }
        if (!replaced)
            current->keys.append({key, value});
    }
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (auto& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    return const_cast<IniFile*>(this)->find(section);
}

QString IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const auto& kv : s->keys)
            if (kv.first == key)
                return kv.second.isNull() ? QStringLiteral("") : kv.second;
    return {};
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
    Section* s = find(section);
    if (!s) {
        sections_.append({section, {}});
        s = &sections_.back();
    }
    for (auto& kv : s->keys)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    s->keys.append({key, value});
}

void IniFile::remove(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        s->keys.removeIf([&](const auto& kv) { return kv.first == key; });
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
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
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
