#pragma once
// The input of the font object fuzzer: a flag byte, an optional stored type tree (a 16-bit
// length and the tree's bytes), then the font's stored bytes.

#include <cstdint>

enum FontFuzzFlags : std::uint8_t
{
    kFontFuzzBigEndian = 0x1,
    // A stored tree follows the flags: the converting reader reads by it.
    kFontFuzzStoredTree = 0x2,
};
