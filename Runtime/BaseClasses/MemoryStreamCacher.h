#pragma once
// A block store in memory: 256-byte blocks taken from an allocator, so that copying
// objects through the serialization back-ends needs no heap traffic of its own when the
// allocator is the frame block allocator.

#include "Runtime/Serialize/BlockCacher.h"
#include "Runtime/Utilities/AllocatorString.h"

#include <cstdint>
#include <string>

class MemoryStreamCacher : public BlockCacher
{
public:
    static constexpr int kBlockSize = 256;

    // The block list reserves room for that many block pointers up front.
    MemoryStreamCacher(BaseAllocator& allocator, std::size_t reservedBlocks);
    // Every block goes back to the allocator, last first, then the block list.
    ~MemoryStreamCacher() override;
    MemoryStreamCacher(const MemoryStreamCacher&) = delete;
    MemoryStreamCacher& operator=(const MemoryStreamCacher&) = delete;

    void LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                   bool forReading) override;
    void UnlockBlock(std::int64_t block) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() const override { return m_Size; }
    std::int64_t GetReadLimit() const override { return m_Size; }
    void DirectRead(void* destination, std::int64_t position, std::int64_t size) override;
    void DirectWrite(const void* source, std::int64_t position, std::int64_t size) override;
    int GetBlockSize() const override { return kBlockSize; }
    const std::string& GetPathName() const override;

    int GetLockedBlockCount() const { return m_LockedBlocks; }
    std::size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    // Blocks beyond the count go back last first; new ones come from the allocator. The
    // list doubles its capacity when it must grow.
    void ResizeBlockList(std::size_t count);

    std::int64_t m_Size;
    int m_LockedBlocks;
    BaseAllocator& m_Allocator;
    AllocatorVector<std::uint8_t*> m_Blocks;
};
