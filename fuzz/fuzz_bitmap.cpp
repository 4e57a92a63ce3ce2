// The wallpaper file check and decode (CheckBitmapInput): the plain-bitmap
// fast path, Qt's readers behind it, and the size limit on both.

#include "fuzz_inputs.h"
#include "scratch.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietQt();
    // The image plugins (GIF, ICO, JPEG) load through the application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // List entries are bitmaps; a file of another kind under that name still
    // reaches the reader that knows its contents.
    AbortOn(CheckBitmapInput(ScratchFile(QStringLiteral("input.bmp"), data, size)));
    return 0;
}
