// sway draws the background itself (through swaybg); swaymsg changes it on
// every output. sway keeps no stored setting of its own that a program may
// change: the picture stays until sway restarts or reloads its
// configuration, so "store" and "announce only" both show it.

#include "wallpaper_backend.h"
#include "desktopcall.h"

namespace {

// Around a centred or fitted picture, as on the plain X11 desktop.
const QString Background = QStringLiteral("#000000");

bool PortableAscii(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || QStringLiteral("/._+-").contains(c);
}

// sway splits its command at blanks, ";" and ",", and expands the file name
// as a shell word: every other ASCII character is escaped. A control
// character cannot be escaped for both; the result is then empty.
QString SwayWord(const QString& path)
{
    QString word;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
        if (c.unicode() < 0x80 && !PortableAscii(c))
            word += u'\\';
        word += c;
    }
    return word;
}

QString ModeOf(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Fit: return QStringLiteral("fit");
    case WallpaperPlacement::Fill: return QStringLiteral("fill");
    case WallpaperPlacement::Stretch: return QStringLiteral("stretch");
    case WallpaperPlacement::Tiled: return QStringLiteral("tile");
    case WallpaperPlacement::Centred: break;
    }
    return QStringLiteral("center");
}

DesktopResult SwayOutputs(const QStringList& background)
{
    // "--" keeps a word starting with "-" from being read as an option.
    // swaymsg waits about 3 s for sway's answer; the command was sent by then.
    return RunDesktopTool(QStringLiteral("swaymsg"),
        QStringList { QStringLiteral("--"), QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg") } + background,
        "Unable to receive IPC response");
}

class SwayWallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("sway"); }

    DesktopResult show(const WallpaperFile& file, int) override
    {
        const QString mode = ModeOf(file.placement);
        return ShowByPath(
            file,
            [&mode](const QString& path) {
                const QString word = SwayWord(path);
                // "output *" gives each output its own picture, placed by itself.
                return word.isEmpty() ? DesktopResult::Refused : SwayOutputs({ word, mode, Background });
            },
            [](const QString& path) { return SwayWord(path).isEmpty(); }); // a name of our own then
    }

    DesktopResult clear(int) override
    {
        const DesktopResult result = SwayOutputs({ Background, QStringLiteral("solid_color") });
        if (result == DesktopResult::Done)
            PruneKeptWallpapers({});
        return result;
    }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeSwayWallpaper()
{
    return std::make_unique<SwayWallpaper>();
}
