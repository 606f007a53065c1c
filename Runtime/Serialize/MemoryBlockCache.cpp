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

void MemoryBlockCache::DirectRead(void* destination, std::int64_t position, std::int64_t size)
{
    ReadFromCacher(*this, destination, position, size);
}
