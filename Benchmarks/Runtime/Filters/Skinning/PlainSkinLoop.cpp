// Compiled twice (see CMakeLists.txt) under the two names of PlainSkinLoop.h.

#include "Benchmarks/Runtime/Filters/Skinning/PlainSkinLoop.h"

#include <cmath>
#include <cstring>

// Blends four bone matrices per vertex and applies the one result to both position and normal, so
// each is transformed once, not once per bone.
void PLAIN_SKIN_LOOP_NAME(const PlainSkinInput& input)
{
    const auto* influences = static_cast<const std::uint8_t*>(input.influences);
    for (int v = 0; v < input.vertexCount; ++v)
    {
        float weights[4];
        std::int32_t bones[4];
        // One influence is 32 bytes, 16 of weights then 16 of indices; memcpy reads them from the
        // untyped buffer without alignment or aliasing trouble.
        std::memcpy(weights, influences + v * 32, 16);
        std::memcpy(bones, influences + v * 32 + 16, 16);
        float m[12] = {};
        for (int k = 0; k < 4; ++k)
        {
            const float* skin = input.matrices + bones[k] * 16;
            // Row 3 of each 4-float column is left out, so m packs three floats a column.
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 3; ++row)
                    m[column * 3 + row] += weights[k] * skin[column * 4 + row];
        }
        const float* p = input.vertices + v * 6;
        float* out = input.output + v * 6;
        out[0] = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
        out[1] = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
        out[2] = m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11];
        // The normal skips m[9] to m[11], as translation must not move a direction.
        const float nx = m[0] * p[3] + m[3] * p[4] + m[6] * p[5];
        const float ny = m[1] * p[3] + m[4] * p[4] + m[7] * p[5];
        const float nz = m[2] * p[3] + m[5] * p[4] + m[8] * p[5];
        const float squared = nx * nx + ny * ny + nz * nz;
        // A zero-length normal stays zero instead of dividing by zero.
        const float inverse = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
        out[3] = nx * inverse;
        out[4] = ny * inverse;
        out[5] = nz * inverse;
    }
}
