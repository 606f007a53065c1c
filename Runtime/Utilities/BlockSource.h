#pragma once
// Where a pool takes its large blocks from and gives them back. Pools take blocks from the
// heap unless they are handed another source: a library above this one may have memory
// that costs less to fill, such as memory backed by huge pages.

#include <cstddef>

struct BlockSource
{
    // Null when the memory is not there; blocks are aligned for any object.
    void* (*allocate)(std::size_t bytes);
    // Takes back a block from allocate with the size it was asked for.
    void (*release)(void* block, std::size_t bytes);
};

// malloc and free. An object rather than a function's result, so that constant-initialised
// allocators can point at it.
extern const BlockSource kHeapBlockSource;
