// Writes the seed files of the dispatch fuzzer: for each role, packets of every identifier
// the manager handles, built with the peers' own writers, each behind its length and
// sender bytes.
// Usage: NetworkDispatchFuzzSeeds <corpus folder>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Fuzz/Runtime/Network/InstantiateSeed.h"
#include "Fuzz/Runtime/Network/PacketSeedFile.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkPeer.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCPacket.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <string>
#include <vector>

namespace
{
// A last byte that is only partly used is copied whole, so the exact bit count is lost here.
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Builds a state update as a timestamp header, the message identifier, the view's scene ID and
// then the packed transform values. The fuzzer's world has views with scene IDs 1 and 2.
std::vector<uint8_t> State(uint8_t id, uint32_t sceneID)
{
    BitStream stream;
    stream.WriteUInt8(kIDTimestamp);
    stream.WriteUInt32(900);
    stream.WriteUInt8(id);
    NetworkViewID view;
    view.SetScene(sceneID);
    view.Write(stream);
    // Only a plain update hands the packer this buffer; an initial one passes null. It is declared
    // before the packer so that it outlives it.
    std::vector<uint8_t> output;
    NetworkStatePacker packer(stream, id == kIDStateUpdate ? &output : nullptr, nullptr, 0, false);
    Vector3f position{1, 2, 3}, scale{1, 1, 1};
    Quaternionf rotation;
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    return Bytes(stream);
}

// The payload counts as whole bytes, so {5, 0, 0, 0} is sent as 32 bits and an empty one as 0.
std::vector<uint8_t> Rpc(const char* name, std::vector<uint8_t> payload)
{
    BitStream stream;
    WriteRPCPacket(stream, name, payload.data(), payload.size() * 8, false, 0);
    return Bytes(stream);
}

std::vector<uint8_t> Destroy(uint32_t allocatedID)
{
    BitStream payload;
    NetworkViewID id;
    id.SetAllocated(allocatedID);
    id.Write(payload);
    return Rpc(kRPCNetworkDestroy, Bytes(payload));
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    // First byte 1 makes the fuzzer a server, and choice 0 makes the known peer the sender. The
    // disconnection goes last, so the earlier packets come from a peer that has not left.
    WritePacketSeed(folder, "server", 1,
                    {State(kIDStateUpdateInitial, 1), State(kIDStateUpdate, 2), Rpc("__RPCRequestViewIDBatch", {}),
                     {kIDClientInit, 1, 0, 0, 0}, {kIDPong, 0, 0, 0, 0}, {kIDDisconnectionNotification}},
                    0);
    // Two IDs for each instantiation match the prefab's two views. Destroy(50) names an ID from
    // the first, while 70 belongs to neither.
    WritePacketSeed(folder, "server-instantiate", 1,
                    {InstantiateSeedPacket({50, 51}, false), InstantiateSeedPacket({60, 61}, false), Destroy(50),
                     Destroy(70),
                     {kIDRemoveRPCs, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
                    0);
    WritePacketSeed(folder, "client-instantiate", 0, {InstantiateSeedPacket({1, 2}, false), Destroy(1), Destroy(9)}, 0);
    // View 1, the delta-compressed one, gets its initial state before a plain update.
    WritePacketSeed(folder, "client", 0,
                    {State(kIDStateUpdateInitial, 1), State(kIDStateUpdate, 1), State(kIDStateUpdate, 2),
                     Rpc("__RPCReceiveViewIDBatch", {5, 0, 0, 0}), {kIDPlayerID, 1, 0, 0, 0}, {kIDModifiedPacket},
                     {kIDNewIncomingConnection}, {kIDConnectionLost}},
                    0);
    return 0;
}
