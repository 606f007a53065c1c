#pragma once
// Hands out aligned pieces of large blocks and frees them all at once. The frame
// block allocator serves memory that lives until the end of the current frame.

#include "Runtime/Utilities/BlockSource.h"

#include <cstddef>
#include <vector>

class BlockAllocator
{
public:
    // Every block starts at least this aligned, so requests of up to this alignment
    // never need a gap at the start of a fresh block.
    static constexpr std::size_t kBlockStartAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    explicit constexpr BlockAllocator(std::size_t minimumBlockSize) : m_MinimumBlockSize(minimumBlockSize) {}
    ~BlockAllocator();
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // size bytes aligned to alignment (a power of two); null only when the source has no
    // block to give.
    void* Allocate(std::size_t size, std::size_t alignment);
    // Appends a block of max(size, minimum block size) bytes; false when the source refuses.
    bool AddBlock(std::size_t size);
    // Keeps the first block, rewound to its start; frees every other block.
    void Reset();
    // Where blocks come from from now on (the heap until then); the source must outlive
    // the allocator. Blocks already made go back to the source they came from. While
    // nothing is handed out, a first block from another source is given back at once, so
    // that the kept block comes from the new one.
    void SetBlockSource(const BlockSource& source);

    std::size_t GetBlockCount() const { return m_Blocks.size(); }
    std::size_t GetMinimumBlockSize() const { return m_MinimumBlockSize; }
    // Start and size of a block, for callers that check where memory came from.
    const char* GetBlockStart(std::size_t index) const { return m_Blocks[index].start; }
    std::size_t GetBlockSize(std::size_t index) const { return m_Blocks[index].size; }

private:
    struct Block
    {
        char* start;
        char* current;
        std::size_t size;
        const BlockSource* source;
    };

    static void Release(const Block& block);

    std::vector<Block> m_Blocks;
    std::size_t m_MinimumBlockSize;
    const BlockSource* m_Source = &kHeapBlockSource;
};

constexpr std::size_t kFrameBlockAllocatorMinimumBlockSize = 2097152;

// Temporary memory valid until the player loop resets it at the end of the frame.
// Main thread only.
extern BlockAllocator gFrameBlockAllocator;
