#pragma once
// Wave playback. No default sound ever stands in for a file that fails.

#include <QString>

// wait false: returns at once, the sound plays on; a sound still playing is
// stopped first. wait true: returns when the sound has ended.
// False when the file cannot be loaded or no audio device opens.
bool PlayWaveFile(const QString& path, bool wait);
// Stops whatever plays and closes the device.
void StopSound();
