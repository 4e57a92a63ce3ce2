// Wave loading as a change sound plays it (PlayWaveInput), on SDL's dummy
// audio driver.

#include "fuzz_inputs.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQt();
    qputenv("SDL_AUDIODRIVER", "dummy");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayWaveInput(ScratchFile(QStringLiteral("input.wav"), data, size));
    return 0;
}
