#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"

#include <cstring>

// Mono 6.8 renamed its GLib functions with a "monoeg_" prefix. Memory that the runtime
// hands out is freed with g_free, so g_strdup allocates through the same allocator.
MONO_SHIM_EXPORT void g_free(void* memory)
{
    monoeg_g_free(memory);
}

MONO_SHIM_EXPORT char* g_strdup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(monoeg_malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

MONO_SHIM_EXPORT void g_mem_set_vtable(void* table)
{
    monoeg_g_mem_set_vtable(table);
}

// The Boehm collector's own switch; Mono 6.8 dropped the wrapper.
MONO_SHIM_EXPORT void mono_gc_disable()
{
    GC_disable();
}
