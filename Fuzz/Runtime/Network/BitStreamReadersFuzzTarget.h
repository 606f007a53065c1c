#pragma once
// The bit-stream readers' fuzz input: one byte choosing the reader, one byte giving the
// length of a delta base taken from the front of the rest, then the stream.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <string>

enum BitStreamReaderKind : uint8_t
{
    kReadViewIDs = 0,
    kReadPackedState = 1,
    kReadPackedStateWithBase = 2,
    kReadStrings = 3,
    kReadRPCPacket = 4,
    kReaderKindCount = 5,
};

// One value of every kind the packer carries, serialized twice in a row (so a delta base
// covers a second round), in the order the fuzzer reads them and the seeds write them.
struct EveryStateKind
{
    bool flag = false;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    int32_t integer = 0;
    float real = 0;
    Vector3f vector;
    Quaternionf rotation;
    NetworkViewID id;
    std::string text;
    uint8_t block[7] = {};

    void Serialize(NetworkStatePacker& packer)
    {
        for (int round = 0; round < 2; ++round)
        {
            packer.Serialize(flag);
            packer.Serialize(byte);
            packer.Serialize(shortValue);
            packer.Serialize(integer);
            packer.Serialize(real, 0.01f);
            packer.Serialize(vector, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            packer.Serialize(id);
            packer.Serialize(text);
            packer.SerializeBytes(block, sizeof(block));
        }
    }
};
