/*
 * Writes AppState to the primary store in three independent saves: the environment values, one
 * media list, and the last-used places. Each opens a batch, puts its values into the store's
 * memory and returns whether the single commit at the end succeeded. AppState is only read here,
 * so a failed save leaves it intact.
 */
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

// The writes of one save, inside its batch: they only change the store in
// memory, so the batch's commit alone can fail.
void put(const QString& section, const QString& key, const QString& value)
{
    WriteSetting(section, key, value);
}

void put(const QString& section, const QString& key, qint16 value)
{
    put(section, key, QString::number(value));
}

} // namespace

bool SaveEnvSettings()
{
    // Declared before the batch and so destroyed after it, which keeps the pointer busy through
    // the commit.
    BusyScope busy;
    const AppState& a = App();
    SettingsBatch batch;
    const QString& s = SectionEnv;
    put(s, QStringLiteral("TimeMode"), a.TimeMode);
    put(s, QStringLiteral("IconMode"), a.IconMode);
    put(s, QStringLiteral("ChangeTime1"), a.ChangeTime1);
    // Four flags packed into one number, the first as the lowest bit: 1, 0, 1, 1 gives 1 + 4 + 8 =
    // 13. Sums are distinct only while each element is 0 or 1.
    put(s, QStringLiteral("ChangeTime2"),
        qint16(a.ChangeTime2[0] + 2 * a.ChangeTime2[1] + 4 * a.ChangeTime2[2] +
               8 * a.ChangeTime2[3]));
    put(s, QStringLiteral("SystemMode"), a.SystemMode);
    put(s, QStringLiteral("StartMode"), a.StartMode);
    put(s, QStringLiteral("MsgMode"), a.MsgMode);
    put(s, QStringLiteral("RanMode"), a.RanMode);
    put(s, QStringLiteral("RefMode"), a.RefMode);
    put(s, QStringLiteral("NameMode"), a.NameMode);
    put(s, QStringLiteral("TmpDir"), a.TmpDir);
    put(s, QStringLiteral("MsgString"), a.MsgString);
    put(s, QStringLiteral("MsgTime"), a.MsgTime);
    put(s, QStringLiteral("MsgString1"), a.MsgString1);
    put(s, QStringLiteral("MsgString2"), a.MsgString2);
    put(s, QStringLiteral("TenmetuMode"), a.TenmetuMode);
    put(s, QStringLiteral("PlaceMode"), a.PlaceMode);
    put(s, QStringLiteral("LockMode"), a.LockMode);
    // Committing here gives the caller the result; the destructor's own commit then finds the
    // batch done and does nothing.
    return batch.commit();
}

bool SaveMediaList(qint16 listSelector)
{
    BusyScope busy;
    const AppState& a = App();
    // Any selector other than 0 means the sound list.
    const bool bmp = listSelector == 0;
    const QString& section = bmp ? SectionBmp : SectionWav;
    const QString prefix = bmp ? QStringLiteral("BMPFileName") : QStringLiteral("WAVFileName");
    const SlotArray& entries = bmp ? a.BmpFiles : a.WavFiles;
    const qint16 count = bmp ? a.BmpCount : a.WavCount;
    SettingsBatch batch;
    for (int i = 0; i < 100; ++i) {
        const QString key = prefix + QString::number(i + 1);
        if (i < count) {
            put(section, key, entries.at(i));
        } else {
            // Loading reads on until a key is missing, so leftovers of a longer list must go. With
            // 5 keys stored and a count of 3, keys 1 to 3 are written, 4 and 5 deleted, and the
            // loop stops at 6.
            if (ReadSetting(section, key, true) == SettingUnknown)
                break;
            DeleteSetting(section, key);
        }
    }
    return batch.commit();
}

bool SaveLastPlaces()
{
    BusyScope busy;
    const AppState& a = App();
    SettingsBatch batch;
    // An empty text written here reads back as "unknown", which loading turns into index 0 or an
    // empty folder.
    put(SectionBmp, QStringLiteral("BMPLastFile"), TrimBlanks(a.BmpLastFile));
    put(SectionBmp, QStringLiteral("BMPFileDir"), TrimBlanks(a.BmpFileDir));
    put(SectionWav, QStringLiteral("WAVLastFile"), TrimBlanks(a.WavLastFile));
    return batch.commit();
}
