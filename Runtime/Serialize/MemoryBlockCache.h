#pragma once
// A block store over decompressed data that lies in memory already.

#include "Runtime/Serialize/BlockCacher.h"

#include <cstdint>
#include <string>

// Over the decompressed blocks of a web-data stream, supplied as an array of block
// pointers of kMemoryBlockSize bytes each.
class MemoryBlockCache : public BlockCacher
{
public:
    static constexpr int kMemoryBlockSize = 102400;

    MemoryBlockCache(std::uint8_t** blocks, std::int64_t size);

    void LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                   bool forReading) override;
    void UnlockBlock(std::int64_t) override {}
    void SetSize(std::int64_t) override {}
    std::int64_t GetSize() const override { return m_Size; }
    std::int64_t GetReadLimit() const override { return m_Size; }
    void DirectRead(void* destination, std::int64_t position, std::int64_t size) override;
    void DirectWrite(const void*, std::int64_t, std::int64_t) override {}
    const std::uint8_t* BytesInPlace(std::int64_t position, std::int64_t size) const override;
    int GetBlockSize() const override { return kMemoryBlockSize; }
    const std::string& GetPathName() const override { return m_Path; }

private:
    std::uint8_t** m_Blocks;
    std::int64_t m_Size;
    std::int64_t m_BlockCount;
    std::string m_Path = "none";
};
