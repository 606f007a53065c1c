#pragma once
// View volumes: their corner points and their culling planes.
//
// Corner order: a ring round the near face (cube corners (-1,-1), (1,-1), (1,1),
// (-1,1) in x and y), then the same ring round the far face, so corners i and i + 4
// are the two ends of one edge running from near to far.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

// A camera's plane set, in this order; every normal points into the volume.
enum FrustumPlane
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight,
    kFrustumPlaneBottom,
    kFrustumPlaneTop,
    kFrustumPlaneNear,
    kFrustumPlaneFar,
    kFrustumPlaneCount
};

// The clip cube's corners taken through clipToWorld (the inverse of a world-to-clip
// matrix), with the perspective division; a corner whose w is (nearly) zero comes
// out as the zero point.
void CalculateFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);

// The part of the volume between fractions t0 and t1 of the way from near to far
// along its four edges. outCorners may be corners.
void GetFrustumSliceCorners(const Vector3f corners[8], float t0, float t1, Vector3f outCorners[8]);

// The six normalized planes of a world-to-clip matrix (clip depth -w … w), in
// FrustumPlane order. A degenerate matrix gives NaN planes.
void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[kFrustumPlaneCount]);
// The normalized near plane alone.
void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane& outPlane);
