// GNOME-family desktops read the wallpaper from GSettings. GSettings aborts
// the process on an unknown schema or key, so both are looked up first.
// GSettings always stores: "announce only" stores as well.

// GIO first: Qt's "signals" keyword macro breaks its headers.
#include <gio/gio.h>

#include "runtimelib.h"
#include "wallpaper_backend.h"
#include "desktopcall.h"

#include <QFile>
#include <QMap>
#include <utility>

namespace {

constexpr const char* OptionsKey = "picture-options";

// The same values in all three schemas.
const char* OptionOf(WallpaperPlacement placement)
{
    switch (placement) {
    case WallpaperPlacement::Fit: return "scaled";
    case WallpaperPlacement::Fill: return "zoom";
    case WallpaperPlacement::Stretch: return "stretched";
    case WallpaperPlacement::Tiled: return "wallpaper";
    case WallpaperPlacement::Centred: break;
    }
    return "centered";
}

struct Flavour {
    const char* name;
    const char* schema;
    const char* pictureKey; // a URI, or a plain path for MATE
    bool pictureIsUri;
    // The screen locker's picture, of the same kind; none where the locker
    // draws the desktop's own wallpaper (Cinnamon).
    const char* lockSchema;
    const char* lockKey;
};

Flavour FlavourOf(GSettingsFlavour flavour)
{
    switch (flavour) {
    case GSettingsFlavour::Cinnamon:
        return { "cinnamon", "org.cinnamon.desktop.background", "picture-uri", true, nullptr, nullptr };
    case GSettingsFlavour::Mate:
        return { "mate", "org.mate.background", "picture-filename", false, "org.mate.screensaver",
                 "picture-filename" };
    case GSettingsFlavour::Gnome:
        break;
    }
    return { "gnome", "org.gnome.desktop.background", "picture-uri", true, "org.gnome.desktop.screensaver",
             "picture-uri" };
}

// The GSettings calls used here, resolved from GIO at the first wallpaper
// change; GLib itself is loaded with the toolkit anyway.
struct GioApi {
    decltype(&g_settings_schema_source_get_default) settings_schema_source_get_default;
    decltype(&g_settings_schema_source_lookup) settings_schema_source_lookup;
    decltype(&g_settings_new_full) settings_new_full;
    decltype(&g_settings_sync) settings_sync;
    decltype(&g_object_unref) object_unref;
    decltype(&g_settings_schema_unref) settings_schema_unref;
    decltype(&g_settings_schema_has_key) settings_schema_has_key;
    decltype(&g_settings_schema_get_key) settings_schema_get_key;
    decltype(&g_settings_schema_key_get_value_type) settings_schema_key_get_value_type;
    decltype(&g_settings_schema_key_unref) settings_schema_key_unref;
    decltype(&g_settings_get_string) settings_get_string;
    decltype(&g_settings_schema_key_range_check) settings_schema_key_range_check;
    decltype(&g_settings_is_writable) settings_is_writable;
    decltype(&g_settings_set_value) settings_set_value;
};

// Null when GIO or one of its calls is missing: no GSettings desktop then.
const GioApi* Gio()
{
    return ResolvedOnce<GioApi>(LX_GIO_SONAME, [](void* lib, GioApi& a) {
        return Resolve(lib, a.settings_schema_source_get_default, "g_settings_schema_source_get_default") &&
               Resolve(lib, a.settings_schema_source_lookup, "g_settings_schema_source_lookup") &&
               Resolve(lib, a.settings_new_full, "g_settings_new_full") &&
               Resolve(lib, a.settings_sync, "g_settings_sync") &&
               Resolve(lib, a.object_unref, "g_object_unref") &&
               Resolve(lib, a.settings_schema_unref, "g_settings_schema_unref") &&
               Resolve(lib, a.settings_schema_has_key, "g_settings_schema_has_key") &&
               Resolve(lib, a.settings_schema_get_key, "g_settings_schema_get_key") &&
               Resolve(lib, a.settings_schema_key_get_value_type, "g_settings_schema_key_get_value_type") &&
               Resolve(lib, a.settings_schema_key_unref, "g_settings_schema_key_unref") &&
               Resolve(lib, a.settings_get_string, "g_settings_get_string") &&
               Resolve(lib, a.settings_schema_key_range_check, "g_settings_schema_key_range_check") &&
               Resolve(lib, a.settings_is_writable, "g_settings_is_writable") &&
               Resolve(lib, a.settings_set_value, "g_settings_set_value");
    });
}

// One schema's settings, opened only when the schema is installed.
class Settings {
public:
    explicit Settings(const char* schemaId)
    {
        if (!Gio())
            return;
        GSettingsSchemaSource* source = Gio()->settings_schema_source_get_default();
        if (source)
            schema_ = Gio()->settings_schema_source_lookup(source, schemaId, TRUE);
        if (schema_)
            settings_ = Gio()->settings_new_full(schema_, nullptr, nullptr);
    }
    ~Settings()
    {
        if (settings_) {
            if (!written_.isEmpty())
                stored();
            Gio()->object_unref(settings_);
        }
        if (schema_)
            Gio()->settings_schema_unref(schema_);
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool usable() const { return settings_ != nullptr; }

    bool hasStringKey(const char* key) const
    {
        if (!schema_ || !Gio()->settings_schema_has_key(schema_, key))
            return false;
        GSettingsSchemaKey* found = Gio()->settings_schema_get_key(schema_, key);
        const bool isString = g_variant_type_equal(Gio()->settings_schema_key_get_value_type(found), G_VARIANT_TYPE_STRING);
        Gio()->settings_schema_key_unref(found);
        return isString;
    }

    QByteArray get(const char* key) const
    {
        if (!hasStringKey(key))
            return {};
        gchar* value = Gio()->settings_get_string(settings_, key);
        QByteArray text(value);
        g_free(value);
        return text;
    }

    // False for a missing key, a value the key does not allow, or a locked key.
    bool set(const char* key, const QByteArray& value) const
    {
        if (!hasStringKey(key))
            return false;
        GVariant* variant = g_variant_ref_sink(g_variant_new_string(value.constData()));
        GSettingsSchemaKey* found = Gio()->settings_schema_get_key(schema_, key);
        const bool allowed = Gio()->settings_schema_key_range_check(found, variant);
        Gio()->settings_schema_key_unref(found);
        const bool done = allowed && Gio()->settings_is_writable(settings_, key) && Gio()->settings_set_value(settings_, key, variant);
        g_variant_unref(variant);
        if (done)
            written_.insert(key, value);
        return done;
    }

    // Done when every value set so far reached the store. The dconf backend
    // sends them to its service and reports a failure only in a warning,
    // and its wait for the service has no bound of ours: the wait is
    // bounded, and the values are read back.
    DesktopResult stored() const
    {
        const QMap<QByteArray, QByteArray> written = std::exchange(written_, {});
        if (!RunBounded(QStringLiteral("gsettings"), [api = Gio()] { api->settings_sync(); }))
            return DesktopResult::NoAnswer;
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            if (get(it.key().constData()) != it.value())
                return DesktopResult::Refused;
        }
        return DesktopResult::Done;
    }

private:
    GSettingsSchema* schema_ = nullptr;
    GSettings* settings_ = nullptr;
    mutable QMap<QByteArray, QByteArray> written_; // the last value of each key, not yet known to be stored
};

QByteArray FileUri(const QString& path)
{
    gchar* uri = g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, nullptr);
    QByteArray text(uri ? uri : "");
    g_free(uri);
    return text;
}

