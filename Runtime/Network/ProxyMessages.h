#pragma once
// The fields of the proxy's messages. A server behind the proxy is reached at the proxy's
// address and a relay port the proxy gives it (80); clients reach it by sending their init
// (76) and then every packet for the server (77) to the proxy, which hands them to the
// server as 79 with the client's address; the server answers through the proxy with 78 and
// the client's address.

#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/SystemAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

class BitStream;

// Bytes before a relayed packet's own bytes: 79, the client's address and port.
constexpr size_t kProxyRelayedHeaderSize = 7;

// An address as the proxy messages carry it: the four address bytes in dotted order, then
// the port.
void WriteProxyAddress(BitStream& stream, const SystemAddress& address);
bool ReadProxyAddress(BitStream& stream, SystemAddress& address);

// The header for the proxy: 77 alone, or 78 and the client's address.
void WriteProxyHeader(BitStream& stream, uint8_t header, const SystemAddress& target);

// 76: the server the client wants, the server password (when set) and the client's use-NAT
// setting.
struct ProxyClientInit
{
    uint32_t version = 0;
    SystemAddress server;
    bool hasPassword = false;
    std::string password;
    bool useNat = false;
    uint32_t secondVersion = 0;
};
void WriteProxyClientInit(BitStream& stream, const SystemAddress& server, const std::string& password, bool useNat);
// False when the packet ends early; the password's length is checked against the bytes left
// before anything is allocated.
bool ReadProxyClientInit(const uint8_t* data, size_t length, ProxyClientInit& init);

// The client's address of a relayed packet (79); false when the packet is shorter than its
// header.
bool ReadRelayedClientAddress(const uint8_t* data, size_t length, SystemAddress& client);
// The identifier of the relayed packet, behind its timestamp when it has one; false when
// the packet ends before it.
bool ReadRelayedIdentifier(const uint8_t* data, size_t length, uint8_t& id);

// 80 from the proxy: its version and the relay port (0: none available).
bool ReadProxyServerInitAnswer(const uint8_t* data, size_t length, uint32_t& version, uint16_t& relayPort);
