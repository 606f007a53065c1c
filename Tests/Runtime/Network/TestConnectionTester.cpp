/*
 * Runs a loopback peer that is driven entirely by Poll: it takes the waiting packets, counts new
 * connections and readable test requests, and replies to each of those requests. A reply is either
 * a one-byte refusal or a connection attempt to the sender's address on the requested port. Start
 * must come before the calls that use the peer, and it builds a new peer each time, while the
 * counters carry on across restarts.
 */
#include "Tests/Runtime/Network/TestConnectionTester.h"
#include "Tests/Runtime/Network/TestServerPeer.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/ConnectionTester.h"

namespace
{
constexpr int kTesterConnections = 8;
}

TestConnectionTester::TestConnectionTester() = default;

TestConnectionTester::~TestConnectionTester()
{
    Stop();
}

bool TestConnectionTester::Start()
{
    m_Peer = std::make_unique<ENetNetworkPeer>();
    if (!StartTestServerPeer(*m_Peer, kTesterConnections, m_Port))
        return false;
    m_Peer->AttachPlugin(m_NatPunchthrough);
    // An ENet peer ID no host has makes ENet drop the datagram unread.
    std::shared_ptr<std::atomic<bool>> deaf = m_Deaf;
    // The observer holds its own share of the flag rather than a pointer to this object, so
    // SetDeaf takes effect on a peer that is already running. The length check covers the two
    // bytes overwritten.
    m_Peer->SetDatagramObserver([deaf](uint8_t* data, size_t length) {
        if (*deaf && length >= 2)
        {
            data[0] = 0x0F;
            data[1] = 0xFE;
        }
    });
    return true;
}

void TestConnectionTester::Stop()
{
    if (!m_Peer)
        return;
    m_Peer->DetachPlugin(m_NatPunchthrough);
    m_Peer->Shutdown(0);
    m_Peer.reset();
}

SystemAddress TestConnectionTester::GetAddress() const
{
    return LoopbackAddress(m_Port);
}

bool TestConnectionTester::ConnectToFacilitator(const SystemAddress& facilitator)
{
    m_NatPunchthrough.SetFacilitator(facilitator);
    return m_Peer->Connect(facilitator.ToString(false), facilitator.port, std::string());
}

void TestConnectionTester::Poll()
{
    if (!m_Peer || !m_Peer->IsActive())
        return;
    while (std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC())
    {
        if (packet->data.empty())
            continue;
        if (packet->data[0] == kIDNewIncomingConnection)
            ++m_Accepted;
        if (packet->data[0] != kIDConnectionTestRequest)
            continue;
        BitStream stream(packet->data.data(), packet->data.size());
        uint32_t port = 0;
        // The port travels as 32 bits and is narrowed below, so the range is checked first: 65537
        // would otherwise become port 1. A rejected request is not counted.
        if (!stream.IgnoreBits(8) || !stream.ReadUInt32(port) || port == 0 || port > 65535)
            continue;
        ++m_Requests;
        if (m_AnswerUnreachable)
        {
            const uint8_t answer = kIDConnectionTestUnreachable;
            m_Peer->Send(&answer, 1, kHighPriority, kReliable, 0, packet->sender, false);
        }
        else
            m_Peer->Connect(packet->sender.ToString(false), uint16_t(port), std::string());
    }
    m_Peer->Flush();
}
