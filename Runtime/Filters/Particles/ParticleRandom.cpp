/*
 * Keeps one shared generator per ParticleRandomStream value, indexed by the enumerator's number.
 */
#include "Runtime/Filters/Particles/ParticleRandom.h"

namespace
{
LcgRandom gParticleRandom[4];
} // namespace

LcgRandom& GetParticleRandom(ParticleRandomStream stream)
{
    return gParticleRandom[static_cast<int>(stream)];
}
