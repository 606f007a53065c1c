/*
 * Introduces two connected hosts to each other through packets handled in Poll. Each readable
 * request is recorded, then answered either with one failure notice to the requester or with a
 * pair of messages, one to each end. Start creates the peer once and Stop only shuts it down, so
 * the recorded requests and the accepted count outlive a stop. Apart from Stop and Poll, the
 * methods that use the peer expect Start to have created it.
 */
#include "Tests/Runtime/Network/TestFacilitator.h"
#include "Tests/Runtime/Network/TestServerPeer.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NatPunchthrough.h"

namespace
{
constexpr int kFacilitatorConnections = 16;
}

TestFacilitator::TestFacilitator() = default;

TestFacilitator::~TestFacilitator()
{
    Stop();
}

bool TestFacilitator::Start()
{
    // Made here: the peer backend is registered by the test's set-up.
    if (!m_Peer)
        m_Peer = CreateNetworkPeer();
    return m_Peer && StartTestServerPeer(*m_Peer, kFacilitatorConnections, m_Port);
}

void TestFacilitator::Stop()
{
    if (m_Peer)
        m_Peer->Shutdown(0);
}

SystemAddress TestFacilitator::GetAddress() const
{
    return LoopbackAddress(m_Port);
}

void TestFacilitator::Drop(const SystemAddress& target)
{
    m_Peer->CloseConnection(target, true);
    m_Peer->Flush();
}

bool TestFacilitator::ConnectTo(const SystemAddress& target)
{
    return m_Peer->Connect(target.ToString(false), target.port, std::string());
}

void TestFacilitator::SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes)
{
    m_Peer->Send(bytes.data(), bytes.size(), kHighPriority, kReliableOrdered, 0, target, false);
    // Flushed here because the call comes from a test, outside Poll; the answers made by
    // HandleRequest share the single flush at the end of Poll.
    m_Peer->Flush();
}

bool TestFacilitator::IsConnected(const SystemAddress& address) const
{
    return m_Peer->IsConnected(address);
}

int TestFacilitator::ConnectionCount() const
{
    return m_Peer->NumberOfConnections();
}

void TestFacilitator::Poll()
{
    if (!m_Peer || !m_Peer->IsActive())
        return;
    while (std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC())
    {
        if (packet->data.empty())
            continue;
        if (packet->data[0] == kIDNewIncomingConnection)
            ++m_Accepted;
        else if (packet->data[0] == kIDNatPunchthroughRequest)
            HandleRequest(*packet);
    }
    m_Peer->Flush();
}

// The message is the identifier, the address and, for a role of zero or more, one role byte.
// Failure notices pass -1 to leave that byte out, since the cast would turn it into 255.
void TestFacilitator::SendAddress(uint8_t id, const SystemAddress& address, const SystemAddress& target, int role)
{
    BitStream stream;
    stream.WriteUInt8(id);
    WriteNatAddress(stream, address);
    if (role >= 0)
        stream.WriteUInt8(uint8_t(role));
    m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, target, false);
}

void TestFacilitator::HandleRequest(const NetworkPacket& packet)
{
    SystemAddress target;
    if (!ReadNatAddress(packet, target))
        return;
    m_Requests.push_back({packet.sender, target});
    // The request is already recorded, so tests can see it whatever the answer. This check comes
    // before the drop switch: with both switches set, the target is reported as not connected and
    // keeps its connection.
    if (m_TargetsUnknown || !m_Peer->IsConnected(target))
    {
        SendAddress(kIDNatTargetNotConnected, target, packet.sender, -1);
        return;
    }
    if (m_DropTargets)
    {
        m_Peer->CloseConnection(target, true);
        SendAddress(kIDNatTargetConnectionLost, target, packet.sender, -1);
        return;
    }
    // The target opens its way towards the requester first, then the requester connects.
    SendAddress(kIDNatConnectAt, packet.sender, target, kNatRoleOpen);
    SendAddress(kIDNatConnectAt, target, packet.sender, kNatRoleConnect);
}
