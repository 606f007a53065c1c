/*
 * Drives network managers over loopback through starting, joining, handing out player and view
 * IDs, pausing, refusing and disconnecting. Most tests use managers on both sides and let
 * PollUntil carry the packets; three put a bare peer on one side to send what a manager would not.
 * Results are read from the managers' getters, the recorded messages and the reports. Both logs
 * keep growing through a test unless it clears them, so a step that waits for a repeated message
 * or report has to clear first.
 */
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/ViewIDValues.h"
#include "Tests/Runtime/Network/enet/LoopbackPeers.h"

#include <gtest/gtest.h>

namespace
{
SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}
} // namespace

TEST_F(NetworkManagerTest, StartFailuresReturnTheirCodes)
{
    NetworkManager& server = StartServer();
    EXPECT_TRUE(server.IsServer());
    EXPECT_TRUE(Received("OnServerInitialized", 0));
    EXPECT_EQ(server.GetPlayerID(), 0);

    // One manager makes all the failing calls, so a failed start must leave it able to try again
    // and report the next error.
    NetworkManager& other = MakeManager();
    EXPECT_EQ(other.InitializeServer(4, PortOf(server)), -2);
    EXPECT_TRUE(Logged("Failed to initialize network interface. Is the listen port already in use?"));
    // Port 0 can't clash with the running server, so here -2 comes from the connection count
    // alone.
    EXPECT_EQ(other.InitializeServer(5000, 0), -2);
    // The third argument is the local port. It is the one the server holds, so this fails with the
    // same code as listening on it.
    EXPECT_EQ(other.Connect("127.0.0.1", PortOf(server), PortOf(server), ""), -2);
    // A host that is no address and a remote port of 0 share the code -3; an empty host list below
    // has its own, -4.
    EXPECT_EQ(other.Connect("not.an.address", PortOf(server), 0, ""), -3);
    EXPECT_EQ(other.Connect("127.0.0.1", 0, 0, ""), -3);
    EXPECT_TRUE(Logged("Failed to connect. This is caused by an incorrect parameters"));
    EXPECT_EQ(other.ConnectToHosts({}, PortOf(server), 0, ""), -4);
    EXPECT_TRUE(Logged("Empty host IP list given in Connect\n"));
}

TEST_F(NetworkManagerTest, MultiAddressConnectTakesTheFirstPongOrTimesOut)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = MakeManager();
    // 127.0.0.2 answers nothing (no host listens there); 127.0.0.1 does.
    ASSERT_EQ(client.ConnectToHosts({"127.0.0.2", "127.0.0.1"}, PortOf(server), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return client.IsClient(); }));
    // On a client the only connection listed is the server, whose player ID is 0.
    EXPECT_EQ(client.GetConnectionPlayerIDs(), std::vector<int>{0});

    NetworkManager& lonely = MakeManager();
    ASSERT_EQ(lonely.ConnectToHosts({"127.0.0.2", "127.0.0.3"}, 9, 0, ""), 0);
    // The fixture's clock stands still at 1000, so this poll can't time out however slow the
    // machine is. Moving it to 1006 lets the next poll give up without a real wait.
    Poll(lonely);
    EXPECT_FALSE(Received("OnFailedToConnect", -5));
    m_Seconds += 6;
    Poll(lonely);
    EXPECT_TRUE(Received("OnFailedToConnect", -5));
    EXPECT_TRUE(Logged("Unable to connect internally to NAT target(s), no response."));
}

