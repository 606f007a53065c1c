/*
 * Converts an IPv4 address between its packed form and dotted text, copying the bytes through
 * memory so that neither direction depends on the machine's byte order.
 */
#include "Runtime/Network/SystemAddress.h"

#include "Runtime/Utilities/FormatString.h"

#include <cstdio>
#include <cstring>

std::string SystemAddress::ToString(bool withPort) const
{
    uint8_t bytes[4];
    std::memcpy(bytes, &binaryAddress, 4);
    if (withPort)
        return FormatString("%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3], unsigned(port));
    return FormatString("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool SystemAddress::SetAddress(const std::string& dotted)
{
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(dotted.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        // Three digits can still spell 256 to 999.
        if (parts[i] > 255)
            return false;
        bytes[i] = uint8_t(parts[i]);
    }
    std::memcpy(&binaryAddress, bytes, 4);
    return true;
}
