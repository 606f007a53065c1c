// The master-server client against the test master server on loopback: registration and
// its cells, periodic updates, host list queries, redirects, a lost master server, the own
// peer's lifetime and the master server's messages.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/HostAddresses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/TestMasterServer.h"
#include "Tests/Runtime/Network/TestProxy.h"

#include <cstring>

namespace
{
// A missing column fails the test but does not stop it; the -1 returned matches none of the counts
// or ports the tests expect.
int NumberCell(const DatabaseUpdate& update, const std::string& column)
{
    for (const DatabaseUpdateCell& cell : update.cells)
        if (cell.column == column)
            return cell.cell.number;
    ADD_FAILURE() << "no cell " << column;
    return -1;
}

// Null when the update lacks the column. The pointer leads into the update itself, so it is good
// only as long as that update stays where it is.
const DatabaseCell* FindCell(const DatabaseUpdate& update, const std::string& column)
{
    for (const DatabaseUpdateCell& cell : update.cells)
        if (cell.column == column)
            return &cell.cell;
    return nullptr;
}
} // namespace

// Puts the client under test between a test master server and the games of the base fixture. The
// base's PollUntil drives everything through PollOthers. The client finds the game through the
// context's network manager slot, which is filled only while AsGame runs, so calls that concern
// the game have to go through it. Time comes from m_Seconds and stands still until a test moves
// it.
class MasterServerTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        // The registered row and every connect stay on loopback.
        SetHostAddressSource([](std::vector<std::string>& addresses) {
            addresses = {"127.0.0.1"};
            return true;
        });
        // Has to start before the client is set up, because the client is given the port the
        // server listens on.
        ASSERT_TRUE(m_Server.Start());
        m_Master = static_cast<MasterServerInterface*>(CreateObjectOfClass(MasterServerInterface::kClassID, 0, nullptr,
                                                                           ObjectCreationMode::Registered));
        // The client reads the test's own seconds, so update rates and peer lifetimes pass without
        // waiting.
        m_Master->SetClock([this] { return m_Seconds; });
        SetManagerInContext(ManagerContext::kMasterServerInterface, m_Master);
        ASSERT_TRUE(m_Master->SetIPAddress("127.0.0.1"));
        m_Master->SetPort(m_Server.GetPort());
    }

    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context never points at a
        // dead client.
        SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
        DestroySingleObject(m_Master);
        m_Server.Stop();
        NetworkManagerTest::TearDown();
        SetHostAddressSource(nullptr);
    }

    void PollOthers() override
    {
        // The master servers are polled first and the client last, so that the client can pick up
        // in the same round what they have just sent. Before a test sets m_Game the slot simply
        // stays null.
        m_Server.Poll();
        for (TestMasterServer* other : m_OtherServers)
            other->Poll();
        AsGame([this] { m_Master->PollNetwork(); });
    }

    // Runs the work with the game's manager in its slot, as the player has it.
    template <class Work>
    void AsGame(Work work)
    {
        // The slot is set to null afterwards and not to its former value, so a nested call would
        // take the game away from the rest of the outer work.
        SetManagerInContext(ManagerContext::kNetworkManager, m_Game);
        work();
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    }

    // A game server with `clients` joined clients, registered at the test master server.
    NetworkManager& RegisteredGame(int connections, int clients, int debugLevel = 1)
    {
        NetworkManager& game = StartServer(connections);
        for (int i = 0; i < clients; ++i)
            JoinedClient(game);
        game.SetDebugLevel(debugLevel);
        // Must be set before AsGame, which puts m_Game in the slot that registration looks at.
        m_Game = &game;
        AsGame([this] { m_Master->RegisterHost("Quarn Test", "Game One", "a comment"); });
        // Waiting for the event means that the first update has arrived and been answered before
        // the caller goes on.
        EXPECT_TRUE(PollUntil([this] { return Received("OnMasterServerEvent", kRegistrationSucceeded); }));
        return game;
    }

    // Moves the clock past the update rate and polls the client once.
    void PeriodicUpdate()
    {
        m_Seconds += m_Master->GetUpdateRate() + 1;
        // Polls the client alone, not the server. An update sent here shows up in Updates only
        // after a later PollUntil.
        AsGame([this] { m_Master->PollNetwork(); });
    }

    TestMasterServer m_Server;
    // Not owned: these point at servers that live on a test's stack. A test adds a server to have
    // it polled and clears the list before the server goes away.
    std::vector<TestMasterServer*> m_OtherServers;
    MasterServerInterface* m_Master = nullptr;
    // Not owned; the base fixture made it. Null until a test has a game to register.
    NetworkManager* m_Game = nullptr;
};

