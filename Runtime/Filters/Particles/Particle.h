#pragma once
// One particle as the emitter keeps it, the frame record the emitter shares with its
// animator, collider and renderer, and the helpers all of them use. A particle's position
// lives in an array of its own beside these records.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <limits>
#include <vector>

struct Particle
{
    // Units per second in the emitter's simulation space.
    Vector3f velocity;
    // Edge length of the particle's quad.
    float size = 0.0f;
    // Remaining life, 1024 units per second; 0x7FFFFFFF and 0x7FFFFFFE stand for a life of
    // practically unlimited length.
    std::int32_t energy = 0;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 24);

typedef std::vector<Vector3f> ParticlePositions;
typedef std::vector<Particle> ParticleArray;

// Filled by the emitter each frame, read by its animator, collider and renderer.
struct ParticleFrameInfo
{
    // Box of the positions in simulation space; empty is min +infinity, max −infinity.
    MinMaxAABB bounds;
    float largestEmittedSize = 0.0f;
    // Grown by the animator to allow for size growth.
    float largestParticleSize = 0.0f;
    // Seconds.
    float largestEnergy = 0.0f;
    bool worldSpace = false;
    bool emittedEver = false;
    bool emitting = false;
};

constexpr int kMaxParticleCount = 16250;
constexpr float kParticleEnergyUnitsPerSecond = 1024.0f;
// Lives of this many seconds or more are practically unlimited.
constexpr float kUnlimitedEnergySeconds = 1048575.0f;
constexpr std::int32_t kUnlimitedEnergy = 0x7FFFFFFE;

// The float truncated towards zero, saturated to the 32-bit range; NaN gives 0.
std::int32_t SaturateToInt32(float value);
// Seconds in fixed point: 0x7FFFFFFE from kUnlimitedEnergySeconds on, else truncated
// (saturating) seconds × 1024.
std::int32_t EnergyFromSeconds(float seconds);
// a − b without wrapping past the 32-bit range. Inline: the animator ages every particle
// with it.
inline std::int32_t SaturatingSubtract(std::int32_t a, std::int32_t b)
{
    const std::int64_t difference = static_cast<std::int64_t>(a) - b;
    if (difference > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (difference < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(difference);
}

// Removes particle index by moving the last particle and position into its slot; the
// caller processes the same index again.
void KillParticle(ParticlePositions& positions, ParticleArray& particles, std::size_t index);
