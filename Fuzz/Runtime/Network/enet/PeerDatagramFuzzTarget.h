#pragma once
// The input form of the peer datagram fuzzer, shared with the program that writes its seeds.
//
// Byte 0 chooses the peer under test: bit 0 a client (connecting to the fuzzer's socket)
// rather than a server, bit 1 an incoming password, bit 2 security, bit 3 a full server, bit 4
// clock pings. Then each datagram is a flags byte (bit 0: from a stranger's socket rather than
// the peer's partner), a 16-bit little-endian length and the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

enum PeerDatagramFuzzConfig : uint8_t
{
    kFuzzClient = 1,
    kFuzzPassword = 2,
    kFuzzSecure = 4,
    kFuzzFull = 8,
    kFuzzClockPings = 16,
};

// ENet's largest datagram.
constexpr size_t kFuzzMaxDatagram = 4096;
constexpr size_t kFuzzMaxDatagrams = 64;

// A client's connection attempt carries a random connect ID that the server's verification
// must echo. Seeds hold this marker in its place; the fuzzer writes the client's ID over it.
constexpr uint8_t kConnectIDMarker[4] = {0xC1, 0xD0, 0xC1, 0xD0};
// Where the connect ID lies in ENet's connect datagram: protocol header with sent time (4),
// command header (4), then peer ID, session IDs and eight 32-bit fields before it.
constexpr size_t kConnectIDOffset = 4 + 4 + 4 + 8 * 4;
constexpr uint8_t kENetCommandConnect = 2;

// Replaces every 4-byte `from` in the datagram with `to`.
inline void ReplaceWord(uint8_t* data, size_t length, const uint8_t from[4], const uint8_t to[4])
{
    for (size_t i = 0; i + 4 <= length; ++i)
        if (std::memcmp(data + i, from, 4) == 0)
        {
            std::memcpy(data + i, to, 4);
            i += 3;
        }
}
