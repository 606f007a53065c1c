#include "Runtime/Network/NatPunchthrough.h"

#include "Runtime/Network/BitStream.h"

void WriteNatAddress(BitStream& stream, const SystemAddress& address)
{
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(&address.binaryAddress), 4);
    stream.WriteUInt16(address.port);
}

bool ReadNatAddress(const NetworkPacket& packet, SystemAddress& address)
{
    BitStream stream(packet.data.data(), packet.data.size());
    SystemAddress read;
    if (!stream.IgnoreBits(8) || !stream.ReadBytes(reinterpret_cast<uint8_t*>(&read.binaryAddress), 4) ||
        !stream.ReadUInt16(read.port))
        return false;
    address = read;
    return true;
}

void NatPunchthroughClient::OnDetach()
{
    m_Peer = nullptr;
    m_Requested.clear();
}

bool NatPunchthroughClient::Connect(const SystemAddress& target, const std::string& password,
                                    const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    m_Facilitator = facilitator;
    BitStream request;
    request.WriteUInt8(kIDNatPunchthroughRequest);
    WriteNatAddress(request, target);
    if (!m_Peer->Send(request, kHighPriority, kReliableOrdered, 0, facilitator, false))
        return false;
    m_Requested[target] = password;
    return true;
}

bool NatPunchthroughClient::OnReceive(const NetworkPacket& packet)
{
    if (m_Peer == nullptr || packet.data.empty() || packet.data[0] != kIDNatConnectAt ||
        packet.sender != m_Facilitator)
        return false;
    SystemAddress other;
    BitStream stream(packet.data.data(), packet.data.size());
    uint8_t role = 0;
    // A malformed or unasked-for instruction is dropped: the facilitator's word is the
    // only thing that moves this end, and only towards what it asked for.
    if (!ReadNatAddress(packet, other) || !stream.IgnoreBits(8 + 48) || !stream.ReadUInt8(role))
        return true;
    if (role == kNatRoleOpen)
    {
        // Nothing answers this ping (the requester accepts no connection of its own); it
        // only makes the way out towards the requester.
        m_Peer->Ping(other.ToString(false), other.port, true);
        return true;
    }
    const auto requested = m_Requested.find(other);
    if (role != kNatRoleConnect || requested == m_Requested.end())
        return true;
    const std::string password = requested->second;
    m_Requested.erase(requested);
    m_Peer->Connect(other.ToString(false), other.port, password);
    return true;
}
