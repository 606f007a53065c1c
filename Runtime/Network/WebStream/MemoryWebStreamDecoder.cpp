/*
 * Stores decoded bytes in a table of fixed-size blocks that is sized once and filled in as the
 * bytes arrive. OnDecodedData copies each batch to its place and has AllocateGroup back a missing
 * block together with its neighbours. AddFile records the byte range of a finished file, and
 * CopyFile later gathers that range into one string. The group pointers own the memory; the block
 * pointers only point into it.
 */
#include "Runtime/Network/WebStream/MemoryWebStreamDecoder.h"

#include "PlatformDependent/Win/LargeBlockMemory.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

MemoryWebStreamDecoder::~MemoryWebStreamDecoder()
{
    for (std::uint8_t* group : m_Groups)
        FreeLargeBlock(group);
}

bool MemoryWebStreamDecoder::AllocateGroup(std::size_t index)
{
    // Rounds down to the group's first block: index 300 gives 300 / 256 * 256 = 256. The last
    // group may be shorter: of 300 blocks it holds 44.
    const std::size_t first = index / kBlocksPerGroup * kBlocksPerGroup;
    const std::size_t count = std::min(kBlocksPerGroup, m_Blocks.size() - first);
    std::uint8_t* group = nullptr;
    try
    {
        // Reserving first means the push_back below cannot throw and lose a group that was just
        // allocated.
        m_Groups.reserve(m_Groups.size() + 1);
        group = AllocateLargeBlock(count * kBlockSize);
    }
    catch (const std::bad_alloc&)
    {
    }
    if (group == nullptr)
        return false;
    m_Groups.push_back(group);
    for (std::size_t i = 0; i < count; ++i)
        m_Blocks[first + i] = group + i * kBlockSize;
    return true;
}

void MemoryWebStreamDecoder::OnDecodedData(std::size_t count)
{
    if (m_Blocks.empty())
    {
        // The extra block covers the remainder: a total of 250000 gives 2 + 1 = 3 blocks, and a
        // total of 0 still gives one.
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
        // Bytes beyond the announced total have no block and are dropped.
        if (index >= m_Blocks.size())
            return;
        if (m_Blocks[index] == nullptr && !AllocateGroup(index))
        {
            PrintConsole("Could not allocate small decompress buffer block (size %d)\n", int(kBlockSize));
            SetError(kWebStreamErrorDecompression);
            return;
        }
        // A piece stops at the block's edge: 300 bytes at position 102300 put 100 into block 0 and
        // 200 at the start of block 1.
        const std::size_t piece = std::min(count, kBlockSize - offset);
        std::memcpy(m_Blocks[index] + offset, from, piece);
        from += piece;
        position += piece;
        count -= piece;
    }
}

bool MemoryWebStreamDecoder::AddFile(const std::string& name, std::int64_t offset, std::int64_t end)
{
    // A file that is not complete yet is passed over without an error, so a later directory pass
    // can list it.
    if (std::int64_t(GetPosition()) >= end)
        m_Files[name] = WebStreamFile{offset, end};
    return true;
}

bool MemoryWebStreamDecoder::UpdateFileList()
{
    // Blocks exist once the decoding thread has published a position above 0.
    if (GetPosition() == 0 || m_Blocks[0] == nullptr)
        return ReadDirectory(nullptr, 0);
    return ReadDirectory(m_Blocks[0], std::min<std::size_t>(GetPosition(), kBlockSize));
}

bool MemoryWebStreamDecoder::CopyFile(const std::string& name, std::string& bytes) const
{
    const auto found = m_Files.find(name);
    if (found == m_Files.end())
        return false;
    bytes.clear();
    // The end is exclusive, so an empty file gives an empty string and true.
    for (std::int64_t at = found->second.offset; at < found->second.end;)
    {
        const std::size_t index = std::size_t(at) / kBlockSize;
        const std::size_t offset = std::size_t(at) % kBlockSize;
        const std::size_t piece = std::min<std::size_t>(kBlockSize - offset, std::size_t(found->second.end - at));
        bytes.append(reinterpret_cast<const char*>(m_Blocks[index] + offset), piece);
        at += std::int64_t(piece);
    }
    return true;
}