class GSettingsWallpaper final : public WallpaperBackend {
public:
    explicit GSettingsWallpaper(GSettingsFlavour flavour) : flavour_(FlavourOf(flavour)) { }

    QString name() const override { return QString::fromLatin1(flavour_.name); }

    DesktopResult show(const WallpaperFile& file, int) override
    {
        if (DecodeWallpaper(file).isNull())
            return DesktopResult::Refused;
        const Settings settings(flavour_.schema);
        if (!settings.usable() || !settings.hasStringKey(flavour_.pictureKey))
            return DesktopResult::Refused;
        const QString path = KeptWallpaperPath(file);
        if (path.isEmpty())
            return DesktopResult::Refused;
        // Values set before a refused one may still reach the store.
        const bool set = setPicture(settings, path) && place(settings, file.placement);
        const DesktopResult result = Combined(settings.stored(), DoneIf(set));
        if (result == DesktopResult::Done)
            PruneKeptWallpapers(path);
        DropUnusedCopy(path, file.path, result);
        return result;
    }

    DesktopResult clear(int) override
    {
        const Settings settings(flavour_.schema);
        if (!settings.usable())
            return DesktopResult::Refused;
        if (flavour_.pictureIsUri) {
            // Removed twice, "none" must not stand in for the user's value.
            const QByteArray own = settings.get(OptionsKey);
            if (!own.isEmpty() && own != "none")
                KeepPlacement(name(), QString::fromLatin1(OptionsKey), QString::fromUtf8(own));
        }
        const bool set = flavour_.pictureIsUri ? settings.set(OptionsKey, "none") : settings.set(flavour_.pictureKey, "");
        const DesktopResult result = Combined(settings.stored(), DoneIf(set));
        if (result == DesktopResult::Done)
            PruneKeptWallpapers({});
        return result;
    }

