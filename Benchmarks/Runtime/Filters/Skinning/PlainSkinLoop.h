#pragma once
// The yardstick of the skinning benchmark: a plain loop of ours doing the kernels' work for
// 4 bones with normals (blend the 12 used matrix elements, transform the position and the
// normal, renormalise the normal), compiled twice: for this processor and for plain x86-64.

#include <cstdint>

struct PlainSkinInput
{
    // Interleaved position and normal, 24 bytes a vertex.
    const float* vertices;
    // Four weights then four 32-bit bone indices a vertex.
    const void* influences;
    // 16 floats a bone, column-major.
    const float* matrices;
    float* output;
    int vertexCount;
};

void PlainSkinLoopNative(const PlainSkinInput& input);
void PlainSkinLoopGeneric(const PlainSkinInput& input);
