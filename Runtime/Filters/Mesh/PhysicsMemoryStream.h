#pragma once
// A memory stream the physics kit cooks collision meshes into and reads cooked data back
// from. Over a given buffer it reads and writes inside that buffer without owning it;
// a store that does not fit moves the data into a buffer of its own. Without a buffer it
// owns one that grows with the stores. Values are stored in the machine's byte order.

#include <cstdint>

class PhysicsMemoryStream
{
public:
    // Without a buffer: an owned buffer of `size` zeroed bytes.
    explicit PhysicsMemoryStream(std::uint8_t* buffer = nullptr, std::uint32_t size = 0);
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;
    virtual ~PhysicsMemoryStream();

    // Each read yields 0 and leaves the read position where it was when the value does
    // not fit before the capacity.
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    // Copies nothing (false) when the n bytes do not fit before the capacity.
    bool ReadBuffer(void* destination, std::uint32_t n);

    // False (nothing stored) only when the buffer cannot grow: its size would pass 2^32 - 1
    // bytes or the allocation failed.
    bool StoreByte(std::uint8_t value) { return StoreBuffer(&value, sizeof value); }
    bool StoreWord(std::uint16_t value) { return StoreBuffer(&value, sizeof value); }
    bool StoreDword(std::uint32_t value) { return StoreBuffer(&value, sizeof value); }
    bool StoreFloat(float value) { return StoreBuffer(&value, sizeof value); }
    bool StoreDouble(double value) { return StoreBuffer(&value, sizeof value); }
    bool StoreBuffer(const void* data, std::uint32_t n);

    const std::uint8_t* GetBuffer() const { return m_Buffer; }
    std::uint32_t GetCapacity() const { return m_Capacity; }
    std::uint32_t GetReadPosition() const { return m_ReadPosition; }
    std::uint32_t GetWritePosition() const { return m_WritePosition; }
    // Bytes between the read position and the capacity.
    std::uint32_t GetBytesLeft() const { return m_Capacity - m_ReadPosition; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    bool m_OwnsBuffer = false;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_WritePosition = 0;
    std::uint32_t m_Capacity = 0;
    std::uint8_t* m_Buffer = nullptr;
};
