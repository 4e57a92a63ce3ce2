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
