/*
 * Writes a string to a bit stream as a compressed 32-bit character count followed by its raw
 * characters, and reads it back, so both ends must use limits that agree.
 */
#include "Runtime/Network/StringCompressor.h"

#include "Runtime/Network/BitStream.h"

#include <cstdint>

namespace StringCompressor
{
void EncodeString(const std::string& text, BitStream& stream, size_t maxCharacters)
{
    const size_t length = text.size() < maxCharacters ? text.size() : maxCharacters;
    stream.WriteCompressed(uint32_t(length));
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), length);
}

bool DecodeString(std::string& text, BitStream& stream, size_t maxCharacters)
{
    text.clear();
    const size_t start = stream.GetReadOffset();
    uint32_t length = 0;
    if (!stream.ReadCompressed(length))
        return false;
    // The division rounds down: with 23 unread bits left, 23 / 8 = 2, so a length of 3 is refused.
    if (length > maxCharacters || length > stream.GetNumberOfUnreadBits() / 8)
    {
        // Rewinding and skipping to the old offset gives back the bits of the length just read.
        stream.ResetReadPointer();
        stream.IgnoreBits(start);
        return false;
    }
    text.resize(length);
    stream.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), length);
    return true;
}
} // namespace StringCompressor
