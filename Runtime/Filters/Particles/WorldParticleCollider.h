#pragma once
// Lets the particles of the emitter on its game object bounce off the physics world: one
// closest-hit ray along each particle's movement of the frame, a damped reflection at the
// hit, energy lost per bounce, and optionally "OnParticleCollision" to both game objects.
// It has no update of its own: the emitter calls it.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>
#include <vector>

class WorldParticleCollider : public Component
{
    DECLARE_OBJECT_CLASS(WorldParticleCollider, Component, 76)
    DECLARE_OBJECT_SERIALIZE()

public:
    WorldParticleCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    void Reset() override;

    // Bounces the frame's moves; the messages of the bounces wait for
    // SendCollisionMessages.
    void UpdateCollider(ParticlePositions& positions, ParticleArray& particles, ParticleFrameInfo& info, float deltaTime);
    // Sends the messages of the last UpdateCollider, in bounce order. A handler may destroy
    // this collider, its game object or any other system: the caller touches nothing of
    // its own afterwards.
    void SendCollisionMessages();

    float m_MinKillVelocity = 0.0f;
    float m_BounceFactor = 0.5f;
    // Seconds of life lost at each bounce.
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith{0xFFFFFFFFu};
    bool m_SendCollisionMessage = false;

private:
    // The game object hit, by instance ID, once per bouncing particle.
    std::vector<std::int32_t> m_PendingHits;
};

template <class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}
