/*
 * One table, built at the first call, serves all callers.
 */
#include "hooks.h"

EngineHooks& Hooks()
{
    static EngineHooks hooks;
    return hooks;
}
