/*
 * Turns reads and writes at store positions into copies from or to one locked block at a time. The
 * header's inline paths copy while a value fits between the block pointers; the slow paths here
 * check the range and then step from block to block. The position follows from the block index and
 * m_Current, or from m_DetachedPosition while nothing is locked. A failed check sets m_Corrupted
 * and closes the block limits, after which reads give zeros and writes are dropped. Init has to
 * precede any access, and End releases the block and settles a writer's store size.
 */
#include "Runtime/Serialize/CacheWrap.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <string>

namespace
{
// position + size, or a value beyond every store when the sum overflows.
std::int64_t EndOfRange(std::int64_t position, std::int64_t size)
{
    std::int64_t end;
    if (__builtin_add_overflow(position, size, &end))
        return INT64_MAX;
    return end;
}
} // namespace

BlockCacheCursor::~BlockCacheCursor()
{
    UnlockCurrentBlock();
}

std::int64_t BlockCacheCursor::GetRemainingBytesFrom(std::int64_t position) const
{
    // With a range ending at 200 in a store of 150 bytes, position 120 leaves 30 and position 160
    // leaves 0. A writer's range end is 0, so it has nothing remaining.
    std::int64_t end = m_RangeEnd;
    if (m_Cacher != nullptr)
        end = std::min(end, m_Cacher->GetSize());
    const std::int64_t remaining = end - position;
    return remaining > 0 ? remaining : 0;
}

void BlockCacheCursor::Report(const char* what)
{
    const std::string path = m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
    const std::string message = "The file '" + path + "' is corrupted! Remove it and launch quarn again!\n" + what;
    FatalErrorReport(message);
}

bool BlockCacheCursor::CheckRange(std::int64_t position, std::int64_t size)
{
    if (m_Corrupted)
        return false;
    bool failed = false;
    auto report = [&](const char* what) {
        Report(what);
        failed = true;
    };
    if (position < 0)
        report("[Position smaller than 0]");
    if (size < 0)
        report("[Size smaller than 0]");
    // A writer skips these bounds because its store may still grow.
    if (m_Reading)
    {
        // The three bounds share one text, reported once however many of them fail.
        const std::int64_t end = EndOfRange(position, size);
        // Ending exactly at the range end is allowed: in a range [100, 200), position 200 with
        // size 0 passes, but size 1 ends at 201 and is refused.
        if (m_Cacher->GetSize() < end || m_RangeEnd < end || position < m_RangeStart)
            report("[Position out of bounds!]");
    }
    if (failed)
        MarkCorrupted();
    return !failed;
}

bool BlockCacheCursor::AcceptArray(std::int64_t position, std::int64_t count, std::int64_t minimumElementBytes)
{
    if (m_Corrupted)
        return false;
    // A negative count is passed on as a negative size, which CheckRange reports and refuses.
    if (count < 0)
        return CheckRange(position, count);
    if (minimumElementBytes > 0)
    {
        std::int64_t needed;
        if (__builtin_mul_overflow(count, minimumElementBytes, &needed))
            needed = INT64_MAX;
        // CheckRange runs when the bytes do not fit, to report and refuse: 1000 elements of 4
        // bytes need 4000, too many when 3000 remain. For a writer it applies no upper bound, so
        // the array is accepted.
        return needed <= GetRemainingBytesFrom(position) || CheckRange(position, needed);
    }
    // The budget is shared by all arrays since Init: after one of 1,000,000 elements, 48,576 are
    // left and an array of 50,000 is refused.
    if (count <= m_ZeroWidthBudget)
    {
        m_ZeroWidthBudget -= count;
        return true;
    }
    Report("[Position out of bounds!]");
    MarkCorrupted();
    return false;
}

