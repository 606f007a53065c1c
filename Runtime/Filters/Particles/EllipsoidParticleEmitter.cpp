/*
 * Gives newly added particles their start position and velocity around an ellipsoid. EmitParticles
 * walks the new entries, lets SetupParticle fill each one and grows the frame's bounds by the
 * resulting position. The particles share one random stream, so the order of the draws is part of
 * the result.
 */
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::EmitParticles(ParticlePositions& positions, ParticleArray& particles,
                                             const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                             std::size_t firstIndex)
{
    LcgRandom& random = GetParticleRandom(ParticleRandomStream::Ellipsoid);
    const float deltaTime = GetSetupDeltaTime();
    // Entries before firstIndex are existing particles and stay untouched.
    for (std::size_t i = firstIndex; i < particles.size(); ++i)
    {
        SetupParticle(random, positions[i], particles[i], baseVelocity, rotation, deltaTime);
        m_FrameInfo.bounds.Encapsulate(positions[i]);
    }
}

void EllipsoidParticleEmitter::SetupParticle(LcgRandom& random, Vector3f& position, Particle& particle,
                                             const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                             float deltaTime) const
{
    StartParticleEnergy(random, particle, deltaTime);
    position = StartParticlePosition(random, baseVelocity, deltaTime);

    // A point in the shell between m_MinEmitterRange and the ellipsoid's surface.
    const Vector3f onSphere = Scale(RandomOnUnitSphere(random), m_Ellipsoid);
    // The cube root spreads points evenly by volume: a draw of 0.125 gives radius 0.5, and half
    // the radius encloses an eighth of the volume. The root applies to the lower limit too, so an
    // m_MinEmitterRange of 0.125 puts the inner surface at 0.5.
    const float shell = std::pow(RandomFloatRange(random, m_MinEmitterRange, 1.0f), 1.0f / 3.0f);
    const Vector3f p = onSphere * shell;
    position += rotation.MultiplyVector3(p);

    // The random velocity is scaled per axis before the rotation, so m_RndVelocity is measured
    // along the emitter's own axes.
    particle.velocity = baseVelocity + rotation.MultiplyVector3(Scale(RandomInsideUnitSphere(random), m_RndVelocity));
    // Tangents of the point about the y axis, about the z axis, and outwards.
    const Vector3f a = NormalizeSafe(Vector3f{p.z, 0.0f, -p.x});
    const Vector3f b = NormalizeSafe(Vector3f{p.x, 0.0f, -p.y});
    const Vector3f c = NormalizeSafe(p);
    particle.velocity += rotation.MultiplyVector3(a * m_TangentVelocity.x);
    particle.velocity += rotation.MultiplyVector3(b * m_TangentVelocity.y);
    particle.velocity += rotation.MultiplyVector3(c * m_TangentVelocity.z);

    FinishParticle(random, particle);
}
