#pragma once
// An IPv4 address and port as the peer holds them: the four address bytes in the order of
// dotted notation (as the socket layer's address value lies in memory) and the port as a
// number. The unassigned address is all ones.

#include <cstdint>
#include <string>

struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    static SystemAddress Unassigned() { return SystemAddress(); }
    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFFu && port == 0xFFFF; }

    // "a.b.c.d", or "a.b.c.d:port" with the port.
    std::string ToString(bool withPort = true) const;
    // Parses dotted text; false (address unchanged) for anything else.
    bool SetAddress(const std::string& dotted);

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress : port < other.port;
    }
};
