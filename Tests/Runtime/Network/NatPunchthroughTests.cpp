// NAT punch-through through the test facilitator on loopback: a server and a client that
// both use NAT join through it; the facilitator's failures (61, 62) end in
// "OnFailedToConnect" and are taken only from the facilitator; a server reconnects to a
// facilitator that dropped it, follows a change of facilitator and ignores the old one; the
// punch-through plugin is attached once; nothing is contacted without a facilitator address.

#include "Runtime/Network/NatPunchthrough.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/TestFacilitator.h"

#include <vector>

namespace
{
// A 61 or 62 naming the target.
std::vector<uint8_t> NatFailure(uint8_t id, const SystemAddress& target)
{
    // The identifier comes first, then the target in the form NAT messages use. The bytes are
    // copied out because the stream ends with the function.
    BitStream stream;
    stream.WriteUInt8(id);
    WriteNatAddress(stream, target);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// Adds two facilitators to the base fixture. The first runs in every test. The second is started
// only by tests that need another host or a move, but is polled and stopped in all of them.
class NatPunchthroughTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        ASSERT_TRUE(m_Facilitator.Start());
    }

    void TearDown() override
    {
        // The facilitators stop before the base fixture takes its managers down.
        m_Facilitator.Stop();
        m_OtherFacilitator.Stop();
        NetworkManagerTest::TearDown();
    }

    void PollOthers() override
    {
        m_Facilitator.Poll();
        m_OtherFacilitator.Poll();
    }

    // A manager using NAT through the facilitator.
    NetworkManager& NatManager(int debugLevel = 1)
    {
        // Address and port are set before the caller starts or connects the manager, since both of
        // those contact the facilitator.
        NetworkManager& manager = MakeManager();
        manager.SetDebugLevel(debugLevel);
        manager.SetUseNat(true);
        EXPECT_TRUE(manager.SetFacilitatorIP("127.0.0.1"));
        manager.SetFacilitatorPort(m_Facilitator.GetPort());
        return manager;
    }

    // A NAT server connected to the facilitator.
    NetworkManager& NatServer(int debugLevel = 1)
    {
        NetworkManager& server = NatManager(debugLevel);
        EXPECT_EQ(server.InitializeServer(4, 0), 0);
        // Reports are shared by all managers of a test. A second server in the same test would
        // match the first one's line at once unless the reports were cleared in between.
        EXPECT_TRUE(PollUntil([&] { return Logged("Connected to facilitator at"); }));
        return server;
    }

    TestFacilitator m_Facilitator;
    TestFacilitator m_OtherFacilitator;
};

TEST_F(NatPunchthroughTest, AServerAndAClientUsingNatJoinThroughTheFacilitator)
{
    NetworkManager& server = NatServer();
    EXPECT_TRUE(Logged("Connected to facilitator at 127.0.0.1:" + std::to_string(m_Facilitator.GetPort())));
    NetworkManager& client = NatManager();
    // Zero only says that the request is under way. The join itself comes later, once the
    // facilitator has brought both sides together.
    ASSERT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    EXPECT_TRUE(Logged("Sent connect request to facilitator at 127.0.0.1:"));
    ASSERT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    EXPECT_TRUE(Logged("Doing NAT punch through to 127.0.0.1:" + std::to_string(PortOf(server))));
    ASSERT_EQ(m_Facilitator.Requests().size(), 1u);
    // The facilitator was asked for the server by its address, and the client ends up connected to
    // that address directly.
    EXPECT_EQ(m_Facilitator.Requests()[0].target, LoopbackAddress(PortOf(server)));
    EXPECT_EQ(client.GetServerAddress(), LoopbackAddress(PortOf(server)));
    EXPECT_TRUE(Received("OnConnectedToServer", -1));

    // The client joined: losing the facilitator now leaves it with its server.
    m_Facilitator.Drop(LoopbackAddress(PortOf(client)));
    ASSERT_TRUE(PollUntil([&] { return Logged("Lost connection to NAT facilitator at"); }));
    EXPECT_TRUE(client.IsClient());
    // Losing the facilitator must not look to the game like losing the server.
    EXPECT_FALSE(Received("OnDisconnectedFromServer", kIDDisconnectionNotification));
}

TEST_F(NatPunchthroughTest, PasswordsGoWithThePunchedConnection)
{
    NetworkManager& server = NatServer();
    // The password belongs to the server, not to the facilitator, so a wrong one is refused only
    // after the punch-through has worked.
    server.SetIncomingPassword("secret");
    NetworkManager& wrong = NatManager();
    ASSERT_EQ(wrong.Connect("127.0.0.1", PortOf(server), 0, "guess"), 0);
    // The refusal arrives as the reason in the same event that NAT failures use.
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", kIDInvalidPassword); }));
    NetworkManager& right = NatManager();
    ASSERT_EQ(right.Connect("127.0.0.1", PortOf(server), 0, "secret"), 0);
    ASSERT_TRUE(PollUntil([&] { return right.IsClient(); }));
}

