/*
 * Computes the points a directional light's shadow must cover. Eight corners become six face
 * polygons, the box's six planes cut them in turn, and each remaining point then sends a ray
 * towards the light to find where it leaves the box. Every cut opens a hole, so the segments it
 * leaves on the faces are chained into a cap, and the next cut again starts from a closed body.
 * The caller's body and points vectors carry the data between steps.
 */
#include "Runtime/Geometry/PolygonBody.h"

#include "Runtime/Geometry/Intersection.h"

#include <cmath>
#include <utility>

namespace
{
// Corner indices of each face; corners 0-3 ring the near face, 4-7 the far face.
const int kFrustumFaceCorners[6][4] = {
    {0, 1, 2, 3}, // near
    {7, 6, 5, 4}, // far
    {0, 3, 7, 4}, // left
    {1, 5, 6, 2}, // right
    {4, 5, 1, 0}, // bottom
    {6, 7, 3, 2}, // top
};

// Matching tolerance for cut points that neighbouring faces computed separately.
constexpr double kPointMatchEpsilon = 0.001;
// Direction components at most this large count as parallel to a slab.
constexpr double kParallelDenominator = 1e-10;
// The ray parameter range before the box narrows it.
constexpr double kRayParameterLimit = 1e30;
} // namespace

void BuildFrustumFacePolygons(PolygonBody& body, const Vector3f corners[8])
{
    body.resize(6);
    for (int face = 0; face < 6; ++face)
    {
        body[face].resize(4);
        for (int i = 0; i < 4; ++i)
            body[face][i] = corners[kFrustumFaceCorners[face][i]];
    }
}

void ClipPolygonByPlane(const Polygon& polygon, const Plane& plane, Polygon& output, Polygon& cut)
{
    const size_t count = polygon.size();
    if (count < 3)
        return;

    // Each vertex is classified once, so the two edges that share it cannot disagree about its
    // side.
    std::vector<bool> outside(count);
    for (size_t i = 0; i < count; ++i)
        outside[i] = plane.GetDistanceToPoint(polygon[i]) < 0.0f;

    // Each edge emits its crossing and its kept end vertex, never its start. A square from (0,0)
    // to (2,2) cut to x >= 1 yields (1,0), (2,0), (2,2), (1,2), with (1,0) and (1,2) as the cut.
    for (size_t i = 0; i < count; ++i)
    {
        const size_t j = (i + 1) % count;
        Vector3f crossing;
        if (outside[i] && !outside[j])
        {
            if (IntersectSegmentPlane(polygon[i], polygon[j], plane, crossing))
            {
                output.push_back(crossing);
                cut.push_back(crossing);
            }
            output.push_back(polygon[j]);
        }
        else if (!outside[i] && outside[j])
        {
            if (IntersectSegmentPlane(polygon[i], polygon[j], plane, crossing))
            {
                output.push_back(crossing);
                cut.push_back(crossing);
            }
        }
        else if (!outside[i] && !outside[j])
        {
            output.push_back(polygon[j]);
        }
    }
}

void ClipBodyByPlane(PolygonBody& body, const Plane& plane)
{
    if (body.empty())
        return;

    // The old faces move aside so that body can be refilled while they are read; clear makes the
    // moved-from vector certainly empty.
    PolygonBody oldFaces = std::move(body);
    body.clear();
    std::vector<Polygon> cuts;
    for (const Polygon& face : oldFaces)
    {
        body.emplace_back();
        cuts.emplace_back();
        ClipPolygonByPlane(face, plane, body.back(), cuts.back());
        // A face wholly behind the plane goes together with its cut entry. A face wholly in front
        // stays and leaves an empty cut entry, which the cap builder passes over.
        if (body.back().empty())
        {
            body.pop_back();
            cuts.pop_back();
        }
    }
    BuildCapPolygon(body, cuts);
}

void BuildCapPolygon(PolygonBody& body, std::vector<Polygon>& cuts)
{
    if (cuts.size() < 3)
        return;
    // The chain must start from a real segment, so trailing entries without two points are
    // dropped. If the plane cut no face, this empties the list and no cap is added.
    while (!cuts.empty() && cuts.back().size() != 2)
        cuts.pop_back();
    if (cuts.size() < 3)
        return;

    body.emplace_back(std::move(cuts.back()));
    cuts.pop_back();
    Polygon& cap = body.back();
    // Every pass removes one entry, so a broken chain still ends.
    while (!cuts.empty())
    {
        // The matching segment is now last in cuts, and its other end, 1 - match, extends the
        // chain. From cap A, B the segments (C,B) and (C,A) add C, then A; the repeated A is
        // removed at the end.
        int match = TakeSegmentWithPoint(cuts, cap.back());
        if (match >= 0)
            cap.push_back(cuts.back()[1 - match]);
        cuts.pop_back();
    }
    // A closed chain ends on the point it started from.
    if (!cap.empty())
        cap.pop_back();
}

