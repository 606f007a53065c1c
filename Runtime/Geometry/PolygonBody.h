#pragma once
// Convex bodies as lists of face polygons, cut by planes, and the point sets that a
// directional light's shadow camera must cover.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

// A planar convex face; two points make a cut segment (where one face crossed a
// cutting plane).
using Polygon = std::vector<Vector3f>;
// The faces of one closed convex body.
using PolygonBody = std::vector<Polygon>;

// Six faces of four points (near, far, left, right, bottom, top) from view-volume
// corners in near-ring, far-ring order. Earlier contents are overwritten.
void BuildFrustumFacePolygons(PolygonBody& body, const Vector3f corners[8]);

// Appends the kept part of polygon to output and the points where its edges cross
// the plane to cut. Points on the plane are kept; fewer than 3 points give nothing.
void ClipPolygonByPlane(const Polygon& polygon, const Plane& plane, Polygon& output, Polygon& cut);
// Keeps the part of the body in front of the plane; the faces keep their order and
// the hole is closed by a cap face appended last.
void ClipBodyByPlane(PolygonBody& body, const Plane& plane);
// Chains the two-point cut segments end to end into a cap face appended to the
// body; consumes cuts.
void BuildCapPolygon(PolygonBody& body, std::vector<Polygon>& cuts);
// Finds, from the last entry back, a segment with an end at point; moves it to the
// back of cuts and returns which end (0 or 1) matched, or -1.
int TakeSegmentWithPoint(std::vector<Polygon>& cuts, const Vector3f& point);
// Index of the first point approximately equal to point, or -1.
int FindApproximatePoint(const Polygon& polygon, const Vector3f& point);

// Equal within epsilon, absolute for small values and relative to a beyond
// magnitude 1.
bool CompareApproximately(double a, double b, double epsilon);
bool CompareApproximatelyVector3(const Vector3f& a, const Vector3f& b, double epsilon);

// The six inward planes of the box: +y, -y, +x, -x, +z, -z facing.
void GetMinMaxAABBPlanes(const MinMaxAABB& box, Plane outPlanes[6]);
void ClipBodyByMinMaxAABB(PolygonBody& body, const MinMaxAABB& box);

// One Liang–Barsky step for the constraint denominator·t <= numerator, narrowing
// [entry, exit]; false when the constraint leaves nothing.
bool ClipRayParameter(double denominator, double numerator, double& entry, double& exit);
// Where the ray from origin along direction (t >= 0) leaves the box; false when it
// never passes through the box.
bool FindRayExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outExit);

// Replaces points with the body's points, face by face, followed by the point where
// a ray from each towards the light leaves the box. lightDirection is the way the
// light shines.
void AddLightExitPoints(std::vector<Vector3f>& points, const PolygonBody& body, const Vector3f& lightDirection,
                        const MinMaxAABB& box);
// The view-volume slice clipped to the box and stretched towards the light; empty
// when the slice misses the box. body is scratch space.
void CollectShadowVolumePoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                               std::vector<Vector3f>& points, PolygonBody& body);