void BlockCacheCursor::MarkCorrupted()
{
    // m_Current stays put, so GetPosition still answers, and the block stays locked until
    // UnlockCurrentBlock.
    m_Corrupted = true;
    // The inline paths stop here, so every later access reaches the slow path and its zeros.
    m_ReadLimit = m_Current;
    m_BlockEnd = m_Current;
}

// The caller must have released the previous block, since m_Block remembers a single lock, and
// must have checked that the position is not negative.
void BlockCacheCursor::LockBlockAt(std::int64_t position)
{
    const std::int64_t block = position / m_BlockSize;
    m_Cacher->LockBlock(block, m_BlockBegin, m_ReadLimit, m_BlockEnd, m_Reading);
    m_Block = block;
    // Keeps the limit from lying before the block, even when the store has no readable bytes
    // there.
    if (m_ReadLimit < m_BlockBegin)
        m_ReadLimit = m_BlockBegin;
    if (m_Reading)
    {
        // Inline reads stop at the end of the object's range in every block, so a read
        // across it always meets the range check.
        const std::int64_t limit = m_RangeEnd - block * m_BlockSize;
        // With blocks of 1000 and a range end of 2500, block 1 is left whole, block 2 is cut to
        // 500 bytes, and block 3 would get -500, raised to 0.
        if (limit < m_ReadLimit - m_BlockBegin)
            m_ReadLimit = m_BlockBegin + std::max<std::int64_t>(limit, 0);
    }
    m_Current = m_BlockBegin + (position - block * m_BlockSize);
}

void BlockCacheCursor::UnlockCurrentBlock()
{
    if (m_Block >= 0 && m_Cacher != nullptr)
    {
        // Saved before the pointers are cleared, because GetPosition computes from them. With
        // m_Block at -1 a second call changes nothing, so the destructor may follow End.
        m_DetachedPosition = GetPosition();
        m_Cacher->UnlockBlock(m_Block);
    }
    m_Block = -1;
    m_Current = m_BlockBegin = m_ReadLimit = m_BlockEnd = nullptr;
}

void BlockCacheCursor::SeekToPosition(std::int64_t position)
{
    // A refused seek leaves the position as it was.
    if (!CheckRange(position, 0))
        return;
    const std::int64_t block = position / m_BlockSize;
    // Within the same block the lock is kept and just the pointer moves. A reader may seek to the
    // range end; on a block edge that locks the following block with a read limit of 0 bytes.
    if (block != m_Block)
    {
        UnlockCurrentBlock();
        LockBlockAt(position);
    }
    else
        m_Current = m_BlockBegin + (position - block * m_BlockSize);
}

std::int64_t BlockCacheCursor::End()
{
    const std::int64_t position = GetPosition();
    // The result is ignored: a failure is reported, yet the block is still released and the
    // position returned.
    CheckRange(position, 0);
    // A writer grows its store and never shrinks it, but one that wrote nothing empties it.
    if (!m_Reading && m_Cacher != nullptr && (m_Cacher->GetSize() < position || position == 0))
        m_Cacher->SetSize(position);
    UnlockCurrentBlock();
    m_DetachedPosition = position;
    return position;
}

void BlockCacheReader::Init(BlockCacher& cacher, std::int64_t position, std::int64_t size,
                            std::int64_t alignmentOrigin)
{
    // Must come before m_Cacher and m_BlockSize change, since the held lock and its position
    // belong to the old store.
    UnlockCurrentBlock();
    m_Cacher = &cacher;
    m_Reading = true;
    m_AlignmentOrigin = alignmentOrigin;
    m_BlockSize = std::max(cacher.GetBlockSize(), 1);
    m_RangeStart = position;
    m_RangeEnd = EndOfRange(position, size);
    m_Corrupted = false;
    // Set before the check, so that GetPosition gives the requested start even if no block gets
    // locked.
    m_DetachedPosition = position;
    m_ZeroWidthBudget = kMaxZeroSizeElements;
    // A start outside the store locks nothing: the cursor is corrupted from the start.
    if (!CheckRange(position, 0))
        return;
    LockBlockAt(position);
}

