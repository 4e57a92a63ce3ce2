#include "store.h"

#include "inifile.h"

#include <memory>

namespace {

struct Store {
    std::unique_ptr<IniFile> primary;
    std::unique_ptr<IniFile> legacy;
    QString setAside;
    int batchDepth = 0;
};

Store& store()
{
    static Store s;
    return s;
}

IniFile& file(bool fromPrimary)
{
    auto& slot = fromPrimary ? store().primary : store().legacy;
    if (!slot)
        slot = std::make_unique<IniFile>(IniPathFor(fromPrimary ? PrimaryApp : LegacyApp));
    return *slot;
}

// A failed commit drops its writes (AppState still holds them), so memory
// holds what the file holds and the next commit that succeeds writes every
// section whole. Reading the file again instead would take a store that
// cannot be reached for an empty one.
bool commitPrimary()
{
    IniFile& f = file(true);
    if (f.commit())
        return true;
    f.revert();
    return false;
}

QString finish()
{
    if (store().batchDepth > 0)
        return SettingOk;
    return commitPrimary() ? SettingOk : SettingErr;
}

} // namespace

QString ReadSetting(const QString& section, const QString& key, bool fromPrimary)
{
    const QString v = file(fromPrimary).value(section, key);
    return v.isEmpty() ? SettingUnknown : v;
}

QString WriteSetting(const QString& section, const QString& key, const QString& value)
{
    file(true).setValue(section, key, value);
    return finish();
}

QString DeleteSetting(const QString& section, const QString& key)
{
    file(true).remove(section, key);
    return finish();
}

SettingsBatch::SettingsBatch()
{
    ++store().batchDepth;
}

SettingsBatch::~SettingsBatch()
{
    commit();
}

bool SettingsBatch::commit()
{
    if (done_)
        return true;
    done_ = true;
    if (--store().batchDepth > 0)
        return true;
    return commitPrimary();
}

QString UnreadableSettingsFile()
{
    const IniFile& f = file(true);
    return f.unreadable() ? f.path() : QString();
}

void SetAsideForeignSettings()
{
    IniFile& f = file(true);
    if (f.unreadable() || f.blank())
        return;
    if (f.copyTo(f.path() + QStringLiteral(".old")))
        store().setAside = f.path();
    else
        f.keepAsIs(); // nowhere to keep it: it is not overwritten either
}

QString SetAsideSettingsFile()
{
    return store().setAside;
}

void ReloadSettingsStore()
{
    store().primary.reset();
    store().legacy.reset();
    store().setAside.clear();
}
