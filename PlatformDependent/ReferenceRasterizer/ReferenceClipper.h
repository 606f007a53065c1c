#pragma once
// Clipping of the reference rasteriser in clip space: the near and far planes (0 <= z <= w),
// w above a small positive floor (so the divide never meets 0 or a negative w), and the
// guard band, |x| <= guardX * w and |y| <= guardY * w, which keeps screen coordinates in
// the range the rasteriser's fixed-point edge functions hold. Everything between the
// viewport and the guard band is left to the pixel clip.

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"

#include <vector>

struct ReferenceClipVolume
{
    float guardX = 1.0f;
    float guardY = 1.0f;
};

// True when the position's four components are finite.
bool IsFiniteReferencePosition(const float position[4]);

// True when every vertex lies outside one plane of the viewport's volume
// (-w <= x, y <= w, 0 <= z <= w, w > 0): nothing of the primitive can be seen.
bool IsOutsideReferenceVolume(const ReferenceVertex* const* vertices, int count);

// Clips the convex polygon against the near, far, w-floor and guard-band planes, in place
// (scratch is working space). Sets clipped when a plane cut it. Returns false when nothing
// is left.
bool ClipReferencePolygon(std::vector<ReferenceVertex>& polygon, std::vector<ReferenceVertex>& scratch,
                          const ReferenceClipVolume& volume, bool& clipped);

// The same for a segment.
bool ClipReferenceLine(ReferenceVertex& from, ReferenceVertex& to, const ReferenceClipVolume& volume, bool& clipped);
