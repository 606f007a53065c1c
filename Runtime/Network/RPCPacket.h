#pragma once
// The RPC packet (11): an optional timestamp (24 and a uint32 time), 11, the name (bit 1 and
// the text through the string compressor, at most 256 characters; bit 0 and an index is the
// form for mapped names, which our peers never send), a reply-wanted bit, the payload's
// length in bits (compressed), a network-object bit (0) and the payload's bits.

#include "Runtime/Network/NetworkPeer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BitStream;

constexpr size_t kMaxRPCNameLength = 256;

struct RPCPacketContent
{
    bool hasTimestamp = false;
    uint32_t timestamp = 0;
    std::string name;
    std::vector<uint8_t> payload;
    size_t payloadBits = 0;
};

// Builds the packet; false (nothing written) for an empty or over-long name.
bool WriteRPCPacket(BitStream& stream, const char* name, const uint8_t* payload, size_t bitCount,
                    bool includeTimestamp, uint32_t timestamp);
// Reads a packet; null, or the text of what was wrong: every length is checked against
// the bits left before anything is allocated.
const char* ReadRPCPacket(const uint8_t* data, size_t length, RPCPacketContent& content);

// The names a peer handles, with their handlers.
class RPCRegistry
{
public:
    void Register(const char* name, RPCHandler handler, void* userData);
    // Reads the packet and runs its handler with the timestamp already in this peer's
    // clock (as the caller rewrote it); null, or the error text.
    const char* Dispatch(const uint8_t* data, size_t length, const SystemAddress& sender);

private:
    struct Entry
    {
        RPCHandler handler;
        void* userData;
    };
    std::map<std::string, Entry> m_Handlers;
};
