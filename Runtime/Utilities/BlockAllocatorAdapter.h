#pragma once
// A BaseAllocator over a BlockAllocator: pieces are never freed one by one; they go
// when the block allocator resets.

#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/BlockAllocator.h"

class BlockAllocatorAdapter : public BaseAllocator
{
public:
    // Pointer alignment, so any engine record fits.
    static constexpr std::size_t kAlignment = alignof(void*);

    explicit BlockAllocatorAdapter(BlockAllocator& blockAllocator) : m_BlockAllocator(blockAllocator) {}
    void* Allocate(std::size_t size) override { return m_BlockAllocator.Allocate(size, kAlignment); }
    void Deallocate(void*) override {}
    bool RefusesAllocation() override { return false; }
    bool OwnsPointer(const void*) override { return true; }

private:
    BlockAllocator& m_BlockAllocator;
};
