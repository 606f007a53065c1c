#pragma once
// The bit stream every multiplayer packet is built in and read back from. Fields follow
// each other bit by bit without gaps; within a byte the first bit is the highest. Numbers
// go as the bytes they are in memory (little-endian), the last byte of an odd width
// right-aligned, so a uint32 of 29 bits is its three low bytes and five low bits of the
// fourth. Every read is bounded: a read past the end fails, leaves the stream where it was
// and fills nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

class BitStream
{
public:
    BitStream() = default;
    BitStream(const uint8_t* data, size_t byteCount) { SetData(data, byteCount); }

    // Empties the stream for writing.
    void Reset();
    // Replaces the content with a copy of the bytes and reads from the start.
    void SetData(const uint8_t* data, size_t byteCount);
    void ResetReadPointer() { m_ReadBits = 0; }

    // Appends `bitCount` bits of `input`: whole bytes in order, then the low (right-aligned)
    // or high bits of the last byte.
    void WriteBits(const uint8_t* input, size_t bitCount, bool rightAligned = true);
    // Reads `bitCount` bits into `output` (ceil(bitCount / 8) bytes, cleared first); false
    // when fewer bits are left.
    bool ReadBits(uint8_t* output, size_t bitCount, bool rightAligned = true);

    void WriteBool(bool value);
    void WriteUInt8(uint8_t value) { WriteBits(&value, 8); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteFloat(float value);
    // Raw bytes, at the current bit (not aligned).
    void WriteBytes(const uint8_t* data, size_t byteCount);
    // The lowest `bitCount` bits of a number.
    void WriteNumber(uint32_t value, size_t bitCount);
    // An unsigned number in its significant bytes only: their count (3 bits, 0-4), then
    // those bytes low first.
    void WriteCompressed(uint32_t value);

    bool ReadBool(bool& value);
    bool ReadUInt8(uint8_t& value) { return ReadBits(&value, 8); }
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadFloat(float& value);
    bool ReadBytes(uint8_t* data, size_t byteCount);
    bool ReadNumber(uint32_t& value, size_t bitCount);
    bool ReadCompressed(uint32_t& value);

    // Skips bits on reading; false (nothing skipped) when fewer are left.
    bool IgnoreBits(size_t bitCount);

    size_t GetNumberOfBitsUsed() const { return m_WriteBits; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBits + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadBits; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBits - m_ReadBits; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    std::vector<uint8_t> m_Data;
    size_t m_WriteBits = 0;
    size_t m_ReadBits = 0;
};
