#pragma once
// The input layout of the fuzz targets that read one stored object: a flags byte; when the
// flags say so, a type tree after its 16-bit little-endian size; then the object's bytes.

#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct StoredObjectInput
{
    std::uint8_t flags = 0;
    bool bigEndian = false;
    // A type tree was given and could be read.
    bool hasTree = false;
    TypeTree tree;
    std::vector<std::uint8_t> bytes;
};

// False when the input is shorter than its flags announce.
inline bool ParseStoredObjectInput(const std::uint8_t* data, std::size_t size, std::uint8_t bigEndianFlag,
                                   std::uint8_t storedTreeFlag, StoredObjectInput& input)
{
    if (size < 1)
        return false;
    input.flags = data[0];
    input.bigEndian = (input.flags & bigEndianFlag) != 0;
    std::size_t offset = 1;
    if (input.flags & storedTreeFlag)
    {
        if (size < 3)
            return false;
        const std::size_t treeSize = data[1] | (static_cast<std::size_t>(data[2]) << 8);
        if (size - 3 < treeSize)
            return false;
        const std::vector<std::uint8_t> treeBytes(data + 3, data + 3 + treeSize);
        const std::uint8_t* cursor = treeBytes.data();
        input.hasTree = TypeTree::Read(input.tree, cursor, treeBytes.data() + treeBytes.size(), 6, input.bigEndian);
        offset = 3 + treeSize;
    }
    input.bytes.assign(data + offset, data + size);
    return true;
}
