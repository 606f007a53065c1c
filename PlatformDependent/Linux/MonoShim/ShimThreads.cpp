#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"
#include "PlatformDependent/Linux/MonoShim/ShimRuntimeLibrary.h"

#include <dlfcn.h>
#include <pthread.h>

// A thread that Mono starts itself and that ends (the domain unloader of every script
// domain replacement) leaves its record in the Boehm collector's table of threads. The
// system hands the ended thread's identifier to the next thread it starts; when that is a
// native thread attaching to Mono, the collector finds the old record, takes the thread as
// registered already and never sets up its allocation state, and the thread's first
// managed allocation crashes. A thread that Mono does not know has no record of its own
// with the collector, so a record under its identifier is such a leftover: it is removed,
// under the collector's lock, before the thread attaches.
namespace
{
void* ForgetLeftOverRecord(void*)
{
    const pthread_t self = pthread_self();
    if (GC_lookup_thread(self) != nullptr)
        GC_delete_thread(self);
    return nullptr;
}
} // namespace

MONO_SHIM_EXPORT MonoThread* mono_thread_attach(MonoDomain* domain)
{
    static const auto attach =
        reinterpret_cast<MonoThread* (*)(MonoDomain*)>(dlsym(GetMonoRuntimeHandle(), "mono_thread_attach"));
    if (mono_thread_info_current_unchecked() == nullptr && GC_thread_is_registered())
        GC_call_with_alloc_lock(ForgetLeftOverRecord, nullptr);
    return attach(domain);
}
