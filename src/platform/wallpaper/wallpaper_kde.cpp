// Plasma: a desktop script through plasmashell sets the picture of every
// desktop. Plasma always stores, so "announce only" stores as well.

#include "wallpaper_backend.h"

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

QString DesktopScript(const QString& plugin, const QString& imageUri)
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
    }
    return script + QStringLiteral("}\n");
}

bool RunDesktopScript(const QString& script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call.setArguments({ script });
    return CallDesktopService(call).type() == QDBusMessage::ReplyMessage;
}

class KdeWallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("kde"); }

    bool show(const WallpaperFile& file, int) override
    {
        return ShowByPath(file, [](const QString& path) {
            const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
            return RunDesktopScript(DesktopScript(QStringLiteral("org.kde.image"), uri));
        });
    }

    bool clear(int) override { return RunDesktopScript(DesktopScript(QStringLiteral("org.kde.color"), {})); }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeKdeWallpaper()
{
    return std::make_unique<KdeWallpaper>();
}
