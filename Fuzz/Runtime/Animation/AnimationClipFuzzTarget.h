#pragma once
// The input of the clip fuzzer: a flag byte, an optional stored type tree (a 16-bit
// length and the tree's bytes), then the clip's stored bytes.

#include <cstdint>

enum AnimationClipFuzzFlags : std::uint8_t
{
    kClipFuzzBigEndian = 0x1,
    // A stored tree follows the flags: the converting reader reads by it.
    kClipFuzzStoredTree = 0x2,
};
