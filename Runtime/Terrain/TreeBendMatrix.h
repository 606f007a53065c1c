#pragma once
// The wind that bends a tree: two slow gusts, one along x and one along z, each with a
// faster flutter on top, from gradient noise of the tree's place and the time, turned into
// a rotation about x and z.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// 3u^2 - 2u^3 with u clamped to [0, 1] first.
float TreeSmoothStep(float u);

// The rotation of a tree at world position w bent by bend (0 keeps it upright) at time t in
// seconds.
Matrix4x4f ComputeTreeBendMatrix(const Vector3f& w, float bend, float t);
