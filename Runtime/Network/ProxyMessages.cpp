/*
 * Writes and parses the messages exchanged with the proxy, field by field through a BitStream.
 * Reader and writer of a message must keep the same field order, since nothing in the stream marks
 * where a field begins. The readers return false when the data runs out, and may by then have
 * filled part of their output.
 */
#include "Runtime/Network/ProxyMessages.h"

#include "Runtime/Network/BitStream.h"

namespace
{
constexpr uint32_t kProxyProtocolVersion = 1;
constexpr size_t kTimestampSize = 5;
} // namespace

void WriteProxyAddress(BitStream& stream, const SystemAddress& address)
{
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(&address.binaryAddress), 4);
    stream.WriteUInt16(address.port);
}

bool ReadProxyAddress(BitStream& stream, SystemAddress& address)
{
    // Read into a local first, so a packet that ends early leaves the caller's address unchanged.
    SystemAddress read;
    if (!stream.ReadBytes(reinterpret_cast<uint8_t*>(&read.binaryAddress), 4) || !stream.ReadUInt16(read.port))
        return false;
    address = read;
    return true;
}

void WriteProxyHeader(BitStream& stream, uint8_t header, const SystemAddress& target)
{
    stream.WriteUInt8(header);
    // For other headers the target is ignored and only the identifier byte is written.
    if (header == kIDProxyServerMessage)
        WriteProxyAddress(stream, target);
}

void WriteProxyClientInit(BitStream& stream, const SystemAddress& server, const std::string& password, bool useNat)
{
    stream.WriteUInt8(kIDProxyClientInit);
    stream.WriteUInt32(kProxyProtocolVersion);
    WriteProxyAddress(stream, server);
    stream.WriteBool(!password.empty());
    // The length and bytes exist only when the bit before them is set, so an empty password costs
    // one bit.
    if (!password.empty())
    {
        stream.WriteUInt32(uint32_t(password.size()));
        stream.WriteBytes(reinterpret_cast<const uint8_t*>(password.data()), password.size());
    }
    stream.WriteBool(useNat);
    // The version goes out a second time as the last field; the reader returns both and compares
    // neither.
    stream.WriteUInt32(kProxyProtocolVersion);
}

bool ReadProxyClientInit(const uint8_t* data, size_t length, ProxyClientInit& init)
{
    BitStream stream(data, length);
    uint8_t id = 0;
    if (!stream.ReadUInt8(id) || id != kIDProxyClientInit || !stream.ReadUInt32(init.version) ||
        !ReadProxyAddress(stream, init.server) || !stream.ReadBool(init.hasPassword))
        return false;
    init.password.clear();
    if (init.hasPassword)
    {
        uint32_t size = 0;
        // Dividing rounds down to whole bytes: with 20 bits left, a size of 3 is refused because
        // only 2 full bytes remain.
        if (!stream.ReadUInt32(size) || size > stream.GetNumberOfUnreadBits() / 8)
            return false;
        init.password.resize(size);
        if (!stream.ReadBytes(reinterpret_cast<uint8_t*>(init.password.data()), size))
            return false;
    }
    return stream.ReadBool(init.useNat) && stream.ReadUInt32(init.secondVersion);
}

bool ReadRelayedClientAddress(const uint8_t* data, size_t length, SystemAddress& client)
{
    BitStream stream(data, length);
    // Skips the identifier byte without checking it, so the caller must already know the packet
    // type.
    return stream.IgnoreBits(8) && ReadProxyAddress(stream, client);
}

bool ReadRelayedIdentifier(const uint8_t* data, size_t length, uint8_t& id)
{
    if (length <= kProxyRelayedHeaderSize)
        return false;
    id = data[kProxyRelayedHeaderSize];
    if (id != kIDTimestamp)
        return true;
    // A timestamp takes 5 bytes, its identifier and a 32-bit time, so the real identifier sits at
    // index 7 + 5 = 12 and the packet needs at least 13 bytes.
    if (length <= kProxyRelayedHeaderSize + kTimestampSize)
        return false;
    id = data[kProxyRelayedHeaderSize + kTimestampSize];
    return true;
}

bool ReadProxyServerInitAnswer(const uint8_t* data, size_t length, uint32_t& version, uint16_t& relayPort)
{
    BitStream stream(data, length);
    return stream.IgnoreBits(8) && stream.ReadUInt32(version) && stream.ReadUInt16(relayPort);
}
