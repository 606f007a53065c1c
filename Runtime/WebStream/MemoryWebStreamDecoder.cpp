/*
 * Stores a decoded stream in fixed-size blocks so that it can be read while the rest still
 * arrives. OnDecodedData splits each piece over the blocks and calls AllocateGroup on reaching a
 * block without memory; that takes the group made ahead by the preparing thread, or allocates one
 * itself, and then requests the next. The two threads hand groups over through the m_Prepare
 * fields, guarded by m_PrepareLock and signalled through one condition variable. UpdateFileList
 * and CopyFile read the finished bytes back.
 */
#include "Runtime/WebStream/MemoryWebStreamDecoder.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

MemoryWebStreamDecoder::~MemoryWebStreamDecoder()
{
    {
        // Set under the lock so that the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_PrepareLock);
        m_StopPreparing = true;
    }
    m_PrepareSignal.notify_all();
    // A group being prepared is finished first; it is freed below with one never taken.
    m_PrepareThread.WaitForExit();
    FreeLargeBlock(m_Prepared);
    // Blocks are only pointers into the groups, so memory is freed by group and never by block.
    for (std::uint8_t* group : m_Groups)
        FreeLargeBlock(group);
}

std::size_t MemoryWebStreamDecoder::GroupBytes(std::size_t group) const
{
    // With 600 blocks, group 2 starts at block 512 and holds the remaining 88, or 9,011,200 bytes.
    // The group must start inside m_Blocks, or the subtraction below wraps around.
    const std::size_t first = group * kBlocksPerGroup;
    return std::min(kBlocksPerGroup, m_Blocks.size() - first) * kBlockSize;
}

void* MemoryWebStreamDecoder::PrepareThreadEntry(void* decoder)
{
    static_cast<MemoryWebStreamDecoder*>(decoder)->PrepareThread();
    return nullptr;
}

void MemoryWebStreamDecoder::PrepareThread()
{
    std::unique_lock<std::mutex> lock(m_PrepareLock);
    for (;;)
    {
        m_PrepareSignal.wait(lock, [this] { return m_StopPreparing || m_RequestedGroup != kNoGroup; });
        if (m_StopPreparing)
            return;
        const std::size_t group = m_RequestedGroup;
        const std::size_t bytes = GroupBytes(group);
        // The request is cleared and m_Preparing set under one hold of the lock, so
        // TakePreparedGroup never sees both idle while a group is on its way.
        m_RequestedGroup = kNoGroup;
        m_Preparing = true;
        // Allocating and backing the pages is the slow part; unlocked, it does not hold up a
        // caller that needs the lock.
        lock.unlock();
        std::uint8_t* block = AllocateLargeBlock(bytes);
        PopulateLargeBlock(block, bytes);
        lock.lock();
        m_Preparing = false;
        // Nothing is overwritten here: AllocateGroup empties this slot through TakePreparedGroup
        // before it requests another group.
        m_Prepared = block;
        // Set even when the block is null, so the taker gets null for its own group and allocates
        // it itself.
        m_PreparedGroup = group;
        m_PrepareSignal.notify_all();
    }
}

void MemoryWebStreamDecoder::RequestPreparedGroup(std::size_t group)
{
    if (!m_PrepareThreadStarted)
    {
        // A start that fails is tried again with the next group requested.
        m_PrepareThread.Run(PrepareThreadEntry, this);
        m_PrepareThreadStarted = m_PrepareThread.IsRunning();
        // Without the thread every group is made where it is needed.
        if (!m_PrepareThreadStarted)
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_PrepareLock);
        m_RequestedGroup = group;
    }
    m_PrepareSignal.notify_all();
}

std::uint8_t* MemoryWebStreamDecoder::TakePreparedGroup(std::size_t group)
{
    if (!m_PrepareThreadStarted)
        return nullptr;
    std::unique_lock<std::mutex> lock(m_PrepareLock);
    // Both conditions are needed: a request may still be waiting for the thread to pick it up, or
    // be in the middle of its allocation.
    m_PrepareSignal.wait(lock, [this] { return !m_Preparing && m_RequestedGroup == kNoGroup; });
    std::uint8_t* block = m_Prepared;
    const bool match = m_PreparedGroup == group;
    m_Prepared = nullptr;
    m_PreparedGroup = kNoGroup;
    lock.unlock();
    if (match)
        return block;
    // Groups fill in order, so a group prepared for another index is never needed.
    FreeLargeBlock(block);
    return nullptr;
}

