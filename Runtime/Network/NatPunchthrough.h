#pragma once
// NAT punch-through on our peer layer. A facilitator is a server that the hosts behind
// address translation stay connected to. A peer that wants to reach one of them asks the
// facilitator (63 with the target's address); the facilitator tells both ends about each
// other (64): the target sends an unconnected datagram towards the requester, which opens
// the target's translation for the requester's address, and the requester connects to the
// target, whose acceptance then arrives as an ordinary 13. When the facilitator cannot
// help it answers 61 (the target is not connected to it) or 62 (it lost the target), both
// with the target's address.

#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/SystemAddress.h"

#include <cstdint>
#include <map>
#include <string>

class BitStream;

enum NatPunchthroughMessageID : uint8_t
{
    // Facilitator -> requester: uint32 address, uint16 port of the target.
    kIDNatTargetNotConnected = 61,
    kIDNatTargetConnectionLost = 62,
    // Requester -> facilitator: uint32 address, uint16 port of the target.
    kIDNatPunchthroughRequest = 63,
    // Facilitator -> each end: uint32 address, uint16 port of the other end, uint8 role.
    kIDNatConnectAt = 64,
};

// What an end does on 64.
enum NatPunchthroughRole : uint8_t
{
    // Connect to the other end (the requester).
    kNatRoleConnect = 0,
    // Send a datagram towards the other end so that its connection gets through (the target).
    kNatRoleOpen = 1,
};

// The address after an identifier byte: the four address bytes in dotted order, then the port.
void WriteNatAddress(BitStream& stream, const SystemAddress& address);
// Reads the address that follows the packet's identifier; false when the packet is too short.
bool ReadNatAddress(const NetworkPacket& packet, SystemAddress& address);

// The punch-through end of a peer, as a plugin of that peer. It takes only 64 from the
// facilitator it was given; everything else goes on to the peer's user.
class NatPunchthroughClient : public NetworkPeerPlugin
{
public:
    void OnAttach(NetworkPeer& peer) override { m_Peer = &peer; }
    void OnDetach() override;
    bool OnReceive(const NetworkPacket& packet) override;

    // The facilitator whose messages this end follows.
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    const SystemAddress& GetFacilitator() const { return m_Facilitator; }
    // Asks the facilitator (which becomes this end's) to bring the target and this peer
    // together; the password goes with the connect that follows. False when the plugin is
    // not attached or the request could not be sent.
    bool Connect(const SystemAddress& target, const std::string& password, const SystemAddress& facilitator);
    bool IsAttached() const { return m_Peer != nullptr; }

private:
    NetworkPeer* m_Peer = nullptr;
    SystemAddress m_Facilitator;
    // Targets asked for and not yet connected to, with their passwords.
    std::map<SystemAddress, std::string> m_Requested;
};
