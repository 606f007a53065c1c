#pragma once
// The bit-stream readers' fuzz input: one byte choosing the reader, one byte giving the
// length of a delta base taken from the front of the rest, then the stream.

#include <cstdint>

enum BitStreamReaderKind : uint8_t
{
    kReadViewIDs = 0,
    kReadPackedState = 1,
    kReadPackedStateWithBase = 2,
    kReadStrings = 3,
    kReadRPCPacket = 4,
    kReaderKindCount = 5,
};