TEST_F(MasterServerTest, RegistrationCountsTheServerUnlessDedicatedAndUpdatesOnlyChangedCells)
{
    NetworkManager& game = RegisteredGame(8, 3);
    ASSERT_EQ(m_Server.Updates().size(), 1u);
    const DatabaseUpdate& first = m_Server.Updates()[0];
    EXPECT_EQ(first.table, "Quarn Test");
    EXPECT_FALSE(first.hasRowID);
    ASSERT_EQ(first.cells.size(), 8u);
    const char* const columns[] = {"NAT",           "Game name", "Connected players", "Player limit", "Password protected",
                                   "IP address",    "Port",      "Comment"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(first.cells[i].column, columns[i]);
    // The three clients plus the server's own player make 4, and the 8 allowed connections plus
    // that player make 9.
    EXPECT_EQ(NumberCell(first, "Connected players"), 4);
    EXPECT_EQ(NumberCell(first, "Player limit"), 9);
    EXPECT_EQ(NumberCell(first, "Port"), game.GetPort());
    EXPECT_EQ(NumberCell(first, "NAT"), 0);
    EXPECT_EQ(NumberCell(first, "Password protected"), 0);
    const DatabaseCell* addresses = FindCell(first, "IP address");
    ASSERT_NE(addresses, nullptr);
    // One address takes 16 bytes as text with zeros behind it, so it can be compared as a C
    // string.
    ASSERT_EQ(addresses->bytes.size(), 16u);
    EXPECT_STREQ(reinterpret_cast<const char*>(addresses->bytes.data()), "127.0.0.1");
    // The master server saw the game's own peer.
    EXPECT_EQ(m_Server.UpdateSenders()[0].port, game.GetPort());
    EXPECT_EQ(m_Master->GetRowIdentifier(), 1);
    EXPECT_TRUE(Logged("Received identifier 1 from master server"));

    // A dedicated server counts only its clients; the update names the row.
    m_Master->SetDedicatedServer(true);
    // The switch to dedicated changes both counts, from 4 to 3 and from 9 to 8, so this poll has
    // something to send.
    PeriodicUpdate();
    ASSERT_TRUE(PollUntil([this] { return m_Server.Updates().size() == 2; }));
    const DatabaseUpdate& second = m_Server.Updates()[1];
    EXPECT_TRUE(second.hasRowID);
    // The row is the identifier the master server gave out at registration.
    EXPECT_EQ(second.rowID, 1u);
    EXPECT_EQ(NumberCell(second, "Connected players"), 3);
    EXPECT_EQ(NumberCell(second, "Player limit"), 8);
    EXPECT_TRUE(Logged("Sent host update to master server with identifier 1"));

    // Unchanged cells send nothing; the next change does (and arrives right after the second
    // on the same ordered channel).
    PeriodicUpdate();
    // A fourth client. The server is dedicated by now, so the count goes from 3 to 4.
    JoinedClient(game);
    PeriodicUpdate();
    ASSERT_TRUE(PollUntil([this] { return m_Server.Updates().size() >= 3; }));
    // Had the unchanged poll sent anything, that update would stand third and this check would not
    // find a count of 4 in it.
    EXPECT_EQ(NumberCell(m_Server.Updates()[2], "Connected players"), 4);
}

TEST_F(MasterServerTest, SecondRegistrationAndSecondQueryWhileConnectingAreIgnored)
{
    NetworkManager& game = StartServer(4);
    m_Game = &game;
    // All four calls run without a poll in between, so the first registration and the first query
    // are still connecting when the second ones come.
    AsGame([this] {
        m_Master->RegisterHost("Quarn Test", "First", "");
        m_Master->RegisterHost("Quarn Test", "Second", "");
        m_Master->QueryHostList("Quarn Test");
        m_Master->QueryHostList("Other Type");
    });
    ASSERT_TRUE(PollUntil([this] {
        return Received("OnMasterServerEvent", kRegistrationSucceeded) && m_Server.Queries().size() == 1;
    }));
    ASSERT_EQ(m_Server.Updates().size(), 1u);
    // The first call wins; the later one neither replaces the pending registration nor waits
    // behind it.
    EXPECT_EQ(FindCell(m_Server.Updates()[0], "Game name")->text, "First");
    EXPECT_EQ(m_Server.Queries()[0].table, "Quarn Test");
}

TEST_F(MasterServerTest, QueryListsRegisteredHostsAndRefusesMalformedAddressCells)
{
    NetworkManager& game = RegisteredGame(8, 1);
    AsGame([this] { m_Master->QueryHostList("Quarn Test"); });
    ASSERT_TRUE(PollUntil([this] { return Received("OnMasterServerEvent", kHostListReceived); }));
    std::vector<HostDataRecord> hosts = m_Master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].gameType, "Quarn Test");
    EXPECT_EQ(hosts[0].gameName, "Game One");
    EXPECT_EQ(hosts[0].comment, "a comment");
    // One client plus the server's own player.
    EXPECT_EQ(hosts[0].connectedPlayers, 2);
    EXPECT_EQ(hosts[0].playerLimit, 9);
    EXPECT_EQ(hosts[0].port, game.GetPort());
    EXPECT_EQ(hosts[0].IP, std::vector<std::string>{"127.0.0.1"});
    EXPECT_FALSE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].useNat, 0);

    // Without this the event of the first query would still be recorded, and the wait below would
    // end before the new list had come.
    NetworkMessageRecorder::Messages().clear();
    // One address fills 16 bytes, so 20 cannot be split into whole addresses.
    m_Server.SetAddressCellSize(20);
    AsGame([this] { m_Master->QueryHostList("Quarn Test"); });
    ASSERT_TRUE(PollUntil([this] { return Received("OnMasterServerEvent", kHostListReceived); }));
    EXPECT_TRUE(Logged("Malformed data inside IP information packet. Size was 20"));
    hosts = m_Master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    // A bad address cell costs the host its addresses only; the row is still listed with its port
    // and other fields.
    EXPECT_TRUE(hosts[0].IP.empty());
    EXPECT_EQ(hosts[0].port, game.GetPort());
}

