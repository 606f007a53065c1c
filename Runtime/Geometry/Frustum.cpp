/*
 * Moves between matrices and view-volume geometry. Corner points come from pushing the clip cube
 * through a clip-to-world matrix, while planes come from adding or subtracting rows of the
 * opposite, world-to-clip matrix. Slicing works on finished corners alone and needs no matrix.
 */
#include "Runtime/Geometry/Frustum.h"

#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Entry i + 4 is entry i with z flipped from -1 to 1. GetFrustumSliceCorners pairs near and far
// ends by that index rule, so the order cannot change here alone.
const Vector3f kClipCubeCorners[8] = {
    {-1.0f, -1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f},
    {-1.0f, -1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},  {1.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},
};

struct Row
{
    float x, y, z, w;
};

Row GetRow(const Matrix4x4f& m, int row)
{
    return {m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), m.Get(row, 3)};
}

// The plane of points whose clip coordinates satisfy w + sign·c >= 0 for row c.
Plane ClipPlane(const Row& w, const Row& c, float sign)
{
    // With an identity matrix the left plane adds w row (0,0,0,1) and x row (1,0,0,0), giving
    // normal (1,0,0) and distance 1, which keeps x >= -1.
    Plane plane{{w.x + sign * c.x, w.y + sign * c.y, w.z + sign * c.z}, w.w + sign * c.w};
    return NormalizePlane(plane);
}
} // namespace

void CalculateFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCubeCorners[i], outCorners[i]);
}

void GetFrustumSliceCorners(const Vector3f corners[8], float t0, float t1, Vector3f outCorners[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Read both ends first so that the output may overwrite the input.
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        outCorners[i] = LerpVector3(nearCorner, farCorner, t0);
        outCorners[i + 4] = LerpVector3(nearCorner, farCorner, t1);
    }
}

void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[kFrustumPlaneCount])
{
    const Row x = GetRow(worldToClip, 0);
    const Row y = GetRow(worldToClip, 1);
    const Row z = GetRow(worldToClip, 2);
    const Row w = GetRow(worldToClip, 3);
    outPlanes[kFrustumPlaneLeft] = ClipPlane(w, x, 1.0f);
    outPlanes[kFrustumPlaneRight] = ClipPlane(w, x, -1.0f);
    outPlanes[kFrustumPlaneBottom] = ClipPlane(w, y, 1.0f);
    outPlanes[kFrustumPlaneTop] = ClipPlane(w, y, -1.0f);
    outPlanes[kFrustumPlaneNear] = ClipPlane(w, z, 1.0f);
    outPlanes[kFrustumPlaneFar] = ClipPlane(w, z, -1.0f);
}

void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane& outPlane)
{
    outPlane = ClipPlane(GetRow(worldToClip, 3), GetRow(worldToClip, 2), 1.0f);
}
