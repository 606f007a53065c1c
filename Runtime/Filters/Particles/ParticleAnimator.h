#pragma once
// Makes the particles of the emitter on its game object live: ages them and removes the
// dead, moves them, changes their velocity (damping, force, random force, rotation about
// an axis), grows them and cycles their colour through five keys over their life. It has
// no update of its own: the emitter calls it. Armed, it destroys its game object once the
// system has run out of particles.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <cstdint>

class ParticleAnimator : public Component
{
    DECLARE_OBJECT_CLASS(ParticleAnimator, Component, 12)
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kColorKeyCount = 5;

    ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode);

    void UpdateAnimator(ParticlePositions& positions, ParticleArray& particles, ParticleFrameInfo& info,
                        float deltaTime);
    // Armed, the world playing, and the system has had particles or stopped emitting.
    bool WillAutodestruct(const ParticleFrameInfo& info) const;

    void GetColorAnimation(ColorRGBAf out[kColorKeyCount]) const;
    void SetColorAnimation(const ColorRGBAf colors[kColorKeyCount]);
    // 0 off; 1 armed; 2 armed and the system has had particles.
    int GetAutodestructState() const { return m_Autodestruct; }
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    void SetAutodestruct(bool on) { m_Autodestruct = on ? 1 : 0; }
    float GetEnergyRemainder() const { return m_EnergyRemainder; }

    // Rotation axes: their length is the angular speed in radians per second.
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    Vector3f m_RndForce;
    Vector3f m_Force;
    // Share of the velocity kept per second.
    float m_Damping = 1.0f;
    // Relative size growth per second.
    float m_SizeGrow = 0.0f;
    // From birth ([0]) to death ([4]).
    ColorRGBA32 m_ColorAnimation[kColorKeyCount];
    bool m_DoesAnimateColor = true;
    bool m_StopSimulation = false;

private:
    void AnimateParticles(ParticlePositions& positions, ParticleArray& particles, ParticleFrameInfo& info,
                          float deltaTime);

    std::int32_t m_Autodestruct = 0;
    // Seconds of ageing not yet taken off, carried to the next frame.
    float m_EnergyRemainder = 0.0f;
};

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kColorNames[kColorKeyCount] = {"colorAnimation[0]", "colorAnimation[1]",
                                                            "colorAnimation[2]", "colorAnimation[3]",
                                                            "colorAnimation[4]"};
    for (int i = 0; i < kColorKeyCount; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i], 0x800);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", 0x800);
    transfer.Transfer(m_RndForce, "rndForce", 0x800);
    transfer.Transfer(m_Force, "force", 0x800);
    transfer.Transfer(m_Damping, "damping", 0x800);
    transfer.Transfer(m_StopSimulation, "stopSimulation", 1);
    // Stored as a bool: reading true arms an animator that is not armed yet, so a state of
    // 2 survives.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        m_Autodestruct = !autodestruct ? 0 : (m_Autodestruct != 0 ? m_Autodestruct : 1);
}
