#pragma once
// The input of the mesh fuzzer: a flag byte, an optional stored type tree (a 16-bit length
// and the tree's bytes), then the mesh's stored bytes.

#include <cstdint>

enum MeshFuzzFlags : std::uint8_t
{
    kMeshFuzzBigEndian = 0x1,
    // A stored tree follows the flags: the converting reader reads by it.
    kMeshFuzzStoredTree = 0x2,
};
