// Plasma: a desktop script through plasmashell sets the picture of every
// desktop. Plasma always stores, so "announce only" stores as well.

#include "wallpaper_backend.h"
#include "desktopcall.h"

#include <QDBusMessage>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

// A JavaScript string literal; everything but plain URI characters escaped.
QString ScriptString(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        // isLetterOrNumber also accepts letters such as é; the 0x80 limit sends those to the
        // escape branch, which keeps the script pure ASCII.
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            literal += c;
        else if (QStringLiteral("/:.-_%~").contains(c))
            literal += c;
        else
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return literal + u'"';
}

// Plasma's FillMode, the numbers of QtQuick's Image.fillMode.
int FillModeOf(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Fit: return 1;   // PreserveAspectFit
    case WallpaperPlacement::Fill: return 2;  // PreserveAspectCrop
    case WallpaperPlacement::Stretch: return 0;
    case WallpaperPlacement::Tiled: return 3;
    case WallpaperPlacement::Centred: break;
    }
    // Centred leaves the switch to end here, as would a value outside the enumeration.
    return 6; // Pad: centred at its own size
}

// fillMode below 0 leaves the user's own.
QString DesktopScript(const QString& plugin, const QString& imageUri, int fillMode = -1)
{
    QString script = QStringLiteral("var all = desktops();\n"
                                    "for (var i = 0; i < all.length; ++i) {\n"
                                    "    var d = all[i];\n"
                                    "    d.wallpaperPlugin = %1;\n")
                         .arg(ScriptString(plugin));
    // With an empty URI the script only switches the plugin, which is all clear() needs.
    if (!imageUri.isEmpty()) {
        // The group must be selected before writeConfig, which writes into the current one. Both
        // values go into a single arg() call: the URI may hold sequences such as %20, which a
        // second chained arg() could take for a place marker.
        script += QStringLiteral("    d.currentConfigGroup = [\"Wallpaper\", %1, \"General\"];\n"
                                 "    d.writeConfig(\"Image\", %2);\n")
                      .arg(ScriptString(plugin), ScriptString(imageUri));
        // 0 is a real mode (Stretch), so only negative numbers mean "leave it alone".
        if (fillMode >= 0)
            script += QStringLiteral("    d.writeConfig(\"FillMode\", %1);\n").arg(fillMode);
    }
    return script + QStringLiteral("}\n");
}

DesktopResult RunDesktopScript(const QString& script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call.setArguments({ script });
    return ResultOf(CallDesktopService(call));
}

// The screen locker keeps its picture in its own configuration file, which
// KDE's configuration tool writes as Plasma itself would.
QString ConfigTool()
{
    // The first tool found in this order wins, and the search is repeated at each call, so a tool
    // installed meanwhile is noticed.
    for (const char* name : {"kwriteconfig6", "kwriteconfig5"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

DesktopResult WriteLockerConfig(const QStringList& groups, const QString& key, const QString& value)
{
    QStringList arguments{QStringLiteral("--file"), QStringLiteral("kscreenlockerrc")};
    // Repeated --group options nest from the outermost inwards: Greeter, Wallpaper, org.kde.image,
    // General name one group four levels deep.
    for (const QString& g : groups)
        arguments << QStringLiteral("--group") << g;
    arguments << QStringLiteral("--key") << key << value;
    return RunDesktopTool(ConfigTool(), arguments);
}

class KdeWallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("kde"); }

    DesktopResult show(const WallpaperFile& file, int) override
    {
        const int fillMode = PlacementIsOurs(name(), file.placement) ? FillModeOf(file.placement) : -1;
        return ShowByPath(file, [fillMode](const QString& path) {
            const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
            return RunDesktopScript(DesktopScript(QStringLiteral("org.kde.image"), uri, fillMode));
        });
    }

    // The picture plugin's own settings are not written here, so its fill mode is still there when
    // show() selects that plugin again.
    DesktopResult clear(int) override { return RunDesktopScript(DesktopScript(QStringLiteral("org.kde.color"), {})); }

    bool hasLockScreen() const override { return !ConfigTool().isEmpty(); }

    DesktopResult showOnLockScreen(const QString& path, WallpaperPlacement placement) override
    {
        const QString greeter = QStringLiteral("Greeter");
        const QString plugin = QStringLiteral("org.kde.image");
        const QStringList general{greeter, QStringLiteral("Wallpaper"), plugin, QStringLiteral("General")};
        // Three separate writes, each made only when the one before was Done. The first other
        // result is returned, and values already written stay.
        DesktopResult result = WriteLockerConfig({greeter}, QStringLiteral("WallpaperPlugin"), plugin);
        if (result == DesktopResult::Done)
            result = WriteLockerConfig(general, QStringLiteral("Image"),
                                       QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
        // Without a placement of ours the FillMode entry is not touched, matching the -1 that
        // show() passes for the desktop.
        if (result == DesktopResult::Done && PlacementIsOurs(name(), placement))
            result = WriteLockerConfig(general, QStringLiteral("FillMode"),
                                       QString::number(FillModeOf(placement)));
        return result;
    }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeKdeWallpaper()
{
    return std::make_unique<KdeWallpaper>();
}
