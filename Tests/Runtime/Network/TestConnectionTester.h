#pragma once
// A connection tester server for tests, on our peer layer. Asked to test a port (253), it
// connects back to it from its own listening host, so the game's peer sees the tester's
// address; it stays connected to a facilitator as a NAT target, so a tester can reach it
// through punch-through. Switches: answer 254 instead of connecting back, and make
// punch-through to it fail (its host then drops every datagram it receives).

#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"

#include <atomic>
#include <memory>

class TestConnectionTester
{
public:
    TestConnectionTester();
    ~TestConnectionTester();

    // Listens on a free port; false when the peer cannot start.
    bool Start();
    void Stop();
    SystemAddress GetAddress() const;
    uint16_t GetPort() const { return m_Port; }
    // Connects to the facilitator as a NAT target.
    bool ConnectToFacilitator(const SystemAddress& facilitator);
    bool IsConnected(const SystemAddress& address) const { return m_Peer->IsConnected(address); }
    void Poll();

    void SetAnswerUnreachable(bool unreachable) { m_AnswerUnreachable = unreachable; }
    // Drops every datagram from now on: nothing can connect to it any more.
    void SetDeaf(bool deaf) { *m_Deaf = deaf; }
    // Test requests received, and connections accepted.
    int RequestCount() const { return m_Requests; }
    int AcceptedCount() const { return m_Accepted; }

private:
    std::unique_ptr<ENetNetworkPeer> m_Peer;
    NatPunchthroughClient m_NatPunchthrough;
    uint16_t m_Port = 0;
    bool m_AnswerUnreachable = false;
    std::shared_ptr<std::atomic<bool>> m_Deaf = std::make_shared<std::atomic<bool>>(false);
    int m_Requests = 0;
    int m_Accepted = 0;
};
