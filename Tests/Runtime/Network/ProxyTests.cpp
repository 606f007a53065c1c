// A server and clients that meet only through the test proxy on loopback: the relay set-up
// (-2 and the relay port, -1 for port 0, player -2's address), a client's join through the
// proxy and what it sends (77 without the server's address, 79 at the server), the server's
// answers behind 78, leaving and being dropped, the proxy's password, packets only the proxy
// may send refused from anyone else, and nothing contacted without a proxy address.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/TestFacilitator.h"
#include "Tests/Runtime/Network/TestProxy.h"

#include <algorithm>
#include <string>
#include <vector>

class ProxyTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        ASSERT_TRUE(m_Proxy.Start());
    }

    void TearDown() override
    {
        m_Proxy.Stop();
        m_Other.Stop();
        NetworkManagerTest::TearDown();
    }

    void PollOthers() override
    {
        m_Proxy.Poll();
        m_Other.Poll();
    }

    NetworkManager& ProxyManager(int debugLevel = 2, const std::string& proxyPassword = "")
    {
        NetworkManager& manager = MakeManager();
        manager.SetDebugLevel(debugLevel);
        manager.SetUseProxy(true);
        EXPECT_TRUE(manager.SetProxyIP("127.0.0.1"));
        manager.SetProxyPort(m_Proxy.GetPort());
        manager.SetProxyPassword(proxyPassword);
        return manager;
    }

    // A server that the proxy relays for.
    NetworkManager& ProxiedServer(const std::string& proxyPassword = "")
    {
        NetworkManager& server = ProxyManager(2, proxyPassword);
        EXPECT_EQ(server.InitializeServer(4, 0), 0);
        EXPECT_TRUE(PollUntil([&] { return Received("OnServerInitialized", -2); }));
        return server;
    }

    // A client joined to the server through the proxy, naming it by the proxy's address and
    // the relay port.
    NetworkManager& ProxiedClient(NetworkManager& server, const std::string& proxyPassword = "")
    {
        NetworkManager& client = ProxyManager(2, proxyPassword);
        const int players = server.GetConnectionCount() + 1;
        EXPECT_EQ(client.Connect(server.GetPlayerIP(-2), server.GetPlayerPort(-2), 0, ""), 0);
        EXPECT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == players; }));
        return client;
    }

    TestProxy m_Proxy;
    TestFacilitator m_Other;
};

