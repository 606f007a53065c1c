/*
 * Relays messages between servers and clients over one peer and records what passed through. Start
 * opens the peer, then Poll does the work: it takes the waiting packets, picks a handler by the
 * first byte and flushes the answers at the end. Two tables hold the state: one gives a server its
 * relay port, the other ties a client to its server, and relaying in both directions looks the
 * client up in the second. SetPassword, Drop, SendRaw and Send use the peer without checking for
 * it, so Start must come first.
 */
#include "Tests/Runtime/Network/TestProxy.h"

#include "Runtime/Network/BitStream.h"
#include "Tests/Runtime/Network/TestServerPeer.h"

namespace
{
// Servers and clients share these connections, since both connect to the one peer.
constexpr int kProxyConnections = 16;
constexpr uint32_t kProxyVersion = 1;
} // namespace

TestProxy::TestProxy() = default;

TestProxy::~TestProxy()
{
    Stop();
}

bool TestProxy::Start()
{
    // Made here: the peer backend is registered by the test's set-up.
    if (!m_Peer)
        m_Peer = CreateNetworkPeer();
    return m_Peer && StartTestServerPeer(*m_Peer, kProxyConnections, m_Port);
}

void TestProxy::Stop()
{
    // Without a Start there is no peer to shut down, and the destructor may come here a second
    // time. The records and the next relay port are kept, so a proxy started again goes on
    // numbering where it was.
    if (m_Peer)
        m_Peer->Shutdown(0);
    m_Servers.clear();
    m_Clients.clear();
}

SystemAddress TestProxy::GetAddress() const
{
    return LoopbackAddress(m_Port);
}

void TestProxy::SetPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password);
}

void TestProxy::Drop(const SystemAddress& target)
{
    m_Peer->CloseConnection(target, true);
    m_Peer->Flush();
    // The tables are updated here at once; if a notification for the same address still arrives,
    // Disconnected finds nothing more to remove.
    Disconnected(target);
}

void TestProxy::SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes)
{
    m_Peer->Send(bytes.data(), bytes.size(), kHighPriority, kReliableOrdered, 0, target, false);
    m_Peer->Flush();
}

void TestProxy::Send(const BitStream& stream, const SystemAddress& target)
{
    m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, target, false);
}

void TestProxy::Poll()
{
    if (!m_Peer || !m_Peer->IsActive())
        return;
    while (std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC())
    {
        // The id byte is read next, and the client message case takes one off the size, so an
        // empty packet must not get that far.
        if (packet->data.empty())
            continue;
        switch (packet->data[0])
        {
        case kIDProxyServerInit:
            SetUpRelay(*packet);
            break;
        case kIDProxyClientInit:
            JoinClient(*packet);
            break;
        case kIDProxyClientMessage:
            // Recorded before the lookup, so a message from a client that has not joined is listed
            // here even though RelayToServer drops it.
            m_ClientPackets.push_back({packet->sender, packet->data});
            RelayToServer(packet->sender, packet->data.data() + 1, packet->data.size() - 1);
            break;
        case kIDProxyServerMessage:
            RelayToClient(*packet);
            break;
        case kIDDisconnectionNotification:
        case kIDConnectionLost:
            Disconnected(packet->sender);
            break;
        default:
            break;
        }
    }
    m_Peer->Flush();
}

void TestProxy::SetUpRelay(const NetworkPacket& packet)
{
    uint16_t port = 0;
    if (!m_NoRelayPorts)
    {
        auto found = m_Servers.find(packet.sender);
        // A server that asks again keeps its port: the first gets 40000, the second 40001, and a
        // repeat from the first gives 40000 again. When no ports are given out, a new server is
        // not entered in the table either, so clients cannot join it.
        port = found != m_Servers.end() ? found->second : m_NextRelayPort++;
        m_Servers[packet.sender] = port;
    }
    BitStream answer;
    answer.WriteUInt8(kIDProxyServerInit);
    answer.WriteUInt32(kProxyVersion);
    answer.WriteUInt16(port);
    Send(answer, packet.sender);
}

void TestProxy::JoinClient(const NetworkPacket& packet)
{
    ProxyClientInit init;
    if (!ReadProxyClientInit(packet.data.data(), packet.data.size(), init))
        return;
    // Recorded before the server is looked up, so refused clients are listed too.
    m_ClientInits.push_back(init);
    // The server by its own address, or by this proxy's address and its relay port.
    SystemAddress server = SystemAddress::Unassigned();
    for (const auto& [address, relayPort] : m_Servers)
        if (init.server == address || (init.server.binaryAddress == GetAddress().binaryAddress && init.server.port == relayPort))
            server = address;
    if (server.IsUnassigned())
    {
        ++m_RefusedClients;
        m_Peer->CloseConnection(packet.sender, true);
        return;
    }
    m_Clients[packet.sender] = server;
    BitStream relayed;
    relayed.WriteUInt8(kIDProxyRelayedMessage);
    WriteProxyAddress(relayed, packet.sender);
    relayed.WriteUInt8(kIDClientInit);
    relayed.WriteUInt32(kProxyVersion);
    relayed.WriteUInt32(init.version);
    m_RelayedToServers.push_back({server, std::vector<uint8_t>(relayed.GetData(), relayed.GetData() + relayed.GetNumberOfBytesUsed())});
    Send(relayed, server);
}

void TestProxy::RelayToServer(const SystemAddress& client, const uint8_t* data, size_t length)
{
    auto found = m_Clients.find(client);
    if (found == m_Clients.end())
        return;
    BitStream relayed;
    relayed.WriteUInt8(kIDProxyRelayedMessage);
    WriteProxyAddress(relayed, client);
    relayed.WriteBytes(data, length);
    m_RelayedToServers.push_back(
        {found->second, std::vector<uint8_t>(relayed.GetData(), relayed.GetData() + relayed.GetNumberOfBytesUsed())});
    Send(relayed, found->second);
}

void TestProxy::RelayToClient(const NetworkPacket& packet)
{
    BitStream stream(packet.data.data(), packet.data.size());
    SystemAddress client;
    if (!stream.IgnoreBits(8) || !ReadProxyAddress(stream, client))
        return;
    auto found = m_Clients.find(client);
    // A server reaches only the clients that joined it; a packet naming another server's client is
    // dropped.
    if (found == m_Clients.end() || found->second != packet.sender)
        return;
    const size_t header = kProxyRelayedHeaderSize;
    m_Peer->Send(packet.data.data() + header, packet.data.size() - header, kHighPriority, kReliableOrdered, 0, client,
                 false);
}

void TestProxy::Disconnected(const SystemAddress& address)
{
    auto client = m_Clients.find(address);
    if (client != m_Clients.end())
    {
        // The notice must go before the erase, because RelayToServer finds the server through the
        // client's entry in m_Clients.
        const uint8_t left = kIDDisconnectionNotification;
        RelayToServer(address, &left, 1);
        m_Clients.erase(client);
        return;
    }
    // Nothing erased means the address was neither a joined client nor a known server.
    if (m_Servers.erase(address) == 0)
        return;
    for (auto it = m_Clients.begin(); it != m_Clients.end();)
    {
        if (it->second == address)
        {
            m_Peer->CloseConnection(it->first, true);
            it = m_Clients.erase(it);
        }
        else
            ++it;
    }
}
