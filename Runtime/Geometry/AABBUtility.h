#pragma once
// Box operations beyond the plain records: closest points, growing, corners, and
// moving boxes between frames.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Matrix4x4f;
struct Quaternionf;

// The point of the box nearest to point, and its squared distance; a point inside
// or on the surface is returned unchanged with 0.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);

// The box operations AABB::Contains, AABB::Encapsulate and AABB::GetCorners.
// Faces, edges and corners count as inside.
bool AABBContains(const AABB& box, const Vector3f& point);
void AABBEncapsulate(AABB& box, const Vector3f& point);
// Bit 0 of the index puts x on the + side, bit 1 y, bit 2 z.
void AABBGetCorners(const AABB& box, Vector3f outCorners[8]);

// MinMaxAABB::GetCorners: a ring round the min-z face, then the same ring round the
// max-z face, so corners i and i + 4 share an edge along z.
void MinMaxAABBGetCorners(const MinMaxAABB& box, Vector3f outCorners[8]);

// Empty inputs contribute nothing; two empty inputs give the empty box.
MinMaxAABB CombineMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);

// The extent of a box after the upper-left 3x3 of m: row r gives
// |M(r,0)·e.x| + |M(r,1)·e.y| + |M(r,2)·e.z|.
Vector3f TransformExtentByMatrix3x3(const Vector3f& extent, const Matrix3x3f& m);
Vector3f TransformExtentByMatrix4x4(const Vector3f& extent, const Matrix4x4f& m);

// World bounds from local bounds; scaleClass holds ScaleClass bits, the OR over the
// transform chain that produced m.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m, int scaleClass);
// Rotates then translates the box; rotation must be a unit quaternion.
AABB TransformAABBByQuaternion(const AABB& box, const Quaternionf& rotation, const Vector3f& position);
// Undoes TransformAABBByQuaternion for a unit quaternion.
AABB InverseTransformAABBByQuaternion(const AABB& box, const Quaternionf& rotation, const Vector3f& position);
