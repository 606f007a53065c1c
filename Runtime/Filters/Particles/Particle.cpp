/*
 * Turns float seconds into the fixed-point life that particles carry, and removes particles from
 * the paired arrays in constant time, without keeping their order.
 */
#include "Runtime/Filters/Particles/Particle.h"

#include <cmath>
#include <limits>

std::int32_t SaturateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    // 2^31 is exact as a float; every float below it fits.
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t EnergyFromSeconds(float seconds)
{
    if (seconds >= kUnlimitedEnergySeconds)
        return kUnlimitedEnergy;
    // 2.5 seconds give 2560 units; NaN fails the test above and ends as 0.
    return SaturateToInt32(seconds * kParticleEnergyUnitsPerSecond);
}

void KillParticle(ParticlePositions& positions, ParticleArray& particles, std::size_t index)
{
    // Needs at least one particle, since a size of 0 would wrap.
    const std::size_t last = particles.size() - 1;
    positions[index] = positions[last];
    particles[index] = particles[last];
    positions.pop_back();
    particles.pop_back();
}