class ProxyStateTest : public ProxyTest
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyGameObjectHierarchyImmediate(*object);
        ProxyTest::TearDown();
    }

    // Every round is a send period.
    void PollOthers() override
    {
        ProxyTest::PollOthers();
        m_Realtime += 0.1;
    }

    // A game object with a view of the ID observing its transform, made for `manager`.
    Transform& ViewedTransform(NetworkManager& manager, const NetworkViewID& id)
    {
        SetManagerInContext(ManagerContext::kNetworkManager, &manager);
        GameObject& object = CreateGameObject("Networked", "Transform", "NetworkView", nullptr);
        m_Objects.push_back(&object);
        NetworkView& view = *object.QueryComponent<NetworkView>();
        view.SetObserved(object.QueryComponent<Transform>());
        view.SetStateSynchronization(NetworkView::kUnreliable);
        view.SetViewID(id);
        view.SetEnabled(false);
        view.SetEnabled(true);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
        return *object.QueryComponent<Transform>();
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(ProxyTest, TheProxyGivesTheServerItsRelayPortOrNone)
{
    NetworkManager& server = ProxiedServer();
    EXPECT_FALSE(Received("OnServerInitialized", 0));
    EXPECT_EQ(server.GetRelayPort(), TestProxy::kFirstRelayPort);
    EXPECT_EQ(server.GetPlayerIP(-2), "127.0.0.1");
    EXPECT_EQ(server.GetPlayerPort(-2), TestProxy::kFirstRelayPort);
    EXPECT_TRUE(Logged("Sending init req. to proxy server at " + m_Proxy.GetAddress().ToString()));
    EXPECT_TRUE(Logged("Successfully initialized relay service from proxy server. Using port 40000."));

    m_Proxy.SetNoRelayPorts(true);
    NetworkManager& none = ProxyManager();
    EXPECT_EQ(none.InitializeServer(4, 0), 0);
    ASSERT_TRUE(PollUntil([&] { return Received("OnServerInitialized", -1); }));
    EXPECT_TRUE(Logged("Failed to initialize relay service from proxy server. No available ports reported."));
    EXPECT_EQ(none.GetRelayPort(), 0);
    EXPECT_TRUE(none.IsServer());
}

TEST_F(ProxyTest, AClientJoinsThroughTheProxyAndEverythingGoesThroughIt)
{
    NetworkManager& server = ProxiedServer();
    NetworkManager& client = ProxyManager();
    ASSERT_EQ(client.Connect("127.0.0.1", TestProxy::kFirstRelayPort, 0, "serverpass"), 0);
    EXPECT_TRUE(Logged("Sent connect request to proxy at " + m_Proxy.GetAddress().ToString()));
    ASSERT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    EXPECT_TRUE(Logged("Sending init req. to 127.0.0.1:40000, relayed through proxy"));
    EXPECT_TRUE(Received("OnConnectedToServer", -1));
    EXPECT_TRUE(Received("OnPlayerConnected", 1));

    // 76 names the server and carries its password; the server knows the client by the
    // address the proxy saw, and the client has the proxy as its server.
    ASSERT_EQ(m_Proxy.ClientInits().size(), 1u);
    EXPECT_EQ(m_Proxy.ClientInits()[0].server, LoopbackAddress(TestProxy::kFirstRelayPort));
    EXPECT_TRUE(m_Proxy.ClientInits()[0].hasPassword);
    EXPECT_EQ(m_Proxy.ClientInits()[0].password, "serverpass");
    EXPECT_FALSE(m_Proxy.ClientInits()[0].useNat);
    const NetworkPlayer& player = server.GetPlayers().at(0);
    EXPECT_TRUE(player.proxied);
    EXPECT_EQ(player.address, LoopbackAddress(PortOf(client)));
    EXPECT_TRUE(Logged("Registering new proxied client " + player.address.ToString()));
    EXPECT_EQ(client.GetServerAddress(), m_Proxy.GetAddress());
    EXPECT_EQ(client.GetPlayerID(), 1);

    // An RPC from the client starts with 77 and then the RPC packet, no address between.
    const size_t before = m_Proxy.ClientPackets().size();
    BitStream empty;
    ASSERT_TRUE(client.SendRPCPacket("NoSuchCall", empty, client.GetServerAddress(), RPCTimestamp::kWith, 7));
    client.GetPeer()->Flush();
    ASSERT_TRUE(PollUntil([&] { return Logged("Error receiving proxy RPC: RPC packet names an unregistered function"); }));
    ASSERT_GT(m_Proxy.ClientPackets().size(), before);
    const std::vector<uint8_t>& rpc = m_Proxy.ClientPackets()[before].data;
    ASSERT_GE(rpc.size(), 7u);
    EXPECT_EQ(rpc[0], kIDProxyClientMessage);
    EXPECT_EQ(rpc[1], kIDTimestamp);
    EXPECT_EQ(rpc[6], kIDRPC);
    RPCPacketContent content;
    EXPECT_EQ(ReadRPCPacket(rpc.data() + 1, rpc.size() - 1, content), nullptr);
    EXPECT_EQ(content.name, "NoSuchCall");
    // At the server it is 79 with the client's address and the same packet.
    const auto& relayed = m_Proxy.RelayedToServers().back().data;
    ASSERT_GE(relayed.size(), 13u);
    EXPECT_EQ(relayed[0], kIDProxyRelayedMessage);
    SystemAddress client79;
    ASSERT_TRUE(ReadRelayedClientAddress(relayed.data(), relayed.size(), client79));
    EXPECT_EQ(client79, player.address);
    EXPECT_EQ(relayed[7], kIDTimestamp);
    EXPECT_EQ(relayed[12], kIDRPC);

    // A relayed identifier the server has no use for.
    ClearReports();
    client.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    client.GetPeer()->Flush();
    ASSERT_TRUE(PollUntil([&] { return Logged("Unhandled relayed message 74 from " + player.address.ToString()); }));

    // A view-ID batch asked for through the proxy comes back through it.
    const int batchesBefore = client.GetAllocator().GetRequestedBatches();
    client.SetMinimumAllocatableViewIDs(200);
    client.AllocateViewID();
    EXPECT_GT(client.GetAllocator().GetRequestedBatches(), batchesBefore);
    ASSERT_TRUE(PollUntil([&] { return client.GetAllocator().GetRequestedBatches() == batchesBefore; }));

    // Leaving: the proxy tells the server, which lets the player go.
    client.Disconnect(200, true);
    ASSERT_TRUE(PollUntil([&] { return server.GetConnectionCount() == 0; }));
    EXPECT_TRUE(Logged("A proxied client has disconnected from this server. Player ID 1, IP " + player.address.ToString()));
    EXPECT_TRUE(Received("OnPlayerDisconnected", 1));
}

TEST_F(ProxyTest, LosingTheProxyOrItsPasswordEndsInTheMessages)
{
    m_Proxy.SetPassword("relaysecret");
    NetworkManager& server = ProxiedServer("relaysecret");

    NetworkManager& wrong = ProxyManager(2, "guess");
    ASSERT_EQ(wrong.Connect(server.GetPlayerIP(-2), server.GetPlayerPort(-2), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", kIDInvalidPassword); }));
    EXPECT_TRUE(Logged("The proxy server is using a password and has refused our connection because we did not set "
                       "it correctly."));

    NetworkManager& client = ProxiedClient(server, "relaysecret");
    m_Proxy.Drop(LoopbackAddress(PortOf(client)));
    ASSERT_TRUE(PollUntil([&] { return Received("OnDisconnectedFromServer", kIDDisconnectionNotification); }));
    EXPECT_TRUE(Logged("Lost connection to proxy server at " + m_Proxy.GetAddress().ToString()));
    EXPECT_FALSE(client.IsClient());
    ASSERT_TRUE(PollUntil([&] { return server.GetConnectionCount() == 0; }));

    // A server the proxy does not know: the proxy closes the client's connection.
    NetworkManager& lost = ProxyManager(2, "relaysecret");
    ASSERT_EQ(lost.Connect("127.0.0.1", 1, 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return m_Proxy.RefusedClients() == 1 && !lost.GetPeer()->IsConnected(m_Proxy.GetAddress()); }));

    // No password reaches the log.
    for (const std::string& message : m_Reports->Messages())
    {
        EXPECT_EQ(message.find("relaysecret"), std::string::npos) << message;
        EXPECT_EQ(message.find("guess"), std::string::npos) << message;
    }
}

TEST_F(ProxyTest, RelayedAndSetUpMessagesAreTakenOnlyFromTheProxy)
{
    NetworkManager& server = ProxiedServer();
    const SystemAddress serverAddress = LoopbackAddress(PortOf(server));
    // Another host connected to the server claims to relay a client and to give a port.
    ASSERT_TRUE(m_Other.Start());
    ASSERT_TRUE(m_Other.ConnectTo(serverAddress));
    ASSERT_TRUE(PollUntil([&] { return m_Other.IsConnected(serverAddress); }));
    ClearReports();
    m_Other.SendRaw(serverAddress, {kIDProxyServerInit, 1, 0, 0, 0, 0x39, 0x05});
    m_Other.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0, 0, 1, 0x10, 0x27, kIDClientInit, 1, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_TRUE(PollUntil([&] { return Logged("Unhandled message 80 from") && Logged("Unhandled message 79 from"); }));
    EXPECT_EQ(server.GetRelayPort(), TestProxy::kFirstRelayPort);
    EXPECT_EQ(server.GetConnectionCount(), 0);

    // From the proxy: cut packets, odd identifiers and a direct player's address are refused.
    ClearReports();
    const SystemAddress proxy = m_Proxy.GetAddress();
    const uint8_t portLow = uint8_t(PortOf(server) & 0xFF), portHigh = uint8_t(PortOf(server) >> 8);
    m_Proxy.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0});
    m_Proxy.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0, 0, 1, 0x10, 0x27, kIDTimestamp, 0, 0});
    m_Proxy.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0, 0, 1, 0x10, 0x27, kIDPlayerID});
    m_Proxy.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0, 0, 1, 0x10, 0x27, kIDClientInit, 1});
    m_Proxy.SendRaw(serverAddress, {kIDProxyRelayedMessage, 127, 0, 0, 1, portLow, portHigh, kIDDisconnectionNotification});
    m_Proxy.SendRaw(serverAddress, {kIDProxyServerInit, 1});
    ASSERT_TRUE(PollUntil([&] {
        return Logged("Unhandled relayed message 73 from 127.0.0.1:10000") &&
               Logged("Relayed client init from 127.0.0.1:10000 is truncated.") &&
               Logged("Relayed message 18 from") && Logged("Unhandled message 80 from " + proxy.ToString());
    }));
    EXPECT_TRUE(Logged("Unhandled message 79 from " + proxy.ToString()));
    EXPECT_EQ(server.GetConnectionCount(), 0);
    EXPECT_EQ(server.GetRelayPort(), TestProxy::kFirstRelayPort);
}

