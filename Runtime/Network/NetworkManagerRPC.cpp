// The network manager's side of script RPCs: sending a view's call to the server or the
// players, a server's relays of clients' calls, the buffer of calls re-sent to players who
// join later, and removing calls from it.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Runtime/Network/RPCPacket.h"

namespace
{
// The validity test comes first because shifting a 32-bit mask by a negative count, or by 32 or
// more, is undefined; an invalid group simply counts as outside the mask. With mask 5 (binary
// 101), group 2 passes and group 1 does not.
bool GroupInMask(uint32_t mask, int group)
{
    return IsValidNetworkGroup(group) && ((mask >> group) & 1u);
}
} // namespace

// Can be called again: the count of names registered so far goes into GetScriptRPCNames and then
// grows by the number of names returned, so the next call continues from there. Without a peer the
// count stays as it was.
void NetworkManager::RegisterScriptRPCs()
{
    if (!m_Peer)
        return;
    const std::vector<std::string> names = GetScriptRPCNames(m_RegisteredScriptRPCs);
    for (const std::string& name : names)
        m_Peer->RegisterAsRemoteProcedureCall(name.c_str(), &NetworkView::ReceiveRPC, this);
    m_RegisteredScriptRPCs += names.size();
}

// The header has a meaning only when the result is true: some paths set it and still return false,
// and the early return leaves it untouched.
bool NetworkManager::SendsThroughProxy(const SystemAddress& target, uint8_t& header) const
{
    if (!m_UseProxy || target.IsUnassigned())
        return false;
    if (m_PeerType == kServer)
    {
        // On a server the route is chosen per player, so one broadcast can reach some players
        // directly and others through the proxy. An address that is not in the player list counts
        // as direct.
        const NetworkPlayer* player = FindPlayerByAddress(target);
        header = kIDProxyServerMessage;
        return player != nullptr && player->proxied;
    }
    // A client behind the proxy has the proxy as its server from its player ID on.
    header = kIDProxyClientMessage;
    return m_PeerType == kClient && target == m_ServerAddress && target == m_ProxyAddress;
}

// Both routes use the same priority, reliability and channel and differ only in the wrapping and
// the address the packet goes to. The payload is measured in bits, so a last, partly filled byte
// keeps its exact length. False means that there is no peer, that the packet could not be written
// or that the send failed; reporting it is left to the caller.
bool NetworkManager::SendRPCPacket(const char* name, const BitStream& payload, const SystemAddress& target,
                                   RPCTimestamp stamp, uint32_t timestamp)
{
    if (!m_Peer)
        return false;
    uint8_t header = 0;
    if (SendsThroughProxy(target, header))
        return m_Peer->ProxyWrappedRPC(name, payload.GetData(), payload.GetNumberOfBitsUsed(), kHighPriority,
                                       kReliableOrdered, 0, m_ProxyAddress, stamp == RPCTimestamp::kWith, timestamp,
                                       header, target);
    BitStream packet;
    if (!WriteRPCPacket(packet, name, payload.GetData(), payload.GetNumberOfBitsUsed(), stamp == RPCTimestamp::kWith,
                        timestamp))
        return false;
    return m_Peer->Send(packet, kHighPriority, kReliableOrdered, 0, target, false);
}

// For messages that are not RPCs, such as the request in RemoveRPCs. The proxied form puts the
// proxy header with the real target in front of the unchanged message and addresses the whole to
// the proxy.
bool NetworkManager::SendRawPacket(const BitStream& stream, PacketReliability reliability, const SystemAddress& target)
{
    if (!m_Peer)
        return false;
    uint8_t header = 0;
    if (!SendsThroughProxy(target, header))
        return m_Peer->Send(stream, kHighPriority, reliability, 0, target, false);
    BitStream wrapped;
    WriteProxyHeader(wrapped, header, target);
    wrapped.WriteBytes(stream.GetData(), stream.GetNumberOfBytesUsed());
    return m_Peer->Send(wrapped, kHighPriority, reliability, 0, m_ProxyAddress, false);
}

