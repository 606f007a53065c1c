// Writes the seed files of the peer datagram fuzzer: a real client and server of our layer
// join on 127.0.0.1 (with each server setting), exchange packets of every kind and part, and
// each side's received datagrams are captured once. A server's capture replays to a fresh
// server, a client's (the connect ID put back as the marker) to a fresh client.
// Usage: PeerDatagramFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Network/enet/PeerDatagramFuzzTarget.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the datagrams one peer has received, in order of arrival. The observer runs on the peer's
// service thread, so the list is touched only under the mutex.
struct Capture
{
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> datagrams;

    // The returned function holds a pointer to this Capture, so it must be taken off the peer
    // before the Capture goes away.
    DatagramObserver Observer()
    {
        return [this](uint8_t* data, size_t length) {
            std::lock_guard<std::mutex> lock(mutex);
            datagrams.emplace_back(data, data + length);
        };
    }
};

// Takes the peer's packets until one starting with `id` comes, at most five seconds.
bool WaitFor(NetworkPeer& peer, uint8_t id)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Packets taken before the match are dropped, while those behind it stay queued for the
        // next wait. Callers therefore have to wait for packets in the order they come in.
        while (std::unique_ptr<NetworkPacket> packet = peer.ReceiveIgnoreRPC())
            if (!packet->data.empty() && packet->data[0] == id)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}

void WriteSeed(const std::string& path, uint8_t config, Capture& capture, const uint8_t* connectID)
{
    std::vector<uint8_t> bytes = {config};
    std::lock_guard<std::mutex> lock(capture.mutex);
    for (std::vector<uint8_t>& datagram : capture.datagrams)
    {
        if (connectID)
            ReplaceWord(datagram.data(), datagram.size(), connectID, kConnectIDMarker);
        // The zero flags byte makes the fuzzer send the datagram from the partner's socket. The
        // length goes low byte first: 300 bytes are announced as 0, 44, 1.
        bytes.push_back(0);
        bytes.push_back(uint8_t(datagram.size()));
        bytes.push_back(uint8_t(datagram.size() >> 8));
        bytes.insert(bytes.end(), datagram.begin(), datagram.end());
    }
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    else
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Sends one packet of every kind the peers exchange, with a timestamp where one goes.
void SendEveryKind(NetworkPeer& from, const SystemAddress& to)
{
    BitStream stamped;
    stamped.WriteUInt8(kIDTimestamp);
    stamped.WriteUInt32(from.GetTime());
    stamped.WriteUInt8(kIDStateUpdate);
    stamped.WriteUInt32(0x01020304);
    from.Send(stamped, kHighPriority, kUnreliableSequenced, 0, to, false);
    const uint8_t plain[] = {kIDStateUpdateInitial, 1, 2, 3};
    from.Send(plain, sizeof(plain), kHighPriority, kReliableOrdered, 0, to, false);
    from.Send(plain, sizeof(plain), kHighPriority, kReliable, 0, to, false);
    from.Send(plain, sizeof(plain), kHighPriority, kUnreliable, 0, to, false);
    const uint8_t payload[] = {7, 0, 0, 0};
    // The call goes last and reliably, since CaptureJoin waits for its kIDRPC packet on both sides
    // before it moves on.
    from.RPC("FuzzCall", payload, 32, kHighPriority, kReliableOrdered, 0, to, false, true);
    from.Flush();
}

void CaptureJoin(const std::string& folder, const std::string& name, uint8_t config)
{
    // Each run starts ENet's clock at 0 again to keep the captured sent times low; the fuzzer sets
    // its own clock to 0x4000, ahead of them.
    enet_time_set(0);
    ENetNetworkPeer server, client;
    Capture toServer, toClient;
    // Port 0 lets the system pick a free port, which is read back through GetInternalID. If either
    // peer fails to start, no seed is written for this setting.
    if (!server.Startup(4, 1, 0) || !client.Startup(1, 1, 0))
        return;
    server.SetMaximumIncomingConnections(config & kFuzzFull ? 0 : 4);
    const std::string password = config & kFuzzPassword ? "fuzz password" : "";
    server.SetIncomingPassword(password);
    if (config & kFuzzSecure)
        server.InitializeSecurity();
    server.SetOccasionalPing(config & kFuzzClockPings);
    client.SetOccasionalPing(config & kFuzzClockPings);
    // The observers must be in place before Connect: the check further down takes the server's
    // first datagram to be the connection attempt.
    server.SetDatagramObserver(toServer.Observer());
    client.SetDatagramObserver(toClient.Observer());
    const SystemAddress serverAddress = Loopback(server.GetInternalID().port);
    client.Connect("127.0.0.1", serverAddress.port, password);
    if (config & kFuzzFull)
        WaitFor(client, kIDNoFreeIncomingConnections);
    else if (WaitFor(client, kIDConnectionRequestAccepted) && WaitFor(server, kIDNewIncomingConnection))
    {
        const SystemAddress clientAddress = Loopback(client.GetInternalID().port);
        SendEveryKind(client, serverAddress);
        SendEveryKind(server, clientAddress);
        WaitFor(server, kIDRPC);
        WaitFor(client, kIDRPC);
        if (config & kFuzzClockPings)
            WaitUntil([&] { return client.GetClockSamples(serverAddress) >= 3 && server.GetClockSamples(clientAddress) >= 3; });
        client.CloseConnection(serverAddress, true);
        WaitFor(server, kIDDisconnectionNotification);
    }
    // Unconnected pings each way, the server's answered while it accepts connections.
    client.Ping("127.0.0.1", serverAddress.port, false);
    WaitFor(client, kIDPong);
    // The captures are declared after the peers and so are destroyed first; with an observer left
    // on, a peer could still call into a dead Capture.
    server.SetDatagramObserver(nullptr);
    client.SetDatagramObserver(nullptr);

    uint8_t connectID[4] = {};
    {
        // This scope releases the mutex before WriteSeed locks it again; a std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> lock(toServer.mutex);
        const std::vector<uint8_t>& attempt = toServer.datagrams.empty() ? std::vector<uint8_t>() : toServer.datagrams[0];
        // The connect ID ends at byte 44 + 4 = 48, so shorter datagrams are refused, as is the
        // empty vector that stands for an empty capture. Byte 4 follows the protocol header and
        // holds the command in its low four bits: 0x82 & 0x0F gives 2, a connect.
        if (attempt.size() < kConnectIDOffset + 4 || (attempt[4] & 0x0F) != kENetCommandConnect)
        {
            std::fprintf(stderr, "%s: the first datagram is no connection attempt\n", name.c_str());
            return;
        }
        std::memcpy(connectID, attempt.data() + kConnectIDOffset, 4);
    }
    WriteSeed(folder + "/server-" + name, config, toServer, nullptr);
    // The client chose the connect ID, so it is read from what the server received and then
    // replaced in what the client received. Bit 0 marks the input as a client's: the secure run's
    // 4 becomes 5.
    WriteSeed(folder + "/client-" + name, config | kFuzzClient, toClient, connectID);
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    CaptureJoin(folder, "plain", 0);
    CaptureJoin(folder, "password", kFuzzPassword);
    CaptureJoin(folder, "secure", kFuzzSecure);
    CaptureJoin(folder, "secure-password", kFuzzSecure | kFuzzPassword);
    CaptureJoin(folder, "full", kFuzzFull);
    CaptureJoin(folder, "clock-pings", kFuzzClockPings);
    return 0;
}
