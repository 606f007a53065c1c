/*
 * Fills the per-render shadow data from the camera view and the quality level, and works out
 * cascade splits and shadow resolutions. SetupShadowCullData runs first; the split and resolution
 * functions keep no state and can be called again for a single light.
 */
#include "Runtime/Camera/ShadowCullData.h"

#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/Misc/Loading/QualitySettings.h"

#include <algorithm>
#include <iterator>

void SetupShadowCullData(ShadowCullData& data, const CameraRenderView& view, const QualitySetting& level)
{
    MultiplyMatrices4x4(data.worldToClip, view.projection, view.worldToCamera);
    // A singular matrix has no inverse; identity keeps clipToWorld defined.
    if (!InvertMatrix4x4Full(data.worldToClip, data.clipToWorld))
        data.clipToWorld.SetIdentity();
    data.cameraPosition = view.position;
    data.cameraForward = view.forward;
    ExtractFrustumPlanes(data.worldToClip, data.frustumPlanes);
    std::copy(std::begin(view.layerCullOffsets), std::end(view.layerCullOffsets), data.layerCullOffsets);
    // Read after ExtractFrustumPlanes, which fills the planes.
    data.farPlaneDistance = data.frustumPlanes[kFrustumPlaneFar].m_Distance;
    data.nearPlane = view.nearClip;
    data.farPlane = view.farClip;
    data.shadowDistance = level.shadowDistance;
    data.cascadeCount = GetUsableCascadeCount(level.shadowCascades);
    data.pixelWidth = view.viewport[2];
    data.pixelHeight = view.viewport[3];
    data.resolutionShift = 2 - GetShadowResolution(-1, level.shadowResolution);
    data.cullingMask = view.cullingMask;
    // Splits for one cascade, whatever cascadeCount says; code that needs the inner boundaries
    // must fill them again.
    FillCascadeSplits(data.nearPlane, data.shadowDistance, 1, data.splitDistances, data.splitFractions);
}

int GetUsableCascadeCount(int cascades)
{
    if (cascades >= 4)
        return 4;
    return cascades >= 2 ? 2 : 1;
}

// With near 1, shadow distance 151 and 4 cascades, the distances are 1, 11, 31, 71 and 151, so
// each slice is twice as deep as the one before. With 1 cascade the loop doesn't run.
void CalculateCascadeSplits(float nearPlane, float shadowDistance, int count, float distances[kMaxShadowCascades + 1],
                            float fractions[kMaxShadowCascades + 1])
{
    static constexpr float kTwo[] = {1.0f / 3.0f};
    static constexpr float kFour[] = {1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f};
    count = GetUsableCascadeCount(count);
    const float* inner = count == 4 ? kFour : kTwo;
    distances[0] = nearPlane;
    fractions[0] = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        fractions[i] = inner[i - 1];
        distances[i] = nearPlane + (shadowDistance - nearPlane) * fractions[i];
    }
    distances[count] = shadowDistance;
    fractions[count] = 1.0f;
}

void FillCascadeSplits(float nearPlane, float shadowDistance, int count, float distances[kMaxShadowCascades + 1],
                       float fractions[kMaxShadowCascades + 1])
{
    count = GetUsableCascadeCount(count);
    CalculateCascadeSplits(nearPlane, shadowDistance, count, distances, fractions);
    for (int i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        // Two cascades up to 100 leave about 110 and 121 in slots 3 and 4.
        distances[i] = distances[i - 1] * 1.1f;
        fractions[i] = fractions[i - 1] * 1.1f;
    }
}

int GetShadowResolution(int lightResolution, int qualityResolution)
{
    if (lightResolution >= 0 && lightResolution <= 2)
        return lightResolution;
    return std::clamp(qualityResolution, 0, 2);
}
