#pragma once
// A block store over a byte vector, for writing objects into memory and reading them
// back. The store has a logical size of its own; writing grows the vector by blocks.

#include "Runtime/Serialize/BlockCacher.h"

#include <cstdint>
#include <string>
#include <vector>

class VectorCache : public BlockCacher
{
public:
    static constexpr int kVectorBlockSize = 256;

    explicit VectorCache(std::vector<std::uint8_t>& bytes);

    void LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                   bool forReading) override;
    void UnlockBlock(std::int64_t block) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() const override { return m_Size; }
    std::int64_t GetReadLimit() const override { return m_Size; }
    void DirectRead(void* destination, std::int64_t position, std::int64_t size) override;
    void DirectWrite(const void* source, std::int64_t position, std::int64_t size) override;
    const std::uint8_t* BytesInPlace(std::int64_t position, std::int64_t size) const override;
    int GetBlockSize() const override { return kVectorBlockSize; }
    const std::string& GetPathName() const override { return m_Path; }

    // Locks taken and not yet released.
    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<std::uint8_t>& m_Bytes;
    std::int64_t m_Size;
    int m_LockCount = 0;
    std::string m_Path = "MemoryStream";
};