bool MemoryWebStreamDecoder::AllocateGroup(std::size_t index)
{
    const std::size_t group = index / kBlocksPerGroup;
    const std::size_t first = group * kBlocksPerGroup;
    std::uint8_t* block = nullptr;
    try
    {
        // Room for the pointer is reserved before the block exists, so push_back below cannot
        // throw and lose the block.
        m_Groups.reserve(m_Groups.size() + 1);
        // The prepared group, else one made here (also when preparing it ran out of memory).
        block = TakePreparedGroup(group);
        if (block == nullptr)
            block = AllocateLargeBlock(GroupBytes(group));
    }
    catch (const std::bad_alloc&)
    {
    }
    if (block == nullptr)
        return false;
    m_Groups.push_back(block);
    // The whole group's pointers are set at once. Block 300 belongs to group 1, which starts at
    // block 256, so it lies 44 * 102400 = 4,505,600 bytes into the group.
    for (std::size_t i = 0; i < GroupBytes(group) / kBlockSize; ++i)
        m_Blocks[first + i] = block + i * kBlockSize;
    if (first + kBlocksPerGroup < m_Blocks.size())
        RequestPreparedGroup(group + 1);
    return true;
}

void MemoryWebStreamDecoder::OnDecodedData(std::size_t count)
{
    if (m_Blocks.empty())
    {
        // The extra block gives a position equal to the total a valid index: 204,800 bytes make 3
        // entries. The vector is sized only once, so the array GetBlocks returns does not move
        // during decoding.
        const std::size_t blocks = GetTotal() / kBlockSize + 1;
        try
        {
            m_Blocks.assign(blocks, nullptr);
        }
        catch (const std::bad_alloc&)
        {
            PrintConsole("Could not allocate decompress buffer blocks array (size %d)\n", int(GetTotal()));
            SetError(kWebStreamErrorDecompression);
            return;
        }
    }
    std::size_t position = GetPosition();
    const std::uint8_t* from = Window();
    while (count > 0)
    {
        const std::size_t index = position / kBlockSize;
        const std::size_t offset = position % kBlockSize;
        if (m_Blocks[index] == nullptr && !AllocateGroup(index))
        {
            PrintConsole("Could not allocate small decompress buffer block (size %d)\n", int(kBlockSize));
            SetError(kWebStreamErrorDecompression);
            return;
        }
        // A piece ends at its block's end: the next block may lie in another group.
        const std::size_t piece = std::min(count, kBlockSize - offset);
        // A piece of 1000 bytes at position 102,000 puts 400 at the end of block 0 and 600 at the
        // start of block 1.
        CopyIntoLargeBlock(m_Blocks[index] + offset, from, piece);
        from += piece;
        position += piece;
        count -= piece;
    }
}

bool MemoryWebStreamDecoder::AddFile(const std::string& name, std::int64_t offset, std::int64_t end)
{
    // A file still arriving is passed over without failing the directory read: one ending at 5000
    // is skipped at position 4000 and listed by a later UpdateFileList.
    if (std::int64_t(GetPosition()) >= end)
        m_Files[name] = WebStreamFile{offset, end};
    return true;
}

bool MemoryWebStreamDecoder::UpdateFileList()
{
    // Blocks exist once the decoding thread has published a position above 0.
    if (GetPosition() == 0 || m_Blocks[0] == nullptr)
        return ReadDirectory(nullptr, 0);
    // Only decoded bytes are offered: 30,000 at position 30,000, and the full first block from
    // 102,400 on.
    return ReadDirectory(m_Blocks[0], std::min<std::size_t>(GetPosition(), kBlockSize));
}

bool MemoryWebStreamDecoder::CopyFile(const std::string& name, std::string& bytes) const
{
    const auto found = m_Files.find(name);
    if (found == m_Files.end())
        return false;
    // Cleared only after the lookup, so an unlisted name leaves the caller's string as it was.
    bytes.clear();
    for (std::int64_t at = found->second.offset; at < found->second.end;)
    {
        const std::size_t index = std::size_t(at) / kBlockSize;
        const std::size_t offset = std::size_t(at) % kBlockSize;
        // A file from 100,000 to 210,000 is joined from pieces of 2,400, 102,400 and 5,200 bytes.
        // Its blocks all exist, because a file is listed only after its last byte is decoded.
        const std::size_t piece = std::min<std::size_t>(kBlockSize - offset, std::size_t(found->second.end - at));
        bytes.append(reinterpret_cast<const char*>(m_Blocks[index] + offset), piece);
        at += std::int64_t(piece);
    }
    return true;
}
