#include "Runtime/Utilities/GUID.h"

#include <random>

GUID NewGUID()
{
    std::random_device source;
    GUID guid;
    for (std::uint32_t& word : guid.data)
        word = source();
    // Version 4 in the top bits of the third 16-bit field; variant 10 in the top bits
    // of the first byte after it.
    guid.data[1] = (guid.data[1] & 0x0FFFFFFFu) | 0x40000000u;
    guid.data[2] = (guid.data[2] & ~0xC0u) | 0x80u;
    return guid;
}

std::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
        for (int digit = 0; digit < 8; ++digit)
            text[word * 8 + digit] = kDigits[(guid.data[word] >> (4 * digit)) & 0xF];
    return text;
}