TEST_F(ProxyTest, WithoutAProxyAddressNothingIsContactedAndQuittingResetsTheSettings)
{
    NetworkManager& server = MakeManager();
    server.SetUseProxy(true);
    EXPECT_EQ(server.InitializeServer(4, 0), 0);
    EXPECT_TRUE(Logged("Cannot resolve proxy address"));
    EXPECT_TRUE(server.IsServer());
    EXPECT_EQ(server.GetPeer()->NumberOfConnections(), 0);

    NetworkManager& client = MakeManager();
    client.SetUseProxy(true);
    EXPECT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), -2);
    EXPECT_TRUE(Logged("Cannot resolve proxy address, make sure you are connected to the internet before connecting "
                       "to a server."));
    EXPECT_EQ(client.GetPeer()->NumberOfConnections(), 0);
    // A default host set as a setting is used.
    client.SetDefaultProxyHost("127.0.0.1");
    client.SetProxyPort(m_Proxy.GetPort());
    EXPECT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    EXPECT_TRUE(PollUntil([&] { return m_Proxy.RefusedClients() == 1; }));

    client.SetProxyPassword("secret");
    client.ShutdownOnQuit();
    EXPECT_FALSE(client.GetUseProxy());
    EXPECT_EQ(client.GetProxyAddress(), (SystemAddress{0, 10736}));
    EXPECT_EQ(client.GetProxyPassword(), "");
}

