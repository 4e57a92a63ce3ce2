#pragma once
// Wave playback. No default sound ever stands in for a file that fails.

#include <QString>
#include <QtGlobal>

// The largest wave file played: SDL holds a whole sound in memory twice
// (loaded and queued), and about 25 minutes of CD-quality sound is more
// than a change sound needs.
inline constexpr qint64 MaxWaveFileBytes = qint64(256) << 20;

// No change sound lasts this long: a wave whose header makes it longer
// (a very low rate) would hold a one-shot launch or the preview for hours.
inline constexpr qint64 MaxWaveMilliseconds = qint64(10) * 60 * 1000;

enum class PlayResult {
    Played,
    Unplayable, // the file's fault: not a regular file, larger than
                // MaxWaveFileBytes or MaxWaveMilliseconds, not a wave SDL reads
    NoOutput,   // no sound library, audio subsystem or device: no file plays
};

// wait false: returns at once, the sound plays on; a sound still playing is
// stopped first. wait true: returns when the sound has ended, or as soon as
// the program is asked to end (a termination signal).
PlayResult PlayWave(const QString& path, bool wait);
inline bool PlayWaveFile(const QString& path, bool wait)
{
    return PlayWave(path, wait) == PlayResult::Played;
}
// Stops whatever plays and closes the device.
void StopSound();
