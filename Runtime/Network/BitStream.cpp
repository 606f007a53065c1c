/*
 * Packs values into a byte vector bit by bit and reads them back in the same order. Writers end in
 * AppendBit and readers in BitAt, each with its own bit position, so a reader has to ask for the
 * same widths in the same order as the writer used. The read position stays at or below the write
 * position, which the bounds checks rely on when they subtract the two.
 */
#include "Runtime/Network/BitStream.h"

#include <cstring>

void BitStream::Reset()
{
    m_Data.clear();
    m_WriteBits = 0;
    m_ReadBits = 0;
}

void BitStream::SetData(const uint8_t* data, size_t byteCount)
{
    m_Data.assign(data, data + byteCount);
    m_WriteBits = byteCount * 8;
    m_ReadBits = 0;
}

namespace
{
void AppendBit(std::vector<uint8_t>& data, size_t& writeBits, bool bit)
{
    // A zeroed byte is added whenever the count reaches a multiple of 8, so clear bits need no
    // store. Bit 10, for example, lands in byte 1 under the mask 0x80 >> 2 = 0x20.
    if (writeBits % 8 == 0)
        data.push_back(0);
    if (bit)
        data[writeBits / 8] |= uint8_t(0x80u >> (writeBits % 8));
    ++writeBits;
}

bool BitAt(const std::vector<uint8_t>& data, size_t bit)
{
    return (data[bit / 8] >> (7 - bit % 8)) & 1u;
}
} // namespace

void BitStream::WriteBits(const uint8_t* input, size_t bitCount, bool rightAligned)
{
    for (size_t byte = 0; bitCount > 0; ++byte)
    {
        // A right-aligned partial byte is shifted up so that the loop can take bits from bit 7
        // down in either case: five bits of 0x13 become 0x98 and go out as 10011.
        const size_t bits = bitCount < 8 ? bitCount : 8;
        // The bits of this byte to send, highest first.
        const unsigned value = rightAligned && bits < 8 ? unsigned(input[byte]) << (8 - bits) : input[byte];
        for (size_t i = 0; i < bits; ++i)
            AppendBit(m_Data, m_WriteBits, (value >> (7 - i)) & 1u);
        bitCount -= bits;
    }
}

bool BitStream::ReadBits(uint8_t* output, size_t bitCount, bool rightAligned)
{
    // Checked before anything is touched, so a failed read changes neither the output nor the
    // position.
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    if (bitCount == 0)
        return true;
    std::memset(output, 0, (bitCount + 7) / 8);
    for (size_t byte = 0; bitCount > 0; ++byte)
    {
        const size_t bits = bitCount < 8 ? bitCount : 8;
        unsigned value = 0;
        for (size_t i = 0; i < bits; ++i)
            value = (value << 1) | (BitAt(m_Data, m_ReadBits++) ? 1u : 0u);
        // The bits were gathered at the low end; for left alignment they move back up, so five
        // bits 10011 give 0x98 instead of 0x13.
        output[byte] = uint8_t(rightAligned ? value : value << (8 - bits));
        bitCount -= bits;
    }
    return true;
}

void BitStream::WriteBool(bool value)
{
    AppendBit(m_Data, m_WriteBits, value);
}

bool BitStream::ReadBool(bool& value)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    value = BitAt(m_Data, m_ReadBits++);
    return true;
}

namespace
{
void LittleEndianBytes(uint32_t value, uint8_t (&bytes)[4])
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t FromLittleEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}
} // namespace

// The width may be at most 32, the size of the byte buffer. Writing 0x1ABC in 13 bits sends 0xBC
// whole and then the low five bits of 0x1A.
void BitStream::WriteNumber(uint32_t value, size_t bitCount)
{
    uint8_t bytes[4];
    LittleEndianBytes(value, bytes);
    WriteBits(bytes, bitCount);
}

bool BitStream::ReadNumber(uint32_t& value, size_t bitCount)
{
    // Bytes beyond the width stay zero, so a narrow number comes back with its upper bits clear.
    uint8_t bytes[4] = {};
    if (bitCount > 32 || !ReadBits(bytes, bitCount))
        return false;
    value = FromLittleEndian(bytes, 4);
    return true;
}

void BitStream::WriteUInt16(uint16_t value)
{
    WriteNumber(value, 16);
}

void BitStream::WriteUInt32(uint32_t value)
{
    WriteNumber(value, 32);
}

bool BitStream::ReadUInt16(uint16_t& value)
{
    uint32_t wide = 0;
    if (!ReadNumber(wide, 16))
        return false;
    value = uint16_t(wide);
    return true;
}

bool BitStream::ReadUInt32(uint32_t& value)
{
    return ReadNumber(value, 32);
}

void BitStream::WriteFloat(float value)
{
    uint32_t bits;
    // The float travels as its bit pattern; copying the bytes avoids a numeric conversion.
    std::memcpy(&bits, &value, 4);
    WriteUInt32(bits);
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

void BitStream::WriteBytes(const uint8_t* data, size_t byteCount)
{
    WriteBits(data, byteCount * 8);
}

bool BitStream::ReadBytes(uint8_t* data, size_t byteCount)
{
    // Dividing the unread bits, rather than multiplying the byte count, keeps a huge count from
    // overflowing past the check.
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(data, byteCount * 8);
}

void BitStream::WriteCompressed(uint32_t value)
{
    uint32_t count = 0;
    // 300 is 0x12C and needs two bytes: the count 2, then 0x2C and 0x01, 19 bits in all. Zero
    // sends just the three count bits. Stopping at 4 also avoids a shift by the full 32 bits.
    while (count < 4 && (value >> (8 * count)) != 0)
        ++count;
    WriteNumber(count, 3);
    WriteNumber(value, count * 8);
}

bool BitStream::ReadCompressed(uint32_t& value)
{
    const size_t start = m_ReadBits;
    uint32_t count = 0;
    if (!ReadNumber(count, 3))
        return false;
    value = 0;
    // Three bits can hold 5 to 7, which WriteCompressed does not produce. The count has been
    // consumed by now, so the position is put back to where it was before the call.
    if (count > 4 || !ReadNumber(value, count * 8))
    {
        m_ReadBits = start;
        return false;
    }
    return true;
}

bool BitStream::IgnoreBits(size_t bitCount)
{
    if (bitCount > GetNumberOfUnreadBits())
        return false;
    m_ReadBits += bitCount;
    return true;
}
