/*
 * Replaces the global operator new and delete with versions built on malloc and free, and counts
 * allocations while a scope has switched counting on. In a plain build the count is taken in the
 * operators; under the address sanitizer a malloc hook takes it instead, which also sees direct
 * malloc calls. The flag and the counter are shared by the whole process, so scopes should not
 * overlap: a new one zeroes the count, and the first to end stops the counting.
 */
#include "Tests/TestSupport/CountedAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#define COUNT_MALLOC_THROUGH_SANITIZER 1
#endif

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gAllocations{0};

// Does nothing under the sanitizer, where the hook already sees the malloc behind each operator
// new and would count it twice. Relaxed order is enough, as only the total matters.
void NoteAllocation()
{
#if !defined(COUNT_MALLOC_THROUGH_SANITIZER)
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
#endif
}

void* Allocate(std::size_t size)
{
    NoteAllocation();
    // malloc(0) may return null, which the throwing forms would take for a lack of memory.
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    NoteAllocation();
    // For example, 33 bytes aligned to 32 give (33 + 31) / 32 * 32 = 64, and 0 bytes count as 1
    // and give 32.
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size != 0 ? size : 1) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* memory = Allocate(size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = AllocateAligned(size, alignment))
        return memory;
    throw std::bad_alloc();
}
} // namespace

#if defined(COUNT_MALLOC_THROUGH_SANITIZER)
namespace
{
// Under the address sanitizer every malloc, not only operator new, is counted through its
// allocation hook (operator new below reaches it through malloc as well).
void CountMalloc(const volatile void*, std::size_t)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// The hooks are installed as a pair, so frees need one too, though they are not counted.
void IgnoreFree(const volatile void*)
{
}
} // namespace
#endif

CountedAllocationScope::CountedAllocationScope()
{
#if defined(COUNT_MALLOC_THROUGH_SANITIZER)
    // A static local installs the hooks once for the process, however many scopes are made;
    // between scopes they stay in place and gCounting keeps them idle.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
    (void)installed;
#endif
    // Zeroed before counting starts, so an allocation on another thread cannot be counted and then
    // wiped.
    gAllocations.store(0);
    gCounting.store(true);
}

CountedAllocationScope::~CountedAllocationScope()
{
    gCounting.store(false);
}

std::int64_t CountedAllocationScope::Count() const
{
    return gAllocations.load();
}

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// The nothrow forms pass a null result on to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

// Every form can simply call free, because memory from both malloc and aligned_alloc may be
// released with it; size and alignment are not needed.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
