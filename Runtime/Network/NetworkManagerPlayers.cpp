// The network manager's players and groups: the player list and its look-ups, the groups
// each player is sent and received, the handshake through which a client joins a server
// (and the initial-state index it takes) and players leaving.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ProxyMessages.h"

// Keeps one list of players that is searched by ID or by address. On a server it holds one entry
// per joined client, added by SendClientInit and removed by PlayerDisconnected; on a client it
// holds a single entry, the server, added by ReceivePlayerID. SendClientInit writes the very
// fields that ReceivePlayerID reads, so the two must change together. Groups are bits in masks,
// one global mask for sending and two masks per player, and an invalid group is refused before it
// is used as a shift.
void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    // Group 3 is the bit of value 8. The unsigned 1 keeps the shift valid for group 31.
    if (enabled)
        m_SendingEnabled |= 1u << group;
    else
        m_SendingEnabled &= ~(1u << group);
}

// Changes only this player's send mask; the global mask of SetSendingGlobal is separate.
void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    NetworkPlayer* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        ReportError("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
    {
        player->sendGroupMask |= 1u << group;
        LogInfo("Enabling sending group %d for player %d", group, playerID);
    }
    else
    {
        player->sendGroupMask &= ~(1u << group);
        LogInfo("Disabling sending group %d for player %d", group, playerID);
    }
}

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    if (!IsValidNetworkGroup(group))
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    NetworkPlayer* player = FindPlayer(playerID);
    if (player == nullptr)
    {
        ReportError("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
        player->receiveGroupMask |= 1u << group;
    else
        player->receiveGroupMask &= ~(1u << group);
}

std::vector<int> NetworkManager::GetConnectionPlayerIDs() const
{
    std::vector<int> ids;
    for (const NetworkPlayer& player : m_Players)
        ids.push_back(player.playerID);
    return ids;
}

std::string NetworkManager::GetPlayerIP(int playerID) const
{
    // Player -2 is a server's public face behind the proxy.
    if (playerID == -2 && IsServer() && m_UseProxy)
        return m_ProxyAddress.ToString(false);
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address.ToString(false) : std::string();
}

int NetworkManager::GetPlayerPort(int playerID) const
{
    // The number -2 is the one ReceiveRelaySetUp reports with kServerInitialized. The port is 0
    // until the proxy has assigned one.
    if (playerID == -2 && IsServer() && m_UseProxy)
        return m_RelayPort;
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address.port : 0;
}

// The pointer leads into the m_Players vector, so adding or removing a player can make it invalid.
const NetworkPlayer* NetworkManager::FindPlayerByID(int playerID) const
{
    for (const NetworkPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

NetworkPlayer* NetworkManager::FindPlayer(int playerID)
{
    for (NetworkPlayer& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

const NetworkPlayer* NetworkManager::FindPlayerByAddress(const SystemAddress& address) const
{
    for (const NetworkPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

int NetworkManager::GetPlayerIDFromAddress(const SystemAddress& address) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    return player ? player->playerID : -1;
}

SystemAddress NetworkManager::GetPlayerAddress(int playerID) const
{
    const NetworkPlayer* player = FindPlayerByID(playerID);
    return player ? player->address : SystemAddress::Unassigned();
}

bool NetworkManager::IsReceivingEnabled(const SystemAddress& address, int group) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    // The group is tested before the shift, which is undefined from 32 on. With a mask of 5, group
    // 2 gives 5 >> 2 = 1 and is enabled; group 1 gives 2, whose lowest bit is 0, and is not.
    return player && IsValidNetworkGroup(group) && ((player->receiveGroupMask >> group) & 1u);
}

bool NetworkManager::IsSendingEnabled(const SystemAddress& address, int group) const
{
    const NetworkPlayer* player = FindPlayerByAddress(address);
    if (player == nullptr)
    {
        LogInfo("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return IsValidNetworkGroup(group) && ((player->sendGroupMask >> group) & 1u);
}

// Hands out the lowest free slot. With slots used, free, used it returns 1; with both of two slots
// used it appends one and returns 2. PlayerDisconnected frees slots, so the list grows only when
// more players are present at once.
int NetworkManager::AllocateInitialStateIndex()
{
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
        if (!m_UsedInitIndices[i])
        {
            m_UsedInitIndices[i] = true;
            return int(i);
        }
    m_UsedInitIndices.push_back(true);
    return int(m_UsedInitIndices.size() - 1);
}

int NetworkManager::AllocateInitialStateIndexForViews()
{
    const int index = AllocateInitialStateIndex();
    // The index may have belonged to a player who left, so each view is set up anew for it before
    // the new player uses it.
    for (NetworkView* view : m_AllViews)
    {
        view->SendInitialStateTo(index, false);
        view->UpdateScope(index, true);
    }
    return index;
}

// Turns a client init into a player and answers it. The sender is where the reply goes, while the
// proxied address, when assigned, is the client's own behind that sender.
void NetworkManager::SendClientInit(const SystemAddress& sender, uint32_t version, const SystemAddress& proxied)
{
    const bool isProxied = !proxied.IsUnassigned();
    const SystemAddress& address = isProxied ? proxied : sender;
    // One player per connection: a repeated init is dropped.
    if (FindPlayerByAddress(address) != nullptr)
    {
        ReportError("Client init from %s ignored: the client is already a player.", address.ToString().c_str());
        return;
    }
    // Raised before use, so the first client is 1 and 0 remains the server's.
    const int playerID = ++m_LastPlayerID;
    LogDebug("Network protocol version %d connected", int(version));

    NetworkPlayer player;
    player.playerID = playerID;
    player.initIndex = AllocateInitialStateIndexForViews();
    player.address = address;
    player.proxied = isProxied;
    m_Players.push_back(player);

    BitStream reply;
    if (isProxied)
    {
        LogInfo("Registering new proxied client %s", address.ToString().c_str());
        WriteProxyHeader(reply, kIDProxyServerMessage, address);
    }
    reply.WriteUInt8(kIDPlayerID);
    reply.WriteUInt32(kProtocolVersion);
    reply.WriteUInt32(uint32_t(m_PlayerID));
    reply.WriteUInt32(uint32_t(playerID));
    reply.WriteUInt32(uint32_t(m_Allocator.GetBatchSize()));
    std::vector<uint32_t> batches;
    // Batches are gathered before their count is written, because AssignBatch can come back
    // negative and such a result is left out.
    for (int i = m_Allocator.InitialBatchCount(); i > 0; --i)
    {
        const int batch = m_Allocator.AssignBatch(playerID);
        if (batch >= 0)
            batches.push_back(uint32_t(batch));
    }
    reply.WriteUInt32(uint32_t(batches.size()));
    for (uint32_t batch : batches)
        reply.WriteUInt32(batch);
    if (m_Peer->Send(reply, kHighPriority, kReliableOrdered, 0, sender, false))
        LogInfo("Sent initalization to player %d", playerID);
    else
        ReportError("Failed to send initialization message to new client");
    // The buffered calls follow the reply that tells the client its ID, and kPlayerConnected is
    // announced last, when the player can already be looked up.
    SendBufferedRPCs(player);
    SendNetworkMessage(kPlayerConnected, playerID);
}

// Completes the join on the client. The fixed fields are read and checked before any state
// changes, so a refused message leaves the client as it was.
void NetworkManager::ReceivePlayerID(const NetworkPacket& packet)
{
    // Only the server this client connected to (or the proxy it joins through) may name it,
    // and only once.
    const bool fromProxy = m_UseProxy && packet.sender == m_ProxyAddress;
    if (m_PeerType != kDisconnected || (packet.sender != m_ServerAddress && !fromProxy))
    {
        ReportError("Player ID message from %s ignored: it is not this client's server or the ID is known already.",
                    packet.sender.ToString().c_str());
        return;
    }
    BitStream stream(packet.data.data(), packet.data.size());
    stream.IgnoreBits(8);
    uint32_t version = 0, serverID = 0, ownID = 0, batchSize = 0, batchCount = 0;
    if (!stream.ReadUInt32(version) || !stream.ReadUInt32(serverID) || !stream.ReadUInt32(ownID) ||
        !stream.ReadUInt32(batchSize) || !stream.ReadUInt32(batchCount))
    {
        ReportError("Player ID message from %s is truncated.", packet.sender.ToString().c_str());
        return;
    }
    // Bounding the count by the data left, two batches for 64 unread bits, keeps the loop's reads
    // within the packet.
    if (batchSize == 0 || batchSize > uint32_t(NetworkViewID::kMaxAllocatedID) ||
        batchCount > stream.GetNumberOfUnreadBits() / 32)
    {
        ReportError("Player ID message from %s refused: batch size %u, %u batches.", packet.sender.ToString().c_str(),
                    batchSize, batchCount);
        return;
    }
    m_Allocator.Reset(int(batchSize), m_MinimumAllocatableViewIDs, int(serverID), int(ownID));
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        stream.ReadUInt32(batch);
        // A number above INT32_MAX would not fit the cast to int. A refused batch is reported and
        // the loop goes on with the others.
        if (batch > uint32_t(INT32_MAX) || !m_Allocator.AddBatch(int(batch)))
            ReportError("View ID batch %u from the server is beyond the view ID range.", batch);
    }
    m_PlayerID = int(ownID);
    NetworkPlayer server;
    server.playerID = int(serverID);
    server.initIndex = 0;
    server.address = packet.sender;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    // Behind the proxy every send goes to the proxy from now on.
    if (fromProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent once the type, the ID and the server's entry are set, so whoever reacts to it can
    // already use them.
    SendNetworkMessageNoArgument(kConnectedToServer);
    LogInfo("Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::PlayerDisconnected(const SystemAddress& address)
{
    NetworkPlayer* player = nullptr;
    for (NetworkPlayer& candidate : m_Players)
        if (candidate.address == address)
            player = &candidate;
    if (player == nullptr)
    {
        ReportError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    player->disconnected = true;
    const int playerID = player->playerID;
    // Sent while the entry still exists, so its address can be looked up. A reaction to it may
    // change m_Players, so the entry is searched for again by ID and the pointer is not used after
    // this.
    SendNetworkMessage(kPlayerDisconnected, playerID);
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (it->playerID == playerID)
        {
            if (it->initIndex >= 0 && size_t(it->initIndex) < m_UsedInitIndices.size())
                m_UsedInitIndices[it->initIndex] = false;
            m_Players.erase(it);
            break;
        }
}

// Leaves the peer running; the remaining session fields are reset by the next Disconnect. As the
// type is kDisconnected by then, that call does not send kDisconnectedFromServer a second time.
void NetworkManager::ServerLost(int reason)
{
    SendNetworkMessage(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}
