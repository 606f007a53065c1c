// The connection tester against the test tester server and the test facilitator on
// loopback: the public-address test from a server (reached, unreachable) and from a
// disconnected manager, the NAT test (punch-through worked or failed), the time-out and the
// hold of a failed test, one test however often it is asked for in a frame, and nothing
// contacted without the tester's address.

#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/HostAddresses.h"
#include "Tests/Runtime/Network/NetworkManagerFixture.h"
#include "Tests/Runtime/Network/TestConnectionTester.h"
#include "Tests/Runtime/Network/TestFacilitator.h"

class ConnectionTesterTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        ASSERT_TRUE(m_Tester.Start());
        ASSERT_TRUE(m_Facilitator.Start());
        UsePublicAddress(true);
    }

    void TearDown() override
    {
        m_Tester.Stop();
        m_Facilitator.Stop();
        NetworkManagerTest::TearDown();
        SetHostAddressSource(nullptr);
    }

    void PollOthers() override
    {
        m_Tester.Poll();
        m_Facilitator.Poll();
    }

    // Whether the host seems to have a public address; no address is ever contacted.
    static void UsePublicAddress(bool publicAddress)
    {
        SetHostAddressSource([publicAddress](std::vector<std::string>& addresses) {
            addresses = {publicAddress ? "203.0.113.7" : "127.0.0.1"};
            return true;
        });
    }

    // A manager that knows the test tester and the test facilitator.
    NetworkManager& TestingManager()
    {
        NetworkManager& manager = MakeManager();
        manager.SetDebugLevel(1);
        manager.SetConnectionTesterAddress(m_Tester.GetAddress());
        manager.SetFacilitatorAddress(m_Facilitator.GetAddress());
        return manager;
    }

    // The tester server waits at the facilitator as a NAT target.
    void RegisterTesterAtFacilitator()
    {
        ASSERT_TRUE(m_Tester.ConnectToFacilitator(m_Facilitator.GetAddress()));
        ASSERT_TRUE(PollUntil([&] { return m_Tester.IsConnected(m_Facilitator.GetAddress()); }));
    }

    // Polls until the manager's stored result leaves -1.
    int AwaitResult(NetworkManager& manager)
    {
        EXPECT_TRUE(PollUntil([&] { return manager.GetConnectionTestResult() != -1; }));
        return manager.GetConnectionTestResult();
    }

    TestConnectionTester m_Tester;
    TestFacilitator m_Facilitator;
};

TEST_F(ConnectionTesterTest, AServerWithAPublicAddressIsReachedOnItsPort)
{
    NetworkManager& server = TestingManager();
    ASSERT_EQ(server.InitializeServer(4, 0), 0);
    // Asked twice in a frame: one test.
    EXPECT_EQ(server.TestConnection(false, false), -1);
    EXPECT_EQ(server.TestConnection(false, false), -1);
    EXPECT_EQ(AwaitResult(server), kConnectionTestPublicReached);
    EXPECT_EQ(m_Tester.RequestCount(), 1);
    EXPECT_TRUE(Logged("Connection Tester requesting test on external IP and port " + std::to_string(PortOf(server))));
    // The tester's connection back is no player, and the result stays until a new test.
    EXPECT_EQ(server.GetConnectionCount(), 0);
    EXPECT_EQ(server.TestConnection(false, false), kConnectionTestPublicReached);
    EXPECT_EQ(server.TestConnection(false, true), -1);
    EXPECT_EQ(AwaitResult(server), kConnectionTestPublicReached);
    EXPECT_EQ(m_Tester.RequestCount(), 2);
}

TEST_F(ConnectionTesterTest, TheTesterServersRefusalAndNoServerAreReported)
{
    NetworkManager& server = TestingManager();
    ASSERT_EQ(server.InitializeServer(4, 0), 0);
    m_Tester.SetAnswerUnreachable(true);
    EXPECT_EQ(server.TestConnection(false, false), -1);
    EXPECT_EQ(AwaitResult(server), kConnectionTestPublicUnreachable);

    // Without a server the first answer is -1 and the next 4, contacting nobody.
    NetworkManager& idle = TestingManager();
    EXPECT_EQ(idle.TestConnection(false, false), -1);
    Poll(idle);
    EXPECT_EQ(idle.TestConnection(false, false), kConnectionTestPublicNoServer);
    EXPECT_EQ(m_Tester.RequestCount(), 1);
}

