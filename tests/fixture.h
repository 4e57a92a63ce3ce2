#pragma once
// Shared test set-up: a private config directory for the store and fresh state.

#include "appstate.h"
#include "settings.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

struct StoreFixture {
    QTemporaryDir dir;
    StoreFixture()
    {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        ReloadSettingsStore();
        ResetAppState();
    }
    ~StoreFixture() { ReloadSettingsStore(); }
    QString iniPath(const QString& app = QStringLiteral("Lumavex")) const
    {
        return dir.path() + u'/' + app + u'/' + app + QStringLiteral(".ini");
    }
    void writeIni(const QString& app, const QByteArray& text) const
    {
        QDir().mkpath(dir.path() + u'/' + app);
        QFile f(iniPath(app));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        ReloadSettingsStore();
    }
    QByteArray readIni(const QString& app = QStringLiteral("Lumavex")) const
    {
        QFile f(iniPath(app));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// What a program that has run once leaves: the marker and every save.
inline bool SaveWholeStore()
{
    return WriteSetting(SectionEnv, PrimaryApp, TakeoverMarker) == SettingOk && SaveEnvSettings() &&
           SaveMediaList(0) && SaveMediaList(1) && SaveLastPlaces();
}
