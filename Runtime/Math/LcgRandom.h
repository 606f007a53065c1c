#pragma once
// A 32-bit linear congruential random state and the draws made from it. The state is the
// caller's: scripts own one, particle emission, the emitter shapes and the particle
// animator own one each, so that one stream's draws never shift another's.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct LcgRandom
{
    std::int32_t state = 1;

    // One step: state × 214013 + 2531011 (wrapping); bits 16 to 30 of the new state, 0 to
    // 32767.
    int Step()
    {
        const std::uint32_t next = static_cast<std::uint32_t>(state) * 214013u + 2531011u;
        state = static_cast<std::int32_t>(next);
        return (state >> 16) & 0x7FFF;
    }

    // One step as a float from 0 to 1, both ends reachable.
    float Unit() { return static_cast<float>(Step()) * (1.0f / 32767.0f); }
};

// One step; t × a + (1 − t) × b, so t = 0 gives b. Inline: particle loops draw it for
// every particle.
inline float RandomFloatRange(LcgRandom& random, float a, float b)
{
    const float t = random.Unit();
    return t * a + (1.0f - t) * b;
}
// a without a step when a = b; else one step and a + r mod (b − a) when a < b, a − r mod
// (a − b) when a > b (the span taken in 64 bits).
int RandomIntRange(LcgRandom& random, int a, int b);
// Two steps u then v: z = 1 − 2u, angle = (1 − v) × 2π, on the circle of radius √(1 − z²).
Vector3f RandomOnUnitSphere(LcgRandom& random);
// A point on the sphere (two steps) scaled by the cube root of a third step.
Vector3f RandomInsideUnitSphere(LcgRandom& random);
