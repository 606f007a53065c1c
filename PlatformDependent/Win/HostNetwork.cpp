/*
 * Answers two questions about the host's IPv4 addresses: which ones its active interfaces carry,
 * and which one the system would use towards a given probe. Both functions report failure through
 * an errno value, and release the list or socket they obtained before returning.
 */
#include "PlatformDependent/Win/HostNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool ListInterfaceAddresses(std::vector<InterfaceAddress>& addresses, int& error)
{
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        error = errno;
        return false;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test must precede the read
        // of its family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr)
            continue;
        addresses.push_back({text, (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return true;
}

LocalAddressStep LocalAddressTowards(const std::string& probe, uint16_t port, std::string& local, int& error)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        error = errno;
        return LocalAddressStep::kSocket;
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    LocalAddressStep step = LocalAddressStep::kDone;
    if (inet_pton(AF_INET, probe.c_str(), &target.sin_addr) != 1)
    {
        // inet_pton returns 0 for malformed text without setting errno, so the code is supplied
        // here.
        error = EINVAL;
        step = LocalAddressStep::kConnect;
    }
    else if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0)
    {
        error = errno;
        step = LocalAddressStep::kConnect;
    }
    else
    {
        sockaddr_in bound = {};
        socklen_t length = sizeof(bound);
        char text[INET_ADDRSTRLEN] = {};
        // Connecting a datagram socket makes the system choose a route and bind a source address,
        // which getsockname then reads back.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
            inet_ntop(AF_INET, &bound.sin_addr, text, sizeof(text)) == nullptr)
        {
            error = errno;
            step = LocalAddressStep::kGetSockName;
        }
        else
            local = text;
    }
    // Each failing branch has already saved errno, which close could overwrite.
    close(fd);
    return step;
}
