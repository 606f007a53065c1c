#pragma once
// An abstract store of fixed-size blocks through which all serialized data is read and
// written: over a file, over decompressed memory blocks, or over a byte vector.

#include <cstdint>
#include <string>

class BlockCacher
{
public:
    virtual ~BlockCacher() = default;

    // Makes the block available: its first byte, the end of its readable bytes and the
    // end of the whole block. Every lock is paired with one UnlockBlock.
    virtual void LockBlock(std::int64_t block, std::uint8_t*& begin, std::uint8_t*& readEnd, std::uint8_t*& end,
                           bool forReading) = 0;
    virtual void UnlockBlock(std::int64_t block) = 0;
    virtual void SetSize(std::int64_t size) = 0;
    virtual std::int64_t GetSize() const = 0;
    // The end of the bytes that DirectRead may copy.
    virtual std::int64_t GetReadLimit() const = 0;
    // Copies bytes without keeping them in the cache.
    virtual void DirectRead(void* destination, std::int64_t position, std::int64_t size) = 0;
    virtual void DirectWrite(const void* source, std::int64_t position, std::int64_t size) = 0;
    // The bytes [position, position + size) in place when the store holds them in one
    // piece of memory that stays put while it is read, else null.
    virtual const std::uint8_t* BytesInPlace(std::int64_t, std::int64_t) const { return nullptr; }
    virtual int GetBlockSize() const = 0;
    // A name for messages.
    virtual const std::string& GetPathName() const = 0;
};
