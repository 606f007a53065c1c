#include "PlatformDependent/Linux/MonoShim/ShimRuntimeLibrary.h"

#include <dlfcn.h>

namespace
{
void* gMonoRuntime = nullptr;

// The engine loads the shim, and with it Mono, into a scope of their own. Mono's native
// helpers of the class libraries (libmono-native) bind to Mono's functions by name when
// the runtime loads them, so Mono itself must be in the global scope. Opening the loaded
// library again with RTLD_GLOBAL moves it there; the reference is never given back.
__attribute__((constructor)) void MoveRuntimeToGlobalScope()
{
    gMonoRuntime = dlopen("libmonoboehm-2.0.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
}
} // namespace

void* GetMonoRuntimeHandle()
{
    return gMonoRuntime;
}
