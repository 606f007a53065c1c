/*
 * Works out how many texels a light's shadow map deserves from the pixels the light can cover on
 * screen. GetShadowMapSize takes that coverage from GetLightScreenExtent, rounds it up to a power
 * of two, shifts it down by the resolution setting and clamps it by light type. For spot and point
 * lights the coverage comes from building the light's volume as polygons, cutting them at the near
 * plane and projecting the rest, in scratch storage that each such call overwrites.
 * GetFreeVideoMemoryKB stands apart and gives the figure a memory budget is measured against.
 */
#include "Runtime/Camera/ShadowMapSize.h"

#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/PolygonBody.h"

#include <algorithm>
#include <cmath>

namespace
{
// A card with this much video memory gets the larger maps.
constexpr float kLargeCardMB = 480.0f;

// The smallest power of two not below the value truncated; 1 for values below 2 and for
// non-finite ones, at most 2^30.
int NextPowerOfTwoAtLeast(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also returns
    // here and never reaches the integer cast.
    if (!(value >= 2.0f))
        return 1;
    // Limiting the value first keeps the cast defined and ends the doubling at 2^30, before the
    // int could overflow. 1216 doubles up to 2048, while 1024.9 truncates to 1024 and stays there.
    const int truncated = value >= 1073741824.0f ? 1073741824 : static_cast<int>(value);
    int power = 1;
    while (power < truncated)
        power <<= 1;
    return power;
}

// Grows the running bounds by the polygon's points in clip space. Clamping each point to the
// screen makes a light wholly off one side collapse: if every x is above 1, both bounds end at 1
// and the width is 0.
void AddProjectedPoints(const Polygon& polygon, const Matrix4x4f& worldToClip, float& minX, float& maxX, float& minY,
                        float& maxY)
{
    for (const Vector3f& point : polygon)
    {
        Vector3f clip;
        if (!worldToClip.PerspectiveMultiplyPoint3(point, clip) || !std::isfinite(clip.x) || !std::isfinite(clip.y))
            continue;
        minX = std::min(minX, std::clamp(clip.x, -1.0f, 1.0f));
        maxX = std::max(maxX, std::clamp(clip.x, -1.0f, 1.0f));
        minY = std::min(minY, std::clamp(clip.y, -1.0f, 1.0f));
        maxY = std::max(maxY, std::clamp(clip.y, -1.0f, 1.0f));
    }
}

// The light's volume as faces in world space: the spot pyramid's far quad and four sides,
// or the point light's cube. The body's polygons are refilled in place.
void BuildLightVolume(const ShadowLightInfo& light, PolygonBody& body)
{
    body.resize(light.type == kLightSpot ? 5 : 6);
    const float r = light.range;
    if (light.type == kLightSpot)
    {
        // Half the side of the far quad: a range of 10 and a cotangent of 2 give 5. A zero
        // cotangent collapses the quad to a point instead of dividing by zero.
        const float half = light.cotanHalfSpotAngle != 0.0f ? r / light.cotanHalfSpotAngle : 0.0f;
        const Vector3f apex = light.localToWorld.MultiplyPoint3(Vector3f::zero);
        const Vector3f quad[4] = {light.localToWorld.MultiplyPoint3({-half, -half, r}),
                                  light.localToWorld.MultiplyPoint3({half, -half, r}),
                                  light.localToWorld.MultiplyPoint3({half, half, r}),
                                  light.localToWorld.MultiplyPoint3({-half, half, r})};
        body[0].assign({quad[0], quad[1], quad[2], quad[3]});
        for (int i = 0; i < 4; ++i)
            body[static_cast<std::size_t>(i) + 1].assign({apex, quad[i], quad[(i + 1) % 4]});
        return;
    }
    const Vector3f c = light.position;
    Vector3f corners[8];
    // Bits 0, 1 and 2 of the index pick the positive side in x, y and z, so corner 5 is (r, -r, r)
    // from the centre. The face table below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        corners[i] = c + Vector3f{(i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r};
    // Each row walks round its face's outline, neighbours differing in one bit; plain counting
    // order such as 0, 1, 2, 3 would give a crossed quad.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (std::size_t i = 0; i < 6; ++i)
    {
        const int* face = kFaces[i];
        body[i].assign({corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]});
    }
}
} // namespace

