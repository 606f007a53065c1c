#pragma once
// Turns an object's bytes as BinaryWrite lays them out (native little-endian order,
// padded to 4 after aligned fields) into the bytes a file of another byte order or
// another format version stores, by following the object's type tree.

#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<std::uint8_t> Bytes;

struct StoredByteLayout
{
    // Every number of 2, 4 or 8 bytes is reversed, except the four bytes of a 32-bit
    // colour, which keep their order in both byte orders; a mesh's index bytes are
    // reversed as the 2- or 4-byte indices they hold.
    bool bigEndian = false;
    // Padding after aligned fields is left out: version 3 stores no field flags, so its
    // readers never skip padding.
    bool dropPadding = false;
};

// False (with the reason) when the tree does not describe exactly the native bytes.
bool ConvertStoredBytes(const TypeTree& tree, const Bytes& native, const StoredByteLayout& layout, Bytes& stored,
                        std::string& error);

// The big-endian twin of native data.
bool SwapStoredByteOrder(const TypeTree& tree, const Bytes& native, Bytes& swapped, std::string& error);
