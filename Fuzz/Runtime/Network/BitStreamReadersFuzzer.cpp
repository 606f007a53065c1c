// Feeds arbitrary bytes to the multiplayer code's stream readers: packed view IDs, the
// state packer with and without a delta base (every value kind, in the order a script
// might read them), texts, and the RPC packet reader. A reader must fail cleanly, never
// read past its input.
#include "Fuzz/Runtime/Network/BitStreamReadersFuzzTarget.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCPacket.h"
#include "Runtime/Network/StringCompressor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void ReadEveryKind(NetworkStatePacker& packer)
{
    EveryStateKind values;
    values.Serialize(packer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t kind = data[0] % kReaderKindCount;
    size_t baseLength = data[1];
    data += 2;
    size -= 2;
    if (baseLength > size)
        baseLength = size;
    switch (kind)
    {
    case kReadViewIDs:
    {
        BitStream stream(data, size);
        NetworkViewID id;
        while (id.Read(stream))
        {
        }
        break;
    }
    case kReadPackedState:
    {
        BitStream stream(data, size);
        NetworkStatePacker packer(stream, true);
        ReadEveryKind(packer);
        break;
    }
    case kReadPackedStateWithBase:
    {
        const std::vector<uint8_t> base(data, data + baseLength);
        BitStream stream(data + baseLength, size - baseLength);
        std::vector<uint8_t> output;
        NetworkStatePacker packer(stream, &output, base.data(), base.size(), true);
        ReadEveryKind(packer);
        break;
    }
    case kReadStrings:
    {
        BitStream stream(data, size);
        std::string text;
        while (StringCompressor::DecodeString(text, stream, baseLength * 32))
        {
        }
        break;
    }
    case kReadRPCPacket:
    {
        RPCPacketContent content;
        ReadRPCPacket(data, size, content);
        break;
    }
    }
    return 0;
}
