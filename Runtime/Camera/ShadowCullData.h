#pragma once
// What the shadow rendering of one camera render needs to know of the camera and the
// quality level, filled once per render and completed per light; and the cascade splits
// of directional shadows.

#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct CameraRenderView;
struct QualitySetting;

constexpr int kMaxShadowCascades = 4;

struct ShadowCullData
{
    Matrix4x4f clipToWorld;
    Matrix4x4f worldToClip;
    Vector3f cameraPosition;
    Vector3f cameraForward;
    Plane frustumPlanes[kFrustumPlaneCount];
    float layerCullOffsets[32] = {};
    // The far plane's distance term as extracted from the world-to-clip matrix.
    float farPlaneDistance = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float shadowDistance = 0.0f;
    // 1, 2 or 4.
    int cascadeCount = 1;
    // Near, the cascade boundaries, the shadow distance; slots past the last boundary
    // grow by a tenth each.
    float splitDistances[kMaxShadowCascades + 1] = {};
    // The boundaries as fractions of the way from near to the shadow distance.
    float splitFractions[kMaxShadowCascades + 1] = {};
    int pixelWidth = 0;
    int pixelHeight = 0;
    // 2 - the shadow resolution: 0 high, 1 medium, 2 low.
    int resolutionShift = 0;
    std::uint32_t cullingMask = 0;
};

// The camera's part and the quality level's shadow distance and cascade count.
void SetupShadowCullData(ShadowCullData& data, const CameraRenderView& view, const QualitySetting& level);

// Cascade counts are 1, 2 or 4: any other value acts as the largest of them not above it,
// 1 below 1.
int GetUsableCascadeCount(int cascades);

// Slots 0 to count of the split distances and fractions (count made usable first); the
// inner boundaries at 1/3 for 2 cascades and 1/15, 3/15, 7/15 for 4.
void CalculateCascadeSplits(float nearPlane, float shadowDistance, int count, float distances[kMaxShadowCascades + 1],
                            float fractions[kMaxShadowCascades + 1]);
// The same, with every slot after the last boundary 1.1 times the one before it.
void FillCascadeSplits(float nearPlane, float shadowDistance, int count, float distances[kMaxShadowCascades + 1],
                       float fractions[kMaxShadowCascades + 1]);

// The resolution a light's shadows use: its own 0 to 2, else the quality level's (kept
// within 0 to 2). Values outside -1 to 2 act as -1.
int GetShadowResolution(int lightResolution, int qualityResolution);