// Of the mode, only the buffered flag is read here, and only on a server; a client hands the call
// to its server whatever the mode and group are.
void NetworkManager::SendScriptRPC(const char* name, int mode, const BitStream& payload, const NetworkViewID& viewID,
                                   int group)
{
    if (!m_Peer)
        return;
    if (m_PeerType == kClient)
    {
        // A client never buffers: the server does, for everybody.
        uint8_t header = 0;
        // The route is looked up here only to log it; SendRPCPacket works it out again for the
        // send itself.
        if (SendsThroughProxy(m_ServerAddress, header))
        {
            LogDebug("Performing proxied RPC '%s' to server %s using proxy %s", name, m_ServerAddress.ToString().c_str(),
                     m_ProxyAddress.ToString().c_str());
            if (!SendRPCPacket(name, payload, m_ServerAddress, RPCTimestamp::kWith, m_Peer->GetTime()))
                ReportError("Couldn't send proxied RPC function '%s' to proxy server\n", name);
        }
        else if (!SendRPCPacket(name, payload, m_ServerAddress, RPCTimestamp::kWith, m_Peer->GetTime()))
            ReportError("Couldn't send RPC function '%s' to server\n", name);
    }
    else if (m_PeerType == kServer)
    {
        // The unassigned address as the excluded one means that no connected player is left out,
        // unlike in RelayScriptRPC, which excludes the caller.
        BroadcastScriptRPC(name, payload, SystemAddress::Unassigned(), RPCTimestamp::kWith, m_Peer->GetTime(), group);
        LogInfo("Sent RPC call '%s' to all connected clients\n", name);
        // The entry is filed under the server's own player ID, which is what RemoveRPCs later
        // compares to find it.
        if (mode & kRPCBuffered)
            BufferScriptRPC(name, viewID, m_PlayerID, group, payload);
    }
}

