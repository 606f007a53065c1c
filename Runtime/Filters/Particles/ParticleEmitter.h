#pragma once
// The owner of a particle system's particles. Once a frame it emits new particles inside
// its subclass's shape, lets the game object's animator age and move them, the world
// collider bounce them, and tells the renderer they changed. Emitters that run are linked
// into one list, which UpdateAllParticleSystems walks.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Utilities/List.h"

#include <cmath>
#include <cstdint>
#include <limits>

struct LcgRandom;
struct ScriptParticle;

class ParticleEmitter : public Component
{
    DECLARE_OBJECT_CLASS(ParticleEmitter, Component, 88)
    DECLARE_OBJECT_SERIALIZE()

public:
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    // The per-frame step: emit, animate, collide, mark the renderer.
    void UpdateParticles(float deltaTime);
    // Emits up to count particles now (nothing for a count below 1); inverseDeltaTime
    // scales the emitter's own velocity share (0 gives none).
    void Emit(int count, float inverseDeltaTime);
    // Adds one particle with exactly these values; ignored at kMaxParticleCount.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energySeconds,
                      const ColorRGBA32& color);
    void ClearParticles();
    // Copies count particles from first on; logs and writes nothing when they are not all
    // there.
    void GetParticles(ScriptParticle* out, int first, int count) const;
    // Replaces the particles; those with no energy left are dropped.
    void SetParticles(const ScriptParticle* particles, int count);
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void ResetEmitterPosition();
    // Joins the running list while the game object is active, leaves it otherwise.
    void UpdateListMembership();
    bool IsInEmitterList() const { return m_ListNode.IsInList(); }

    int GetParticleCount() const { return static_cast<int>(m_Particles.size()); }
    const ParticlePositions& GetPositions() const { return m_Positions; }
    const ParticleArray& GetParticleArray() const { return m_Particles; }
    // For the renderer's sort, which permutes both arrays together.
    ParticlePositions& GetPositionsForWrite() { return m_Positions; }
    ParticleArray& GetParticleArrayForWrite() { return m_Particles; }
    const ParticleFrameInfo& GetFrameInfo() const { return m_FrameInfo; }
    std::size_t GetCapacity() const { return m_Particles.capacity(); }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }

    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_TangentVelocity;
    Vector3f m_RndVelocity;
    bool m_UseWorldSpace = true;
    bool m_OneShot = false;

protected:
    // Sets up every particle from firstIndex to the end of the arrays (already resized)
    // and grows the frame's bounds by each; may shrink the arrays back to drop entries it
    // set up nothing for.
    virtual void EmitParticles(ParticlePositions& positions, ParticleArray& particles, const Vector3f& baseVelocity,
                               const Matrix3x3f& rotation, std::size_t firstIndex) = 0;

    // The start every shape shares: energy, the place on the emitter's path; the shape's
    // own draws come between StartParticle and FinishParticle.
    void StartParticleEnergy(LcgRandom& random, Particle& particle, float deltaTime) const;
    Vector3f StartParticlePosition(LcgRandom& random, const Vector3f& baseVelocity, float deltaTime) const;
    // White, and the size draw (the last draw of a particle).
    void FinishParticle(LcgRandom& random, Particle& particle) const;
    // The frame's delta time, which new particles live longer by.
    static float GetSetupDeltaTime();

    ParticleFrameInfo m_FrameInfo;
    Vector3f m_CurrentEmitterPosition;
    Vector3f m_PreviousEmitterPosition;

private:
    void EmitForFrame(float deltaTime);
    void GetBaseVelocityAndRotation(float inverseDeltaTime, Vector3f& baseVelocity, Matrix3x3f& rotation);
    // Reserves room for the most particles the settings can keep alive; never shrinks.
    std::size_t ReserveForFrame();

    ParticlePositions m_Positions;
    ParticleArray m_Particles;
    float m_EmissionRemainder = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_FirstEmissionPending = true;
    ListNode<ParticleEmitter> m_ListNode;

    friend void UpdateAllParticleSystems();
};

// Updates every running emitter with the frame's delta time; an emitter may remove any
// other (its own successor included) while it runs.
void UpdateAllParticleSystems();
// Running emitters, in update order.
int GetRunningParticleEmitterCount();

template <class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_Emit, "m_Emit", 0x800);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", 0x800);
    transfer.Transfer(m_MaxSize, "maxSize", 0x800);
    transfer.Transfer(m_MinEnergy, "minEnergy", 0x800);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", 0x800);
    transfer.Transfer(m_MinEmission, "minEmission", 0x800);
    transfer.Transfer(m_MaxEmission, "maxEmission", 0x800);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", 0x800);
    transfer.Transfer(m_LocalVelocity, "localVelocity", 0x800);
    transfer.Transfer(m_RndVelocity, "rndVelocity", 0x800);
    if (transfer.StoredVersionIs(1))
    {
        // Version 1 stored the share 40 times larger; a missing field keeps the default.
        float stored = std::numeric_limits<float>::quiet_NaN();
        transfer.Transfer(stored, "emitterVelocityScale");
        if (!std::isnan(stored))
            m_EmitterVelocityScale = stored / 40.0f;
    }
    else
        transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}
