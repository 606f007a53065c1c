#pragma once
// The block store over a file on disk: a few cached blocks, and the file held open
// through a pool that all file caches share.

#include "Runtime/Serialize/BlockCacher.h"
#include "PlatformDependent/Win/File.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The number of files that all file caches together keep open.
constexpr int kOpenFilePoolSize = 5;

class FileCache : public BlockCacher
{
public:
    // `opened`, when given, is the same file already open for reading: the cache takes its
    // size from it and reads through it for as long as it lives, outside the pool (its
    // opener chose to hold it open), sparing a second open.
    // A file smaller than `blockSize` is held in one block of about its own size.
    FileCache(const std::string& path, int blockSize, int mostCachedBlocks, std::unique_ptr<File> opened = nullptr);
    ~FileCache() override;

    void LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                   bool forReading) override;
    void UnlockBlock(std::int64_t block) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() const override { return m_FileSize; }
    std::int64_t GetReadLimit() const override { return m_FileSize; }
    void DirectRead(void* destination, std::int64_t position, std::int64_t size) override;
    void DirectWrite(const void*, std::int64_t, std::int64_t) override {}
    int GetBlockSize() const override { return m_BlockSize; }
    const std::string& GetPathName() const override { return m_Path; }

    // Introspection for tests and diagnostics.
    bool IsBlockCached(std::int64_t block) const { return m_Blocks.count(block) != 0; }
    std::size_t CachedBlockCount() const { return m_Blocks.size(); }
    // Whether the cache holds a slot of the pool.
    bool HoldsOpenFile() const;

private:
    struct CachedBlock
    {
        std::unique_ptr<std::uint8_t[]> data;
        int lockCount = 0;
        std::uint64_t useStamp = 0;
    };

    void EvictOneBlock();
    std::int64_t ReadableBytesOfBlock(std::int64_t block) const;
    // Reads through the open-file pool; false (and zeros) when the file could not deliver.
    bool ReadFromFile(void* destination, std::int64_t position, std::int64_t size);

    std::string m_Path;
    int m_BlockSize;
    int m_MostCachedBlocks;
    std::int64_t m_FileSize;
    std::uint64_t m_UseCounter = 0;
    File m_File;
    std::unique_ptr<File> m_Opened;
    std::map<std::int64_t, CachedBlock> m_Blocks;
};