void BlockCacheReader::ReadSlow(void* destination, std::int64_t size)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    std::int64_t position = GetPosition();
    // All or nothing: if part of the request lies outside the range, the whole destination is
    // zeroed.
    if (!CheckRange(position, size))
    {
        if (size > 0)
            std::memset(out, 0, static_cast<std::size_t>(size));
        return;
    }
    std::int64_t remaining = size;
    while (remaining > 0)
    {
        // Moves to the next block once the current one is used up. With blocks of 1000, 300 bytes
        // from position 900 come as 100 from block 0 and 200 from block 1.
        SeekToPosition(position);
        const std::int64_t available = m_ReadLimit - m_Current;
        if (m_Corrupted || available <= 0)
        {
            // A store shorter than it claims to be.
            std::memset(out, 0, static_cast<std::size_t>(remaining));
            return;
        }
        const std::int64_t take = std::min(remaining, available);
        std::memcpy(out, m_Current, static_cast<std::size_t>(take));
        m_Current += take;
        out += take;
        position += take;
        remaining -= take;
    }
}

void BlockCacheReader::ReadDirect(void* destination, std::int64_t size)
{
    if (size <= 0)
    {
        // Zero bytes are a no-op, while a negative size goes to CheckRange to be reported.
        if (size < 0)
            CheckRange(GetPosition(), size);
        return;
    }
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    if (m_ReadLimit - m_Current >= size)
    {
        std::memcpy(out, m_Current, static_cast<std::size_t>(size));
        m_Current += size;
        return;
    }
    std::int64_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return;
    }
    const std::int64_t end = position + size;
    // With blocks of 1000, reading 3500 bytes from 900 takes a head of 100 up to the edge, 3000
    // directly, and a tail of 400. A start already on an edge still sends its first block through
    // the cache.
    const std::int64_t boundary = (position / m_BlockSize + 1) * m_BlockSize;
    const std::int64_t head = std::min(size, boundary - position);
    ReadSlow(out, head);
    out += head;
    position += head;

    // DirectRead may not pass the store's read limit; whatever lies beyond it is left to the loop
    // below.
    const std::int64_t directEnd = std::min(m_Cacher->GetReadLimit(), end);
    const std::int64_t wholeBlocks = directEnd > position ? (directEnd - position) / m_BlockSize * m_BlockSize : 0;
    if (wholeBlocks > 0 && !m_Corrupted)
    {
        m_Cacher->DirectRead(out, position, wholeBlocks);
        out += wholeBlocks;
        position += wholeBlocks;
        // DirectRead does not move the cursor, and the ReadSlow calls below start from
        // GetPosition.
        SeekToPosition(position);
    }
    while (position < end)
    {
        const std::int64_t piece = std::min(end - position, m_BlockSize);
        ReadSlow(out, piece);
        out += piece;
        position += piece;
    }
}

const std::uint8_t* BlockCacheReader::TakeInPlaceFromStore(std::int64_t size, std::size_t alignment)
{
    const std::int64_t position = GetPosition();
    // Refuses quietly, without marking the cursor corrupted. Subtracting from m_RangeEnd avoids
    // the overflow that position + size could have.
    if (m_Corrupted || m_Cacher == nullptr || position < m_RangeStart || position > m_RangeEnd ||
        size > m_RangeEnd - position)
        return nullptr;
    const std::uint8_t* run = m_Cacher->BytesInPlace(position, size);
    // Alignment is judged by the memory address, not by the position in the store.
    if (run == nullptr || reinterpret_cast<std::uintptr_t>(run) % alignment != 0)
        return nullptr;
    SeekToPosition(position + size);
    return run;
}

