#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>

typedef void (*UnhandledExceptionHandler)(MonoObject* exception);
typedef const char* (*FindPluginCallback)(const char* name);

namespace
{
void CallUnhandledExceptionHandler(MonoObject* exception, void* handler)
{
    reinterpret_cast<UnhandledExceptionHandler>(handler)(exception);
}

std::atomic<FindPluginCallback> gFindPluginCallback{nullptr};
bool gPluginFallbackRegistered = false;

// Mono asks its fallback loaders only after its own search failed; the callback answers
// a path for the plug-ins it knows and the name unchanged for the others.
void* LoadPlugin(const char* name, int flags, char** /*error*/, void* /*userData*/)
{
    FindPluginCallback callback = gFindPluginCallback.load();
    if (callback == nullptr)
        return nullptr;
    const char* path = callback(name);
    if (path == nullptr || std::strcmp(path, name) == 0)
        return nullptr;
    return dlopen(path, flags != 0 ? RTLD_LAZY | RTLD_GLOBAL : RTLD_LAZY);
}

void* FindPluginSymbol(void* handle, const char* name, char** /*error*/, void* /*userData*/)
{
    return dlsym(handle, name);
}

void* ClosePlugin(void* handle, void* /*userData*/)
{
    dlclose(handle);
    return nullptr;
}
} // namespace

MONO_SHIM_EXPORT void mono_set_unhandled_exception_handler(UnhandledExceptionHandler handler)
{
    mono_install_unhandled_exception_hook(handler != nullptr ? CallUnhandledExceptionHandler : nullptr,
                                          reinterpret_cast<void*>(handler));
}

// Mono 6.8 has no plug-in finder; its fallback loaders do the same job. A new callback
// replaces the previous one; null removes it. The fallback loader itself stays registered
// for good: every plug-in it loaded keeps a pointer to it, through which the runtime closes
// the plug-in at shutdown.
MONO_SHIM_EXPORT void mono_set_find_plugin_callback(FindPluginCallback callback)
{
    gFindPluginCallback.store(callback);
    if (callback != nullptr && !gPluginFallbackRegistered)
    {
        gPluginFallbackRegistered = true;
        mono_dl_fallback_register(LoadPlugin, FindPluginSymbol, ClosePlugin, nullptr);
    }
}
