/*
 * Serves a byte vector in 256-byte blocks, with a logical size kept apart from the vector's
 * length. Write locks and direct writes lengthen the vector but leave the logical size alone;
 * SetSize sets both, cutting off the padding of the last block. Locked ranges point straight into
 * the vector, so they hold only until it next grows or shrinks.
 */
#include "Runtime/Serialize/VectorCache.h"

#include <algorithm>
#include <cstring>

VectorCache::VectorCache(std::vector<std::uint8_t>& bytes)
    : m_Bytes(bytes), m_Size(static_cast<std::int64_t>(bytes.size()))
{
}

void VectorCache::LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                            bool forReading)
{
    const std::int64_t start = block * kVectorBlockSize;
    if (!forReading && static_cast<std::int64_t>(m_Bytes.size()) < start + kVectorBlockSize)
        m_Bytes.resize(static_cast<std::size_t>(start + kVectorBlockSize));
    ++m_LockCount;
    const std::int64_t stored = static_cast<std::int64_t>(m_Bytes.size());
    if (start > stored)
    {
        // The empty range still counts as a lock, so it needs its UnlockBlock too.
        begin = readEnd = end = nullptr;
        return;
    }
    begin = m_Bytes.data() + start;
    // With 300 bytes stored and a size of 300, a read lock of block 1 starts at 256 and both ends
    // lie 44 bytes further.
    readEnd = begin + std::clamp<std::int64_t>(std::min(m_Size, stored) - start, 0, kVectorBlockSize);
    end = begin + std::min<std::int64_t>(kVectorBlockSize, stored - start);
}

void VectorCache::UnlockBlock(std::int64_t)
{
    --m_LockCount;
}

void VectorCache::SetSize(std::int64_t size)
{
    m_Size = std::max<std::int64_t>(size, 0);
    m_Bytes.resize(static_cast<std::size_t>(m_Size));
}

void VectorCache::DirectRead(void* destination, std::int64_t position, std::int64_t size)
{
    const std::int64_t stored = static_cast<std::int64_t>(m_Bytes.size());
    // Reading 8 bytes at 252 of a 256-byte vector copies 4 and zeroes 4; a negative position gives
    // only zeros.
    const std::int64_t available = position >= 0 ? std::clamp<std::int64_t>(stored - position, 0, size) : 0;
    if (available > 0)
        std::memcpy(destination, m_Bytes.data() + position, static_cast<std::size_t>(available));
    if (available < size)
        std::memset(static_cast<std::uint8_t*>(destination) + available, 0, static_cast<std::size_t>(size - available));
}

const std::uint8_t* VectorCache::BytesInPlace(std::int64_t position, std::int64_t size) const
{
    const std::int64_t stored = std::min(static_cast<std::int64_t>(m_Bytes.size()), m_Size);
    // Comparing with the remainder avoids the sum of position and size, which could overflow.
    if (position < 0 || size <= 0 || position > stored || size > stored - position)
        return nullptr;
    return m_Bytes.data() + position;
}

void VectorCache::DirectWrite(const void* source, std::int64_t position, std::int64_t size)
{
    if (position < 0 || size <= 0)
        return;
    if (static_cast<std::int64_t>(m_Bytes.size()) < position + size)
        m_Bytes.resize(static_cast<std::size_t>(position + size));
    std::memcpy(m_Bytes.data() + position, source, static_cast<std::size_t>(size));
}
