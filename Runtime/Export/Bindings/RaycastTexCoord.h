#pragma once
// The texture coordinate at a ray's hit on a collider.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider;

// On a mesh collider: the hit triangle's coordinates of the channel (1: the second set when
// the mesh has one, else the first) weighted by the hit's barycentric coordinate (u, v),
// uv1 × u + uv2 × v + uv0 × (1 − u − v). On a terrain collider: the hit point's offset
// from the terrain's position in x and z, times the collider's texture-coordinate scale.
// (0, 0) for other colliders, none, a face or vertex outside the mesh, or a mesh without
// coordinates.
Vector2f RaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                         std::int32_t face, std::int32_t channel);
