// Feeds arbitrary packets to a network manager that uses the proxy: as a server registered
// with it (given its relay port, with one client already joined through it) or as a client
// joining a server through it. The first input byte picks the role; then each packet is a
// length byte, a byte choosing the sender (the proxy, the proxied client's address, a direct
// player or a stranger), and the bytes. Relayed packets (79) carry client inits, RPCs of
// the manager's own names, state updates and leaving notices from any client address.
#include "Fuzz/Runtime/Network/ScriptedNetworkPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
ScriptedPeer* gPeer = nullptr;

NetworkPeer* CreateScriptedPeer()
{
    gPeer = new ScriptedPeer();
    return gPeer;
}

// 79 from the proxy: the client's address, then its packet.
std::vector<uint8_t> Relayed(const SystemAddress& client, std::vector<uint8_t> inner)
{
    BitStream stream;
    stream.WriteUInt8(kIDProxyRelayedMessage);
    WriteProxyAddress(stream, client);
    std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartObjectModelForTests();
    RegisterNetworkPeerCreator(&CreateScriptedPeer);
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    manager->SetClocks([] { return 0.0; }, [] { return std::time_t(1000); });
    SetManagerInContext(ManagerContext::kNetworkManager, manager);
    ScriptedPeer& peer = *gPeer;

    const SystemAddress proxy = LoopbackPeerAddress(7000);
    const SystemAddress proxiedClient = LoopbackPeerAddress(4500);
    const SystemAddress direct = LoopbackPeerAddress(4600);
    const SystemAddress senders[4] = {proxy, proxiedClient, direct, LoopbackPeerAddress(4700)};
    manager->SetUseProxy(true);
    manager->SetProxyIP("127.0.0.1");
    manager->SetProxyPort(proxy.port);
    if (data[0] & 1)
    {
        manager->InitializeServer(4, 0);
        peer.Arrive(proxy, {kIDConnectionRequestAccepted});
        peer.Arrive(proxy, {kIDProxyServerInit, 1, 0, 0, 0, 0x40, 0x9C});
        peer.Arrive(proxy, Relayed(proxiedClient, {kIDClientInit, 1, 0, 0, 0, 1, 0, 0, 0}));
        peer.Arrive(direct, {kIDClientInit, 1, 0, 0, 0});
    }
    else
    {
        manager->Connect("127.0.0.1", 40000, 0, (data[0] & 2) ? "server password" : "");
        peer.Arrive(proxy, {kIDConnectionRequestAccepted});
    }
    manager->PollNetwork();

    FuzzedPackets packets(data, size);
    uint8_t choice = 0;
    std::vector<uint8_t> bytes;
    while (packets.Next(choice, bytes))
    {
        // Bit 2 wraps the bytes as the proxy's relay of the proxied client.
        if (choice & 4)
            peer.Arrive(proxy, Relayed(proxiedClient, std::move(bytes)));
        else
            peer.Arrive(senders[choice & 3], std::move(bytes));
        manager->PollNetwork();
        manager->SetMessageQueueRunning(true);
    }

    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
    return 0;
}
