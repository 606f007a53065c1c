// Feeds arbitrary packets to a network manager that uses NAT punch-through, as a server
// (connected to its facilitator) or as a client (joining through it), and to the peer of
// its connection tester while a NAT test runs. The first input byte picks the role and
// whether a test runs; then each packet is a length byte, a byte choosing the sender (the
// facilitator, the server, the tester server or a stranger) and whether it reaches the
// tester's peer, and the bytes. The whole-second clock moves on with every packet, so
// time-outs and the hold of a failed test are reached too.
#include "Fuzz/Runtime/Network/ScriptedNetworkPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/HostAddresses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
std::vector<ScriptedPeer*> gPeers;

NetworkPeer* CreateScriptedPeer()
{
    gPeers.push_back(new ScriptedPeer());
    return gPeers.back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartObjectModelForTests();
    RegisterNetworkPeerCreator(&CreateScriptedPeer);
    // No public address: the tester takes the NAT road.
    SetHostAddressSource([](std::vector<std::string>& addresses) {
        addresses = {"127.0.0.1"};
        return true;
    });
    gPeers.clear();
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    std::time_t seconds = 1000;
    manager->SetClocks([] { return 0.0; }, [&seconds] { return seconds; });
    SetManagerInContext(ManagerContext::kNetworkManager, manager);
    ScriptedPeer& game = *gPeers.front();

    const SystemAddress facilitator = LoopbackPeerAddress(5000);
    const SystemAddress server = LoopbackPeerAddress(4000);
    const SystemAddress tester = LoopbackPeerAddress(6000);
    const SystemAddress senders[4] = {facilitator, server, tester, LoopbackPeerAddress(4001)};
    manager->SetUseNat(true);
    manager->SetFacilitatorAddress(facilitator);
    manager->SetConnectionTesterAddress(tester);
    ScriptedPeer* testerPeer = gPeers.size() > 1 ? gPeers.back() : nullptr;
    if (data[0] & 1)
    {
        manager->InitializeServer(4, 0);
        game.Arrive(facilitator, {kIDConnectionRequestAccepted});
    }
    else
    {
        manager->Connect("127.0.0.1", server.port, 0, "");
        game.Arrive(facilitator, {kIDConnectionRequestAccepted});
    }
    if (data[0] & 2)
        manager->TestConnection(true, true);
    manager->PollNetwork();

    FuzzedPackets packets(data, size);
    uint8_t choice = 0;
    std::vector<uint8_t> bytes;
    while (packets.Next(choice, bytes))
    {
        ScriptedPeer& target = (choice & 4) && testerPeer != nullptr ? *testerPeer : game;
        target.Arrive(senders[choice & 3], std::move(bytes));
        if (choice & 8)
            seconds += 4;
        if (choice & 16)
            manager->TestConnection((choice & 32) != 0, (choice & 64) != 0);
        manager->PollNetwork();
        manager->SetMessageQueueRunning(true);
    }

    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
    SetHostAddressSource(nullptr);
    return 0;
}
