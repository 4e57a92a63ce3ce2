// Xfce keeps one backdrop per screen, monitor and workspace in Xfconf;
// every one of them gets the picture. Xfconf always stores, so "announce
// only" stores as well.

#include "wallpaper_backend.h"
#include "desktopcall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QVariantMap>

namespace {

const QString Channel = QStringLiteral("xfce4-desktop");
const QString ImageKey = QStringLiteral("/last-image");
const QString StyleKey = QStringLiteral("/image-style");
constexpr int StyleNone = 0;
constexpr int StyleZoomed = 5;

// Xfce's image-style: 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed.
int StyleOf(WallpaperPlacement placement)
{
    // Centred leaves the switch and shares the final return with values outside the enum, so the
    // result is never StyleNone and a placed picture is never hidden.
    switch (placement) {
    case WallpaperPlacement::Fit: return 4;
    case WallpaperPlacement::Fill: return StyleZoomed;
    case WallpaperPlacement::Stretch: return 3;
    case WallpaperPlacement::Tiled: return 2;
    case WallpaperPlacement::Centred: break;
    }
    return 1;
}

QDBusMessage CallXfconf(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"), method);
    call.setArguments(arguments);
    return CallDesktopService(call);
}

DesktopResult SetProperty(const QString& property, const QVariant& value)
{
    return ResultOf(CallXfconf(QStringLiteral("SetProperty"), { Channel, property, QVariant::fromValue(QDBusVariant(value)) }));
}

struct Backdrops {
    QStringList bases; // "/backdrop/screen0/monitorX/workspace0", one per backdrop
    QVariantMap properties;
    DesktopResult read = DesktopResult::Refused; // done when there is at least one
};

Backdrops ReadBackdrops()
{
    Backdrops found;
    const QDBusMessage reply = CallXfconf(QStringLiteral("GetAllProperties"), { Channel, QStringLiteral("/backdrop") });
    if (ResultOf(reply) != DesktopResult::Done || reply.arguments().isEmpty()) {
        found.read = Combined(ResultOf(reply), DesktopResult::Refused);
        return found;
    }
    found.properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    static const QRegularExpression image(QStringLiteral("^(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+)/last-image$"));
    for (auto it = found.properties.cbegin(); it != found.properties.cend(); ++it) {
        const QRegularExpressionMatch match = image.match(it.key());
        if (match.hasMatch())
            found.bases << match.captured(1);
    }
    found.read = DoneIf(!found.bases.isEmpty());
    return found;
}

// Looks in the snapshot, without another call. The -1 for a missing style keeps it apart from
// StyleNone, so show() does not take an unset style for a hidden picture.
int StyleOf(const Backdrops& backdrops, const QString& base)
{
    const QVariant style = backdrops.properties.value(base + StyleKey);
    return style.isValid() ? style.toInt() : -1;
}

class XfceWallpaper final : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("xfce"); }

    DesktopResult show(const WallpaperFile& file, int) override
    {
        if (DecodeWallpaper(file).isNull())
            return DesktopResult::Refused;
        const Backdrops backdrops = ReadBackdrops();
        if (backdrops.read != DesktopResult::Done)
            return backdrops.read;
        const QString path = KeptWallpaperPath(file);
        if (path.isEmpty())
            return DesktopResult::Refused;
        const bool ours = PlacementIsOurs(name(), file.placement);
        DesktopResult result = DesktopResult::Done;
        for (const QString& base : backdrops.bases) {
            result = Combined(SetProperty(base + ImageKey, path), result);
            // Only "none" would hide the picture: it becomes the style the
            // user had before the removal. Any other style is the user's own.
            if (ours)
                result = Combined(SetProperty(base + StyleKey, StyleOf(file.placement)), result);
            else if (StyleOf(backdrops, base) == StyleNone)
                result = Combined(SetProperty(base + StyleKey, keptStyle(base)), result);
        }
        if (result == DesktopResult::Done) {
            PruneKeptWallpapers(path);
            ForgetPlacements(name());
        }
        return result;
    }

    DesktopResult clear(int) override
    {
        const Backdrops backdrops = ReadBackdrops();
        DesktopResult result = backdrops.read;
        for (const QString& base : backdrops.bases) {
            const int own = StyleOf(backdrops, base);
            if (own > StyleNone)
                KeepPlacement(name(), base, QString::number(own));
            result = Combined(SetProperty(base + StyleKey, StyleNone), result);
        }
        return result;
    }

private:
    int keptStyle(const QString& base) const
    {
        bool ok = false;
        const int kept = KeptPlacement(name(), base).toInt(&ok);
        // Text that is no number, or a number below 1, gives StyleZoomed, so the picture becomes
        // visible even when no style was kept.
        return ok && kept > StyleNone ? kept : StyleZoomed;
    }
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeXfceWallpaper()
{
    return std::make_unique<XfceWallpaper>();
}
