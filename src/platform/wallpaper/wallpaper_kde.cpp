// Plasma: a desktop script through plasmashell sets the picture of every
// desktop. Plasma always stores, so "announce only" stores as well.

#include "wallpaper_backend.h"
#include "desktopcall.h"

#include <QDBusMessage>
#include <QUrl>

namespace {

// A JavaScript string literal; everything but plain URI characters escaped.
QString ScriptString(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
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
    if (!imageUri.isEmpty()) {
        script += QStringLiteral("    d.currentConfigGroup = [\"Wallpaper\", %1, \"General\"];\n"
                                 "    d.writeConfig(\"Image\", %2);\n")
                      .arg(ScriptString(plugin), ScriptString(imageUri));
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

    DesktopResult clear(int) override { return RunDesktopScript(DesktopScript(QStringLiteral("org.kde.color"), {})); }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeKdeWallpaper()
{
    return std::make_unique<KdeWallpaper>();
}