TEST_F(MasterServerTest, AServerBehindTheProxyRegistersTheProxysAddressAndItsRelayPort)
{
    TestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    // Made step by step instead of with StartServer, because the proxy has to be set before the
    // server is initialized.
    NetworkManager& game = MakeManager();
    game.SetUseProxy(true);
    ASSERT_TRUE(game.SetProxyIP("127.0.0.1"));
    game.SetProxyPort(proxy.GetPort());
    ASSERT_EQ(game.InitializeServer(4, 0), 0);
    m_Game = &game;
    // The relay port is zero until the proxy has answered. Registration waits for it, since this
    // is the port that goes into the row. The proxy is polled inside the condition because
    // PollOthers does not know it.
    ASSERT_TRUE(PollUntil([&] {
        proxy.Poll();
        return game.GetRelayPort() != 0;
    }));
    AsGame([this] { m_Master->RegisterHost("Quarn Test", "Behind proxy", ""); });
    ASSERT_TRUE(PollUntil([&] {
        proxy.Poll();
        return Received("OnMasterServerEvent", kRegistrationSucceeded);
    }));
    ASSERT_EQ(m_Server.Updates().size(), 1u);
    // The relay port is registered, not the port the game listens on. Proxy and host share the
    // loopback address here, so the port tells them apart.
    EXPECT_EQ(NumberCell(m_Server.Updates()[0], "Port"), TestProxy::kFirstRelayPort);
    const DatabaseCell* addresses = FindCell(m_Server.Updates()[0], "IP address");
    ASSERT_NE(addresses, nullptr);
    ASSERT_EQ(addresses->bytes.size(), 16u);
    EXPECT_STREQ(reinterpret_cast<const char*>(addresses->bytes.data()), "127.0.0.1");
    proxy.Stop();
}

