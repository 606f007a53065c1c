#pragma once
// Asking the processor for memory that code is about to read, so that the wait for it
// overlaps other work. Asking never faults, not even for an address that is not mapped.

#include <cstddef>
#include <cstdint>

constexpr std::size_t kCacheLineBytes = 64;

// Every cache line holding a byte of [address, address + bytes); nothing for null.
inline void PrefetchBytes(const void* address, std::size_t bytes)
{
    if (address == nullptr || bytes == 0)
        return;
    const char* end = static_cast<const char*>(address) + bytes;
    const char* line = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(address) & ~(kCacheLineBytes - 1));
    for (; line < end; line += kCacheLineBytes)
    {
        __builtin_prefetch(line);
        // An empty statement the optimiser must keep: without it, a loop whose only work
        // is asking for memory counts as doing nothing and is dropped.
        asm volatile("" : : "r"(line));
    }
}
