// The LZH layer as a bitmap change uses it (CheckLzhInput).

#include "fuzz_inputs.h"
#include "scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = ScratchFile(QStringLiteral("input.lzh"), data, size);
    const QString out = Scratch().path() + QStringLiteral("/out");
    QDir().mkpath(out);
    AbortOn(CheckLzhInput(archive, out));
    return 0;
}
