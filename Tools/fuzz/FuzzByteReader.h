#pragma once
// The fuzz input read front to back: each byte once, zeros past the end, so that a target
// takes as many values as it wants from an input of any length. Targets derive their own
// readers of values from it.

#include <cstddef>
#include <cstdint>
#include <vector>

class FuzzByteReader
{
public:
    FuzzByteReader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    bool More() const { return m_Offset < m_Size; }
    std::size_t Left() const { return m_Offset < m_Size ? m_Size - m_Offset : 0; }
    std::uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    // Four bytes, the first lowest.
    std::uint32_t Word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }
    void Fill(std::vector<std::uint8_t>& bytes)
    {
        for (std::uint8_t& b : bytes)
            b = Byte();
    }
    // The next `count` bytes.
    std::vector<std::uint8_t> Bytes(std::size_t count)
    {
        std::vector<std::uint8_t> bytes(count);
        Fill(bytes);
        return bytes;
    }

protected:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset = 0;
};