TEST_F(NetworkManagerTest, ConnectionLimitsFollowTheReservedSlots)
{
    NetworkManager& server = StartServer(4);
    EXPECT_EQ(server.GetPeer()->GetMaximumIncomingConnections(), 4);
    std::vector<NetworkManager*> clients;
    // JoinedClient waits for each client to be let in, so all four places are taken before the
    // fifth one tries.
    for (int i = 0; i < 4; ++i)
        clients.push_back(&JoinedClient(server));
    NetworkManager& fifth = MakeManager();
    ASSERT_EQ(fifth.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    // The refusal reaches the fifth client as a message whose value, 17, is the reason.
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", 17); }));
    EXPECT_EQ(fifth.GetPeerType(), 0);

    server.SetMaxConnections(4);
    // SetMaxConnections keeps two places on the peer beyond the number it is given: 4 + 2 = 6.
    // InitializeServer above added none, as its 4 stayed 4.
    EXPECT_EQ(server.GetPeer()->GetMaximumIncomingConnections(), 6);
    EXPECT_EQ(server.GetMaxConnections(), 4);
    server.SetMaxConnections(-1);
    // With -1 the peer's limit becomes 4, matching the four clients that joined, and the reported
    // maximum is that less the two reserved places: 4 - 2 = 2.
    EXPECT_EQ(server.GetPeer()->GetMaximumIncomingConnections(), 4);
    EXPECT_EQ(server.GetMaxConnections(), 2);
}

TEST_F(NetworkManagerTest, JoiningHandsOutPlayerIDsBatchesAndFreedIndices)
{
    NetworkManager& server = StartServer();
    NetworkManager& first = MakeManager();
    ASSERT_EQ(first.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    // Connecting until the player ID arrives.
    Poll(first);
    EXPECT_EQ(first.GetPeerType(), 0);
    ASSERT_TRUE(PollUntil([&] { return first.IsClient(); }));
    EXPECT_EQ(first.GetPlayerID(), 1);
    EXPECT_TRUE(Received("OnConnectedToServer", -1));
    EXPECT_TRUE(Received("OnPlayerConnected", 1));
    // View IDs come in batches of 50, and batch n starts at n * 50. The first client holds batches
    // 1 and 2, so its IDs run from 50 to 149, and the server names it as the owner of the last
    // one.
    EXPECT_EQ(first.AllocateViewID(), AllocatedViewID(50));
    EXPECT_EQ(server.GetViewIDOwner(AllocatedViewID(149)), 1);
    // Nothing translates addresses on loopback, so the port seen from outside is the client's own.
    EXPECT_EQ(first.GetExternalPort(), PortOf(first));

    NetworkManager& second = JoinedClient(server);
    EXPECT_EQ(second.GetPlayerID(), 2);
    EXPECT_EQ(server.GetConnectionPlayerIDs(), (std::vector<int>{1, 2}));
    // Copied now, because the server drops the entry of player 1 once that client leaves.
    const int firstIndex = server.FindPlayerByID(1)->initIndex;

    first.Disconnect(200, true);
    // Disconnect raises this message on the leaving side within the call itself; no poll is
    // needed. The server learns of it only through the polls that follow.
    EXPECT_TRUE(Received("OnDisconnectedFromServer", 18));
    ASSERT_TRUE(PollUntil([&] { return Received("OnPlayerDisconnected", 1); }));
    EXPECT_EQ(server.GetConnectionPlayerIDs(), std::vector<int>{2});

    NetworkManager& third = JoinedClient(server);
    // Player IDs go on counting and are not reused, so the newcomer is 3 and not 1. The init index
    // is reused: it takes the one that player 1 gave up.
    EXPECT_EQ(third.GetPlayerID(), 3);
    EXPECT_EQ(server.FindPlayerByID(3)->initIndex, firstIndex);

    server.Disconnect(200, true);
    ASSERT_TRUE(PollUntil([&] { return !second.IsClient() && !third.IsClient(); }));
    EXPECT_TRUE(Received("OnDisconnectedFromServer", 18));
}

TEST_F(NetworkManagerTest, PasswordsDecideWhoJoins)
{
    NetworkManager& server = StartServer(4, "letmein");
    NetworkManager& wrong = MakeManager();
    ASSERT_EQ(wrong.Connect("127.0.0.1", PortOf(server), 0, "nope"), 0);
    // A wrong password is told apart from a full server by the value: 22 here, 17 there.
    ASSERT_TRUE(PollUntil([&] { return Received("OnFailedToConnect", 22); }));
    EXPECT_EQ(server.GetConnectionCount(), 0);
    NetworkManager& right = JoinedClient(server, "letmein");
    EXPECT_TRUE(right.IsClient());
    // Both sides report into the same recorder, so this covers the server and the clients: no
    // report may quote the password.
    for (const std::string& message : m_Reports->Messages())
        EXPECT_EQ(message.find("letmein"), std::string::npos) << message;
}

TEST_F(NetworkManagerTest, PausingTheQueueLeavesLaterPacketsInOrder)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = MakeManager();
    // The recorder pauses the queue from inside OnConnectedToServer, during the client's own poll.
    // The manager in the slot at that moment is the client, so the server's queue keeps running.
    NetworkMessageRecorder::PauseQueueOnConnect() = true;
    ASSERT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return client.IsClient(); }));
    EXPECT_FALSE(client.GetMessageQueueRunning());
    // The server disconnects; the client's paused queue holds the notice.
    server.Disconnect(200, false);
    // Cleared after the server's Disconnect, so whatever that call recorded is gone and the
    // message checked at the end must come from the client.
    NetworkMessageRecorder::Messages().clear();
    // Only the client is polled. Its state must not change while the queue is paused, though the
    // notice may already have arrived.
    for (int i = 0; i < 5; ++i)
        Poll(client);
    EXPECT_TRUE(client.IsClient());
    // The held notice is handled after the queue resumes, which shows that pausing delays packets
    // and does not lose them.
    client.SetMessageQueueRunning(true);
    ASSERT_TRUE(PollUntil([&] { return !client.IsClient(); }));
    EXPECT_TRUE(Received("OnDisconnectedFromServer", 18));
}

