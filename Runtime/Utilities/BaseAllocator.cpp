#include "Runtime/Utilities/BaseAllocator.h"

#include <cstdlib>

namespace
{
// Constant-initialised, so it exists before any static initialiser runs.
constinit DefaultAllocator gDefaultAllocator;
} // namespace

void* DefaultAllocator::Allocate(std::size_t size)
{
    return std::malloc(size);
}

void DefaultAllocator::Deallocate(void* pointer)
{
    std::free(pointer);
}

BaseAllocator& GetDefaultAllocator()
{
    return gDefaultAllocator;
}
