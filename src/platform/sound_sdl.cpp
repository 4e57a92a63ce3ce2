// Wave playback on SDL2 audio. The device is opened lazily in the format of
// the sound at hand and SDL converts for the hardware behind it, so a loaded
// wave is queued as it is; a sound in another format reopens the device.
// The SDL audio thread drains the queue, so an asynchronous sound needs no
// thread of ours.
// SDL is loaded at the first sound: most launches never play one, and
// loading it (with the sound libraries behind it) costs every start.
// Once a sound has ended the device is closed: an open device feeds the
// sound server silence for hours between changes. The next sound opens it
// again.

#include "sound.h"

#include "endrequest.h"
#include "inputfile.h"
#include "runtimelib.h"

#include <QCoreApplication>
#include <QTimer>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The few SDL calls used here, resolved from the library at run time.
struct SdlApi {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_RWFromFP) RWFromFP;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&SDL_FreeWAV) FreeWAV;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_QueueAudio) QueueAudio;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio;
    decltype(&SDL_GetTicks64) GetTicks64;
    decltype(&SDL_Delay) Delay;
};

// Null when the library or one of its calls is missing: no sound then.
const SdlApi* Sdl()
{
    return ResolvedOnce<SdlApi>(LX_SDL_SONAME, [](void* lib, SdlApi& a) {
        return Resolve(lib, a.SetHint, "SDL_SetHint") &&
               Resolve(lib, a.InitSubSystem, "SDL_InitSubSystem") &&
               Resolve(lib, a.QuitSubSystem, "SDL_QuitSubSystem") &&
               Resolve(lib, a.RWFromFP, "SDL_RWFromFP") &&
               Resolve(lib, a.LoadWAV_RW, "SDL_LoadWAV_RW") &&
               Resolve(lib, a.FreeWAV, "SDL_FreeWAV") &&
               Resolve(lib, a.OpenAudioDevice, "SDL_OpenAudioDevice") &&
               Resolve(lib, a.CloseAudioDevice, "SDL_CloseAudioDevice") &&
               Resolve(lib, a.PauseAudioDevice, "SDL_PauseAudioDevice") &&
               Resolve(lib, a.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus") &&
               Resolve(lib, a.QueueAudio, "SDL_QueueAudio") &&
               Resolve(lib, a.GetQueuedAudioSize, "SDL_GetQueuedAudioSize") &&
               Resolve(lib, a.ClearQueuedAudio, "SDL_ClearQueuedAudio") &&
               Resolve(lib, a.GetTicks64, "SDL_GetTicks64") &&
               Resolve(lib, a.Delay, "SDL_Delay");
    });
}

constexpr Uint16 kDeviceSamples = 1024;
// The audio thread sleeps a buffer at a time and closing the device waits
// for it: at a low rate 1024 samples would be seconds, so a buffer is kept
// to about this long.
constexpr Uint64 kMaxBufferMs = 100;
constexpr Uint32 kPollMs = 5;
// A device that stops draining must not hold a synchronous caller for ever.
constexpr Uint64 kStallMarginMs = 1000;
// How long an idle device stays open after its sound, for a sound that
// follows at once (the preview, a change sound right after the announcement).
constexpr Uint64 kLingerMs = 1000;

struct Wave {
    SDL_AudioSpec audio{};
    Uint8* data = nullptr;
    Uint32 length = 0;

    Wave() = default;
    Wave(const Wave&) = delete;
    Wave& operator=(const Wave&) = delete;
    ~Wave()
    {
        if (data)
            Sdl()->FreeWAV(data);
    }
};

bool g_audioUp = false;
SDL_AudioDeviceID g_device = 0;
SDL_AudioSpec g_deviceSpec{};

Uint64 FrameBytes(const SDL_AudioSpec& audio)
{
    return Uint64(SDL_AUDIO_BITSIZE(audio.format) / 8) * audio.channels;
}

Uint64 DurationMs(Uint64 bytes, const SDL_AudioSpec& audio)
{
    const Uint64 perSecond = FrameBytes(audio) * Uint64(audio.freq);
    return perSecond ? (bytes * 1000 + perSecond - 1) / perSecond : 0;
}

Uint64 DeviceBufferMs()
{
    return DurationMs(FrameBytes(g_deviceSpec) * g_deviceSpec.samples, g_deviceSpec);
}

// Read through the descriptor that was checked: a FIFO or a device never
// reaches SDL, nor does a file too large to hold.
bool LoadWave(const QString& path, Wave& wave)
{
    const SdlApi* sdl = Sdl();
    if (!sdl)
        return false;
    const int fd = OpenInputFile(path);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size > MaxWaveFileBytes) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return false;
    }
    SDL_RWops* rw = sdl->RWFromFP(file, SDL_TRUE);
    if (!rw) {
        std::fclose(file);
        return false;
    }
    return sdl->LoadWAV_RW(rw, 1, &wave.audio, &wave.data, &wave.length) != nullptr
        && DurationMs(wave.length, wave.audio) <= Uint64(MaxWaveMilliseconds);
}