    bool hasLockScreen() const override
    {
        if (!flavour_.lockSchema)
            return false;
        const Settings settings(flavour_.lockSchema);
        return settings.usable() && settings.hasStringKey(flavour_.lockKey);
    }

    DesktopResult showOnLockScreen(const QString& path, WallpaperPlacement placement) override
    {
        if (!flavour_.lockSchema)
            return DesktopResult::Refused;
        const Settings settings(flavour_.lockSchema);
        if (!settings.usable())
            return DesktopResult::Refused;
        const QByteArray value = flavour_.pictureIsUri ? FileUri(path) : path.toUtf8();
        bool set = !value.isEmpty() && settings.set(flavour_.lockKey, value);
        // The locker's own placement follows ours only once one was chosen here.
        if (set && PlacementIsOurs(name(), placement) && settings.hasStringKey(OptionsKey))
            set = settings.set(OptionsKey, OptionOf(placement));
        return Combined(settings.stored(), DoneIf(set));
    }

private:
    bool place(const Settings& settings, WallpaperPlacement placement) const
    {
        if (!PlacementIsOurs(name(), placement))
            return restorePlacement(settings);
        // The chosen placement stands for the user's own kept at a removal.
        const bool done = !settings.hasStringKey(OptionsKey) || settings.set(OptionsKey, OptionOf(placement));
        if (done)
            ForgetPlacements(name());
        return done;
    }

    // Only "none" would hide the picture: it becomes the placement the user
    // had before the removal (zoom when none was kept). Any other value is
    // the user's own, set by hand meanwhile, and stays.
    bool restorePlacement(const Settings& settings) const
    {
        if (!flavour_.pictureIsUri)
            return true;
        const QByteArray kept = KeptPlacement(name(), QString::fromLatin1(OptionsKey)).toUtf8();
        const bool done = settings.get(OptionsKey) != "none"
            || (!kept.isEmpty() && settings.set(OptionsKey, kept)) || settings.set(OptionsKey, "zoom");
        if (done)
            ForgetPlacements(name());
        return done;
    }

    bool setPicture(const Settings& settings, const QString& path) const
    {
        if (!flavour_.pictureIsUri)
            return settings.set(flavour_.pictureKey, path.toUtf8());
        const QByteArray uri = FileUri(path);
        if (uri.isEmpty() || !settings.set(flavour_.pictureKey, uri))
            return false;
        // The dark-style picture exists only in newer schemas.
        return !settings.hasStringKey("picture-uri-dark") || settings.set("picture-uri-dark", uri);
    }

    Flavour flavour_;
};

} // namespace

std::unique_ptr<WallpaperBackend> MakeGSettingsWallpaper(GSettingsFlavour flavour)
{
    return std::make_unique<GSettingsWallpaper>(flavour);
}
