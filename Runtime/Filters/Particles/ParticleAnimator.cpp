/*
 * Ages, moves, grows and colours the particles handed over by the emitter. The emitter's arrays
 * and frame record are changed in place: dead particles are removed and the bounds are rebuilt
 * from the survivors. Time too short for a whole energy unit is carried to the next call. A call
 * that finds no particles drops that carry and decides instead whether the game object is to be
 * destroyed.
 */
#include "Runtime/Filters/Particles/ParticleAnimator.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/Math/ColorBlend.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(ParticleAnimator)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

ParticleAnimator::ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode)
{
    // White at each key with the alpha alone changing, so by default particles fade in, peak in
    // mid-life and fade out.
    const std::uint8_t alphas[kColorKeyCount] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32{255, 255, 255, alphas[i]};
}

bool ParticleAnimator::WillAutodestruct(const ParticleFrameInfo& info) const
{
    // State 2 suffices while the world plays; state 1 also needs an emitter that has emitted and
    // is now switched off.
    return m_Autodestruct != 0 && IsWorldPlaying() && (m_Autodestruct == 2 || (info.emittedEver && !info.emitting));
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[kColorKeyCount]) const
{
    for (int i = 0; i < kColorKeyCount; ++i)
        out[i] = m_ColorAnimation[i].ToColorRGBAf();
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[kColorKeyCount])
{
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i].FromColorRGBAf(colors[i]);
}

void ParticleAnimator::UpdateAnimator(ParticlePositions& positions, ParticleArray& particles, ParticleFrameInfo& info,
                                      float deltaTime)
{
    if (!particles.empty())
    {
        if (m_Autodestruct == 1)
            m_Autodestruct = 2;
        // A stopped simulation ages nothing and leaves the bounds and sizes as they came in.
        if (!m_StopSimulation)
        {
            info.bounds.Init();
            AnimateParticles(positions, particles, info, deltaTime);
            // A linear allowance for growth, for the bounds.
            info.largestParticleSize = m_SizeGrow * info.largestEnergy + info.largestEmittedSize;
        }
        // If the last particle dies in this call, destruction waits for a later call that starts
        // with empty arrays.
        return;
    }
    m_EnergyRemainder = 0.0f;
    if (WillAutodestruct(info))
        DestroyAfterDelay(GetGameObject(), -100.0f);
}

void ParticleAnimator::AnimateParticles(ParticlePositions& positions, ParticleArray& particles,
                                        ParticleFrameInfo& info, float deltaTime)
{
    // Without a transform, just the axis given in the simulation space applies; with one, the
    // other axis is turned into that space and added.
    Vector3f axis = info.worldSpace ? m_WorldRotationAxis : m_LocalRotationAxis;
    if (GameObject* gameObject = GetGameObject())
        if (Transform* transform = gameObject->QueryComponent<Transform>())
            axis = info.worldSpace ? transform->TransformDirection(m_LocalRotationAxis) + m_WorldRotationAxis
                                   : transform->InverseTransformDirection(m_WorldRotationAxis) + m_LocalRotationAxis;
    const Vector3f rotation = axis * deltaTime;
    const Vector3f force = m_Force * deltaTime;
    // As a power of the time, the per-second share does not depend on the frame rate: 0.25 over
    // half a second keeps 0.5.
    const float damping = std::pow(m_Damping, deltaTime);
    const Vector3f randomForce = m_RndForce * deltaTime;
    const float growth = std::pow(m_SizeGrow + 1.0f, deltaTime);

    const float elapsed = deltaTime + m_EnergyRemainder;
    const std::int32_t step = EnergyFromSeconds(elapsed);
    // At 0.01 seconds, 10.24 units truncate to 10, and the time worth 0.24 units is carried over.
    m_EnergyRemainder = elapsed - static_cast<float>(step) / kParticleEnergyUnitsPerSecond;

    const float colorScale = (4.0f / info.largestEnergy) * (1.0f / 1024.0f);
    // Just below 4, so that j is at most 3 and the key index 3 - j cannot go negative.
    const float colorClamp = 4.0f - 0.00001f;

    LcgRandom& random = GetParticleRandom(ParticleRandomStream::Animator);
    std::size_t i = 0;
    while (i < particles.size())
    {
        Particle& particle = particles[i];
        particle.energy = SaturatingSubtract(particle.energy, step);
        if (particle.energy < 1)
        {
            // The last particle moved into this slot is processed next.
            KillParticle(positions, particles, i);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            float t = std::min(static_cast<float>(particle.energy) * colorScale, colorClamp);
            // Kept at 0 or above (a negative largest energy, NaN) so the keys are never
            // read before the first.
            if (!(t >= 0.0f))
                t = 0.0f;
            const int j = static_cast<int>(t);
            // With a largest energy of 3 seconds, energy 1728 gives t = 2.25, so j = 2 and w = 64,
            // between keys 2 and 1.
            const int w = RoundFloatToInt((t - static_cast<float>(j)) * 255.0f);
            // Keys in reverse: full energy sits near colorAnimation[0].
            particle.color = BlendPackedColors(m_ColorAnimation[4 - j], m_ColorAnimation[3 - j],
                                               static_cast<std::uint32_t>(w));
        }
        particle.velocity = particle.velocity * damping + force;
        // Drawn z first, then y, then x.
        const float fz = RandomFloatRange(random, -randomForce.z, randomForce.z);
        const float fy = RandomFloatRange(random, -randomForce.y, randomForce.y);
        const float fx = RandomFloatRange(random, -randomForce.x, randomForce.x);
        particle.velocity += Vector3f{fx, fy, fz};
        // A first-order turn, made after damping and forces so that it acts on the new velocity,
        // which then moves the position.
        particle.velocity += CrossProduct(rotation, particle.velocity);
        positions[i] += particle.velocity * deltaTime;
        particle.size *= growth;
        info.bounds.Encapsulate(positions[i]);
        ++i;
    }
}
