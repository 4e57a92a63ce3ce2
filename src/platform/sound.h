#pragma once
// Wave playback. No default sound ever stands in for a file that fails.

#include <QString>
#include <QtGlobal>

// The largest wave file played: SDL holds a whole sound in memory twice
// (loaded and queued), and about 25 minutes of CD-quality sound is more
// than a change sound needs.
inline constexpr qint64 MaxWaveFileBytes = qint64(256) << 20;

// wait false: returns at once, the sound plays on; a sound still playing is
// stopped first. wait true: returns when the sound has ended.
// False when the file cannot be loaded (not a regular file, larger than
// MaxWaveFileBytes, not a wave SDL reads) or no audio device opens.
bool PlayWaveFile(const QString& path, bool wait);
// Stops whatever plays and closes the device.
void StopSound();