TEST_F(ProxyStateTest, StateCrossesTheProxyBothWays)
{
    NetworkManager& server = ProxiedServer();
    NetworkManager& client = ProxiedClient(server);
    // The server's view moves the client's copy through 78.
    NetworkViewID scene;
    scene.SetScene(1);
    Transform& serverOwned = ViewedTransform(server, scene);
    Transform& serverOwnedCopy = ViewedTransform(client, scene);
    serverOwned.SetPosition(Vector3f(1, 2, 3));
    ASSERT_TRUE(PollUntil([&] { return serverOwnedCopy.GetPosition() == Vector3f(1, 2, 3); }));

    // The client's own view moves the server's copy: 77 on the way out, 79 at the server
    // with the timestamp at 7 and the identifier at 12.
    SetManagerInContext(ManagerContext::kNetworkManager, &client);
    const NetworkViewID own = client.AllocateViewID();
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    ASSERT_EQ(client.GetViewIDOwner(own), client.GetPlayerID());
    Transform& clientOwned = ViewedTransform(client, own);
    Transform& clientOwnedCopy = ViewedTransform(server, own);
    clientOwned.SetPosition(Vector3f(4, 5, 6));
    ASSERT_TRUE(PollUntil([&] { return clientOwnedCopy.GetPosition() == Vector3f(4, 5, 6); }));
    const auto isState = [](uint8_t id) { return id == kIDStateUpdate || id == kIDStateUpdateInitial; };
    bool sent = false, relayed = false;
    for (const TestProxy::Packet& packet : m_Proxy.ClientPackets())
        sent = sent || (packet.data.size() > 6 && packet.data[0] == kIDProxyClientMessage &&
                        packet.data[1] == kIDTimestamp && isState(packet.data[6]));
    for (const TestProxy::Packet& packet : m_Proxy.RelayedToServers())
        relayed = relayed || (packet.data.size() > 12 && packet.data[0] == kIDProxyRelayedMessage &&
                              packet.data[7] == kIDTimestamp && isState(packet.data[12]));
    EXPECT_TRUE(sent);
    EXPECT_TRUE(relayed);
    EXPECT_TRUE(Logged("State update from client " + LoopbackAddress(PortOf(client)).ToString() + ", through proxy"));
    EXPECT_TRUE(Logged("Sending state update relay message through proxy, destination is"));
}

namespace
{
struct StampProbe
{
    bool called = false;
    uint32_t timestamp = 0;
    SystemAddress sender;
};

void RecordStamp(RPCParameters* parameters)
{
    auto& probe = *static_cast<StampProbe*>(parameters->userData);
    probe.called = true;
    probe.timestamp = parameters->remoteTimestamp;
    probe.sender = parameters->sender;
}
} // namespace

TEST_F(ProxyTest, ARelayedCallsTimestampArrivesInTheServersClock)
{
    NetworkManager& server = ProxiedServer();
    // The client's clock runs far ahead of the server's.
    NetworkManager& client = MakeManager();
    static_cast<ENetNetworkPeer*>(client.GetPeer())->AdvanceClockOrigin(100000);
    client.SetUseProxy(true);
    ASSERT_TRUE(client.SetProxyIP("127.0.0.1"));
    client.SetProxyPort(m_Proxy.GetPort());
    ASSERT_EQ(client.Connect(server.GetPlayerIP(-2), server.GetPlayerPort(-2), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    StampProbe probe;
    server.GetPeer()->RegisterAsRemoteProcedureCall("StampProbe", &RecordStamp, &probe);
    const uint32_t serverBefore = server.GetPeer()->GetTime();
    ASSERT_TRUE(client.SendRPCPacket("StampProbe", BitStream(), client.GetServerAddress(), RPCTimestamp::kWith,
                                     client.GetPeer()->GetTime()));
    client.GetPeer()->Flush();
    ASSERT_TRUE(PollUntil([&] { return probe.called; }));
    const uint32_t serverAfter = server.GetPeer()->GetTime();
    EXPECT_EQ(probe.sender, server.GetPlayers().at(0).address);
    // Each hop turned it into the next clock: it lies within the call's time on the
    // server's clock (a little slack for the offsets' estimates), not 100 s ahead.
    EXPECT_GE(int64_t(probe.timestamp), int64_t(serverBefore) - 500);
    EXPECT_LE(int64_t(probe.timestamp), int64_t(serverAfter) + 500);
}
