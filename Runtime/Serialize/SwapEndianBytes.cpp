/*
 * Reverses elements one by one through memcpy, so data needs no alignment. The count is in
 * elements, not bytes: size 2 and count 3 touch 6 bytes, turning 01 02 into 02 01.
 */
#include "Runtime/Serialize/SwapEndianBytes.h"

void SwapEndianArray(void* data, int elementSize, std::size_t count)
{
    std::uint8_t* bytes = static_cast<std::uint8_t*>(data);
    if (elementSize == 2)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint16_t value;
            std::memcpy(&value, bytes + i * 2, 2);
            value = SwapEndianBytes16(value);
            std::memcpy(bytes + i * 2, &value, 2);
        }
    }
    else if (elementSize == 4)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint32_t value;
            std::memcpy(&value, bytes + i * 4, 4);
            value = SwapEndianBytes32(value);
            std::memcpy(bytes + i * 4, &value, 4);
        }
    }
}
