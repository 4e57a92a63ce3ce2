// Takes the single-instance lock, says whether another instance held it (or
// no lock could be made: "none"), and
// then stays alive until killed (or exits when given "once").
#include "instance.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const InstanceLock lock = TakeInstanceLock();
    std::printf("%s\n", lock == InstanceLock::Taken ? "free" : lock == InstanceLock::HeldByAnother ? "taken" : "none");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "once") == 0)
        return 0;
    for (;;)
        pause();
}
