#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"
#include "PlatformDependent/Linux/MonoShim/ShimRuntimeLibrary.h"

#include <dlfcn.h>
#include <pthread.h>

// Mono starts its own threads through the Boehm collector's pthread_create wrapper, which
// records each of them in the collector's table of threads, but joins them with the plain
// pthread_join, which leaves the record of every ended thread in the table, marked
// finished. The system hands an ended thread's identifier to the next thread it starts, so
// after a few script domain replacements (each runs a domain unloader thread) several
// finished records can share one identifier. When a native thread that holds such an
// identifier attaches to Mono, the collector finds a record under it, takes the thread as
// registered already and never sets up its allocation state, and the thread's first managed
// allocation dereferences a null pointer. A thread that Mono does not know has no record of
// its own with the collector: every record under its identifier is a leftover, and all of
// them are removed, under the collector's lock, before the thread attaches. Finished records
// under other identifiers stay: their thread may still be running its exit steps, which read
// the record.
namespace
{
void* ForgetLeftOverRecords(void*)
{
    const pthread_t self = pthread_self();
    while (GC_lookup_thread(self) != nullptr)
        GC_delete_thread(self);
    return nullptr;
}
} // namespace

MONO_SHIM_EXPORT MonoThread* mono_thread_attach(MonoDomain* domain)
{
    static const auto attach =
        reinterpret_cast<MonoThread* (*)(MonoDomain*)>(dlsym(GetMonoRuntimeHandle(), "mono_thread_attach"));
    if (mono_thread_info_current_unchecked() == nullptr && GC_thread_is_registered())
        GC_call_with_alloc_lock(ForgetLeftOverRecords, nullptr);
    return attach(domain);
}
