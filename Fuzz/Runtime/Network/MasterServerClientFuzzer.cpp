// Feeds arbitrary packets to the master-server client: on the game's peer through the
// network manager's dispatch (a server registered at the master server) and on the client's
// own peer (a host list query connected). The first input byte is unused but kept so the
// layout matches the dispatch fuzzer; then each packet is a length byte, a byte choosing
// the peer (bit 0) and the sender (bit 1: the master server or a stranger), and the bytes.
#include "Fuzz/Runtime/Network/ScriptedNetworkPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/LightweightDatabase.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
ScriptedPeer* gLastPeer = nullptr;

NetworkPeer* CreateScriptedPeer()
{
    gLastPeer = new ScriptedPeer();
    return gLastPeer;
}

SystemAddress Address(const char* ip, uint16_t port)
{
    SystemAddress address;
    address.SetAddress(ip);
    address.port = port;
    return address;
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
    ScriptedPeer& gamePeer = *gLastPeer;
    auto* master = static_cast<MasterServerInterface*>(
        CreateObjectOfClass(MasterServerInterface::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ScriptedPeer& ownPeer = *gLastPeer;
    std::time_t seconds = 1000;
    master->SetClock([&seconds] { return seconds; });
    SetManagerInContext(ManagerContext::kNetworkManager, manager);
    SetManagerInContext(ManagerContext::kMasterServerInterface, master);

    const SystemAddress masterAddress = Address("127.0.0.2", 23456);
    const SystemAddress stranger = Address("127.0.0.3", 4000);
    master->SetIPAddress("127.0.0.2");
    manager->InitializeServer(4, 0);
    master->RegisterHost("Fuzz", "Game", "comment");
    master->QueryHostList("Fuzz");
    ownPeer.Arrive(masterAddress, {kIDConnectionRequestAccepted});
    master->PollNetwork();

    FuzzedPackets packets(data, size);
    uint8_t choice = 0;
    std::vector<uint8_t> bytes;
    while (packets.Next(choice, bytes))
    {
        ScriptedPeer& peer = choice & 1 ? ownPeer : gamePeer;
        peer.Arrive(choice & 2 ? stranger : masterAddress, std::move(bytes));
        seconds += 1;
        manager->PollNetwork();
        master->PollNetwork();
        // A redirect or lost connection may have shut the own peer; it comes back for the
        // next packet as a new query would bring it.
        ownPeer.active = true;
        master->SetIPAddress("127.0.0.2");
        master->SetPort(23456);
    }
    (void)master->PollHostList();

    SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(master);
    DestroySingleObject(manager);
    return 0;
}
