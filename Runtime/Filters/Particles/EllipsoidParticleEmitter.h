#pragma once
// An emitter whose particles start inside an ellipsoid shell around the transform.

#include "Runtime/Filters/Particles/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, 15)
    DECLARE_OBJECT_SERIALIZE()

public:
    EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode) : ParticleEmitter(allocator, mode) {}

    // Half-axes of the ellipsoid.
    Vector3f m_Ellipsoid = Vector3f::one;
    // Inner radius as a share of the ellipsoid.
    float m_MinEmitterRange = 0.0f;

protected:
    void EmitParticles(ParticlePositions& positions, ParticleArray& particles, const Vector3f& baseVelocity,
                       const Matrix3x3f& rotation, std::size_t firstIndex) override;

private:
    void SetupParticle(LcgRandom& random, Vector3f& position, Particle& particle, const Vector3f& baseVelocity,
                       const Matrix3x3f& rotation, float deltaTime) const;
};

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 0x800);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