void GetLightScreenExtent(const ShadowLightInfo& light, const ShadowCullData& cullData, LightExtentScratch& scratch,
                          float& width, float& height)
{
    if (light.type == kLightDirectional)
    {
        width = static_cast<float>(cullData.pixelWidth);
        height = static_cast<float>(cullData.pixelHeight);
        return;
    }
    BuildLightVolume(light, scratch.body);
    Plane nearPlane = cullData.frustumPlanes[kFrustumPlaneNear];
    // The nudge is relative to the plane's distance: -50 becomes -50.005, and a distance of 0
    // stays as it is.
    nearPlane.m_Distance -= 0.0001f * std::fabs(nearPlane.m_Distance);

    // The bounds start inverted, so when no polygon adds a point the maximum stays below the
    // minimum and both extents come out as 0.
    float minX = 1.0f, maxX = -1.0f, minY = 1.0f, maxY = -1.0f;
    for (const Polygon& polygon : scratch.body)
    {
        scratch.kept.clear();
        scratch.cut.clear();
        ClipPolygonByPlane(polygon, nearPlane, scratch.kept, scratch.cut);
        AddProjectedPoints(scratch.kept, cullData.worldToClip, minX, maxX, minY, maxY);
    }
    // Clip space is 2 wide, so half the difference is the covered share: -0.5 to 0.5 on 1920
    // pixels gives 960.
    width = maxX > minX ? (maxX - minX) * 0.5f * static_cast<float>(cullData.pixelWidth) : 0.0f;
    height = maxY > minY ? (maxY - minY) * 0.5f * static_cast<float>(cullData.pixelHeight) : 0.0f;
}

int GetShadowMapSize(const ShadowLightInfo& light, const ShadowCullData& cullData, const GraphicsCaps& caps,
                     LightExtentScratch& scratch)
{
    const bool large = caps.videoMemoryMB >= kLargeCardMB;
    int size = 0;
    int maximum = 0;
    int minimum = 0;
    switch (light.type)
    {
    case kLightDirectional:
        // A 1920 by 1080 camera asks for 3648, which rounds up to 4096 and is then capped by the
        // card.
        size = NextPowerOfTwoAtLeast(1.9f *
                                     static_cast<float>(std::max(cullData.pixelWidth, cullData.pixelHeight)));
        maximum = std::min(large ? 4096 : 2048, caps.maxRenderTextureSize);
        minimum = 32;
        break;
    case kLightSpot:
    case kLightPoint:
    {
        float width = 0.0f;
        float height = 0.0f;
        GetLightScreenExtent(light, cullData, scratch, width, height);
        const bool spot = light.type == kLightSpot;
        // An extent of 600 pixels gives 1024 for a spot light, but 512 for each side of a point
        // light's cube face.
        size = NextPowerOfTwoAtLeast((spot ? 1.0f : 0.5f) * std::max(width, height));
        maximum = spot ? std::min(large ? 2048 : 1024, caps.maxRenderTextureSize)
                       : std::min(large ? 1024 : 512, caps.maxCubeMapSize);
        minimum = 16;
        break;
    }
    default:
        // Other types get a fixed side that skips the shift and the clamps below.
        return 128;
    }
    size >>= std::clamp(cullData.resolutionShift, 0, 2);
    if (size < minimum)
        size = minimum;
    // Applied after the minimum, so a device limit smaller than the minimum wins.
    if (size > maximum)
        size = maximum;
    return size;
}

long long GetFreeVideoMemoryKB(float videoMemoryMB, long long renderTextureBytes, long long screenBytes)
{
    const double cardKB = std::isfinite(videoMemoryMB) ? static_cast<double>(videoMemoryMB) * 1024.0 : 0.0;
    // The result is negative when the textures and screen take more than the card has; any
    // estimate of zero or more then exceeds the budget in FitShadowMapToBudget, which ends with no
    // shadows.
    return static_cast<long long>(std::clamp(cardKB, 0.0, 1e15)) - (renderTextureBytes + screenBytes) / 1024;
}
