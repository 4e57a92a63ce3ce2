#pragma once
// The one process-wide record of shared state. Every subsystem reads and
// writes its fields in place through App().

#include <QString>
#include <QStringList>
#include <array>

// Fixed 256-character text slots: a write cuts the text at 256 characters,
// a read trims surrounding blanks.
class SlotArray {
public:
    static constexpr int SlotWidth = 256;
    QString at(int i) const;
    void set(int i, const QString& text);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }
    void resize(int n) { entries_.resize(n); }

private:
    QStringList entries_;
};

// How the process was started. The names stand unscoped: every part reads
// them as plain words ("a.LaunchMode == ChangeOnce").
enum LaunchModes : qint16 { Normal = 0, ChangeOnce = -1, SetFile = 1 };

struct AppState {
    SlotArray BmpFiles;
    qint16 BmpCount = 0;
    qint16 BmpIndex = 0;
    QString BmpFileDir;
    QString BmpLastFile;
    SlotArray WavFiles;
    qint16 WavCount = 0;
    qint16 WavIndex = 0;
    QString WavLastFile;
    bool StartMinimized = false;
    qint16 LastDay = 0;
    qint16 LastHour = 0;
    qint16 LastMinute = 0;
    // The same moment in minutes since 1970 (UTC): the interval is counted in
    // a clock that does not jump when the local time is put back or forward.
    qint64 LastEpochMinute = 0;
    qint16 TimeMode = 0;
    qint16 IconMode = 0;
    qint16 ChangeTime1 = 0;
    std::array<qint16, 4> ChangeTime2{};
    qint16 SystemMode = 0;
    qint16 StartMode = 0;
    qint16 MsgMode = 0;
    qint16 RanMode = 0;
    qint16 RefMode = 0;
    qint16 NameMode = 0;
    qint16 MsgString = 0;
    qint16 MsgTime = 0;
    QString MsgString1;
    QString MsgString2;
    qint16 TenmetuMode = 0;
    // How the picture fills each monitor: 0 centred .. 4 tiled (WallpaperPlacement).
    qint16 PlaceMode = 0;
    // 1: every change sets the lock screen's picture too, where the desktop has one.
    qint16 LockMode = 0;
    qint16 LeadSeconds = 0;
    bool AnnounceActive = false;
    qint16 AnnounceCount = 0;
    QString TickTime;
    LaunchModes LaunchMode = Normal;
    bool BmpListDirty = false;
    bool WavListDirty = false;
    qint16 OptionLeft = 0;
    qint16 OptionTop = 0;
    qint16 ListMode = 0;
    QString CurrentWallpaper;
    QString CurrentSound;
    qint16 SavedWavIndex = 0;
    QString PreviewEntry;
    QString PreviewArchive;
    QString TempBitmap;
    QString TempSound;
    QString CommandFile;
    bool NoWallpaper = false;
    bool AutoChange = false;
    QString TmpDir;
    // The missing sound output has been reported: change sounds stay silent.
    bool SoundOutputReported = false;
};

AppState& App();
// Back to the process-start values (every number 0, every text empty).
void ResetAppState();

// Removes the blank U+0020 only from both ends.
QString TrimBlanks(const QString& s);
// The file-name part of a path: the text after the last "\" or "/", trimmed.
QString FileNameOf(const QString& path);