TEST_F(NetworkManagerTest, AClientClosesIncomingConnectionsAndEndsItsPoll)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = JoinedClient(server);
    // Gives the client's peer room for one incoming connection, so that the intruder gets through
    // to the manager, which then has to turn it away.
    client.GetPeer()->SetMaximumIncomingConnections(1);
    auto intruder = StartedPeer(2);
    ASSERT_TRUE(intruder->Connect("127.0.0.1", PortOf(client), ""));
    ASSERT_TRUE(PollUntil([&] { return Logged("New incoming connection but not a server."); }));
    // Closed with a notice: before or after the intruder saw its acceptance.
    EXPECT_NE(WaitForPacket(*intruder,
                            [](const NetworkPacket& packet) {
                                return packet.data[0] == kIDDisconnectionNotification ||
                                       packet.data[0] == kIDConnectionAttemptFailed;
                            }),
              nullptr);
}

TEST_F(NetworkManagerTest, GroupsOutsideTheRangeAreRefused)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = JoinedClient(server);
    // Groups run from 0 to 31; -1 and 32 are the nearest values outside.
    for (int group : {-1, 32, 1000})
    {
        // Cleared on each round so that the count of 3 below means one report from each of the
        // three setters for this group.
        ClearReports();
        server.SetSendingGlobal(group, false);
        server.SetSendingEnabled(client.GetPlayerID(), group, false);
        server.SetReceivingEnabled(client.GetPlayerID(), group, false);
        EXPECT_EQ(m_Reports->Messages().size(), 3u) << group;
        // Cut down to five bits, -1 would become 31. Group 31 still sending shows that the refused
        // call did not land on a real group.
        EXPECT_TRUE(server.IsGroupSendingEnabled(31));
    }
    // Group 3 is valid, so the missing player 99 is what gets refused here.
    server.SetSendingEnabled(99, 3, false);
    EXPECT_TRUE(Logged("SetSendingEnabled failed because the player is not connected."));
    server.CloseConnection(99, true);
    EXPECT_TRUE(Logged("Couldn't close connection because the player is not connected."));
}

