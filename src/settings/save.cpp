#include "appstate.h"
#include "settings.h"
#include "store.h"
#include "toolkit.h"

namespace {

// Busy pointer for the length of one save, restored as it was.
struct BusyScope {
    BusyScope() { SetBusyPointer(true); }
    ~BusyScope() { SetBusyPointer(false); }
};

// Collects whether every write of one save succeeded.
struct Writes {
    bool ok = true;
    void put(const QString& section, const QString& key, const QString& value)
    {
        if (WriteSetting(section, key, value) == SettingErr)
            ok = false;
    }
    void put(const QString& section, const QString& key, qint16 value)
    {
        put(section, key, QString::number(value));
    }
    void remove(const QString& section, const QString& key)
    {
        if (DeleteSetting(section, key) == SettingErr)
            ok = false;
    }
};

} // namespace

bool SaveEnvSettings()
{
    BusyScope busy;
    const AppState& a = App();
    SettingsBatch batch;
    Writes w;
    const QString& s = SectionEnv;
    w.put(s, QStringLiteral("TimeMode"), a.TimeMode);
    w.put(s, QStringLiteral("IconMode"), a.IconMode);
    w.put(s, QStringLiteral("ChangeTime1"), a.ChangeTime1);
    w.put(s, QStringLiteral("ChangeTime2"),
          qint16(a.ChangeTime2[0] + 2 * a.ChangeTime2[1] + 4 * a.ChangeTime2[2] +
                 8 * a.ChangeTime2[3]));
    w.put(s, QStringLiteral("SystemMode"), a.SystemMode);
    w.put(s, QStringLiteral("StartMode"), a.StartMode);
    w.put(s, QStringLiteral("MsgMode"), a.MsgMode);
    w.put(s, QStringLiteral("RanMode"), a.RanMode);
    w.put(s, QStringLiteral("RefMode"), a.RefMode);
    w.put(s, QStringLiteral("NameMode"), a.NameMode);
    w.put(s, QStringLiteral("TmpDir"), a.TmpDir);
    w.put(s, QStringLiteral("MsgString"), a.MsgString);
    w.put(s, QStringLiteral("MsgTime"), a.MsgTime);
    w.put(s, QStringLiteral("MsgString1"), a.MsgString1);
    w.put(s, QStringLiteral("MsgString2"), a.MsgString2);
    w.put(s, QStringLiteral("TenmetuMode"), a.TenmetuMode);
    return batch.commit() && w.ok;
}

bool SaveMediaList(qint16 listSelector)
{
    BusyScope busy;
    const AppState& a = App();
    const bool bmp = listSelector == 0;
    const QString& section = bmp ? SectionBmp : SectionWav;
    const QString prefix = bmp ? QStringLiteral("BMPFileName") : QStringLiteral("WAVFileName");
    const SlotArray& entries = bmp ? a.BmpFiles : a.WavFiles;
    const qint16 count = bmp ? a.BmpCount : a.WavCount;
    SettingsBatch batch;
    Writes w;
    for (int i = 0; i < 100; ++i) {
        const QString key = prefix + QString::number(i + 1);
        if (i < count) {
            w.put(section, key, entries.at(i));
        } else {
            if (ReadSetting(section, key, true) == SettingUnknown)
                break;
            w.remove(section, key);
        }
    }
    return batch.commit() && w.ok;
}

bool SaveLastPlaces()
{
    BusyScope busy;
    const AppState& a = App();
    SettingsBatch batch;
    Writes w;
    w.put(SectionBmp, QStringLiteral("BMPLastFile"), TrimBlanks(a.BmpLastFile));
    w.put(SectionBmp, QStringLiteral("BMPFileDir"), TrimBlanks(a.BmpFileDir));
    w.put(SectionWav, QStringLiteral("WAVLastFile"), TrimBlanks(a.WavLastFile));
    return batch.commit() && w.ok;
}