void BlockCacheReader::Align4()
{
    const std::int64_t position = GetPosition();
    // With an origin of 10, position 15 is 5 bytes in, rounds up to 8 and becomes 18.
    const std::int64_t aligned = AlignedPosition(position);
    if (aligned == position)
        return;
    // Padding that crosses the read limit goes through the seek and its range check, so padding
    // past the range end corrupts the cursor.
    if (m_ReadLimit - m_Current >= aligned - position)
        m_Current += aligned - position;
    else
        SeekToPosition(aligned);
}

void BlockCacheWriter::Init(BlockCacher& cacher, std::int64_t position)
{
    UnlockCurrentBlock();
    m_Cacher = &cacher;
    m_Reading = false;
    m_AlignmentOrigin = 0;
    m_BlockSize = std::max(cacher.GetBlockSize(), 1);
    // The range stays empty because CheckRange does not consult it for a writer.
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_Corrupted = false;
    m_DetachedPosition = position;
    if (!CheckRange(position, 0))
        return;
    LockBlockAt(position);
}

void BlockCacheWriter::WriteSlow(const void* source, std::int64_t size)
{
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    std::int64_t position = GetPosition();
    if (!CheckRange(position, size))
        return;
    std::int64_t remaining = size;
    while (remaining > 0)
    {
        SeekToPosition(position);
        // Measured to the block's end rather than to m_ReadLimit, as a writer may fill bytes that
        // are not readable yet.
        const std::int64_t available = m_BlockEnd - m_Current;
        if (m_Corrupted || available <= 0)
            return;
        const std::int64_t take = std::min(remaining, available);
        std::memcpy(m_Current, in, static_cast<std::size_t>(take));
        m_Current += take;
        in += take;
        position += take;
        remaining -= take;
    }
}

void BlockCacheWriter::WriteLarge(const void* source, std::int64_t size)
{
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    while (size > 0)
    {
        // Pieces of at most one block cross at most one block edge each. The loop also ends on a
        // corrupted cursor, since size shrinks even when Write drops the bytes.
        const std::int64_t piece = std::min(size, m_BlockSize);
        Write(in, static_cast<std::size_t>(piece));
        in += piece;
        size -= piece;
    }
}

void BlockCacheWriter::Align4()
{
    const std::uint8_t zero = 0;
    // Position 13 gets three zero bytes and ends at 16. The corruption test is needed because a
    // dropped write does not advance the position, and the loop would not end.
    while (!m_Corrupted && (GetPosition() & 3) != 0)
        Write(&zero, 1);
}

bool ReadFromCacher(BlockCacher& cacher, void* destination, std::int64_t position, std::int64_t size)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    // Neither case touches the destination: zero bytes succeed, a negative size fails.
    if (size <= 0)
        return size == 0;
    if (position < 0 || EndOfRange(position, size) > cacher.GetSize())
    {
        std::memset(out, 0, static_cast<std::size_t>(size));
        return false;
    }
    const std::int64_t blockSize = std::max(cacher.GetBlockSize(), 1);
    while (size > 0)
    {
        const std::int64_t block = position / blockSize;
        std::uint8_t* begin;
        std::uint8_t* readEnd;
        std::uint8_t* end;
        cacher.LockBlock(block, begin, readEnd, end, true);
        const std::int64_t offset = position - block * blockSize;
        // Zero or negative when the readable bytes end at or before the offset, which the test on
        // take catches.
        const std::int64_t available = (readEnd - begin) - offset;
        const std::int64_t take = std::min(size, available);
        if (take <= 0)
        {
            // This early exit has to pair the lock as well. Bytes copied from earlier blocks stay;
            // just the rest is zeroed.
            cacher.UnlockBlock(block);
            std::memset(out, 0, static_cast<std::size_t>(size));
            return false;
        }
        // Copied before the unlock, since the block's pointers are to be used only while it is
        // locked.
        std::memcpy(out, begin + offset, static_cast<std::size_t>(take));
        cacher.UnlockBlock(block);
        out += take;
        position += take;
        size -= take;
    }
    return true;
}
