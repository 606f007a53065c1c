#pragma once
// The part of a light its shadows are set up from, taken out of the component once per
// render so that the shadow maths runs on plain values.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Light;

struct ShadowLightInfo
{
    // 0 spot, 1 directional, 2 point.
    int type = 2;
    // 0 none, 1 hard, 2 soft.
    int shadowType = 0;
    // -1 the quality level's; 0 low, 1 medium, 2 high.
    int resolution = -1;
    // 1: directional shadows fit the receivers.
    int projection = 1;
    float constantBias = 0.0f;
    float objectSizeBias = 0.0f;
    float range = 10.0f;
    // cot(spot angle / 2).
    float cotanHalfSpotAngle = 1.0f;
    std::uint32_t cullingMask = ~0u;
    Vector3f position{};
    // The way the light shines: its Transform's (0, 0, 1).
    Vector3f forward{0.0f, 0.0f, 1.0f};
    // Rotation and position only.
    Matrix4x4f worldToLocal = Matrix4x4f().SetIdentity();
    Matrix4x4f localToWorld = Matrix4x4f().SetIdentity();
};

ShadowLightInfo MakeShadowLightInfo(const Light& light);
