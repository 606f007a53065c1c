// Writes the seed files of the script RPC fuzzer: for each role, calls of the fuzzed
// script's methods with every parameter kind packed as senders pack them, by every mode
// (buffered too, relayed to one player), and instantiations of the prefab, each behind its
// length and sender bytes.
// Usage: ScriptRPCFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Network/InstantiateSeed.h"
#include "Fuzz/Runtime/Network/PacketSeedFile.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCPacket.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// A call of `name` on the view of the scene ID, by the mode, with the parameters the
// function packs; a relay target when the mode is to one player and `relayTo` is set.
std::vector<uint8_t> Call(const char* name, uint32_t sceneID, uint32_t mode,
                          const std::function<void(NetworkStatePacker&)>& parameters, int relayTo = -1)
{
    BitStream payload;
    NetworkViewID id;
    id.SetScene(sceneID);
    id.Write(payload);
    payload.WriteNumber(mode, kRPCModeBitCount);
    if ((mode & kRPCTargetMask) == kRPCToOnePlayer)
    {
        payload.WriteBool(relayTo >= 0);
        if (relayTo >= 0)
            payload.WriteUInt32(uint32_t(relayTo));
    }
    NetworkStatePacker packer(payload, false);
    parameters(packer);
    BitStream stream;
    WriteRPCPacket(stream, name, payload.GetData(), payload.GetNumberOfBitsUsed(), true, 1234);
    return Bytes(stream);
}

void Every(NetworkStatePacker& packer)
{
    bool flag = true;
    int32_t count = -123456;
    float value = 1.5f;
    std::string text = "h\xc3\xa9llo";
    int32_t player = 1;
    NetworkViewID id;
    id.SetAllocated(51);
    Vector3f position{1, 2, 3};
    Quaternionf rotation;
    int32_t length = 3;
    uint8_t bytes[3] = {0, 1, 255};
    packer.Serialize(flag);
    packer.Serialize(count);
    packer.Serialize(value, 0.0f);
    packer.Serialize(text);
    packer.Serialize(player);
    packer.Serialize(id);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(length);
    packer.SerializeBytes(bytes, 3);
}

void OneInt(NetworkStatePacker& packer)
{
    int32_t value = 7;
    packer.Serialize(value);
}

void TextAndBytes(NetworkStatePacker& packer)
{
    std::string text(100, 'x');
    int32_t length = 0;
    packer.Serialize(text);
    packer.Serialize(length);
}

void OneText(NetworkStatePacker& packer)
{
    std::string text = "refused";
    packer.Serialize(text);
}

void OneDouble(NetworkStatePacker& packer)
{
    float low = 0.0f, high = 2.0f;
    packer.Serialize(low, 0.0f);
    packer.Serialize(high, 0.0f);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;
    for (const uint8_t role : {uint8_t(0), uint8_t(1)})
    {
        const std::string side = role ? "server" : "client";
        WritePacketSeed(folder, (side + "-every").c_str(), role,
                        {Call("Every", 1, kRPCToServer, Every), Call("Every", 2, kRPCToOthers | kRPCBuffered, Every),
                         Call("Every", 1, kRPCToEverybody, Every)},
                        0);
        WritePacketSeed(folder, (side + "-info").c_str(), role,
                        {Call("WithInfo", 1, kRPCToOthers, OneInt), Call("WithInfo", 2, kRPCToOnePlayer, OneInt),
                         Call("WithInfo", 1, kRPCToOnePlayer, OneInt, 2)},
                        0);
        WritePacketSeed(folder, (side + "-texts").c_str(), role,
                        {Call("Text", 1, kRPCToServer, TextAndBytes), Call("Throws", 2, kRPCToOthers, OneText),
                         Call("Unsupported", 1, kRPCToOthers | kRPCBuffered, OneDouble)},
                        0);
        const std::vector<uint32_t> allocated = role ? std::vector<uint32_t>{50, 51} : std::vector<uint32_t>{1, 2};
        WritePacketSeed(folder, (side + "-instantiate").c_str(), role,
                        {InstantiateSeedPacket(allocated, true),
                         Call("WithInfo", 2, kRPCToOthers, OneInt)},
                        0);
    }
    return 0;
}