// Both failures run against one server in turn. The switches on the facilitator stay set, so the
// first has to be turned off before the second is tried.
TEST_F(NatPunchthroughTest, TheFacilitatorsFailuresEndInFailedToConnect)
{
    NetworkManager& server = NatServer();
    const SystemAddress serverAddress = LoopbackAddress(PortOf(server));

    // A target the facilitator does not know.
    m_Facilitator.SetTargetsUnknown(true);
    NetworkManager& unknown = NatManager();
    ASSERT_EQ(unknown.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", kIDNatTargetNotConnected); }));
    EXPECT_TRUE(Logged("NAT target " + serverAddress.ToString() + " not connected to NAT facilitator " +
                       m_Facilitator.GetAddress().ToString()));
    // The failed attempt leaves no player behind, and the server's own link to the facilitator is
    // not counted as one.
    EXPECT_EQ(server.GetConnectionCount(), 0);

    // A target the facilitator loses; the server it dropped reconnects.
    m_Facilitator.SetTargetsUnknown(false);
    // The facilitator now drops the server when a client asks for it, so client and server each
    // see a lost connection.
    m_Facilitator.SetDropTargets(true);
    NetworkManager& dropped = NatManager();
    ASSERT_EQ(dropped.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", kIDNatTargetConnectionLost); }));
    EXPECT_TRUE(Logged("Connection to target " + serverAddress.ToString() + " lost"));
    // Four accepted connections: the server, the first client, the second client, and the server
    // again after it was dropped.
    ASSERT_TRUE(PollUntil([&] { return m_Facilitator.AcceptedCount() == 4 && m_Facilitator.IsConnected(serverAddress); }));
    EXPECT_TRUE(Logged("Connection lost to NAT facilitator, reconnecting."));
    EXPECT_EQ(server.GetConnectionCount(), 0);
}

TEST_F(NatPunchthroughTest, NatFailuresAreTakenOnlyFromTheFacilitator)
{
    NetworkManager& server = NatServer();
    const SystemAddress serverAddress = LoopbackAddress(PortOf(server));
    // Another host connected to the server sends what only the facilitator may.
    ASSERT_TRUE(m_OtherFacilitator.Start());
    // Connects to the server like any other peer, so its messages do arrive but come from the
    // wrong address.
    ASSERT_TRUE(m_OtherFacilitator.ConnectTo(serverAddress));
    ASSERT_TRUE(PollUntil([&] { return m_OtherFacilitator.IsConnected(serverAddress); }));
    for (uint8_t id : {kIDNatTargetNotConnected, kIDNatTargetConnectionLost})
    {
        // Cleared in each pass, so that a report from the first identifier cannot satisfy the
        // checks for the second.
        ClearReports();
        m_OtherFacilitator.SendRaw(serverAddress, NatFailure(id, serverAddress));
        ASSERT_TRUE(PollUntil([&] { return Logged("Unhandled message " + std::to_string(id) + " from"); }));
        EXPECT_FALSE(Received("OnFailedToConnect", id));
    }
    // From the facilitator a cut one is refused, a whole one taken.
    ClearReports();
    // The message ends inside the target address. It is then reported as unhandled, although the
    // sender is the right one.
    m_Facilitator.SendRaw(serverAddress, {kIDNatTargetNotConnected, 127, 0});
    ASSERT_TRUE(PollUntil([&] { return Logged("Unhandled message 61 from"); }));
    EXPECT_FALSE(Received("OnFailedToConnect", kIDNatTargetNotConnected));
    // The server never asked for port 4000. A complete failure from the facilitator is taken at
    // its word, and the log names the target from the message.
    m_Facilitator.SendRaw(serverAddress, NatFailure(kIDNatTargetConnectionLost, LoopbackAddress(4000)));
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", kIDNatTargetConnectionLost); }));
    EXPECT_TRUE(Logged("Connection to target 127.0.0.1:4000 lost"));
}

TEST_F(NatPunchthroughTest, AServerMovesToANewFacilitatorAndIgnoresTheOldOne)
{
    NetworkManager& server = NatServer(2);
    const SystemAddress serverAddress = LoopbackAddress(PortOf(server));
    ASSERT_TRUE(m_OtherFacilitator.Start());
    // Changing the address on a running server moves it at once, without a restart.
    server.SetFacilitatorAddress(m_OtherFacilitator.GetAddress());
    // Waits for both halves of the move, the new link and the end of the old one; otherwise the
    // old facilitator could not connect anew below.
    ASSERT_TRUE(PollUntil([&] {
        return m_OtherFacilitator.IsConnected(serverAddress) && !m_Facilitator.IsConnected(serverAddress);
    }));
    EXPECT_EQ(server.GetNatPunchthrough().GetFacilitator(), m_OtherFacilitator.GetAddress());

    // The old facilitator comes back and leaves again: the server neither counts it as a
    // player nor reconnects to it, and takes no failure from it.
    ClearReports();
    // The old facilitator opens this connection itself, so its count of accepted connections does
    // not go up.
    ASSERT_TRUE(m_Facilitator.ConnectTo(serverAddress));
    ASSERT_TRUE(PollUntil([&] { return m_Facilitator.IsConnected(serverAddress); }));
    m_Facilitator.SendRaw(serverAddress, NatFailure(kIDNatTargetNotConnected, serverAddress));
    ASSERT_TRUE(PollUntil([&] { return Logged("Ignored message 61 from the previous facilitator"); }));
    m_Facilitator.Drop(serverAddress);
    // The drop reaches the server as message 18, the ordinary disconnect notice. Taken at face
    // value it would count as a player leaving or as a lost facilitator.
    ASSERT_TRUE(PollUntil([&] { return Logged("Ignored message 18 from the previous facilitator"); }));
    EXPECT_FALSE(Received("OnFailedToConnect", kIDNatTargetNotConnected));
    EXPECT_FALSE(Logged("reconnecting"));
    EXPECT_FALSE(Logged("A client has disconnected"));
    // Still only the server's first connection; a reconnect would have made it 2.
    EXPECT_EQ(m_Facilitator.AcceptedCount(), 1);

    // A client finds the server through the new facilitator.
    NetworkManager& client = NatManager();
    // NatManager points at the first facilitator, where the server is no longer connected.
    client.SetFacilitatorPort(m_OtherFacilitator.GetPort());
    ASSERT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
}

TEST_F(NatPunchthroughTest, ThePluginIsAttachedOnceWhileNatIsUsed)
{
    NetworkManager& manager = MakeManager();
    EXPECT_EQ(manager.GetPeer()->GetPluginCount(), 0u);
    manager.SetUseNat(true);
    // The repeated call is deliberate: a second attach would raise the plugin count to 2.
    manager.SetUseNat(true);
    EXPECT_EQ(manager.GetPeer()->GetPluginCount(), 1u);
    EXPECT_TRUE(manager.GetNatPunchthrough().IsAttached());
    manager.SetUseNat(false);
    EXPECT_EQ(manager.GetPeer()->GetPluginCount(), 0u);
    EXPECT_FALSE(manager.GetNatPunchthrough().IsAttached());
    // Turned on again so that the shutdown has a plugin to detach and a setting to reset.
    manager.SetUseNat(true);
    manager.ShutdownOnQuit();
    EXPECT_FALSE(manager.GetUseNat());
    EXPECT_EQ(manager.GetPeer()->GetPluginCount(), 0u);
    // The facilitator falls back to no address and port 50001.
    EXPECT_EQ(manager.GetFacilitatorAddress(), (SystemAddress{0, 50001}));
}

TEST_F(NatPunchthroughTest, WithoutAFacilitatorAddressNothingIsContacted)
{
    // MakeManager instead of NatManager, so that no facilitator address is set.
    NetworkManager& server = MakeManager();
    server.SetUseNat(true);
    // The server starts all the same; the missing facilitator is only logged.
    EXPECT_EQ(server.InitializeServer(4, 0), 0);
    EXPECT_TRUE(Logged("Cannot resolve facilitator address, make sure you are connected to the internet before "
                       "initializing the server with NAT punchthrough enabled"));
    EXPECT_TRUE(server.IsServer());
    NetworkManager& client = MakeManager();
    client.SetUseNat(true);
    // A client cannot go on without the facilitator, so it fails right away with -2 and opens no
    // connection.
    EXPECT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), -2);
    EXPECT_TRUE(Logged("Cannot resolve facilitator address, make sure you are connected to the internet before "
                       "connecting to a server with NAT punchthrough enabled"));
    EXPECT_EQ(client.GetPeer()->NumberOfConnections(), 0);
    EXPECT_EQ(m_Facilitator.AcceptedCount(), 0);
    // A default host set as a setting is used.
    client.SetDefaultFacilitatorHost("127.0.0.1");
    client.SetFacilitatorPort(m_Facilitator.GetPort());
    EXPECT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    // The one connection is the client's.
    EXPECT_TRUE(PollUntil([&] { return m_Facilitator.AcceptedCount() == 1; }));
}
