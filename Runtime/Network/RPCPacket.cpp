/*
 * Builds and parses RPC packets and routes an arriving one to the handler registered under its
 * name. Dispatch parses the packet with ReadRPCPacket, looks the name up in the registry and calls
 * the handler on the caller's thread. Parse and lookup failures come back as a text, with null
 * meaning success.
 */
#include "Runtime/Network/RPCPacket.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/StringCompressor.h"

#include <cstring>

bool WriteRPCPacket(BitStream& stream, const char* name, const uint8_t* payload, size_t bitCount,
                    bool includeTimestamp, uint32_t timestamp)
{
    const size_t nameLength = name ? std::strlen(name) : 0;
    // Checked before the first write, so a refused call leaves the stream as it was. The bit count
    // must fit the 32-bit length field.
    if (nameLength == 0 || nameLength > kMaxRPCNameLength || bitCount > 0xFFFFFFFFu)
        return false;
    if (includeTimestamp)
    {
        stream.WriteUInt8(kIDTimestamp);
        stream.WriteUInt32(timestamp);
    }
    stream.WriteUInt8(kIDRPC);
    stream.WriteBool(true);
    StringCompressor::EncodeString(name, stream, kMaxRPCNameLength);
    stream.WriteBool(false);
    stream.WriteCompressed(uint32_t(bitCount));
    stream.WriteBool(false);
    stream.WriteBits(payload, bitCount, false);
    return true;
}

const char* ReadRPCPacket(const uint8_t* data, size_t length, RPCPacketContent& content)
{
    BitStream stream(data, length);
    uint8_t id = 0;
    if (!stream.ReadUInt8(id))
        return "RPC packet is empty";
    if (id == kIDTimestamp)
    {
        // Set only here and not cleared for packets without a timestamp, so callers should pass a
        // fresh content object.
        content.hasTimestamp = true;
        if (!stream.ReadUInt32(content.timestamp) || !stream.ReadUInt8(id))
            return "RPC packet ends in its timestamp";
    }
    if (id != kIDRPC)
        return "Packet is not an RPC packet";
    bool nameAsText = false;
    if (!stream.ReadBool(nameAsText))
        return "RPC packet ends before its name";
    // A clear bit means an index follows instead of text, and this reader keeps no index table to
    // resolve it.
    if (!nameAsText)
        return "RPC packet names an unmapped RPC index";
    if (!StringCompressor::DecodeString(content.name, stream, kMaxRPCNameLength))
        return "RPC packet holds an invalid name";
    bool replyWanted = false, networkObject = false;
    uint32_t bits = 0;
    if (!stream.ReadBool(replyWanted) || !stream.ReadCompressed(bits) || !stream.ReadBool(networkObject))
        return "RPC packet ends in its header";
    if (bits > stream.GetNumberOfUnreadBits())
        return "RPC packet's payload length is beyond the packet";
    content.payloadBits = bits;
    // Rounds up to whole bytes, so 13 bits take 2. Widening to size_t before adding 7 keeps a
    // length near the 32-bit limit from wrapping where size_t is 64 bits.
    content.payload.resize((size_t(bits) + 7) / 8);
    stream.ReadBits(content.payload.data(), bits, false);
    return nullptr;
}

void RPCRegistry::Register(const char* name, RPCHandler handler, void* userData)
{
    // A null handler removes the name, and registering a name again replaces its entry. The name
    // itself must not be null, as it becomes a std::string key.
    if (handler == nullptr)
        m_Handlers.erase(name);
    else
        m_Handlers[name] = {handler, userData};
}

const char* RPCRegistry::Dispatch(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    RPCPacketContent content;
    if (const char* error = ReadRPCPacket(data, length, content))
        return error;
    auto found = m_Handlers.find(content.name);
    if (found == m_Handlers.end())
        return "RPC packet names an unregistered function";
    // The payload and name pointers refer to the local content, so a handler must copy whatever it
    // needs after it returns.
    RPCParameters parameters = {content.payload.data(), content.payloadBits, sender, content.timestamp,
                                found->second.userData, content.name.c_str()};
    found->second.handler(&parameters);
    return nullptr;
}
