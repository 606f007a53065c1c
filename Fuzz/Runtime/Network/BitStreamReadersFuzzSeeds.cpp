// Writes the seed files of the stream readers' fuzzer with the writers the peers use: view
// IDs of every packed form, a state of every value kind with and without a delta base,
// texts and an RPC packet, each behind the fuzzer's two header bytes.
// Usage: BitStreamReadersFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Network/BitStreamReadersFuzzTarget.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/StringCompressor.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void WriteSeed(const std::string& folder, const char* name, uint8_t kind, const std::vector<uint8_t>& base,
               const BitStream& stream)
{
    // The length header is a single byte, so a base must hold at most 255 bytes: 300 would be
    // stored as 44 and the fuzzer would split base and stream at the wrong place.
    std::vector<uint8_t> bytes = {kind, uint8_t(base.size())};
    bytes.insert(bytes.end(), base.begin(), base.end());
    bytes.insert(bytes.end(), stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    const std::string path = folder + "/" + name;
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The offset moves only the float and the vector's first component. Offset 1 against a base
// written with 0 gives 3.5 over 2.5 and 2 over 1, while the other values equal their base, so one
// delta holds both changed and unchanged fields.
void WriteEveryKind(NetworkStatePacker& packer, float offset)
{
    EveryStateKind values;
    values.flag = true;
    values.byte = 7;
    values.shortValue = -3;
    values.integer = 123456;
    values.real = 2.5f + offset;
    values.vector = Vector3f{1 + offset, 2, 3};
    values.id.SetAllocated(70000);
    values.text = "seed";
    for (uint8_t i = 0; i < sizeof(values.block); ++i)
        values.block[i] = uint8_t(i + 1);
    values.Serialize(packer);
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 1;

    BitStream ids;
    // Scene numbers stop at 16383 and the level prefix changes from 3 to 300 at 1024, while the
    // allocated ID takes the value whole. So 1023 gives scene 1023 with prefix 3, and 16384 gives
    // scene 16383 with prefix 300. The pairs share one stream because the fuzzer reads IDs until
    // one fails.
    const uint32_t values[] = {5, 1023, 16383, 16384, 536870911};
    for (uint32_t value : values)
    {
        NetworkViewID scene, allocated;
        scene.SetScene(value < 16384 ? value : 16383);
        scene.SetLevelPrefix(value < 1024 ? 3 : 300);
        allocated.SetAllocated(value);
        scene.Write(ids);
        allocated.Write(ids);
    }
    WriteSeed(folder, "view-ids", kReadViewIDs, {}, ids);

    BitStream plain;
    NetworkStatePacker plainWriter(plain, false);
    WriteEveryKind(plainWriter, 0);
    WriteSeed(folder, "state", kReadPackedState, {}, plain);

    std::vector<uint8_t> base;
    BitStream first;
    // This pass serves to collect the state in base; its own stream, first, is not saved.
    NetworkStatePacker baseWriter(first, &base, nullptr, 0, false);
    WriteEveryKind(baseWriter, 0);
    // Cut to what the length byte can state before the delta is written, so the writer compares
    // against the same bytes the fuzzer will hand to the reader.
    base.resize(base.size() < 255 ? base.size() : 255);
    BitStream delta;
    std::vector<uint8_t> next;
    NetworkStatePacker deltaWriter(delta, &next, base.data(), base.size(), false);
    WriteEveryKind(deltaWriter, 1);
    WriteSeed(folder, "state-delta", kReadPackedStateWithBase, base, delta);

    BitStream texts;
    StringCompressor::EncodeString("OnSerializeNetworkView", texts);
    StringCompressor::EncodeString(std::string(300, 'x'), texts);
    // The one-byte base sets the length header to 1, and the fuzzer passes that times 32 to the
    // decoder as its limit; an empty base would make it 0.
    WriteSeed(folder, "texts", kReadStrings, std::vector<uint8_t>(1, 0), texts);

    BitStream rpc;
    const uint8_t payload[4] = {9, 0, 0, 0};
    // The payload length is in bits: 32 for the four bytes.
    WriteRPCPacket(rpc, "__RPCReceiveViewIDBatch", payload, 32, true, 1234);
    WriteSeed(folder, "rpc", kReadRPCPacket, {}, rpc);
    return 0;
}
