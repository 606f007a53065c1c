#include "Runtime/Serialize/MemoryBlockCache.h"

#include "Runtime/Serialize/CacheWrap.h"

#include <algorithm>

MemoryBlockCache::MemoryBlockCache(std::uint8_t** blocks, std::int64_t size)
    : m_Blocks(blocks), m_Size(std::max<std::int64_t>(size, 0)),
      m_BlockCount((m_Size + kMemoryBlockSize - 1) / kMemoryBlockSize)
{
}

void MemoryBlockCache::LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd,
                                 std::uint8_t*& end, bool)
{
    // The block just past the last one (a cursor standing at the very end) has no bytes.
    if (block < 0 || block >= m_BlockCount || m_Blocks[block] == nullptr)
    {
        begin = readEnd = end = nullptr;
        return;
    }
    begin = m_Blocks[block];
    readEnd = begin + std::min<std::int64_t>(kMemoryBlockSize, m_Size - block * kMemoryBlockSize);
    end = begin + kMemoryBlockSize;
}

const std::uint8_t* MemoryBlockCache::BytesInPlace(std::int64_t position, std::int64_t size) const
{
    // Only a run inside one block lies in one piece.
    if (position < 0 || size <= 0 || position > m_Size || size > m_Size - position ||
        position % kMemoryBlockSize + size > kMemoryBlockSize)
        return nullptr;
    const std::uint8_t* block = m_Blocks[position / kMemoryBlockSize];
    return block != nullptr ? block + position % kMemoryBlockSize : nullptr;
}

void MemoryBlockCache::DirectRead(void* destination, std::int64_t position, std::int64_t size)
{
    ReadFromCacher(*this, destination, position, size);
}
