// Child process for test_stalled: prints 1 when a notification area is there
// for the icon, else 0.
#include "trayhost.h"

#include <cstdio>

int main()
{
    std::printf("%d\n", TrayHostPresent() ? 1 : 0);
    return 0;
}
