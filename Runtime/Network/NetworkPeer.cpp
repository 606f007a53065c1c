#include "Runtime/Network/NetworkPeer.h"

#include "Runtime/Network/BitStream.h"

namespace
{
NetworkPeerCreator gNetworkPeerCreator = nullptr;
}

bool NetworkPeer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, int channel,
                       const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, target, broadcast);
}

void RegisterNetworkPeerCreator(NetworkPeerCreator creator)
{
    gNetworkPeerCreator = creator;
}

std::unique_ptr<NetworkPeer> CreateNetworkPeer()
{
    if (gNetworkPeerCreator == nullptr)
        return nullptr;
    return std::unique_ptr<NetworkPeer>(gNetworkPeerCreator());
}