bool StartAudio()
{
    if (g_audioUp)
        return true;
    // The program ends itself in order on SIGINT, SIGTERM and SIGHUP
    // (endrequest.cpp); SDL must not take them over.
    Sdl()->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Lumavex");
    if (Sdl()->InitSubSystem(SDL_INIT_AUDIO) != 0)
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
        Sdl()->CloseAudioDevice(g_device);
        g_device = 0;
    }
}

bool DeviceFits(const SDL_AudioSpec& format)
{
    return g_device && g_deviceSpec.freq == format.freq && g_deviceSpec.format == format.format
        && g_deviceSpec.channels == format.channels
        && Sdl()->GetAudioDeviceStatus(g_device) != SDL_AUDIO_STOPPED; // stopped: lost
}

Uint16 DeviceSamplesFor(int freq)
{
    Uint16 samples = kDeviceSamples;
    while (samples > 1 && Uint64(samples) * 1000 > Uint64(freq > 0 ? freq : 1) * kMaxBufferMs)
        samples /= 2;
    return samples;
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
    want.samples = DeviceSamplesFor(format.freq);
    g_device = Sdl()->OpenAudioDevice(nullptr, 0, &want, &g_deviceSpec, 0);
    if (!g_device)
        return false;
    Sdl()->PauseAudioDevice(g_device, 0);
    return true;
}

// Closes the device and the audio subsystem once nothing is left to play;
// checked from the event loop, after the sound's own length.
void CloseWhenPlayed(Uint64 afterMs)
{
    if (!QCoreApplication::instance())
        return; // a one-shot launch ends right after its sound anyway
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        t->setTimerType(Qt::CoarseTimer);
        QObject::connect(t, &QTimer::timeout, t, [t] {
            if (g_device && Sdl()->GetQueuedAudioSize(g_device) > 0) {
                t->start(int(DeviceBufferMs() + kLingerMs));
                return;
            }
            StopSound();
        });
        return t;
    }();
    timer->start(int(qMin<Uint64>(afterMs, 24u * 3600 * 1000)));
}

void WaitUntilPlayed(Uint64 soundMs)
{
    const Uint64 bufferMs = DeviceBufferMs();
    const Uint64 deadline = Sdl()->GetTicks64() + soundMs + bufferMs + kStallMarginMs;
    while (Sdl()->GetQueuedAudioSize(g_device) > 0) {
        // The shutdown runs from the event loop this wait holds.
        if (Sdl()->GetTicks64() >= deadline || EndRequested()) {
            Sdl()->ClearQueuedAudio(g_device);
            return;
        }
        Sdl()->Delay(kPollMs);
    }
    // The last buffer the device took from the queue is still sounding.
    if (!EndRequested())
        Sdl()->Delay(Uint32(bufferMs));
}

} // namespace

PlayResult PlayWave(const QString& path, bool wait)
{
    if (!Sdl())
        return PlayResult::NoOutput;
    Wave wave;
    if (!LoadWave(path, wave))
        return PlayResult::Unplayable;
    if (!StartAudio() || !OpenDeviceFor(wave.audio))
        return PlayResult::NoOutput;
    Sdl()->ClearQueuedAudio(g_device);
    if (Sdl()->QueueAudio(g_device, wave.data, wave.length) != 0)
        return PlayResult::NoOutput;
    const Uint64 soundMs = DurationMs(wave.length, wave.audio);
    if (wait)
        WaitUntilPlayed(soundMs);
    CloseWhenPlayed((wait ? 0 : soundMs + DeviceBufferMs()) + kLingerMs);
    return PlayResult::Played;
}

void StopSound()
{
    if (g_device)
        Sdl()->ClearQueuedAudio(g_device);
    CloseDevice();
    if (g_audioUp) {
        Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
        g_audioUp = false;
    }
}
