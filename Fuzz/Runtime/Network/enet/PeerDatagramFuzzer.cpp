// Sends arbitrary UDP datagrams to a started ENet peer on 127.0.0.1, from its partner's socket
// and from a stranger's: unconnected pings and pongs, ENet's own protocol, our handshake
// (malformed, or replayed from a capture so that it gets deep), sealed traffic and the
// packets of an established connection. The peer is a server (optionally with a password,
// security or no free slot) or a client that connected to the partner's socket. Each
// datagram is handled by the peer's service thread before the next one is sent.
#include "Fuzz/Runtime/Network/enet/PeerDatagramFuzzTarget.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// A UDP socket on 127.0.0.1 and a free port.
struct LoopbackSocket
{
    int fd = -1;
    uint16_t port = 0;

    LoopbackSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        timeval wait{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~LoopbackSocket()
    {
        if (fd >= 0)
            close(fd);
    }
    bool SendTo(uint16_t target, const uint8_t* data, size_t length) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(target);
        return sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
               ssize_t(length);
    }
};

// Waits (at most two seconds) until the peer's host has received `count` datagrams.
bool WaitForReceived(const std::atomic<size_t>& received, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (received.load() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

void IgnoreCall(RPCParameters*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t config = data[0];
    LoopbackSocket partner, stranger;
    if (partner.port == 0 || stranger.port == 0)
        return 0;
    // The captured datagrams carry ENet sent times from a clock that started near 0; this clock
    // runs ahead of them, so their acknowledgements are taken as ENet would take fresh ones.
    enet_time_set(0x4000);
    ENetNetworkPeer peer;
    if (!peer.Startup(4, 1, 0))
        return 0;
    peer.SetMaximumIncomingConnections(config & kFuzzFull ? 0 : 4);
    if (config & kFuzzPassword)
        peer.SetIncomingPassword("fuzz password");
    if (config & kFuzzSecure)
        peer.InitializeSecurity();
    peer.SetOccasionalPing(config & kFuzzClockPings);
    peer.RegisterAsRemoteProcedureCall("FuzzCall", &IgnoreCall, nullptr);
    std::atomic<size_t> received{0};
    peer.SetDatagramObserver([&received](uint8_t*, size_t) { ++received; });
    const uint16_t peerPort = peer.GetInternalID().port;

    uint8_t connectID[4];
    std::memcpy(connectID, kConnectIDMarker, 4);
    if (config & kFuzzClient)
    {
        if (!peer.Connect("127.0.0.1", partner.port, config & kFuzzPassword ? "fuzz password" : ""))
            return 0;
        uint8_t attempt[kFuzzMaxDatagram];
        const ssize_t length = recv(partner.fd, attempt, sizeof(attempt), 0);
        if (length >= ssize_t(kConnectIDOffset + 4) && (attempt[4] & 0x0F) == kENetCommandConnect)
            std::memcpy(connectID, attempt + kConnectIDOffset, 4);
    }

    size_t offset = 1, sent = 0;
    std::vector<uint8_t> datagram;
    while (offset + 3 <= size && sent < kFuzzMaxDatagrams)
    {
        const bool fromStranger = data[offset] & 1;
        size_t length = size_t(data[offset + 1]) | size_t(data[offset + 2]) << 8;
        offset += 3;
        length = std::min({length, size - offset, kFuzzMaxDatagram});
        datagram.assign(data + offset, data + offset + length);
        offset += length;
        if (datagram.empty())
            continue; // ENet reads nothing from an empty datagram
        ReplaceWord(datagram.data(), datagram.size(), kConnectIDMarker, connectID);
        const LoopbackSocket& from = fromStranger ? stranger : partner;
        if (!from.SendTo(peerPort, datagram.data(), datagram.size()) || !WaitForReceived(received, ++sent))
            break;
    }
    // The service thread holds the peer's lock while it handles a datagram: this waits for the last.
    peer.NumberOfConnections();
    while (std::unique_ptr<NetworkPacket> packet = peer.ReceiveIgnoreRPC())
        if (!packet->data.empty() && packet->data[0] == kIDRPC)
            peer.HandleRPCPacket(packet->data.data(), packet->data.size(), packet->sender);
    peer.Shutdown(0);
    return 0;
}
