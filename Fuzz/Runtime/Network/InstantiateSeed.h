/*
 * Builds the packet in two layers: the arguments are packed without a delta base into one bit
 * stream, which then becomes the payload of an RPC packet. The packed values carry no names, so
 * their order and types are the format and must stay in step with whatever reads the call.
 */
#pragma once
// The instantiate call the multiplayer fuzzers' seeds carry: the prefab with GUID {1, 2, 3, 4}
// (the one their worlds map) at (1, 2, 3), group 0, with the allocated view IDs given.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCPacket.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> InstantiateSeedPacket(const std::vector<uint32_t>& allocatedIDs, bool withTimestamp)
{
    BitStream payload;
    NetworkStatePacker packer(payload, false);
    int32_t group = 0;
    packer.Serialize(group);
    for (int32_t word = 1; word <= 4; ++word)
        packer.Serialize(word);
    uint8_t index = 255;
    packer.Serialize(index);
    Vector3f position{1, 2, 3};
    Quaternionf rotation;
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    // Written ahead of the IDs to say how many follow; an empty list leaves just a count of 0.
    int32_t count = int32_t(allocatedIDs.size());
    packer.Serialize(count);
    for (uint32_t value : allocatedIDs)
    {
        NetworkViewID id;
        id.SetAllocated(value);
        packer.Serialize(id);
    }
    BitStream stream;
    // The length is passed in bits because the payload need not end on a byte boundary.
    WriteRPCPacket(stream, kRPCNetworkInstantiate, payload.GetData(), payload.GetNumberOfBitsUsed(), withTimestamp,
                   withTimestamp ? 1234u : 0u);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