int TakeSegmentWithPoint(std::vector<Polygon>& cuts, const Vector3f& point)
{
    for (size_t i = cuts.size(); i-- > 0;)
    {
        if (cuts[i].size() != 2)
            continue;
        int match = FindApproximatePoint(cuts[i], point);
        if (match < 0)
            continue;
        // Swapping to the back lets the caller remove the segment with pop_back; the order of the
        // others does not matter to the chain.
        if (i + 1 != cuts.size())
            std::swap(cuts[i], cuts.back());
        return match;
    }
    return -1;
}

int FindApproximatePoint(const Polygon& polygon, const Vector3f& point)
{
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        if (CompareApproximatelyVector3(polygon[i], point, kPointMatchEpsilon))
            return static_cast<int>(i);
    }
    return -1;
}

bool CompareApproximately(double a, double b, double epsilon)
{
    // Equal infinities pass only here, since the range test below would subtract infinity from
    // infinity and get NaN.
    if (a == b)
        return true;
    // With epsilon 0.001, a = 200 allows 0.2, while a = 0.5 would allow 0.0005 and is raised to
    // 0.001. Only a sets the tolerance, so swapping the arguments can change a borderline result.
    double tolerance = std::fabs(a * epsilon);
    if (tolerance < epsilon)
        tolerance = epsilon;
    return a - tolerance <= b && b <= a + tolerance;
}

bool CompareApproximatelyVector3(const Vector3f& a, const Vector3f& b, double epsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon);
}

void GetMinMaxAABBPlanes(const MinMaxAABB& box, Plane outPlanes[6])
{
    // A plane facing + stores the negated minimum: with min.y = 2, a point at y = 5 has distance 5
    // - 2 = 3 and is kept.
    outPlanes[0] = {{0.0f, 1.0f, 0.0f}, -box.min.y};
    outPlanes[1] = {{0.0f, -1.0f, 0.0f}, box.max.y};
    outPlanes[2] = {{1.0f, 0.0f, 0.0f}, -box.min.x};
    outPlanes[3] = {{-1.0f, 0.0f, 0.0f}, box.max.x};
    outPlanes[4] = {{0.0f, 0.0f, 1.0f}, -box.min.z};
    outPlanes[5] = {{0.0f, 0.0f, -1.0f}, box.max.z};
}

void ClipBodyByMinMaxAABB(PolygonBody& body, const MinMaxAABB& box)
{
    Plane planes[6];
    GetMinMaxAABBPlanes(box, planes);
    for (const Plane& plane : planes)
        ClipBodyByPlane(body, plane);
}

bool ClipRayParameter(double denominator, double numerator, double& entry, double& exit)
{
    // Dividing by a negative denominator turns the inequality round, so this case raises the
    // entry: -2t <= -6 means t >= 3. A positive denominator lowers the exit instead.
    if (denominator < -kParallelDenominator)
    {
        double t = numerator / denominator;
        if (t > exit)
            return false;
        if (t > entry)
            entry = t;
        return true;
    }
    if (denominator > kParallelDenominator)
    {
        double t = numerator / denominator;
        if (t < entry)
            return false;
        if (t < exit)
            exit = t;
        return true;
    }
    // Parallel to the slab, t has no influence, so the origin itself must be on the inner side.
    return numerator >= 0.0;
}

bool FindRayExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outExit)
{
    // Starting the entry at 0 rejects boxes that lie behind the origin.
    double entry = 0.0;
    double exit = kRayParameterLimit;
    const float origins[3] = {origin.x, origin.y, origin.z};
    const float directions[3] = {direction.x, direction.y, direction.z};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 2; axis >= 0; --axis)
    {
        const double o = origins[axis];
        const double d = directions[axis];
        // The two calls encode o + d·t >= min and o + d·t <= max. For o = 2, d = 1 and a box from
        // 0 to 10, the first leaves the entry at 0 and the second sets the exit to 8.
        if (!ClipRayParameter(-d, o - mins[axis], entry, exit))
            return false;
        if (!ClipRayParameter(d, maxs[axis] - o, entry, exit))
            return false;
    }
    outExit = origin + direction * static_cast<float>(exit);
    return true;
}

void AddLightExitPoints(std::vector<Vector3f>& points, const PolygonBody& body, const Vector3f& lightDirection,
                        const MinMaxAABB& box)
{
    points.clear();
    for (const Polygon& face : body)
        points.insert(points.end(), face.begin(), face.end());

    const Vector3f towardsLight = -lightDirection;
    // The count is fixed before appending, so exit points send out no rays of their own. Corners
    // shared by faces are repeated: an uncut volume gives 24 points and at most 24 exits.
    const size_t bodyPointCount = points.size();
    for (size_t i = 0; i < bodyPointCount; ++i)
    {
        // A copy: appending may move the array.
        const Vector3f origin = points[i];
        Vector3f exitPoint;
        if (FindRayExitPoint(origin, towardsLight, box, exitPoint))
            points.push_back(exitPoint);
    }
}

void CollectShadowVolumePoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                               std::vector<Vector3f>& points, PolygonBody& body)
{
    BuildFrustumFacePolygons(body, corners);
    ClipBodyByMinMaxAABB(body, box);
    // This runs even for an empty body, because it is the step that clears old points.
    AddLightExitPoints(points, body, lightDirection, box);
}
