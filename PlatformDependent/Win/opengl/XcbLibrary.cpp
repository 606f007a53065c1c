/*
 * Fills a table of function pointers from a library opened at run time, all or nothing;
 * GetXcbFunctions does so once and then hands out the same table.
 */
#include "PlatformDependent/Win/opengl/XcbLibrary.h"

#include <dlfcn.h>

namespace
{
constexpr const char* kSharedMemoryLibrary = "libxcb-shm.so.0";
}

bool LoadXcbFunctions(const char* library, XcbFunctions& functions)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    XcbFunctions loaded;
    bool complete = true;
#define XCB_LIBRARY_RESOLVE(name)                                                                                      \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                           \
    complete = complete && loaded.name != nullptr;
    // A lookup through the handle also searches the library's dependencies, which is how libxcb's
    // own functions are found.
    XCB_LIBRARY_FUNCTIONS(XCB_LIBRARY_RESOLVE)
#undef XCB_LIBRARY_RESOLVE
    if (!complete)
    {
        dlclose(handle);
        return false;
    }
    functions = loaded;
    return true;
}

const XcbFunctions* GetXcbFunctions()
{
    static XcbFunctions functions;
    // A failed load is remembered too, and isn't retried.
    static const bool loaded = LoadXcbFunctions(kSharedMemoryLibrary, functions);
    return loaded ? &functions : nullptr;
}
