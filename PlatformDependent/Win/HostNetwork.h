#pragma once
// The socket calls behind the multiplayer code's host helpers, over POSIX: the IPv4
// addresses of the interfaces that are up, and the local address a UDP socket takes when
// connected towards a probe address (nothing is sent).

#include <cstdint>
#include <string>
#include <vector>

struct InterfaceAddress
{
    // Dotted text.
    std::string address;
    bool loopback = false;
};

// False, with `error` set (errno), when the interfaces cannot be listed.
bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses, int& error);

enum class LocalAddressStep
{
    kDone,
    kSocket,
    kConnect,
    kGetSockName,
};

// The local address of a UDP socket connected to the probe; on failure the step that
// failed and its errno.
LocalAddressStep LocalAddressTowards(const std::string& probe, uint16_t port, std::string& local, int& error);
