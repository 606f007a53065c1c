#pragma once
// What every laid-out text must hold: 4 vertices for each UTF-16 unit and whole quads of
// indices that stay below the vertex count.

#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <vector>

inline void CheckTextQuads(std::size_t units, int vertexCount, int indexCount, const std::vector<std::uint16_t>& indices)
{
    FUZZ_CHECK(vertexCount == static_cast<int>(units * 4));
    FUZZ_CHECK(indexCount >= 0 && indexCount <= static_cast<int>(indices.size()) && indexCount % 6 == 0);
    for (int i = 0; i < indexCount; ++i)
        FUZZ_CHECK(indices[static_cast<std::size_t>(i)] < vertexCount);
}
