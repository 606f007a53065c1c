#pragma once
// Overlap tests between boxes, rays, spheres, planes and segments.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/AABB.h"

// Slab test. On success the ray parameters where it enters and leaves the box; the
// entry is negative when the origin lies inside. The outputs are untouched on failure.
bool IntersectRayAABBInterval(const Ray& ray, const AABB& box, float& outEnter, float& outExit);
// As the interval test, giving the entry parameter as the distance.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outDistance);

// Boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// A sphere that only touches the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// False when the box lies wholly behind one of the planes the mask selects; a box
// that straddles planes passes like one wholly inside.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, PlaneMask mask);
// The first planeCount planes (at most 32); a count of 0 or less tests nothing.
bool IntersectAABBPlanes(const Plane* planes, int planeCount, const AABB& box);

// The point where the segment crosses the plane, end points included; false when
// it does not reach the plane or runs (nearly) parallel to it. outPoint is
// untouched on failure.
bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint);
