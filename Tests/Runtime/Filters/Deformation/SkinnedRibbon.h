#pragma once
// A flat ribbon along x from 0 to 2 (y from -0.5 to 0.5) skinned to two bones: the first
// at the origin, the second at the joint (1, 0, 0). The second bone's weight ramps from 0 at
// x = 0.5 to 1 at x = 1.5; the bind poses are the inverses of the bones' rest matrices. The
// expected skinned positions come from the blend formula, computed here in double.

#include "Runtime/Math/Vector3.h"

#include <vector>

class Mesh;

namespace skin_test
{
constexpr int kRibbonSegments = 8;
constexpr int kRibbonVertexCount = 2 * (kRibbonSegments + 1);

// Normals (0, 0, 1), tangents (1, 0, 0, 1), UVs from the position.
void FillRibbon(Mesh& mesh);
// The weight of the second bone at that x.
double RibbonSecondWeight(double x);
// Where vertex v of the ribbon goes with the second bone turned by the angle (radians)
// about z at the joint and the first bone in place, seen from a renderer at the origin.
Vector3f RibbonSkinnedPosition(int vertex, double angle);
} // namespace skin_test
