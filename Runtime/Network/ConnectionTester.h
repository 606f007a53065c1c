#pragma once
// The connection tester: tells a script whether this host can be reached from outside. It
// has its own peer (running only during a test) with its own punch-through plugin. Without a
// public address (or when asked), it tries to reach the tester server through the NAT
// facilitator; with one, a server asks the tester server (253 and the game's port) to
// connect to the game's listening port: the game's peer seeing that connection gives 2, the
// tester server's 254 says it could not.

#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/SystemAddress.h"

#include <ctime>
#include <memory>

class NetworkManager;

// Results of a connection test.
enum ConnectionTestResult
{
    kConnectionTestError = -2,
    kConnectionTestUndetermined = -1,
    kConnectionTestNatPunchFailed = 0,
    kConnectionTestNatPunchWorked = 1,
    kConnectionTestPublicReached = 2,
    kConnectionTestPublicUnreachable = 3,
    kConnectionTestPublicNoServer = 4,
};

// Identifiers of the tester server's protocol.
enum ConnectionTesterMessageID : uint8_t
{
    // Tester -> tester server: uint32 port of the game's listening host.
    kIDConnectionTestRequest = 253,
    // Tester server -> tester: it could not reach that port.
    kIDConnectionTestUnreachable = 254,
};

class ConnectionTester
{
public:
    // How long a running test may take, and how long a failed one holds its error.
    static constexpr int kTimeoutSeconds = 10;

    ConnectionTester(NetworkManager& manager, const SystemAddress& testerAddress);
    ~ConnectionTester();

    // Starts a test or answers how the running or last one stands.
    int Run(bool forceNatTest);
    // Takes the tester peer's packets; the result as it now stands.
    int Poll();
    // A new tester server: the running test ends, the result is undetermined again.
    void SetAddress(const SystemAddress& address);
    const SystemAddress& GetAddress() const { return m_TesterAddress; }
    // The game's peer saw the tester server's connection: the public test worked.
    void PublicPortReached();

    int GetResult() const { return m_Result; }
    int GetPhase() const { return m_Phase; }
    // Tests: the tester's own peer.
    NetworkPeer* GetPeer() const { return m_Peer.get(); }

private:
    enum Phase
    {
        kIdle = 0,
        kNatTest = 1,
        kPublicTest = 2,
    };
    int Start(bool forceNatTest);
    int Fail(const char* text);
    void Finish(int result, unsigned waitMs);
    // Handles one packet of the tester's peer.
    void Handle(const NetworkPacket& packet);
    std::time_t Now() const;

    NetworkManager& m_Manager;
    int m_Result = kConnectionTestUndetermined;
    int m_Phase = kIdle;
    std::unique_ptr<NetworkPeer> m_Peer;
    NatPunchthroughClient m_NatPunchthrough;
    SystemAddress m_TesterAddress;
    std::time_t m_StartTime = 0;
};
