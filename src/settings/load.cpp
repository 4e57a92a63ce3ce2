/*
 * Fills AppState from the settings store. The marker in the primary store decides once which store
 * a full load reads; without it the values come from the legacy store, and the save functions then
 * write AppState to the primary one. A list is loaded before its resume index is looked up,
 * because the search runs over the entries just read.
 */
#include "appstate.h"
#include "catalogue.h"
#include "settings.h"
#include "store.h"

namespace {

constexpr int MaxEntries = 100;

// Reads prefix1.. until the first missing key; returns the count.
qint16 loadList(const QString& section, const QString& prefix, SlotArray& entries, bool src)
{
    entries.clear();
    qint16 n = 0;
    for (int i = 1; i <= MaxEntries; ++i) {
        const QString v = ReadSetting(section, prefix + QString::number(i), src);
        // A gap ends the list: with keys 1, 2 and 4 stored, n stays 2 and key 4 is not read.
        if (v == SettingUnknown)
            break;
        entries.set(n++, TrimBlanks(v));
    }
    return n;
}

// The index of the first entry equal to the stored resume entry; "unknown"
// gives 0 and no match keeps the index as it is.
void findResume(const QString& section, const QString& key, const SlotArray& entries,
                qint16 count, qint16& index, bool src)
{
    const QString last = ReadSetting(section, key, src);
    if (last == SettingUnknown) {
        index = 0;
    } else {
        const QString wanted = TrimBlanks(last);
        for (qint16 i = 0; i < count; ++i)
            if (entries.at(i) == wanted) {
                index = i;
                break;
            }
    }
    // An empty list overrides either result above with -1.
    if (count < 1)
        index = -1;
}

} // namespace

void LoadSoundList(bool fromPrimary)
{
    AppState& a = App();
    a.WavCount = loadList(SectionWav, QStringLiteral("WAVFileName"), a.WavFiles, fromPrimary);
    findResume(SectionWav, QStringLiteral("WAVLastFile"), a.WavFiles, a.WavCount, a.WavIndex,
               fromPrimary);
}

void LoadAllSettings()
{
    AppState& a = App();
    a.StartMinimized = true;
    bool src = ReadSetting(SectionEnv, PrimaryApp, true) == TakeoverMarker;
    if (!src) {
        // Any copy must be taken before the marker is written: that write commits at once and
        // would otherwise show up in the copy.
        SetAsideForeignSettings();
        WriteSetting(SectionEnv, PrimaryApp, TakeoverMarker);
    }
    // src keeps its value from before the marker was written, so a takeover goes on reading the
    // legacy store.
    LoadEnvSettingsFrom(src);
    const QString dir = ReadSetting(SectionBmp, QStringLiteral("BMPFileDir"), src);
    a.BmpFileDir = dir == SettingUnknown ? QString() : TrimBlanks(dir);
    a.BmpCount = loadList(SectionBmp, QStringLiteral("BMPFileName"), a.BmpFiles, src);
    findResume(SectionBmp, QStringLiteral("BMPLastFile"), a.BmpFiles, a.BmpCount, a.BmpIndex, src);
    LoadSoundList(src);
    if (a.BmpCount == 0 && a.WavCount == 0)
        a.StartMinimized = false;
    if (!src) {
        SaveEnvSettings();
        SaveMediaList(0);
        SaveMediaList(1);
        SaveLastPlaces();
    }
}
