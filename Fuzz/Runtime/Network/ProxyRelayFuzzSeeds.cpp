// Writes the seed files of the proxy relay fuzzer: for the server, relayed client inits,
// RPCs of the manager's own names, state updates, remove requests and leaving notices, and
// the relay set-up answer; for the client, the proxy's refusal, its player ID message and
// its loss. Each file starts with the fuzzer's role byte; every packet goes behind its
// length and sender bytes.
// Usage: ProxyRelayFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Network/PacketSeedFile.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/ProxyMessages.h"
#include "Runtime/Network/RPCPacket.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <string>
#include <vector>

namespace
{
// Sender bytes of the fuzzer: the proxy, and the proxy relaying its client.
constexpr uint8_t kFromProxy = 0;
constexpr uint8_t kRelayedFromClient = 4;

std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

std::vector<uint8_t> RPC(const char* name, const std::vector<uint8_t>& payload, size_t bits, bool timestamp)
{
    BitStream stream;
    WriteRPCPacket(stream, name, payload.data(), bits, timestamp, 1234);
    return Bytes(stream);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    // A view ID of the proxied client's first batch (player 1), in its 16-bit packed form.
    const std::vector<uint8_t> state = {kIDTimestamp, 10, 0, 0, 0, kIDStateUpdate, 0x65, 0x00, 0, 0, 0x80, 0x3F};
    const std::vector<uint8_t> destroy = {0x65, 0x00};
    const std::vector<uint8_t> removeRPCs = {kIDRemoveRPCs, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    WritePacketSeed(folder, "server-relays", 1,
              {{kRelayedFromClient, RPC("__RPCRequestViewIDBatch", {}, 0, false)},
               {kRelayedFromClient, RPC("__RPCNetworkDestroy", destroy, 16, false)},
               {kRelayedFromClient, state},
               {kRelayedFromClient, removeRPCs},
               {kRelayedFromClient, {kIDClientInit, 1, 0, 0, 0, 1, 0, 0, 0}},
               {kRelayedFromClient, {kIDDisconnectionNotification}}});
    WritePacketSeed(folder, "server-set-up", 1,
              {{kFromProxy, {kIDProxyServerInit, 1, 0, 0, 0, 0, 0}},
               {kFromProxy, {kIDProxyServerInit, 1, 0, 0, 0, 0x41, 0x9C}},
               {kFromProxy, {kIDConnectionLost}}});
    BitStream playerID;
    playerID.WriteUInt8(kIDPlayerID);
    for (uint32_t value : {1u, 0u, 1u, 50u, 2u, 1u, 2u})
        playerID.WriteUInt32(value);
    WritePacketSeed(folder, "client-joins", 2,
              {{kFromProxy, Bytes(playerID)},
               {kFromProxy, RPC("__RPCReceiveViewIDBatch", {3, 0, 0, 0}, 32, false)},
               {kFromProxy, state},
               {kFromProxy, {kIDDisconnectionNotification}}});
    WritePacketSeed(folder, "client-refused", 0, {{kFromProxy, {kIDInvalidPassword}}, {kFromProxy, {kIDConnectionLost}}});
    return 0;
}
