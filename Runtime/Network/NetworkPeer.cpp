/*
 * Keeps the part of a network peer that does not depend on the transport: its list of plugins, the
 * wrapping of RPCs for a proxy and the creation of peers through a registered function. A received
 * packet is offered to the plugins in the order they were attached until one consumes it. Outgoing
 * data ends in the Send overload that takes raw bytes. A creator must be registered before
 * CreateNetworkPeer can return a peer.
 */
#include "Runtime/Network/NetworkPeer.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Runtime/Network/RPCPacket.h"

#include <algorithm>

namespace
{
NetworkPeerCreator gNetworkPeerCreator = nullptr;
}

NetworkPeer::~NetworkPeer()
{
    // A plugin outliving its peer must not keep a dangling one.
    const std::vector<NetworkPeerPlugin*> plugins = m_Plugins;
    // Cleared before the callbacks, so a plugin that calls DetachPlugin from OnDetach is not found
    // and not notified twice.
    m_Plugins.clear();
    for (NetworkPeerPlugin* plugin : plugins)
        plugin->OnDetach();
}

bool NetworkPeer::AttachPlugin(NetworkPeerPlugin& plugin)
{
    if (IsPluginAttached(plugin))
        return false;
    m_Plugins.push_back(&plugin);
    // Called after the insertion, so the plugin already counts as attached inside OnAttach.
    plugin.OnAttach(*this);
    return true;
}

void NetworkPeer::DetachPlugin(NetworkPeerPlugin& plugin)
{
    const auto it = std::find(m_Plugins.begin(), m_Plugins.end(), &plugin);
    if (it == m_Plugins.end())
        return;
    m_Plugins.erase(it);
    plugin.OnDetach();
}

bool NetworkPeer::IsPluginAttached(const NetworkPeerPlugin& plugin) const
{
    return std::find(m_Plugins.begin(), m_Plugins.end(), &plugin) != m_Plugins.end();
}

bool NetworkPeer::OfferToPlugins(const NetworkPacket& packet)
{
    // A copy: a plugin may detach itself (or another) while it handles the packet.
    const std::vector<NetworkPeerPlugin*> plugins = m_Plugins;
    // The attachment is checked anew for each plugin, because an earlier one may have detached it.
    // A plugin attached during the walk first sees the next packet.
    for (NetworkPeerPlugin* plugin : plugins)
        if (IsPluginAttached(*plugin) && plugin->OnReceive(packet))
            return true;
    return false;
}

bool NetworkPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, int channel,
                       const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, target, broadcast);
}

bool NetworkPeer::ProxyWrappedRPC(const char* name, const uint8_t* payload, size_t bitCount, PacketPriority priority,
                                  PacketReliability reliability, int channel, const SystemAddress& proxy,
                                  bool includeTimestamp, uint32_t timestamp, uint8_t header,
                                  const SystemAddress& target)
{
    BitStream rpc;
    if (!WriteRPCPacket(rpc, name, payload, bitCount, includeTimestamp, timestamp))
        return false;
    BitStream stream;
    // An unassigned target leaves the header out, so the proxy gets the bare RPC.
    if (!target.IsUnassigned())
        WriteProxyHeader(stream, header, target);
    stream.WriteBytes(rpc.GetData(), rpc.GetNumberOfBytesUsed());
    return Send(stream, priority, reliability, channel, proxy, false);
}

void RegisterNetworkPeerCreator(NetworkPeerCreator creator)
{
    gNetworkPeerCreator = creator;
}

std::unique_ptr<NetworkPeer> CreateNetworkPeer()
{
    if (gNetworkPeerCreator == nullptr)
        return nullptr;
    // The returned pointer takes ownership and frees the peer with delete, so the creator must
    // allocate it with new.
    return std::unique_ptr<NetworkPeer>(gNetworkPeerCreator());
}