// A group that is switched off for the destination drops the call without an error. The current
// time is passed in any case, but stamp decides whether the packet carries it.
void NetworkManager::SendScriptRPCToPlayer(const char* name, const NetworkPlayer& destination,
                                           const BitStream& payload, int group, RPCTimestamp stamp)
{
    if (!m_Peer || !GroupInMask(destination.sendGroupMask, group))
        return;
    if (!SendRPCPacket(name, payload, destination.address, stamp, m_Peer->GetTime()))
        ReportError("Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::BroadcastScriptRPC(const char* name, const BitStream& payload, const SystemAddress& excluded,
                                        RPCTimestamp stamp, uint32_t timestamp, int group)
{
    // Sending may not change the list, but a copy keeps the walk safe whatever a send does.
    const std::vector<NetworkPlayer> players = m_Players;
    for (const NetworkPlayer& player : players)
    {
        // For example, when A's call in group 3 is relayed to A, B and C, and B's mask is
        // 0xFFFFFFF7 (bit 3 cleared), only C gets it: A is the excluded sender and B has the group
        // switched off.
        if (player.address == excluded || player.disconnected || !GroupInMask(player.sendGroupMask, group))
            continue;
        // A failed send is reported and the loop goes on, so one unreachable player does not cost
        // the others the call.
        if (!SendRPCPacket(name, payload, player.address, stamp, timestamp))
            ReportError(player.proxied ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n",
                        name);
    }
}

// The caller's timestamp is passed on unchanged, so the receivers see when the call was made and
// not when the server relayed it.
void NetworkManager::RelayScriptRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                                    const SystemAddress& sender, uint32_t timestamp, const BitStream& payload)
{
    LogDebug("Relay RPC - name: %s - mode %d - sender %s", name, mode & kRPCTargetMask, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    const int target = mode & kRPCTargetMask;
    // Both targets lead to the same broadcast, since the sender gets no copy back in either case.
    if (target == kRPCToOthers || target == kRPCToEverybody)
        BroadcastScriptRPC(name, payload, sender, RPCTimestamp::kWith, timestamp, group);
    // Buffering does not depend on the target: a call with another target is broadcast to nobody
    // now but is still kept if the flag is set.
    if (mode & kRPCBuffered)
        BufferScriptRPC(name, viewID, GetPlayerIDFromAddress(sender), group, payload);
}

// Takes no timestamp from the caller, so the relayed call carries this peer's current time, unlike
// one passed on by RelayScriptRPC.
void NetworkManager::RelayScriptRPCToPlayer(const char* name, const BitStream& payload, int targetID)
{
    const NetworkPlayer* target = FindPlayerByID(targetID);
    if (target == nullptr)
    {
        ReportError("Couldn't relay RPC call '%s' because the player %d is not connected", name, targetID);
        return;
    }
    if (!SendRPCPacket(name, payload, target->address, RPCTimestamp::kWith, m_Peer->GetTime()))
        ReportError("Couldn't relay RPC call '%s'", name);
}

void NetworkManager::BufferScriptRPC(const char* name, const NetworkViewID& viewID, int senderID, int group,
                                     const BitStream& payload)
{
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.senderID = senderID;
    entry.group = group;
    // The payload is copied, so the entry does not depend on the caller's stream. Copying by bit
    // count keeps the exact length: 13 bits stay 13 and are not rounded up to 16.
    entry.payload.WriteBits(payload.GetData(), payload.GetNumberOfBitsUsed(), false);
    m_RPCBuffer.push_back(std::move(entry));
    LogInfo("Added RPC '%s' to buffer.", name);
}

// Entries go out in the order they were buffered, over one reliable ordered channel, so a joining
// player runs them in that order. The buffer itself is left as it is for the next player.
void NetworkManager::SendBufferedRPCs(const NetworkPlayer& player)
{
    if (!m_Peer)
        return;
    // Every re-sent call carries the time at which the re-send began.
    const uint32_t time = m_Peer->GetTime();
    for (const BufferedRPC& entry : m_RPCBuffer)
        if (!SendRPCPacket(entry.name.c_str(), entry.payload, player.address, RPCTimestamp::kWith, time))
            ReportError(player.proxied ? "Couldn't send buffered RPCs to proxied client"
                                       : "Couldn't send buffered RPCs to client");
}

// The three filters must all match for an entry to go. Player ID -1 matches every sender and a
// default-constructed view ID every view, but the group mask has no such special value: -1, the
// default ID and mask 2 remove all of group 1 and nothing else.
void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        BitStream request;
        request.WriteUInt8(kIDRemoveRPCs);
        // The cast keeps the bits, so -1 travels as 0xFFFFFFFF and becomes -1 again in
        // HandleRemoveRPCsRequest.
        request.WriteUInt32(uint32_t(playerID));
        const bool written = viewID.Write(request);
        request.WriteUInt32(groupMask);
        if (!written || !SendRawPacket(request, kReliableOrdered, m_ServerAddress))
            ReportError("Failed to send remove RPCs command to network");
        else
            LogInfo("Sent remove RPCs player command to server");
        return;
    }
    if (m_PeerType != kServer)
        return;
    const bool anyView = viewID == NetworkViewID();
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        if (GroupInMask(groupMask, it->group) && (anyView || it->viewID == viewID) &&
            (playerID == -1 || it->senderID == playerID))
        {
            // Logged before the erase, which destroys the entry and makes the iterator invalid;
            // the loop continues from the one that erase returns.
            LogInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                    it->viewID.ToString().c_str(), it->senderID, it->group);
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    LogInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::HandleRemoveRPCsRequest(const NetworkPacket& packet)
{
    BitStream stream(packet.data.data(), packet.data.size());
    // Skips the message ID byte. The reads below must keep the order in which RemoveRPCs writes
    // the fields: player ID, view ID, group mask.
    stream.IgnoreBits(8);
    uint32_t playerID = 0, groupMask = 0;
    NetworkViewID viewID;
    if (!stream.ReadUInt32(playerID) || !viewID.Read(stream) || !stream.ReadUInt32(groupMask))
    {
        ReportError("Remove RPCs request from %s is truncated.", packet.sender.ToString().c_str());
        return;
    }
    RemoveRPCs(int32_t(playerID), viewID, groupMask);
}
