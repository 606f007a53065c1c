/*
 * Serves each request by moving the last block's current pointer past an alignment gap and the
 * piece, and appends a block when the request does not fit. Earlier blocks are not tried again, so
 * their unused tails wait for Reset. Nothing here locks, and pointers handed out before a Reset
 * must not be used after it.
 */
#include "Runtime/Utilities/BlockAllocator.h"

#include <algorithm>
#include <cstdint>

// Constant-initialised: usable by any static initialiser, whatever the link order.
constinit BlockAllocator gFrameBlockAllocator(kFrameBlockAllocatorMinimumBlockSize);

namespace
{
std::size_t AlignmentGap(const char* current, std::size_t alignment)
{
    // Rounds up to the next multiple of the alignment: address 13 with alignment 8 gives (12 | 7)
    // + 1 = 16, a gap of 3, while 16 gives 0.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(current);
    return (((address - 1) | (alignment - 1)) + 1) - address;
}
} // namespace

BlockAllocator::~BlockAllocator()
{
    for (Block& block : m_Blocks)
        Release(block);
}

void BlockAllocator::Release(const Block& block)
{
    block.source->release(block.start, block.size);
}

bool BlockAllocator::AddBlock(std::size_t size)
{
    const std::size_t blockSize = std::max(size, m_MinimumBlockSize);
    char* start = static_cast<char*>(m_Source->allocate(blockSize));
    if (start == nullptr)
        return false;
    m_Blocks.push_back(Block{start, start, blockSize, m_Source});
    return true;
}

void BlockAllocator::SetBlockSource(const BlockSource& source)
{
    m_Source = &source;
    if (m_Blocks.size() == 1 && m_Blocks[0].current == m_Blocks[0].start && m_Blocks[0].source != m_Source)
    {
        Release(m_Blocks[0]);
        m_Blocks.clear();
    }
}

void* BlockAllocator::Allocate(std::size_t size, std::size_t alignment)
{
    // A block start is only kBlockStartAlignment aligned: a larger alignment may need a
    // gap even in a fresh block, so such a block gets room for it.
    const std::size_t startSlack = alignment > kBlockStartAlignment ? alignment - 1 : 0;
    // Without this test the sum below could wrap round and ask for a block smaller than the
    // request.
    if (size > SIZE_MAX - startSlack)
        return nullptr;
    if (m_Blocks.empty() && !AddBlock(size + startSlack))
        return nullptr;

    Block* block = &m_Blocks.back();
    std::size_t gap = AlignmentGap(block->current, alignment);
    const std::size_t left = static_cast<std::size_t>(block->start + block->size - block->current);
    // The order matters: left - size is unsigned and would wrap to a huge value if size were
    // larger than left.
    if (left < size || left - size < gap)
    {
        if (!AddBlock(size + startSlack))
            return nullptr;
        block = &m_Blocks.back();
        gap = AlignmentGap(block->current, alignment);
    }
    char* result = block->current + gap;
    block->current = result + size;
    return result;
}

void BlockAllocator::Reset()
{
    if (m_Blocks.empty())
        return;
    for (std::size_t i = 1; i < m_Blocks.size(); ++i)
        Release(m_Blocks[i]);
    m_Blocks.resize(1);
    m_Blocks[0].current = m_Blocks[0].start;
}