TEST_F(MasterServerTest, RepliesAndTextsOfTheMasterServer)
{
    // The server now answers queries with this identifier instead of a host list. Queries go
    // through the client's own peer, so no game and no AsGame are needed.
    m_Server.SetQueryAnswer(kIDDatabaseUnknownTable);
    m_Master->QueryHostList("Quarn Test");
    ASSERT_TRUE(PollUntil([this] { return Logged("Unkown game type"); }));
    m_Server.SetQueryAnswer(kIDDatabaseIncorrectPassword);
    m_Master->QueryHostList("Quarn Test");
    ASSERT_TRUE(PollUntil([this] { return Logged("Incorrect master server password"); }));

    // The port is taken from the client's own peer, while the address is set to loopback, where
    // the test server can reach it.
    const SystemAddress own = m_Master->GetPeer()->GetInternalID();
    SystemAddress client;
    client.SetAddress("127.0.0.1");
    client.port = own.port;
    m_Server.SendText(client, "maintenance at noon");
    ASSERT_TRUE(PollUntil([this] { return Logged("Message from master server: maintenance at noon"); }));
    // A text longer than the packet is refused before anything is read.
    m_Server.SendRaw(client, {kIDMasterServerText, 0xFF, 0xFF, 0xFF, 0x7F, 'x', 0});
    m_Server.SendRaw(client, {254});
    const std::string unknown = "Unknown message from master server (" + m_Server.GetAddress().ToString() + ") ";
    // The 254 is sent last, so by the time it is logged the oversized text before it should have
    // been reported as well.
    ASSERT_TRUE(PollUntil([&] { return Logged(unknown + "254"); }));
    // 202 is the text message's identifier: a text that cannot be read is reported like an unknown
    // message.
    EXPECT_TRUE(Logged(unknown + "202"));
}

TEST_F(MasterServerTest, OwnPeerShutsTwentySecondsAfterTheLastQuery)
{
    m_Master->QueryHostList("Quarn Test");
    ASSERT_TRUE(PollUntil([this] { return m_Server.Queries().size() == 1; }));
    ASSERT_TRUE(m_Master->GetPeer()->IsActive());
    // Exactly at the limit the peer is still up; one second more shuts it. The comparison is
    // strict, and changing it would break one of the two checks.
    m_Seconds += MasterServerInterface::kQueryPeerLifetimeSeconds;
    PollOthers();
    EXPECT_TRUE(m_Master->GetPeer()->IsActive());
    m_Seconds += 1;
    PollOthers();
    EXPECT_FALSE(m_Master->GetPeer()->IsActive());
}

TEST_F(MasterServerTest, RedirectMovesUpdatesAndQueriesToTheNewMasterServer)
{
    TestMasterServer next;
    ASSERT_TRUE(next.Start());
    // Only listed servers are polled; left out, the new server would never accept the redirected
    // peer.
    m_OtherServers.push_back(&next);
    NetworkManager& game = RegisteredGame(8, 0);
    SystemAddress facilitator;
    facilitator.SetAddress("127.0.0.1");
    // No facilitator is started here. The test only checks that the address in the redirect
    // reaches the game.
    facilitator.port = 50123;

    // The game's peer is redirected on its next update and registers whole at the new one.
    m_Server.RedirectNextRequest(next.GetAddress(), facilitator);
    // The join changes the player count. Without a changed cell the periodic update would send
    // nothing, and there would be no request to redirect.
    JoinedClient(game);
    PeriodicUpdate();
    ASSERT_TRUE(PollUntil([&] { return next.Updates().size() == 1; }));
    EXPECT_EQ(m_Master->GetAddress(), next.GetAddress());
    EXPECT_EQ(game.GetFacilitatorAddress(), facilitator);
    // The server's own player and the client that has just joined.
    EXPECT_EQ(NumberCell(next.Updates()[0], "Connected players"), 2);
    EXPECT_TRUE(Logged("Redirecting master server host updates to " + next.GetAddress().ToString()));
    const SystemAddress gamePeer = next.UpdateSenders()[0];
    // The game's peer has to leave the old server before that server can connect back to it below.
    ASSERT_TRUE(PollUntil([&] { return !m_Server.IsConnected(gamePeer); }));

    // A notice from the previous master server is ignored: it is neither a player that left
    // nor the master server lost.
    ASSERT_TRUE(m_Server.ConnectTo(gamePeer));
    ASSERT_TRUE(PollUntil([&] { return m_Server.IsConnected(gamePeer); }));
    ClearReports();
    const size_t updates = next.Updates().size();
    m_Server.Drop(gamePeer);
    ASSERT_TRUE(PollUntil([&] { return !game.GetPeer()->IsConnected(m_Server.GetAddress()); }));
    int rounds = 0;
    // Runs five rounds of polling, so that a wrong reaction to the notice would have time to show.
    // The condition only counts, and its result does not matter.
    PollUntil([&] { return ++rounds == 5; });
    EXPECT_FALSE(Logged("disconnected"));
    EXPECT_FALSE(Logged("Lost connection to master server"));
    EXPECT_EQ(next.Updates().size(), updates);

    // Queries follow; a redirect on the own peer shuts it down and queries the new address.
    TestMasterServer third;
    ASSERT_TRUE(third.Start());
    m_OtherServers.push_back(&third);
    // This time the redirect meets the query peer, not the game's peer.
    next.RedirectNextRequest(third.GetAddress(), facilitator);
    AsGame([this] { m_Master->QueryHostList("Quarn Test"); });
    ASSERT_TRUE(PollUntil([&] { return third.Queries().size() == 1; }));
    // The redirect answered the query at the old address.
    EXPECT_TRUE(next.Queries().empty());
    EXPECT_TRUE(Logged("Redirecting master server host list queries to " + third.GetAddress().ToString()));
    // Both servers are locals of this test and go away with it, so the list must not keep pointers
    // to them into TearDown.
    m_OtherServers.clear();
}

