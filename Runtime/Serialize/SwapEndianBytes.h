#pragma once
// Byte-order reversal of stored numbers (big-endian files on a little-endian machine).

#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint16_t SwapEndianBytes16(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

inline std::uint32_t SwapEndianBytes32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}

inline std::uint64_t SwapEndianBytes64(std::uint64_t value)
{
    return __builtin_bswap64(value);
}

// Reverses the bytes of any 1, 2, 4 or 8 byte value in place; 1-byte values stay.
template <class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "numbers of 1, 2, 4 or 8 bytes");
    if constexpr (sizeof(T) == 2)
    {
        std::uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = SwapEndianBytes16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = SwapEndianBytes32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = SwapEndianBytes64(bits);
        std::memcpy(&value, &bits, 8);
    }
}

// Reverses the bytes of each element of 2 or 4 bytes in place; other sizes are left alone.
void SwapEndianArray(void* data, int elementSize, std::size_t count);