TEST_F(ConnectionTesterTest, TheNatTestReachesTheTesterThroughTheFacilitatorOrFails)
{
    RegisterTesterAtFacilitator();
    UsePublicAddress(false);
    NetworkManager& manager = TestingManager();
    EXPECT_EQ(manager.TestConnection(false, false), -1);
    EXPECT_EQ(manager.GetConnectionTester()->GetPhase(), 1);
    EXPECT_EQ(AwaitResult(manager), kConnectionTestNatPunchWorked);
    ASSERT_EQ(m_Facilitator.Requests().size(), 1u);
    EXPECT_EQ(m_Facilitator.Requests()[0].target, m_Tester.GetAddress());

    // Forced on a host with a public address too; the tester cannot be reached this time.
    UsePublicAddress(true);
    static_cast<ENetNetworkPeer*>(manager.GetConnectionTester()->GetPeer())->SetTimeoutMs(300);
    m_Tester.SetDeaf(true);
    EXPECT_EQ(manager.TestConnection(true, true), -1);
    EXPECT_EQ(AwaitResult(manager), kConnectionTestNatPunchFailed);
    EXPECT_EQ(m_Facilitator.Requests().size(), 2u);
}

TEST_F(ConnectionTesterTest, AFailedTestHoldsItsErrorForTenSecondsForcedOrNot)
{
    UsePublicAddress(false);
    m_Facilitator.SetTargetsUnknown(true);
    NetworkManager& manager = TestingManager();
    EXPECT_EQ(manager.TestConnection(false, false), -1);
    EXPECT_EQ(AwaitResult(manager), kConnectionTestError);
    EXPECT_TRUE(Logged("Connection Tester reports NAT target " + m_Tester.GetAddress().ToString() +
                       " not connected to NAT facilitator " + m_Facilitator.GetAddress().ToString()));
    m_Seconds += 10;
    EXPECT_EQ(manager.TestConnection(false, false), kConnectionTestError);
    EXPECT_EQ(manager.TestConnection(true, true), kConnectionTestError);
    EXPECT_EQ(m_Facilitator.Requests().size(), 1u);
    // Past the hold a new test starts; one that gets no answer times out after 10 s.
    m_Seconds += 1;
    m_Facilitator.SetTargetsUnknown(false);
    EXPECT_EQ(manager.TestConnection(false, false), -1);
    ASSERT_TRUE(PollUntil([&] { return m_Facilitator.Requests().size() == 2; }));
    m_Seconds += 11;
    Poll(manager);
    EXPECT_EQ(manager.GetConnectionTestResult(), kConnectionTestError);
    EXPECT_TRUE(Logged("Timeout during connection test"));
}

TEST_F(ConnectionTesterTest, WithoutATesterAddressNothingIsContacted)
{
    NetworkManager& server = MakeManager();
    ASSERT_EQ(server.InitializeServer(4, 0), 0);
    EXPECT_EQ(server.TestConnection(false, false), kConnectionTestError);
    EXPECT_TRUE(Logged("Cannot resolve connection tester address, you must be connected to the internet before "
                       "performing this or set the address to something accessible to you."));
    EXPECT_FALSE(server.GetConnectionTester()->GetPeer()->NumberOfConnections() > 0);
    // Setting the address ends the hold at once.
    server.SetConnectionTesterAddress(m_Tester.GetAddress());
    EXPECT_EQ(server.GetConnectionTestResult(), -1);
    EXPECT_EQ(server.TestConnection(false, false), -1);
    EXPECT_EQ(AwaitResult(server), kConnectionTestPublicReached);
    server.ShutdownOnQuit();
    EXPECT_EQ(server.GetConnectionTesterAddress(), (SystemAddress{0, 10735}));
    EXPECT_EQ(server.GetConnectionTestResult(), -1);
}
