/*
 * Rejects and cuts polygons and lines in homogeneous coordinates. IsOutsideReferenceVolume tests
 * against the view volume itself, while the two clip functions cut x and y at the wider or
 * narrower limits given by the guard factors. They take the planes in turn, each working on what
 * the last one left, and replace the caller's vertices. clipped is set when something is cut and
 * never reset here.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceClipper.h"

#include <cmath>

namespace
{
// The smallest w a clipped vertex keeps.
constexpr float kReferenceMinimumW = 1e-6f;
// Must match the cases in ReferenceClipDistance, where any index above 5 falls into the default.
constexpr int kReferenceClipPlanes = 7;

// Signed distance to clip plane `plane`: inside where it is at least 0. Worked in double,
// so that differences of the largest floats do not overflow.
double ReferenceClipDistance(const float p[4], int plane, const ReferenceClipVolume& volume)
{
    const double x = p[0], y = p[1], z = p[2], w = p[3];
    switch (plane)
    {
        case 0: return z;
        case 1: return w - z;
        // Planes 0 and 1 leave w at or above 0 but still admit 0 itself; this one keeps it
        // positive.
        case 2: return w - kReferenceMinimumW;
        // With guardX 4 and w 2, x may reach 8 before it is cut.
        case 3: return volume.guardX * w - x;
        case 4: return volume.guardX * w + x;
        case 5: return volume.guardY * w - y;
        default: return volume.guardY * w + y;
    }
}

// The point a fraction t of the way from a to b; each value stays between its ends.
void LerpReferenceVertex(const ReferenceVertex& a, const ReferenceVertex& b, double t, ReferenceVertex& out)
{
    for (int c = 0; c < 4; ++c)
        out.position[c] = static_cast<float>(a.position[c] + (static_cast<double>(b.position[c]) - a.position[c]) * t);
    for (int c = 0; c < kReferenceAttributes; ++c)
        out.attributes[c] =
            static_cast<float>(a.attributes[c] + (static_cast<double>(b.attributes[c]) - a.attributes[c]) * t);
}
} // namespace

// Comparisons with NaN are false, so a NaN coordinate would set no outside bit below, yet count as
// outside when clipping and spread into the cut vertices.
bool IsFiniteReferencePosition(const float position[4])
{
    return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]) &&
           std::isfinite(position[3]);
}

bool IsOutsideReferenceVolume(const ReferenceVertex* const* vertices, int count)
{
    // One bit per face; the AND keeps the faces that every vertex lies beyond. Masks 1 and 4 give
    // 0, so that primitive is kept. A count of 0 answers true.
    unsigned common = 0x3F;
    for (int i = 0; i < count; ++i)
    {
        const float* p = vertices[i]->position;
        unsigned outside = 0;
        outside |= p[0] > p[3] ? 1u : 0u;
        outside |= p[0] < -p[3] ? 2u : 0u;
        outside |= p[1] > p[3] ? 4u : 0u;
        outside |= p[1] < -p[3] ? 8u : 0u;
        outside |= p[2] < 0.0f ? 16u : 0u;
        outside |= p[2] > p[3] ? 32u : 0u;
        common &= outside;
    }
    return common != 0;
}

bool ClipReferencePolygon(std::vector<ReferenceVertex>& polygon, std::vector<ReferenceVertex>& scratch,
                          const ReferenceClipVolume& volume, bool& clipped)
{
    for (int plane = 0; plane < kReferenceClipPlanes && !polygon.empty(); ++plane)
    {
        bool allInside = true;
        for (const ReferenceVertex& vertex : polygon)
            allInside = allInside && ReferenceClipDistance(vertex.position, plane, volume) >= 0.0f;
        if (allInside)
            continue;
        clipped = true;
        scratch.clear();
        const std::size_t count = polygon.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            const ReferenceVertex& current = polygon[i];
            // The modulo closes the outline, pairing the last vertex with the first.
            const ReferenceVertex& next = polygon[(i + 1) % count];
            const double dCurrent = ReferenceClipDistance(current.position, plane, volume);
            const double dNext = ReferenceClipDistance(next.position, plane, volume);
            if (dCurrent >= 0.0f)
                scratch.push_back(current);
            // One end is inside and the other strictly negative, so the divisor is above 0:
            // distances 3 and -1 cut at 3 / 4 of the way.
            if ((dCurrent >= 0.0f) != (dNext >= 0.0f))
            {
                ReferenceVertex cut;
                // Always interpolated from the inside vertex, so a shared edge clips the same
                // way in both of its triangles.
                if (dCurrent >= 0.0f)
                    LerpReferenceVertex(current, next, dCurrent / (dCurrent - dNext), cut);
                else
                    LerpReferenceVertex(next, current, dNext / (dNext - dCurrent), cut);
                scratch.push_back(cut);
            }
        }
        polygon.swap(scratch);
    }
    return polygon.size() >= 3;
}

bool ClipReferenceLine(ReferenceVertex& from, ReferenceVertex& to, const ReferenceClipVolume& volume, bool& clipped)
{
    for (int plane = 0; plane < kReferenceClipPlanes; ++plane)
    {
        const double dFrom = ReferenceClipDistance(from.position, plane, volume);
        const double dTo = ReferenceClipDistance(to.position, plane, volume);
        // An earlier plane may already have moved an end and set clipped.
        if (dFrom < 0.0f && dTo < 0.0f)
            return false;
        if (dFrom >= 0.0f && dTo >= 0.0f)
            continue;
        clipped = true;
        ReferenceVertex cut;
        if (dFrom < 0.0f)
        {
            LerpReferenceVertex(to, from, dTo / (dTo - dFrom), cut);
            from = cut;
        }
        else
        {
            LerpReferenceVertex(from, to, dFrom / (dFrom - dTo), cut);
            to = cut;
        }
    }
    return true;
}
