#include "Runtime/Network/HostAddresses.h"

#include "PlatformDependent/Win/HostNetwork.h"
#include "Runtime/Network/SystemAddress.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
bool InterfaceAddresses(std::vector<std::string>& addresses)
{
    std::vector<InterfaceAddress> found;
    int error = 0;
    if (!ListInterfaceAddresses(found, error))
        return false;
    // Cleared only after the listing succeeds, so a failure leaves the caller's vector as it was.
    addresses.clear();
    for (const InterfaceAddress& address : found)
        if (!address.loopback)
            addresses.push_back(address.address);
    if (addresses.empty())
        for (const InterfaceAddress& address : found)
            addresses.push_back(address.address);
    return true;
}

struct HostSettings
{
    HostAddressSource source = &InterfaceAddresses;
    // A public address of a well-known resolver: the socket only takes the route to it.
    std::string probe = "8.8.8.8";
};

HostSettings& Settings()
{
    // Built on the first call, so the settings exist even when a static initialiser elsewhere sets
    // a source.
    static HostSettings settings;
    return settings;
}

// The address in host byte order, from dotted text; false for anything else.
bool HostOrder(const std::string& text, uint32_t& value)
{
    SystemAddress address;
    if (!address.SetAddress(text))
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

bool IsPrivate(uint32_t address)
{
    struct Range
    {
        uint32_t first, last;
    };
    static const Range kPrivate[] = {
        {Address(10, 0, 0, 1), Address(10, 255, 255, 254)},
        {Address(169, 254, 0, 1), Address(169, 254, 255, 254)},
        {Address(172, 16, 0, 1), Address(172, 31, 255, 254)},
        {Address(192, 168, 0, 1), Address(192, 168, 255, 254)},
    };
    for (const Range& range : kPrivate)
        if (address >= range.first && address <= range.last)
            return true;
    return address == Address(127, 0, 0, 1);
}
} // namespace

void SetHostAddressSource(HostAddressSource source)
{
    // An empty function restores the default, so the source can be called without a check.
    Settings().source = source ? std::move(source) : HostAddressSource(&InterfaceAddresses);
}

void SetLocalIPProbe(const std::string& probe)
{
    Settings().probe = probe;
}

int GetHostAddresses(char (&buffer)[kMaxHostAddresses][kHostAddressLength])
{
    // The copy below stops at 15 characters, so the zero written here in the last byte of each
    // slot ends the text.
    std::memset(buffer, 0, sizeof(buffer));
    std::vector<std::string> addresses;
    if (!Settings().source(addresses))
    {
        PrintConsole("Failed to get host by name\n");
        return 0;
    }
    int count = 0;
    for (const std::string& address : addresses)
    {
        if (count == kMaxHostAddresses)
            break;
        std::strncpy(buffer[count], address.c_str(), kHostAddressLength - 1);
        ++count;
    }
    return count;
}

bool HasPublicAddress()
{
    std::vector<std::string> addresses;
    if (!Settings().source(addresses))
    {
        PrintConsole("Failed to get host by name\n");
        return false;
    }
    for (const std::string& text : addresses)
    {
        uint32_t address = 0;
        // Text that does not parse as an address is passed over and does not count as public.
        if (HostOrder(text, address) && !IsPrivate(address))
            return true;
    }
    return false;
}

std::string GetLocalIP()
{
    std::string local = "0.0.0.0";
    int error = 0;
    switch (LocalAddressTowards(Settings().probe, 80, local, error))
    {
    case LocalAddressStep::kDone:
        break;
    case LocalAddressStep::kSocket:
        PrintConsole("GetLocalIP: Error setting socket, %d", error);
        break;
    case LocalAddressStep::kConnect:
        PrintConsole("GetLocalIP: Error during connect, %d ", error);
        break;
    case LocalAddressStep::kGetSockName:
        PrintConsole("GetLocalIP: Error using getsockname, %d ", error);
        break;
    }
    return local;
}
