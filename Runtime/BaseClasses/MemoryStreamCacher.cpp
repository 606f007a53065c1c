/*
 * Stores a byte stream as separately allocated 256-byte blocks and reaches them either through
 * locked pointers or by copying. A position splits into a block number and an offset inside that
 * block. The logical size is kept apart from the number of blocks: SetSize sets both, while writes
 * only add blocks.
 */
#include "Runtime/BaseClasses/MemoryStreamCacher.h"

#include <algorithm>
#include <cstring>

MemoryStreamCacher::MemoryStreamCacher(BaseAllocator& allocator, std::size_t reservedBlocks)
    : m_Size(0), m_LockedBlocks(0), m_Allocator(allocator), m_Blocks(BoundAllocator<std::uint8_t*>(allocator))
{
    m_Blocks.reserve(reservedBlocks);
}

MemoryStreamCacher::~MemoryStreamCacher()
{
    ResizeBlockList(0);
}

void MemoryStreamCacher::ResizeBlockList(std::size_t count)
{
    while (m_Blocks.size() > count)
    {
        m_Allocator.Deallocate(m_Blocks.back());
        m_Blocks.pop_back();
    }
    // Doubling keeps appends cheap: with capacity 4, a request for 5 reserves 8. The list only
    // moves block pointers, so addresses already handed out by LockBlock survive growth.
    if (count > m_Blocks.capacity())
        m_Blocks.reserve(std::max(count, m_Blocks.capacity() * 2));
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<std::uint8_t*>(m_Allocator.Allocate(kBlockSize)));
}

void MemoryStreamCacher::LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd,
                                   std::uint8_t*& end, bool forReading)
{
    // Only a lock for writing adds blocks; a read past the end gets null pointers instead.
    if (!forReading && block >= 0 && static_cast<std::size_t>(block) >= m_Blocks.size())
        ResizeBlockList(static_cast<std::size_t>(block) + 1);
    // Counted even when the lock yields null pointers, so every LockBlock needs its UnlockBlock.
    ++m_LockedBlocks;
    if (block < 0 || static_cast<std::size_t>(block) >= m_Blocks.size() || m_Blocks[block] == nullptr)
    {
        begin = readEnd = end = nullptr;
        return;
    }
    begin = m_Blocks[static_cast<std::size_t>(block)];
    // With a size of 600, block 2 has 600 - 512 = 88 readable bytes; block 3 would give -168,
    // which clamps to 0.
    readEnd = begin + std::clamp<std::int64_t>(m_Size - block * kBlockSize, 0, kBlockSize);
    end = begin + kBlockSize;
}

void MemoryStreamCacher::UnlockBlock(std::int64_t)
{
    --m_LockedBlocks;
}

void MemoryStreamCacher::SetSize(std::int64_t size)
{
    m_Size = std::max<std::int64_t>(size, 0);
    // Keeps the block that holds the end position: size 600 gives 3 blocks, and size 512 also
    // gives 3, the last one still empty. Shrinking frees blocks, which ends any pointers LockBlock
    // gave out for them.
    ResizeBlockList(static_cast<std::size_t>(m_Size / kBlockSize) + 1);
}

void MemoryStreamCacher::DirectRead(void* destination, std::int64_t position, std::int64_t size)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    while (size > 0)
    {
        const std::int64_t block = position / kBlockSize;
        const std::int64_t offset = position - block * kBlockSize;
        const std::int64_t take = std::min(size, kBlockSize - offset);
        // Bytes outside the blocks read as zeros.
        if (position < 0 || static_cast<std::size_t>(block) >= m_Blocks.size() || m_Blocks[block] == nullptr)
            std::memset(out, 0, static_cast<std::size_t>(take));
        else
            std::memcpy(out, m_Blocks[static_cast<std::size_t>(block)] + offset, static_cast<std::size_t>(take));
        out += take;
        position += take;
        size -= take;
    }
}

void MemoryStreamCacher::DirectWrite(const void* source, std::int64_t position, std::int64_t size)
{
    if (position < 0 || size <= 0)
        return;
    // The last byte decides: 20 bytes at position 250 end at 269, so block 1 must exist. The loop
    // then copies 6 bytes into block 0 and 14 into block 1.
    const std::size_t lastBlock = static_cast<std::size_t>((position + size - 1) / kBlockSize);
    if (lastBlock >= m_Blocks.size())
        ResizeBlockList(lastBlock + 1);
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    while (size > 0)
    {
        const std::int64_t block = position / kBlockSize;
        const std::int64_t offset = position - block * kBlockSize;
        const std::int64_t take = std::min(size, kBlockSize - offset);
        if (m_Blocks[static_cast<std::size_t>(block)] != nullptr)
            std::memcpy(m_Blocks[static_cast<std::size_t>(block)] + offset, in, static_cast<std::size_t>(take));
        in += take;
        position += take;
        size -= take;
    }
}

const std::string& MemoryStreamCacher::GetPathName() const
{
    static const std::string path = "MemoryStream";
    return path;
}
