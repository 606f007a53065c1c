#include "PlatformDependent/Linux/MonoShim/MonoShimExports.h"
#include "PlatformDependent/Linux/MonoShim/ShimRuntimeLibrary.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>

// Mono 6.8 counts each thread it started itself (its finalizer, the domain unloader, the
// thread pool's workers) as it leaves the runtime, until the thread is parked on the list
// of threads to join. Its clean-up waits up to two seconds for that count to reach zero.
// Only the SGen collector takes a parked thread off the count; the Boehm build parks the
// threads without doing so, so the count never falls, every shutdown waits the full two
// seconds and Mono prints "Waiting on threads to park on joinable thread list timed out."
// The threads are joined all the same; only the count is wrong.
//
// The threads counted so far have all ended and are parked on the list already. The count
// is private to Mono; its clean-up reads it first of all, with one
// instruction-pointer-relative load ("mov disp32(%rip), %eax; test %eax, %eax; jg"). The
// shim finds the count through that load and, just before the runtime's clean-up, sets it
// to minus one: the finalizer thread, which the clean-up stops before it waits, brings it
// to zero. Threads that the game's scripts left running (thread pool workers, timers) are
// counted on top, and the runtime then still waits for them as it did before. Where the
// load is not found (another Mono build), the clean-up runs unchanged.
namespace
{
// The finalizer thread, stopped and counted by the runtime's clean-up.
constexpr int kThreadsLeavingInCleanup = 1;
// How far into the clean-up function the load is looked for.
constexpr std::size_t kSearchLength = 64;

int* FindPendingJoinCount(const unsigned char* code)
{
    static const unsigned char kLoadOpcode[] = {0x8b, 0x05};
    static const unsigned char kTestAndBranch[] = {0x85, 0xc0, 0x7f};
    constexpr std::size_t kLoadLength = sizeof(kLoadOpcode) + sizeof(std::int32_t);
    for (std::size_t offset = 0; offset + kLoadLength + sizeof(kTestAndBranch) <= kSearchLength; ++offset)
    {
        const unsigned char* load = code + offset;
        if (std::memcmp(load, kLoadOpcode, sizeof(kLoadOpcode)) != 0 ||
            std::memcmp(load + kLoadLength, kTestAndBranch, sizeof(kTestAndBranch)) != 0)
            continue;
        std::int32_t displacement = 0;
        std::memcpy(&displacement, load + sizeof(kLoadOpcode), sizeof(displacement));
        return reinterpret_cast<int*>(const_cast<unsigned char*>(load + kLoadLength) + displacement);
    }
    return nullptr;
}
} // namespace

MONO_SHIM_EXPORT void mono_jit_cleanup(MonoDomain* domain)
{
    void* runtime = GetMonoRuntimeHandle();
    if (runtime == nullptr)
        return;
    auto cleanup = reinterpret_cast<void (*)(MonoDomain*)>(dlsym(runtime, "mono_jit_cleanup"));
    if (cleanup == nullptr)
        return;
    // Only the Boehm build miscounts; a runtime without its thread clean-up is left alone.
    if (dlsym(runtime, "GC_local_gcj_malloc") != nullptr)
    {
        if (auto* threadCleanup = reinterpret_cast<const unsigned char*>(dlsym(runtime, "mono_thread_cleanup")))
        {
            if (int* pendingJoinCount = FindPendingJoinCount(threadCleanup))
                __atomic_store_n(pendingJoinCount, -kThreadsLeavingInCleanup, __ATOMIC_SEQ_CST);
        }
    }
    cleanup(domain);
}