namespace
{
// Builds a player ID packet by hand: one byte for the kind, five 32-bit numbers, then one per
// batch. The third number, 7, is the player ID the client takes. The count is passed apart from
// the batches so that a test can make the two disagree. With two batches the packet has 1 + 20 + 8
// = 29 bytes.
std::vector<uint8_t> PlayerIDMessage(uint32_t batchSize, uint32_t count, std::vector<uint32_t> batches)
{
    BitStream stream;
    stream.WriteUInt8(kIDPlayerID);
    stream.WriteUInt32(1);
    stream.WriteUInt32(0);
    stream.WriteUInt32(7);
    stream.WriteUInt32(batchSize);
    stream.WriteUInt32(count);
    for (uint32_t batch : batches)
        stream.WriteUInt32(batch);
    // Copied out because the stream's buffer ends with this function.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

// A scripted server: our peer speaking the manager's packets by hand.
TEST_F(NetworkManagerTest, AClientRefusesHostilePlayerIDMessagesAndTakesOneOnce)
{
    auto scripted = StartedPeer(4, 4);
    NetworkManager& client = MakeManager();
    // The leading :: picks the free function for bare peers; inside the fixture the plain name
    // finds the member that takes a manager.
    ASSERT_EQ(client.Connect("127.0.0.1", ::PortOf(*scripted), 0, ""), 0);
    ASSERT_TRUE(PollUntil([&] { return !client.GetServerAddress().IsUnassigned(); }));
    auto init = WaitForID(*scripted, kIDClientInit);
    ASSERT_NE(init, nullptr);
    // The scripted side answers to the address the client's init came from.
    const SystemAddress target = init->sender;
    // In turn: a batch size of zero, a count far above the two batches sent, a count of one with
    // no batch behind it, and a packet cut off inside its first number.
    const std::vector<std::vector<uint8_t>> hostile = {
        PlayerIDMessage(0, 1, {1}),
        PlayerIDMessage(50, 1000000, {1, 2}),
        PlayerIDMessage(50, 1, {}),
        {kIDPlayerID, 1, 0},
    };
    for (const std::vector<uint8_t>& message : hostile)
    {
        ClearReports();
        ASSERT_TRUE(scripted->Send(message.data(), message.size(), kHighPriority, kReliableOrdered, 0, target, false));
        // The report is the sign that the client has handled the message; the peer type can be
        // checked only after that. It stays 0, so the client is still waiting and the valid
        // message below can be accepted on the same connection.
        ASSERT_TRUE(PollUntil([&] { return !m_Reports->Messages().empty(); }));
        EXPECT_EQ(client.GetPeerType(), 0);
    }
    const std::vector<uint8_t> good = PlayerIDMessage(50, 2, {3, 4});
    ASSERT_TRUE(scripted->Send(good.data(), good.size(), kHighPriority, kReliableOrdered, 0, target, false));
    ASSERT_TRUE(PollUntil([&] { return client.IsClient(); }));
    EXPECT_EQ(client.GetPlayerID(), 7);
    // The first batch is 3, so the first view ID is 3 * 50 = 150.
    EXPECT_EQ(client.AllocateViewID(), AllocatedViewID(150));

    ClearReports();
    const std::vector<uint8_t> again = PlayerIDMessage(50, 1, {9});
    ASSERT_TRUE(scripted->Send(again.data(), again.size(), kHighPriority, kReliableOrdered, 0, target, false));
    ASSERT_TRUE(PollUntil([&] { return !m_Reports->Messages().empty(); }));
    EXPECT_EQ(client.GetPlayerID(), 7);
    // Batch 9 would start at 9 * 50 = 450. The owner is reported as 0 and not 7, so the second
    // message added nothing to the client's IDs.
    EXPECT_EQ(client.GetViewIDOwner(AllocatedViewID(450)), 0);
}

// A scripted client: a second init from the same connection makes no second player, batch
// requests stop at the cap, and a batch answer sent to a server is dropped.
TEST_F(NetworkManagerTest, AServerTakesOneInitPerConnectionAndCapsBatchRequests)
{
    NetworkManager& server = StartServer();
    server.GetAllocator().SetMaxBatchesPerPlayer(3);
    auto scripted = StartedPeer(2);
    ASSERT_TRUE(scripted->Connect("127.0.0.1", PortOf(server), ""));
    ASSERT_NE(WaitForID(*scripted, kIDConnectionRequestAccepted), nullptr);
    const SystemAddress serverAddress = Loopback(PortOf(server));
    // The packet kind, then the number 1 as four bytes with the lowest first.
    const uint8_t init[5] = {kIDClientInit, 1, 0, 0, 0};
    // Both go out reliable and ordered on one channel, so the second arrives when the first has
    // already made this connection a player.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(scripted->Send(init, sizeof(init), kHighPriority, kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(PollUntil([&] { return Logged("the client is already a player"); }));
    EXPECT_EQ(server.GetConnectionPlayerIDs(), std::vector<int>{1});
    ASSERT_NE(WaitForID(*scripted, kIDPlayerID), nullptr);

    // Joining gave the player two of its three allowed batches, IDs 50 to 149. The first request
    // adds 150 to 199 and reaches the cap; the second is refused, so 200 has no owner and reads as
    // -1.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(scripted->RPC("__RPCRequestViewIDBatch", nullptr, 0, kHighPriority, kReliableOrdered, 0,
                                  serverAddress, false, false));
    ASSERT_TRUE(PollUntil([&] { return Logged("holds the most batches a player may"); }));
    EXPECT_EQ(server.GetViewIDOwner(AllocatedViewID(150)), 1);
    EXPECT_EQ(server.GetViewIDOwner(AllocatedViewID(200)), -1);