TEST_F(MasterServerTest, LostMasterServerReconnectsAndResendsTheHost)
{
    RegisteredGame(8, 0);
    const SystemAddress gamePeer = m_Server.UpdateSenders()[0];
    m_Server.Drop(gamePeer);
    // The clock is not moved, so the resend comes from the lost connection and not from the update
    // rate.
    ASSERT_TRUE(PollUntil([this] { return m_Server.Updates().size() == 2; }));
    EXPECT_TRUE(Logged("Lost connection to master server, reconnecting and resending host info"));
    // The row identifier outlives the lost connection, so the host updates its old row instead of
    // getting a second one.
    EXPECT_TRUE(m_Server.Updates()[1].hasRowID);
    // The count is sent again although it has not changed: 1 is the server's own player, with no
    // clients.
    EXPECT_EQ(NumberCell(m_Server.Updates()[1], "Connected players"), 1);
}

TEST_F(MasterServerTest, MasterServerMessagesFromOtherSendersAreUnhandled)
{
    NetworkManager& game = RegisteredGame(8, 0);
    NetworkManager& client = JoinedClient(game);
    ClearReports();
    const uint8_t identifier[] = {kIDMasterServerIdentifier, 9, 0, 0, 0};
    // The identifier message comes from a joined client, so the game has to judge it by its sender
    // and not by its number.
    client.GetPeer()->Send(identifier, sizeof(identifier), kHighPriority, kReliableOrdered, 0,
                           client.GetServerAddress(), false);
    client.GetPeer()->Flush();
    ASSERT_TRUE(PollUntil([this] { return Logged("Unhandled message 200 from"); }));
    // Still the 1 from registration and not the 9 from the client.
    EXPECT_EQ(m_Master->GetRowIdentifier(), 1);
}

TEST_F(MasterServerTest, NothingIsContactedWithoutAnAddress)
{
    // Undoes what SetUp configured: the port returns to its default and the address is unset.
    m_Master->ShutdownOnQuit();
    EXPECT_EQ(m_Master->GetPort(), MasterServerInterface::kDefaultPort);
    EXPECT_EQ(m_Master->GetIPAddress(), "0.0.0.0");
    m_Master->QueryHostList("Quarn Test");
    EXPECT_TRUE(Logged("Cannot resolve master server address"));
    EXPECT_FALSE(m_Master->GetPeer()->IsActive());

    // Registering before the game runs is refused with its event.
    NetworkManager& game = MakeManager();
    m_Game = &game;
    AsGame([this] { m_Master->RegisterHost("Quarn Test", "Game", ""); });
    // The event is there without any poll: the refusal happens inside the call.
    EXPECT_TRUE(Received("OnMasterServerEvent", kRegistrationFailedNoServer));
    // The game is still not running, yet an empty game type gives its own event, so the type is
    // checked before the server.
    AsGame([this] { m_Master->RegisterHost("", "Game", ""); });
    EXPECT_TRUE(Received("OnMasterServerEvent", kRegistrationFailedGameType));
    EXPECT_TRUE(m_Server.Updates().empty() && m_Server.Queries().empty());
}
