// Wave playback on SDL2 audio. The device is opened lazily in the format of
// the sound at hand and SDL converts for the hardware behind it, so a loaded
// wave is queued as it is; a sound in another format reopens the device.
// The SDL audio thread drains the queue, so an asynchronous sound needs no
// thread of ours.

#include "sound.h"

#include <QFile>
#include <QFileInfo>

#include <SDL.h>

#include <cstdlib>

namespace {

constexpr Uint16 kDeviceSamples = 1024;
constexpr Uint32 kPollMs = 5;
// A device that stops draining must not hold a synchronous caller for ever.
constexpr Uint64 kStallMarginMs = 1000;

struct Wave {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;

    Wave() = default;
    Wave(const Wave&) = delete;
    Wave& operator=(const Wave&) = delete;
    ~Wave() { SDL_FreeWAV(data); }
};

bool g_audioUp = false;
SDL_AudioDeviceID g_device = 0;
SDL_AudioSpec g_deviceSpec{};

Uint64 FrameBytes(const SDL_AudioSpec& spec)
{
    return Uint64(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
}

Uint64 DurationMs(Uint64 bytes, const SDL_AudioSpec& spec)
{
    const Uint64 perSecond = FrameBytes(spec) * Uint64(spec.freq);
    return perSecond ? (bytes * 1000 + perSecond - 1) / perSecond : 0;
}

Uint64 DeviceBufferMs()
{
    return DurationMs(FrameBytes(g_deviceSpec) * g_deviceSpec.samples, g_deviceSpec);
}

bool LoadWave(const QString& path, Wave& wave)
{
    // Only regular files: a FIFO would block the open, a directory opens but
    // reads nothing.
    if (!QFileInfo(path).isFile())
        return false;
    const QByteArray name = QFile::encodeName(path);
    return SDL_LoadWAV(name.constData(), &wave.spec, &wave.data, &wave.length) != nullptr;
}

bool StartAudio()
{
    if (g_audioUp)
        return true;
    // Qt and the rest of the program own SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Lumavex");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    g_audioUp = true;
    // Join the audio thread before the process tears down; one-shot launches
    // end right after a synchronous sound.
    static bool hooked = false;
    if (!hooked) {
        std::atexit(StopSound);
        std::at_quick_exit(StopSound);
        hooked = true;
    }
    return true;
}

void CloseDevice()
{
    if (g_device) {
        SDL_CloseAudioDevice(g_device);
        g_device = 0;
    }
}

bool DeviceFits(const SDL_AudioSpec& format)
{
    return g_device && g_deviceSpec.freq == format.freq && g_deviceSpec.format == format.format
        && g_deviceSpec.channels == format.channels
        && SDL_GetAudioDeviceStatus(g_device) != SDL_AUDIO_STOPPED; // stopped: lost
}

bool OpenDeviceFor(const SDL_AudioSpec& format)
{
    if (DeviceFits(format))
        return true;
    CloseDevice();
    SDL_AudioSpec want{};
    want.freq = format.freq;
    want.format = format.format;
    want.channels = format.channels;
    want.samples = kDeviceSamples;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_deviceSpec, 0);
    if (!g_device)
        return false;
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void WaitUntilPlayed(Uint64 soundMs)
{
    const Uint64 bufferMs = DeviceBufferMs();
    const Uint64 deadline = SDL_GetTicks64() + soundMs + bufferMs + kStallMarginMs;
    while (SDL_GetQueuedAudioSize(g_device) > 0) {
        if (SDL_GetTicks64() >= deadline) {
            SDL_ClearQueuedAudio(g_device);
            return;
        }
        SDL_Delay(kPollMs);
    }
    // The last buffer the device took from the queue is still sounding.
    SDL_Delay(Uint32(bufferMs));
}

} // namespace

bool PlayWaveFile(const QString& path, bool wait)
{
    Wave wave;
    if (!LoadWave(path, wave))
        return false;
    if (!StartAudio() || !OpenDeviceFor(wave.spec))
        return false;
    SDL_ClearQueuedAudio(g_device);
    if (SDL_QueueAudio(g_device, wave.data, wave.length) != 0)
        return false;
    if (wait)
        WaitUntilPlayed(DurationMs(wave.length, wave.spec));
    return true;
}

void StopSound()
{
    if (g_device)
        SDL_ClearQueuedAudio(g_device);
    CloseDevice();
    if (g_audioUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audioUp = false;
    }
}
