/*
 * Builds the ribbon mesh and works out separately where skinning should put its vertices. Both
 * paths share the same rest positions and weight ramp, so a mismatch in a test points to the
 * blending or drawing. FillRibbon stores no bind poses; the caller sets them.
 */
#include "Tests/Runtime/Filters/Deformation/SkinnedRibbon.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace skin_test
{
namespace
{
// Vertices go in pairs, one column per pair, bottom first: vertex 5 is in column 2, at (0.5, 0.5,
// 0).
Vector3f RibbonVertex(int vertex)
{
    const int column = vertex / 2;
    return Vector3f{2.0f * static_cast<float>(column) / kRibbonSegments, vertex % 2 == 0 ? -0.5f : 0.5f, 0.0f};
}
} // namespace

double RibbonSecondWeight(double x)
{
    return std::clamp(x - 0.5, 0.0, 1.0);
}

void FillRibbon(Mesh& mesh)
{
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv;
    std::vector<BoneInfluence> skin;
    for (int v = 0; v < kRibbonVertexCount; ++v)
    {
        const Vector3f p = RibbonVertex(v);
        vertices.push_back(p);
        normals.push_back(Vector3f{0, 0, 1});
        tangents.push_back(Vector4f{1, 0, 0, 1});
        uv.push_back(Vector2f(p.x / 2, p.y + 0.5f));
        BoneInfluence influence;
        const float second = static_cast<float>(RibbonSecondWeight(p.x));
        influence.weight[0] = 1.0f - second;
        influence.weight[1] = second;
        influence.boneIndex[0] = 0;
        influence.boneIndex[1] = 1;
        skin.push_back(influence);
    }
    std::vector<std::uint32_t> triangles;
    for (int s = 0; s < kRibbonSegments; ++s)
    {
        // Both triangles of a segment wind the same way; segment 0 gives 0, 1, 2 and 2, 1, 3.
        const std::uint32_t a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
        triangles.insert(triangles.end(), {a, b, c, c, b, d});
    }
    mesh.SetVertices(vertices.data(), kRibbonVertexCount);
    mesh.SetNormals(normals.data(), kRibbonVertexCount);
    mesh.SetTangents(tangents.data(), kRibbonVertexCount);
    mesh.SetUV(uv.data(), kRibbonVertexCount);
    mesh.SetBoneWeights(skin.data(), kRibbonVertexCount);
    mesh.SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
    mesh.RecalculateBounds();
}

Vector3f RibbonSkinnedPosition(int vertex, double angle)
{
    const Vector3f p = RibbonVertex(vertex);
    const double t = RibbonSecondWeight(p.x);
    // The second bone: p' = joint + R(angle) (p - joint).
    const double dx = p.x - 1.0, dy = p.y;
    const double turnedX = 1.0 + std::cos(angle) * dx - std::sin(angle) * dy;
    const double turnedY = std::sin(angle) * dx + std::cos(angle) * dy;
    // The first bone stays in place, so its share is the rest position. At 90 degrees vertex 9,
    // (1, 0.5), has t = 0.5 and turns to (0.5, 0), which blends to (0.75, 0.25).
    return Vector3f{static_cast<float>((1 - t) * p.x + t * turnedX), static_cast<float>((1 - t) * p.y + t * turnedY),
                    0.0f};
}
} // namespace skin_test
