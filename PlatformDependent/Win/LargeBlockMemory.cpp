#include "PlatformDependent/Win/LargeBlockMemory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace
{
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

// The advice covers the whole huge pages inside the block: a partly used one would be
// backed in full. It is a hint; without huge pages the block is still usable.
std::uint8_t* AdviseHugePages(std::uint8_t* block, std::size_t bytes)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end = (start + bytes) / kHugePage * kHugePage;
    if (block != nullptr && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    return block;
}
} // namespace

std::uint8_t* AllocateLargeBlock(std::size_t bytes)
{
    return AdviseHugePages(static_cast<std::uint8_t*>(std::malloc(bytes > 0 ? bytes : 1)), bytes);
}

std::uint8_t* ResizeLargeBlock(std::uint8_t* block, std::size_t bytes)
{
    return AdviseHugePages(static_cast<std::uint8_t*>(std::realloc(block, bytes > 0 ? bytes : 1)), bytes);
}

void FreeLargeBlock(std::uint8_t* block) { std::free(block); }
