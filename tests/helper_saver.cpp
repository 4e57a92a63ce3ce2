// Saves both lists again and again, switching between two full versions,
// until killed. Used to check that a killed save never tears the file.
#include "appstate.h"
#include "settings.h"

#include <cstdio>

namespace {
void fill(char tag)
{
    AppState& a = App();
    for (int i = 0; i < 100; ++i) {
        a.BmpFiles.set(i, QStringLiteral("/pictures/%1/%2-壁紙.bmp").arg(QChar(tag)).arg(i + 1));
        a.WavFiles.set(i, QStringLiteral("/sounds/%1/%2.wav").arg(QChar(tag)).arg(i + 1));
    }
    a.BmpCount = 100;
    a.WavCount = 100;
}
} // namespace

int main()
{
    for (unsigned n = 0;; ++n) {
        fill(n % 2 ? 'b' : 'a');
        SaveMediaList(0);
        SaveMediaList(1);
        if (n == 0) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
}
