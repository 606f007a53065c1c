#pragma once
// The arrays a described mesh is filled from, before they go through the mesh's own
// editing calls.

#include "Runtime/Filters/Mesh/MeshRecords.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <vector>

struct MeshArrays
{
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv, uv1;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    std::vector<Matrix4x4f> bindPoses;
    // Per sub-mesh: its indices and whether they form a strip.
    std::vector<std::vector<std::uint32_t>> subMeshes;
    std::vector<bool> strips;
};
