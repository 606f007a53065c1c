#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"
#include "PlatformDependent/Linux/MonoShim/ShimRuntimeLibrary.h"

#include <cstddef>
#include <dlfcn.h>

typedef struct _MonoVTable MonoVTable;

namespace
{
// An embedding thread is in Mono's GC-safe state between calls into the runtime, and so is
// the engine's side of an internal call. The Boehm build of Mono 6.8 starts a collection
// from these functions without leaving that state, and aborts when it stops the world
// ("Cannot transition thread ... from STATE_BLOCKING"); these wrappers enter the GC-unsafe
// state around the runtime's own.
template <class Function>
Function RuntimeFunction(const char* name)
{
    void* runtime = GetMonoRuntimeHandle();
    return runtime != nullptr ? reinterpret_cast<Function>(dlsym(runtime, name)) : nullptr;
}

} // namespace

// Mono copies the stack below the marker it is given, which holds this frame: the frame
// must carry no AddressSanitizer red zones.
#define NO_STACK_RED_ZONES __attribute__((no_sanitize_address))

MONO_SHIM_EXPORT NO_STACK_RED_ZONES void mono_gc_collect(int generation)
{
    static const auto collect = RuntimeFunction<void (*)(int)>("mono_gc_collect");
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    collect(generation);
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
}

MONO_SHIM_EXPORT NO_STACK_RED_ZONES void* GC_malloc_uncollectable(std::size_t size)
{
    static const auto allocate = RuntimeFunction<void* (*)(std::size_t)>("GC_malloc_uncollectable");
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    void* memory = allocate(size);
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
    return memory;
}

// Allocations by vtable: a script twin made inside an internal call can start a collection.
MONO_SHIM_EXPORT NO_STACK_RED_ZONES MonoObject* mono_object_new_alloc_specific(MonoVTable* vtable)
{
    static const auto allocate = RuntimeFunction<MonoObject* (*)(MonoVTable*)>("mono_object_new_alloc_specific");
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    MonoObject* object = allocate(vtable);
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
    return object;
}

MONO_SHIM_EXPORT NO_STACK_RED_ZONES MonoObject* mono_object_new_specific(MonoVTable* vtable)
{
    static const auto allocate = RuntimeFunction<MonoObject* (*)(MonoVTable*)>("mono_object_new_specific");
    void* stackData = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
    MonoObject* object = allocate(vtable);
    mono_threads_exit_gc_unsafe_region(cookie, &stackData);
    return object;
}