    const uint8_t batch[4] = {9, 0, 0, 0};
    // The length is in bits: 32 for the four bytes of the batch index.
    ASSERT_TRUE(scripted->RPC("__RPCReceiveViewIDBatch", batch, 32, kHighPriority, kReliableOrdered, 0, serverAddress,
                              false, false));
    ASSERT_TRUE(PollUntil([&] { return Logged("Failed receiving RPC batch index"); }));
}

TEST_F(NetworkManagerTest, ServerAndLostConnectionsAreReportedByCause)
{
    NetworkManager& server = StartServer();
    // A silent client is noticed only by timeout, so a short one keeps the test quick. The cast
    // relies on the fixture having registered the ENet peer.
    static_cast<ENetNetworkPeer*>(server.GetPeer())->SetTimeoutMs(600);
    NetworkManager& client = MakeManager();
    ASSERT_EQ(client.Connect("127.0.0.1", PortOf(server), 0, ""), 0);
    static_cast<ENetNetworkPeer*>(client.GetPeer())->SetTimeoutMs(600);
    ASSERT_TRUE(PollUntil([&] { return client.IsClient(); }));
    // The client vanishes without a word, as a killed process would.
    client.GetPeer()->CloseConnection(Loopback(PortOf(server)), false);
    ASSERT_TRUE(PollUntil([&] { return Received("OnPlayerDisconnected", 1); }));
    EXPECT_TRUE(Logged("A client has disconnected from this server. Player ID 1"));
}

TEST_F(NetworkManagerTest, AClientTopsItsViewIDsUpFromTheServer)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = JoinedClient(server);
    EXPECT_EQ(client.AllocateViewID(), AllocatedViewID(50));
    // The client starts with 100 free IDs. The first allocation finds all 100 and asks for
    // nothing; the second finds 99 and asks the server for one more batch.
    EXPECT_EQ(client.GetAllocator().GetRequestedBatches(), 0);
    EXPECT_EQ(client.AllocateViewID(), AllocatedViewID(51));
    EXPECT_EQ(client.GetAllocator().GetRequestedBatches(), 1);
    ASSERT_TRUE(PollUntil([&] { return client.GetAllocator().GetRequestedBatches() == 0; }));
    // Two of the 100 IDs were used and a batch of 50 arrived: 100 - 2 + 50 = 148.
    EXPECT_EQ(client.GetAllocator().GetAvailableCount(), 148);
    // The new batch covers 150 to 199, and both sides must name the same owner for it.
    EXPECT_EQ(server.GetViewIDOwner(AllocatedViewID(199)), 1);
    EXPECT_EQ(client.GetViewIDOwner(AllocatedViewID(199)), 1);
    // The server's own first allocation takes two batches of its own after the client's.
    EXPECT_EQ(server.AllocateViewID(), AllocatedViewID(1));
    // The client's last batch ends at 199, so the server's next one starts at 200.
    EXPECT_EQ(server.GetViewIDOwner(AllocatedViewID(200)), 0);
}

TEST_F(NetworkManagerTest, QuittingDisconnectsAndSecurityWaitsForAnIdlePeer)
{
    NetworkManager& server = StartServer();
    // On a running server this only reports; the server goes on and can still take the client
    // below.
    server.InitializeSecurity();
    EXPECT_TRUE(Logged("You may not be connected when initializing security layer."));
    NetworkManager& client = JoinedClient(server);
    // Moved off its default so that the check for 100 proves the shutdown put it back.
    server.SetMinimumAllocatableViewIDs(300);
    server.ShutdownOnQuit();
    EXPECT_EQ(server.GetPeerType(), 0);
    EXPECT_EQ(server.GetMinimumAllocatableViewIDs(), 100);
    EXPECT_EQ(server.GetPort(), 0);
    // The stopped server stays in the fixture's list and goes on being polled while the client
    // learns of the shutdown.
    ASSERT_TRUE(PollUntil([&] { return !client.IsClient(); }));
    EXPECT_TRUE(Received("OnDisconnectedFromServer", 18));

    // Secured before it starts, the server seals its connections; its clients follow.
    NetworkManager& secure = MakeManager();
    secure.InitializeSecurity();
    ASSERT_EQ(secure.InitializeServer(4, 0), 0);
    NetworkManager& follower = JoinedClient(secure);
    // Player IDs count per server, so the first client here is 1 again although an earlier server
    // handed out the same number.
    EXPECT_EQ(follower.GetPlayerID(), 1);
}
