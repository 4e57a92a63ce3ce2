#pragma once
// Libraries opened at their first use rather than by the loader: most
// launches never need them, and loading them (with the libraries behind
// them) costs every start.

#include <dlfcn.h>

// The library, or null when it is not installed. Opened for good.
inline void* OpenAtFirstUse(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// One call of such a library; false when the library lacks it.
template <typename F>
bool Resolve(void* lib, F& fn, const char* name)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// The calls of such a library, resolved by fill at the first request; null
// when the library or one of the calls is missing. One set per Api type.
template <typename Api>
const Api* ResolvedOnce(const char* soname, bool (*fill)(void* lib, Api& api))
{
    static const Api* api = [&]() -> const Api* {
        void* lib = OpenAtFirstUse(soname);
        static Api a;
        return lib && fill(lib, a) ? &a : nullptr;
    }();
    return api;
}
