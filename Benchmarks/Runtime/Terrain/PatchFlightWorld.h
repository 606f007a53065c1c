#pragma once
// The terrain and camera flight the patch benchmarks share: a 513 x 513 terrain of
// 1024 x 200 x 1024 (hills on a tilted plane with waves along both axes) and a loop low
// over it, one step a frame, looking ahead and 15 degrees down.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <cmath>

namespace patchflight
{
constexpr int kResolution = 513;
constexpr float kSize = 1024.0f;
constexpr float kHeight = 200.0f;
// Frames of one loop.
constexpr int kFlightFrames = 600;
constexpr float kPixelError = 5.0f;
constexpr float kBaseMapDistance = 300.0f;

inline HeightFormula Hills()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.1f, 0.1f, 0.05f, 1.0f},
                     {HeightTerm::kHill, 0.4f, 0.3f, 0.6f, 0.2f},
                     {HeightTerm::kHill, 0.3f, 0.7f, 0.3f, 0.15f},
                     {HeightTerm::kSineX, 0.04f, 11.0f, 0.1f, 1.0f},
                     {HeightTerm::kSineZ, 0.03f, 13.0f, 0.3f, 1.0f}};
    return formula;
}

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

// The camera on the loop at the angle (radians from +x towards +z), 15 units above the
// ground under it, heading along the circle.
inline Pose FlightPoseAtAngle(const Heightmap& heightmap, float angle)
{
    const float radius = kSize * 0.35f;
    const float x = kSize * 0.5f + radius * std::cos(angle), z = kSize * 0.5f + radius * std::sin(angle);
    const float ground = heightmap.GetInterpolatedHeight(x / kSize, z / kSize);
    const Quaternionf heading = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), -angle);
    const Quaternionf pitch = AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 0.26f);
    return {Vector3f(x, ground + 15.0f, z), QuaternionMultiply(heading, pitch)};
}

// The camera on the loop at the frame, kFlightFrames to a loop.
inline Pose FlightPose(const Heightmap& heightmap, int frame)
{
    return FlightPoseAtAngle(heightmap, 6.2831853f * static_cast<float>(frame % kFlightFrames) / kFlightFrames);
}
} // namespace patchflight
