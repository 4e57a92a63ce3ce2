// LXQt: pcmanfm-qt draws the desktop and keeps its picture in its profile's
// settings file. While pcmanfm-qt runs it owns that file (it writes the
// whole file back), so it is asked to change the picture itself; when it
// does not run, the file is edited and the desktop shows the picture at its
// next start. Either way the picture is stored, so "announce only" stores
// as well.
//
// pcmanfm-qt before 1.4 tracks the placement from its command line badly:
// once the placement changes, a later change back to the one in its
// settings file may be ignored until it restarts. So "none" is a one-pixel
// picture in the desktop's own background colour, never a placement, and
// the placement sent is the chosen one, "center" unless another is chosen.

#include "atomicfile.h"
#include "inifile.h"
#include "inputfile.h"
#include "wallpaper_backend.h"
#include "desktopcall.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <optional>

namespace {

const QString Section = QStringLiteral("[Desktop]");

QString SettingsPath()
{
    return ConfigHomeDirectory() + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf");
}

bool DesktopRuns()
{
    return DesktopServiceRuns(QStringLiteral("org.pcmanfm.PCManFM"));
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A text value as Qt's INI format writes it without a codec, so that
// pcmanfm-qt reads it back whether it is built with Qt 5 or Qt 6: anything
// outside printable ASCII as a \x escape.
QString IniText(const QString& value)
{
    QString out;
    bool quote = value.startsWith(u' ') || value.endsWith(u' ');
    bool afterEscape = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // An escape runs on over hex digits: one that follows is escaped too.
        if (u < 0x20 || u >= 0x7f || (afterEscape && IsHexDigit(c))) {
            out += QStringLiteral("\\x") + QString::number(u, 16);
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        if (u == '\\' || u == '"')
            out += u'\\';
        else if (u == ';' || u == ',' || u == '=')
            quote = true;
        out += c;
    }
    return quote ? u'"' + out + u'"' : out;
}

// pcmanfm-qt's settings are small; anything larger is not its file.
constexpr qint64 MaxSettingsBytes = 16 * 1024 * 1024;

// The file's lines (none when there is no file); nothing when a file stands
// there that cannot be read whole: it must then not be replaced.
std::optional<QStringList> ReadLines()
{
    QByteArray bytes;
    if (!ReadWholeInputFile(SettingsPath(), MaxSettingsBytes, bytes))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsSection(const QString& line)
{
    return line.trimmed().startsWith(u'[');
}

QString KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

// The raw value of a key of [Desktop]; empty when it is not there.
QString DesktopValue(const QStringList& lines, const QString& key)
{
    bool inDesktop = false;
    for (const QString& line : lines) {
        if (IsSection(line))
            inDesktop = line.trimmed() == Section;
        else if (inDesktop && KeyOf(line) == key)
            return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return {};
}

// Sets keys of [Desktop], every other line as it was; the file is replaced
// whole or not at all.
bool WriteDesktopKeys(const QList<QPair<QString, QString>>& values)
{
    const std::optional<QStringList> read = ReadLines();
    if (!read)
        return false;
    QStringList lines = *read;
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size() && section < 0; ++i) {
        if (lines[i].trimmed() == Section)
            section = i;
    }
    if (section < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << Section;
        section = lines.size() - 1;
    }
    for (const auto& [key, value] : values) {
        const QString line = key + u'=' + IniText(value);
        qsizetype end = section + 1, found = -1;
        for (; end < lines.size() && !IsSection(lines[end]); ++end) {
            if (KeyOf(lines[end]) == key)
                found = end;
        }
        if (found >= 0) {
            lines[found] = line;
            continue;
        }
        while (end > section + 1 && lines[end - 1].trimmed().isEmpty())
            --end; // before the blank lines that close the section
        lines.insert(end, line);
    }
    const QString path = SettingsPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return ReplaceFileAtomically(path, (lines.join(u'\n') + u'\n').toUtf8());
}

QString ModeOf(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Fit: return QStringLiteral("fit");
    case WallpaperPlacement::Fill: return QStringLiteral("zoom");
    case WallpaperPlacement::Stretch: return QStringLiteral("stretch");
    case WallpaperPlacement::Tiled: return QStringLiteral("tile");
    case WallpaperPlacement::Centred: break;
    }
    return QStringLiteral("center");
}

DesktopResult AskDesktop(const QString& path, WallpaperPlacement placement = WallpaperPlacement::Centred)
{
    return RunDesktopTool(QStringLiteral("pcmanfm-qt"),
        { QStringLiteral("--set-wallpaper"), path, QStringLiteral("--wallpaper-mode=") + ModeOf(placement) });
}

// The desktop's background colour alone, as a picture.
QString PlainPicture()
{
    QColor colour(DesktopValue(ReadLines().value_or(QStringList()), QStringLiteral("BgColor")));
    if (!colour.isValid())
        colour = Qt::black;
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(colour);
    const QString path = NewKeptWallpaperName("png");
    return !path.isEmpty() && pixel.save(path, "PNG") ? path : QString();
}

class LxqtWallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("lxqt"); }

    DesktopResult show(const WallpaperFile& file, int) override
    {
        const WallpaperPlacement placement = file.placement;
        return ShowByPath(file, [placement](const QString& path) {
            return DesktopRuns() ? AskDesktop(path, placement)
                                 : DoneIf(WriteDesktopKeys({ { QStringLiteral("Wallpaper"), path },
                                       { QStringLiteral("WallpaperMode"), ModeOf(placement) } }));
        });
    }

    DesktopResult clear(int) override
    {
        if (!DesktopRuns()) {
            const bool done = WriteDesktopKeys({ { QStringLiteral("WallpaperMode"), QStringLiteral("none") } });
            if (done)
                PruneKeptWallpapers({});
            return DoneIf(done);
        }
        const QString plain = PlainPicture();
        if (plain.isEmpty())
            return DesktopResult::Refused;
        const DesktopResult result = AskDesktop(plain);
        if (result == DesktopResult::Done)
            PruneKeptWallpapers(plain);
        DropUnusedCopy(plain, {}, result);
        return result;
    }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeLxqtWallpaper()
{
    return std::make_unique<LxqtWallpaper>();
}
