#pragma once
// The input of the shadow set-up fuzzer: a camera, a quality level, a light, caster and
// receiver boxes and the device's capabilities, as plain values. Shorter inputs are padded
// with zero bytes.

#include <cstdint>

struct ShadowSetupFuzzInput
{
    float cameraPosition[3];
    float cameraRotation[4];
    float fieldOfView, aspect, nearPlane, farPlane;
    std::int32_t orthographic;
    float orthographicSize;
    std::int32_t pixelWidth, pixelHeight;
    float shadowDistance;
    std::int32_t cascades, qualityResolution;
    std::int32_t lightType;
    float lightPosition[3];
    float lightRotation[4];
    float range, spotAngle;
    std::int32_t lightResolution, projection;
    float casterMin[3], casterMax[3];
    float receiverMin[3], receiverMax[3];
    float videoMemoryMB;
    std::int32_t maxRenderTextureSize, maxCubeMapSize;
};
