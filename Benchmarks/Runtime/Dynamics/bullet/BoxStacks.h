#pragma once
// The scene the physics benchmarks share: 1 000 unit boxes in 10-high columns, 2 apart on
// a 10 x 10 grid, standing on a static 100 x 1 x 100 ground whose top is at 0, stepped at
// 0.02 s; and 1 000 downward rays spread over the grid from above the stacks.

#include <LinearMath/btVector3.h>

#include <cmath>

namespace box_stacks
{
constexpr int kColumnsPerSide = 10;
constexpr int kColumnHeight = 10;
constexpr int kBoxes = kColumnsPerSide * kColumnsPerSide * kColumnHeight;
constexpr int kRays = 1000;
constexpr float kDt = 0.02f;
// The friction of every contact. The engine averages the two materials' frictions where
// Bullet multiplies its bodies' ones, so a raw Bullet body takes the square root.
constexpr float kFriction = 0.6f;
// A rigidbody's default angular drag, 0.05, as the engine hands it to Bullet: Bullet
// scales velocities by (1 - d)^dt where the drag slows them as e^(-0.05 dt).
inline float BulletAngularDamping()
{
    return 1.0f - std::exp(-0.05f);
}
// The ray origins' height; the rays go straight down.
constexpr float kRayHeight = 50.0f;

// Box b's centre.
inline btVector3 BoxCentre(int box)
{
    const int column = box / kColumnHeight;
    const int level = box % kColumnHeight;
    return btVector3(2.0f * static_cast<float>(column % kColumnsPerSide) - 9.0f,
                     0.5f + static_cast<float>(level), 2.0f * static_cast<float>(column / kColumnsPerSide) - 9.0f);
}

// Ray r's origin, its x and z spread over the grid.
inline btVector3 RayOrigin(int ray)
{
    return btVector3(-10.0f + 20.0f * static_cast<float>((ray * 37) % kRays) / kRays, kRayHeight,
                     -10.0f + 20.0f * static_cast<float>((ray * 61) % kRays) / kRays);
}
} // namespace box_stacks
