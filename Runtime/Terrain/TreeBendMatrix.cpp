#include "Runtime/Terrain/TreeBendMatrix.h"

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Terrain/PerlinNoise.h"

#include <algorithm>

namespace
{
// The noise runs roughly within [-0.69, 0.793]; this brings it into [0, 1].
float UnitNoise(float x, float y)
{
    return (PerlinNoise(x, y) + 0.69f) / 1.483f;
}
} // namespace

float TreeSmoothStep(float u)
{
    u = std::clamp(u, 0.0f, 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

Matrix4x4f ComputeTreeBendMatrix(const Vector3f& w, float bend, float t)
{
    const float e1 = UnitNoise(w.x * 0.02f - t * 0.3f, w.x * 0.005f) * 2.0f - 1.0f;
    const float e2 = UnitNoise(w.z * 0.005f, w.z * 0.02f - t * 0.23f) * 2.0f - 1.0f;
    const float e3 = UnitNoise(w.x * 0.22f - t * 0.7f, w.x * 9.005f) * e1;
    const float e4 = UnitNoise(w.z * 0.22f - t * 0.8f, w.z * 9.005f) * e2;
    // Angles in degrees: the gust leans the tree up to about 23 degrees, the flutter adds 5.
    const float aroundX = e3 * 5.0f + TreeSmoothStep(e1) * 23.0f;
    const float aroundZ = e4 * 4.3f + TreeSmoothStep(e2) * 22.0f;
    const float k = bend * 0.017453292f;
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f::zero, EulerToQuaternion(Vector3f{aroundX * k, 0.0f, aroundZ * k}), Vector3f::one);
    return matrix;
}
