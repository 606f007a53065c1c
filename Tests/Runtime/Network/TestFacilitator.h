#pragma once
// A NAT facilitator for tests, on our peer layer: hosts stay connected to it, and a
// punch-through request (63) for one of them is answered by telling both ends about each
// other (64). Tests start it on a free loopback port, poll it from their bounded waits, and
// can make it misbehave: treat every target as unknown (61), or drop the target when asked
// for it (62).

#include "Runtime/Network/NetworkPeer.h"

#include <memory>
#include <string>
#include <vector>

class TestFacilitator
{
public:
    TestFacilitator();
    ~TestFacilitator();

    // Listens on a free port; false when the peer cannot start.
    bool Start();
    void Stop();
    // 127.0.0.1 and the listening port.
    SystemAddress GetAddress() const;
    uint16_t GetPort() const { return m_Port; }
    // Takes and answers every packet received.
    void Poll();

    // Misbehaviour: every requested target is unknown (61).
    void SetTargetsUnknown(bool unknown) { m_TargetsUnknown = unknown; }
    // A requested target is disconnected, and the requester told so (62).
    void SetDropTargets(bool drop) { m_DropTargets = drop; }
    // Closes the connection to the target with a notice.
    void Drop(const SystemAddress& target);
    // Connects from the listening port to the target, as a former facilitator might.
    bool ConnectTo(const SystemAddress& target);
    void SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes);

    bool IsConnected(const SystemAddress& address) const;
    int ConnectionCount() const;
    // How many connections were accepted since the start.
    int AcceptedCount() const { return m_Accepted; }
    // The punch-through requests received: requester and target.
    struct Request
    {
        SystemAddress requester;
        SystemAddress target;
    };
    const std::vector<Request>& Requests() const { return m_Requests; }

private:
    void HandleRequest(const NetworkPacket& packet);
    void SendAddress(uint8_t id, const SystemAddress& address, const SystemAddress& target, int role);

    std::unique_ptr<NetworkPeer> m_Peer;
    uint16_t m_Port = 0;
    bool m_TargetsUnknown = false;
    bool m_DropTargets = false;
    int m_Accepted = 0;
    std::vector<Request> m_Requests;
};
