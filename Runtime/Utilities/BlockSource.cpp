/*
 * Wraps malloc and free as a block source.
 */
#include "Runtime/Utilities/BlockSource.h"

#include <cstdlib>

namespace
{
void* AllocateFromHeap(std::size_t bytes)
{
    // malloc(0) may return null, which AddBlock would take for a refusal.
    return std::malloc(bytes > 0 ? bytes : 1);
}

void ReleaseToHeap(void* block, std::size_t)
{
    std::free(block);
}
} // namespace

constexpr BlockSource kHeapBlockSource{AllocateFromHeap, ReleaseToHeap};
