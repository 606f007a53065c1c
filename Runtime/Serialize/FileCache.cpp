#include "Runtime/Serialize/FileCache.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Files smaller than one block get a block of their own size, rounded up to this: a small
// file's block is then not mostly bytes the file does not have, to be allocated and zeroed.
constexpr std::int64_t kSmallFileBlockGranule = 64;

int BlockSizeForFile(int blockSize, std::int64_t fileSize)
{
    blockSize = std::max(blockSize, 1);
    if (fileSize < 0 || fileSize >= blockSize)
        return blockSize;
    const std::int64_t rounded = std::max<std::int64_t>(
        (fileSize + kSmallFileBlockGranule - 1) / kSmallFileBlockGranule * kSmallFileBlockGranule,
        kSmallFileBlockGranule);
    return static_cast<int>(std::min<std::int64_t>(rounded, blockSize));
}

// Bounds the files that file caches open for themselves, all caches together (a cache given
// an open file reads through that one, outside the pool); the persistent manager's stream
// lock serialises every use.
struct OpenFilePool
{
    struct Slot
    {
        File* file = nullptr;
        std::uint64_t stamp = 0;
    };
    Slot slots[kOpenFilePoolSize];
    std::uint64_t counter = 0;
};

OpenFilePool gOpenFilePool;

OpenFilePool::Slot* FindPoolSlot(const File* file)
{
    for (OpenFilePool::Slot& slot : gOpenFilePool.slots)
        if (slot.file == file)
            return &slot;
    return nullptr;
}

// Gives the file a slot, opening it there (and closing the least recently used file
// when the pool is full).
void MakeFileOpen(File& file, const std::string& path)
{
    const std::uint64_t stamp = ++gOpenFilePool.counter;
    if (OpenFilePool::Slot* slot = FindPoolSlot(&file))
    {
        slot->stamp = stamp;
        return;
    }
    OpenFilePool::Slot* chosen = &gOpenFilePool.slots[0];
    for (OpenFilePool::Slot& slot : gOpenFilePool.slots)
        if (slot.stamp < chosen->stamp)
            chosen = &slot;
    if (chosen->file != nullptr)
        chosen->file->Close();
    chosen->file = &file;
    chosen->stamp = stamp;
    file.Open(path, kReadPermission);
}
} // namespace

FileCache::FileCache(const std::string& path, int blockSize, int mostCachedBlocks, std::unique_ptr<File> opened)
    : m_Path(MakeAbsolutePath(path)), m_BlockSize(std::max(blockSize, 1)), m_MostCachedBlocks(mostCachedBlocks),
      m_FileSize(opened != nullptr ? opened->GetSizeWhenOpened() : GetFileSize(m_Path)), m_Opened(std::move(opened))
{
    m_BlockSize = BlockSizeForFile(m_BlockSize, m_FileSize);
}

FileCache::~FileCache()
{
    m_Blocks.clear();
    if (OpenFilePool::Slot* slot = FindPoolSlot(&m_File))
    {
        m_File.Close();
        slot->file = nullptr;
        slot->stamp = 0;
    }
}

bool FileCache::HoldsOpenFile() const
{
    return FindPoolSlot(&m_File) != nullptr;
}

std::int64_t FileCache::ReadableBytesOfBlock(std::int64_t block) const
{
    const std::int64_t readable = m_FileSize - block * m_BlockSize;
    return std::clamp<std::int64_t>(readable, 0, m_BlockSize);
}

bool FileCache::ReadFromFile(void* destination, std::int64_t position, std::int64_t size)
{
    if (size <= 0)
        return true;
    File* file = m_Opened.get();
    if (file == nullptr)
    {
        MakeFileOpen(m_File, m_Path);
        file = &m_File;
    }
    // File positions are 32-bit; larger files are refused by the file layer itself.
    bool delivered = position >= 0 && position <= INT_MAX && size <= INT_MAX - position &&
                     file->Read(static_cast<int>(position), destination, static_cast<int>(size)) == size;
    if (!delivered)
        std::memset(destination, 0, static_cast<std::size_t>(size));
    return delivered;
}

void FileCache::EvictOneBlock()
{
    // The least recently used unlocked block; the map's order gives ties to the lowest index.
    auto victim = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->second.lockCount != 0)
            continue;
        if (victim == m_Blocks.end() || it->second.useStamp < victim->second.useStamp)
            victim = it;
    }
    if (victim != m_Blocks.end())
        m_Blocks.erase(victim);
}

void FileCache::LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                          bool)
{
    auto it = m_Blocks.find(block);
    if (it == m_Blocks.end())
    {
        if (static_cast<int>(m_Blocks.size()) >= m_MostCachedBlocks)
            EvictOneBlock();
        CachedBlock cached;
        cached.data.reset(new std::uint8_t[static_cast<std::size_t>(m_BlockSize)]);
        it = m_Blocks.emplace(block, std::move(cached)).first;
        // Only what the file does not fill is zeroed: a failed read zeroes its own part.
        const std::int64_t readable = ReadableBytesOfBlock(block);
        std::uint8_t* data = it->second.data.get();
        std::memset(data + readable, 0, static_cast<std::size_t>(m_BlockSize - readable));
        if (readable > 0)
            ReadFromFile(data, block * m_BlockSize, readable);
    }
    CachedBlock& cached = it->second;
    cached.lockCount++;
    cached.useStamp = ++m_UseCounter;
    begin = cached.data.get();
    end = begin + m_BlockSize;
    readEnd = begin + ReadableBytesOfBlock(block);
}

void FileCache::UnlockBlock(std::int64_t block)
{
    auto it = m_Blocks.find(block);
    if (it == m_Blocks.end())
        return;
    if (--it->second.lockCount <= 0)
    {
        it->second.lockCount = 0;
        if (static_cast<int>(m_Blocks.size()) > m_MostCachedBlocks)
            EvictOneBlock();
    }
}

void FileCache::SetSize(std::int64_t)
{
    ErrorString("Never to be called");
}

void FileCache::DirectRead(void* destination, std::int64_t position, std::int64_t size)
{
    std::int64_t readable = size;
    if (m_FileSize - position < size)
    {
        FatalErrorReport("m_FileSize - position < size");
        readable = std::max<std::int64_t>(m_FileSize - position, 0);
        std::memset(static_cast<std::uint8_t*>(destination) + readable, 0, static_cast<std::size_t>(size - readable));
    }
    ReadFromFile(destination, position, readable);
}
