#pragma once
// The four random streams of the particle systems. Each starts at 1 with the program and
// is never reseeded: every emission count, every emitter shape's draw and every animator
// jitter comes from its own stream, in a fixed order, so a run repeats exactly.

#include "Runtime/Math/LcgRandom.h"

enum class ParticleRandomStream
{
    // Emission counts of ParticleEmitter::EmitForFrame.
    Emission,
    // Every draw of ellipsoid emitters.
    Ellipsoid,
    // Every draw of mesh emitters.
    Mesh,
    // The random force of the animators.
    Animator,
};

// The stream's state; tests read and set it.
LcgRandom& GetParticleRandom(ParticleRandomStream stream);
