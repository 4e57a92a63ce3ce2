#pragma once
// The settings store: text values addressed by application, section and key.

#include <QString>

inline const QString SettingUnknown = QStringLiteral("unknown");
inline const QString SettingOk = QStringLiteral("ok");
inline const QString SettingErr = QStringLiteral("err");

inline const QString PrimaryApp = QStringLiteral("Lumavex");
inline const QString LegacyApp = QStringLiteral("Brenlow");

// "Lumavex" when fromPrimary, else the legacy "Brenlow"; "unknown" when
// nothing or an empty text is stored.
QString ReadSetting(const QString& section, const QString& key, bool fromPrimary);
QString WriteSetting(const QString& section, const QString& key, const QString& value);
QString DeleteSetting(const QString& section, const QString& key);

// Groups the writes of one save into one commit of the file. Outside a batch
// every write commits at once.
class SettingsBatch {
public:
    SettingsBatch();
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;
    // Commits; false when the file could not be replaced (the old one stays).
    bool commit();

private:
    bool done_ = false;
};

// The program's own settings file when one stands there that could not be
// read (it is then never changed); empty otherwise.
QString UnreadableSettingsFile();

// A settings file of the program's own that holds something but not the
// takeover marker is another's: it is copied to "<file>.old" before the
// takeover replaces it. When the copy fails it is left as it is.
void SetAsideForeignSettings();
// The program's own settings file when it was set aside since the last
// reload; empty otherwise.
QString SetAsideSettingsFile();

// Forgets what was read, so the next access reads the files again
// (for a changed XDG_CONFIG_HOME).
void ReloadSettingsStore();
