// The settings store: read, write back, read again (CheckIniInput).

#include "fuzz_inputs.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AbortOn(CheckIniInput(ScratchFile(QStringLiteral("Lumavex.ini"), data, size)));
    return 0;
}
