/*
 * Measures one ICMP echo round trip. SendIcmpEcho parses the address, opens a socket, builds and
 * checksums the request, then reads messages until an echo reply arrives or the time runs out. The
 * error output is written only when opening the sockets or sending fails, and the round trip only
 * with a reply.
 */
#include "PlatformDependent/Win/IcmpEcho.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr size_t kPayloadBytes = 56;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;

uint16_t Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (length % 2)
        sum += uint32_t(data[length - 1]) << 8;
    // Carries out of the low 16 bits are added back in: 0xFFFF + 0x0002 gives 0x10001, which folds
    // to 0x0002 and is returned inverted as 0xFFFD.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}
} // namespace

IcmpEchoResult SendIcmpEcho(const std::string& address, int timeoutMs, int& roundTripMs, int& error)
{
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return IcmpEchoResult::kBadAddress;
    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
    {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
    {
        error = errno;
        return IcmpEchoResult::kNoSocket;
    }
    uint8_t request[8 + kPayloadBytes] = {};
    const uint16_t identifier = uint16_t(getpid());
    request[0] = kEchoRequest;
    request[4] = uint8_t(identifier >> 8);
    request[5] = uint8_t(identifier);
    request[7] = 1;
    std::memset(request + 8, 'X', kPayloadBytes);
    // The checksum field must still be zero while the sum is taken; the result is then stored high
    // byte first.
    const uint16_t checksum = Checksum(request, sizeof(request));
    request[2] = uint8_t(checksum >> 8);
    request[3] = uint8_t(checksum);

    const auto start = std::chrono::steady_clock::now();
    IcmpEchoResult result = IcmpEchoResult::kNoReply;
    if (sendto(fd, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0)
        error = errno;
    else
        for (;;)
        {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // Recomputed on every pass, so skipped messages cannot extend the total wait. A
            // time-out of zero or less ends the loop before any poll.
            const int left = timeoutMs - int(elapsed.count());
            pollfd wait = {fd, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, left) <= 0)
                break;
            uint8_t reply[1024];
            const ssize_t length = recv(fd, reply, sizeof(reply), 0);
            if (length <= 0)
                break;
            // A raw socket hands the IP header over too; a datagram socket only the message.
            size_t offset = 0;
            // The low four bits of the first byte give the IP header length in 32-bit words: 0x45
            // means 5 * 4 = 20 bytes.
            if (raw)
                offset = size_t(reply[0] & 0x0F) * 4;
            // The length test comes first so that the type byte is read only from a complete
            // 8-byte ICMP header.
            if (size_t(length) < offset + 8 || reply[offset] != kEchoReply)
                continue;
            roundTripMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            result = IcmpEchoResult::kReply;
            break;
        }
    close(fd);
    return result;
}
