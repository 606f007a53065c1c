#pragma once
// Cursors over a block store for one object's bytes: one block stays locked and values
// are copied straight out of it or into it; block edges, seeks and range checks take
// the slow path. A read outside the allowed range is reported once as a corrupted file,
// and from then on the cursor reads zeros, so loading goes on.

#include "Runtime/Serialize/BlockCacher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class BlockCacheCursor
{
public:
    BlockCacheCursor() = default;
    BlockCacheCursor(const BlockCacheCursor&) = delete;
    BlockCacheCursor& operator=(const BlockCacheCursor&) = delete;
    ~BlockCacheCursor();

    std::int64_t GetPosition() const
    {
        if (m_Block < 0)
            return m_DetachedPosition;
        return m_Block * m_BlockSize + (m_Current - m_BlockBegin);
    }

    void SeekToPosition(std::int64_t position);
    // Finishes the cursor (a writer sets the store's size) and returns the final position.
    std::int64_t End();

    bool IsCorrupted() const { return m_Corrupted; }
    // How many more elements without bytes arrays may still declare (see AcceptArray).
    std::int64_t GetZeroWidthBudget() const { return m_ZeroWidthBudget; }
    BlockCacher* GetCacher() const { return m_Cacher; }
    std::int64_t GetRangeStart() const { return m_RangeStart; }
    std::int64_t GetRangeEnd() const { return m_RangeEnd; }
    // The store position that alignment counts from: the start of the serialized file the
    // bytes belong to, which lies anywhere in a web-data stream's decoded bytes.
    std::int64_t GetAlignmentOrigin() const { return m_AlignmentOrigin; }
    // The position rounded up to the next multiple of 4 counted from the alignment origin.
    std::int64_t AlignedPosition(std::int64_t position) const
    {
        return m_AlignmentOrigin + ((position - m_AlignmentOrigin + 3) & ~static_cast<std::int64_t>(3));
    }
    // Bytes between a position (the current one by default) and the end of the range.
    std::int64_t GetRemainingBytes() const { return GetRemainingBytesFrom(GetPosition()); }
    std::int64_t GetRemainingBytesFrom(std::int64_t position) const;

    // Reports the first failed check as a corrupted file; false when the access is
    // refused (also for every access once the cursor is corrupted).
    bool CheckRange(std::int64_t position, std::int64_t size);

    // Arrays whose elements take no bytes may hold more elements than bytes remain, so
    // their counts are bounded by this fixed number instead: at most this many such
    // elements in all, over every array of one reader's range.
    static constexpr std::int64_t kMaxZeroSizeElements = 1 << 20;

    // Whether a stored array of `count` elements of at least `minimumElementBytes` each
    // fits in what remains, checked before anything is allocated. Elements that take no
    // bytes at all are counted against kMaxZeroSizeElements, so damaged counts of them
    // cannot make a reader loop or allocate without end. A refused count takes the
    // corrupted path.
    bool AcceptArray(std::int64_t position, std::int64_t count, std::int64_t minimumElementBytes);

    // Takes the corrupted path without a report of its own (one was made elsewhere).
    void MarkCorrupted();

protected:
    void LockBlockAt(std::int64_t position);
    void UnlockCurrentBlock();
    void Report(const char* what);

    std::uint8_t* m_Current = nullptr;
    std::uint8_t* m_BlockBegin = nullptr;
    std::uint8_t* m_ReadLimit = nullptr;
    std::uint8_t* m_BlockEnd = nullptr;
    std::int64_t m_Block = -1;
    std::int64_t m_BlockSize = 1;
    BlockCacher* m_Cacher = nullptr;
    bool m_Reading = false;
    std::int64_t m_RangeStart = 0;
    std::int64_t m_RangeEnd = 0;
    bool m_Corrupted = false;
    // The position while no block is locked.
    std::int64_t m_DetachedPosition = 0;
    // Elements without bytes that arrays may still declare.
    std::int64_t m_ZeroWidthBudget = 0;
    std::int64_t m_AlignmentOrigin = 0;
};

class BlockCacheReader : public BlockCacheCursor
{
public:
    // Reads of [position, position + size) of the store, aligned from `alignmentOrigin`
    // (the header offset of the file that holds the bytes).
    void Init(BlockCacher& cacher, std::int64_t position, std::int64_t size, std::int64_t alignmentOrigin = 0);

    void Read(void* destination, std::size_t size)
    {
        if (static_cast<std::size_t>(m_ReadLimit - m_Current) >= size && size != 0)
        {
            std::memcpy(destination, m_Current, size);
            m_Current += size;
        }
        else if (size != 0)
            ReadSlow(destination, static_cast<std::int64_t>(size));
    }

    template <class T>
    void ReadValue(T& value)
    {
        Read(&value, sizeof(T));
    }

    // The next `size` bytes in place, when the locked block or the store holds them in one
    // piece and they start at a multiple of `alignment`; the cursor moves past them. Null
    // (the cursor stays) otherwise.
    const std::uint8_t* TakeInPlace(std::size_t size, std::size_t alignment)
    {
        if (size == 0)
            return nullptr;
        if (static_cast<std::size_t>(m_ReadLimit - m_Current) >= size)
        {
            if (reinterpret_cast<std::uintptr_t>(m_Current) % alignment != 0)
                return nullptr;
            const std::uint8_t* run = m_Current;
            m_Current += size;
            return run;
        }
        return TakeInPlaceFromStore(static_cast<std::int64_t>(size), alignment);
    }

    // Large runs: whole blocks come from the store without passing through the cache.
    void ReadDirect(void* destination, std::int64_t size);
    void Skip(std::int64_t size) { SeekToPosition(GetPosition() + size); }
    void Align4();

private:
    void ReadSlow(void* destination, std::int64_t size);
    const std::uint8_t* TakeInPlaceFromStore(std::int64_t size, std::size_t alignment);
};

class BlockCacheWriter : public BlockCacheCursor
{
public:
    void Init(BlockCacher& cacher, std::int64_t position);

    void Write(const void* source, std::size_t size)
    {
        if (static_cast<std::size_t>(m_BlockEnd - m_Current) >= size)
        {
            if (size != 0)
                std::memcpy(m_Current, source, size);
            m_Current += size;
        }
        else
            WriteSlow(source, static_cast<std::int64_t>(size));
    }

    template <class T>
    void WriteValue(const T& value)
    {
        Write(&value, sizeof(T));
    }

    void WriteLarge(const void* source, std::int64_t size);
    void Align4();

private:
    void WriteSlow(const void* source, std::int64_t size);
};

// Copies any byte range out of a store block by block. False (and zeros) when the
// range does not lie inside the store.
bool ReadFromCacher(BlockCacher& cacher, void* destination, std::int64_t position, std::int64_t size);
