/*
 * Runs the particle systems frame by frame. Emitters on active game objects are linked into one
 * list, and a walk over it lets each one emit, animate, collide and mark its renderer, in that
 * order. Emission works out a count, lengthens the paired position and particle arrays, and has
 * the subclass fill the new tail. The animator and collider then work on the same arrays and share
 * the frame record, which is refreshed before them. Particles can also be added, read or replaced
 * directly.
 */
#include "Runtime/Filters/Particles/ParticleEmitter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ScriptParticle.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

namespace
{
// A function-local static is built on first use, so the list does not depend on the initialisation
// order of other globals.
List<ParticleEmitter>& GetParticleEmitterList()
{
    static List<ParticleEmitter> list;
    return list;
}

// Halves away from zero, saturating.
std::int32_t RoundSaturated(float x)
{
    if (x > 0.0f)
        return SaturateToInt32(x + 0.5f);
    // For -2.5 this is -(3) = -3. The argument is at least 0.5 here, so the saturated value is not
    // negative and negating it cannot overflow; NaN also lands here and gives 0.
    return -SaturateToInt32(0.5f - x);
}

float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// The node gets this emitter as its owner, which is how the list walk gets from a node back to the
// emitter.
ParticleEmitter::ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), m_ListNode(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    m_ListNode.RemoveFromList();
}

void ParticleEmitter::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    ResetEmitterPosition();
    if (HasAwakeMode(mode, AwakeMode::FromFile))
        m_FrameInfo.emittedEver = false;
    // A one-shot emitter fires only into empty arrays, so clearing them lets the next update emit
    // a fresh burst.
    if (m_OneShot)
        ClearParticles();
    UpdateListMembership();
}

void ParticleEmitter::Activate(int mode)
{
    Super::Activate(mode);
    // Movement made while inactive must not count as emitter velocity or as a path to spread
    // particles along.
    ResetEmitterPosition();
    m_FrameInfo.emittedEver = false;
    if (!m_ListNode.IsInList())
        GetParticleEmitterList().PushBack(m_ListNode);
}

void ParticleEmitter::Deactivate(int mode)
{
    m_ListNode.RemoveFromList();
    Super::Deactivate(mode);
}

void ParticleEmitter::UpdateListMembership()
{
    const GameObject* gameObject = GetGameObject();
    // Neither m_Enabled nor m_Emit matters here: a disabled emitter stays linked and its update
    // returns early, while one that has stopped emitting is still updated so that its remaining
    // particles can age and die.
    const bool run = gameObject != nullptr && gameObject->IsActive();
    if (run && !m_ListNode.IsInList())
        GetParticleEmitterList().PushBack(m_ListNode);
    else if (!run)
        m_ListNode.RemoveFromList();
}

void ParticleEmitter::ResetEmitterPosition()
{
    Vector3f position = Vector3f::zero;
    if (m_UseWorldSpace)
        if (GameObject* gameObject = GetGameObject())
            if (Transform* transform = gameObject->QueryComponent<Transform>())
                position = transform->GetPosition();
    // Equal positions mean no movement. In local space, or without a transform, both are the
    // origin.
    m_CurrentEmitterPosition = position;
    m_PreviousEmitterPosition = position;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    // The positions are not tracked while emission is off; without this, the first new particles
    // would be spread along the whole way travelled since.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    SetDirty();
}

void ParticleEmitter::UpdateParticles(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;

    // Written anew each frame because the animator overwrites the largest particle size. The
    // animator reads the rest, so this must come before it runs.
    m_FrameInfo.largestEmittedSize = m_MaxSize;
    m_FrameInfo.largestParticleSize = m_MaxSize;
    m_FrameInfo.largestEnergy = m_MaxEnergy;
    m_FrameInfo.worldSpace = m_UseWorldSpace;
    m_FrameInfo.emitting = m_Emit;
    if (m_Emit)
        m_FrameInfo.emittedEver = true;

    ParticleAnimator* animator = gameObject->QueryComponent<ParticleAnimator>();
    // A one-shot emitter refills whenever its arrays are empty. Holding the burst back here leaves
    // them empty, so that the animator can destroy the game object instead.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillAutodestruct(m_FrameInfo)))
        EmitForFrame(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Positions, m_Particles, m_FrameInfo, deltaTime);
    WorldParticleCollider* collider = gameObject->QueryComponent<WorldParticleCollider>();
    if (collider != nullptr)
        collider->UpdateCollider(m_Positions, m_Particles, m_FrameInfo, deltaTime);
    if (ParticleRenderer* renderer = gameObject->QueryComponent<ParticleRenderer>())
        renderer->MarkParticlesChanged();
    // Last: a message handler may destroy this emitter.
    if (collider != nullptr)
        collider->SendCollisionMessages();
}

std::size_t ParticleEmitter::ReserveForFrame()
{
    std::int64_t capacity;
    if (m_OneShot)
        capacity = RoundSaturated(m_MaxEmission);
    else
        capacity = static_cast<std::int64_t>(SaturateToInt32(m_MaxEnergy * m_MaxEmission)) + 1;
    // Negative capacities count as huge, as an unsigned comparison would take them.
    if (capacity < 0 || capacity > kMaxParticleCount)
        capacity = kMaxParticleCount;
    m_Positions.reserve(static_cast<std::size_t>(capacity));
    m_Particles.reserve(static_cast<std::size_t>(capacity));
    // The limit from the settings, not the vectors' real capacity, which may be larger from
    // earlier frames.
    return static_cast<std::size_t>(capacity);
}

void ParticleEmitter::EmitForFrame(float deltaTime)
{
    const std::size_t capacity = ReserveForFrame();

    LcgRandom& random = GetParticleRandom(ParticleRandomStream::Emission);
    std::int64_t count = 0;
    if (m_OneShot)
    {
        if (m_Particles.empty())
            count = RoundSaturated(RandomFloatRange(random, m_MinEmission, m_MaxEmission));
    }
    else
    {
        const float t = random.Unit();
        const float rate = (1.0f - t) * m_MaxEmission + t * m_MinEmission;
        // At 50 per second, a frame of 0.25 seconds gives 12.5: 12 particles now and 0.5 carried,
        // so the next such frame gives 13.
        const float v = rate * deltaTime + m_EmissionRemainder;
        count = SaturateToInt32(v);
        // Taken before the count is capped below, so particles refused for lack of room are not
        // made up later.
        m_EmissionRemainder = v - static_cast<float>(count);
    }
    // Goes negative when more particles exist than the settings now allow, hence the signed 64-bit
    // arithmetic and the test for at least 1 below.
    count = std::min<std::int64_t>(count, static_cast<std::int64_t>(capacity) - static_cast<std::int64_t>(m_Particles.size()));

    if (m_UseWorldSpace)
    {
        // Moves on even when nothing is emitted, so that the path covers this frame's movement
        // alone.
        m_PreviousEmitterPosition = m_CurrentEmitterPosition;
        if (Transform* transform = GetGameObject()->QueryComponent<Transform>())
            m_CurrentEmitterPosition = transform->GetPosition();
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f::zero;
        m_CurrentEmitterPosition = Vector3f::zero;
    }

    if (count >= 1)
        Emit(static_cast<int>(count), SafeReciprocal(deltaTime));
}

void ParticleEmitter::Emit(int count, float inverseDeltaTime)
{
    if (count < 1)
        return;
    // Drops any movement recorded before the first emission, so the first particles start where
    // the emitter is now.
    if (m_FirstEmissionPending)
    {
        ResetEmitterPosition();
        m_FirstEmissionPending = false;
    }
    const std::size_t oldCount = m_Particles.size();
    // Added in 64 bits so that a huge count cannot wrap before the cap is applied.
    const std::size_t newCount = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(oldCount) + count, kMaxParticleCount));
    if (newCount <= oldCount)
        return;
    // Both arrays must have their new length before EmitParticles, which fills the entries from
    // oldCount on. Growing may move the storage, so references into it do not survive this.
    m_Positions.resize(newCount);
    m_Particles.resize(newCount);

    Vector3f baseVelocity;
    Matrix3x3f rotation;
    GetBaseVelocityAndRotation(inverseDeltaTime, baseVelocity, rotation);
    EmitParticles(m_Positions, m_Particles, baseVelocity, rotation, oldCount);
}

void ParticleEmitter::GetBaseVelocityAndRotation(float inverseDeltaTime, Vector3f& baseVelocity, Matrix3x3f& rotation)
{
    rotation.SetIdentity();
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (m_UseWorldSpace)
    {
        if (transform != nullptr)
        {
            // Read again because Emit can be called directly, without EmitForFrame having updated
            // the position.
            m_CurrentEmitterPosition = transform->GetPosition();
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        }
        // The last term is a share of the emitter's own speed: 2 units moved in 0.5 seconds at a
        // scale of 0.05 add 0.2 units per second.
        baseVelocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                       m_EmitterVelocityScale * (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime;
    }
    else
    {
        // In local space the rotation stays identity and the emitter's movement adds nothing. The
        // world velocity is turned into the emitter's space by the conjugate, the inverse of a
        // unit quaternion.
        baseVelocity = m_LocalVelocity;
        if (transform != nullptr)
            baseVelocity += RotateVectorByQuat(Conjugate(transform->GetRotation()), m_WorldVelocity);
        else
            baseVelocity += m_WorldVelocity;
    }
}

void ParticleEmitter::StartParticleEnergy(LcgRandom& random, Particle& particle, float deltaTime) const
{
    // A life of 3 seconds in a frame of 0.25 becomes 3328 + 1 = 3329 units; taking off the frame's
    // 256 leaves 3073. Subtracting -1 adds the unit without wrapping, so kUnlimitedEnergy becomes
    // 0x7FFFFFFF.
    const float seconds = RandomFloatRange(random, m_MinEnergy, m_MaxEnergy) + deltaTime;
    // The animator takes deltaTime off again in this frame, and one unit more keeps a
    // particle of exactly its life alive for it.
    particle.energy = SaturatingSubtract(EnergyFromSeconds(seconds), -1);
}

Vector3f ParticleEmitter::StartParticlePosition(LcgRandom& random, const Vector3f& baseVelocity, float deltaTime) const
{
    // Spread along the emitter's path over the frame.
    Vector3f position = m_PreviousEmitterPosition;
    // The first draw advances the particle by up to one frame of the base velocity; velocity added
    // by the shape has no part in it.
    position += baseVelocity * ((1.0f - random.Unit()) * deltaTime);
    // A second, independent draw picks the point on the path. It is taken in local space too,
    // where the path has no length, so both modes use the same number of draws.
    position += (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * random.Unit();
    return position;
}

void ParticleEmitter::FinishParticle(LcgRandom& random, Particle& particle) const
{
    particle.color = ColorRGBA32{255, 255, 255, 255};
    particle.size = RandomFloatRange(random, m_MinSize, m_MaxSize);
}

float ParticleEmitter::GetSetupDeltaTime()
{
    // The same source as the step in UpdateAllParticleSystems, so the time added to a new particle
    // matches what the animator takes off.
    return FrameDeltaTime();
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size,
                                   float energySeconds, const ColorRGBA32& color)
{
    if (m_Particles.size() >= static_cast<std::size_t>(kMaxParticleCount))
        return;
    Particle particle;
    particle.velocity = velocity;
    particle.size = size;
    // Unlike StartParticleEnergy, this adds no frame time, so the next animator pass shortens the
    // given life by its own step.
    particle.energy = SaturatingSubtract(EnergyFromSeconds(energySeconds), -1);
    particle.color = color;
    m_Particles.push_back(particle);
    m_Positions.push_back(position);
    m_FrameInfo.bounds.Encapsulate(position);
    UpdateListMembership();
}

void ParticleEmitter::ClearParticles()
{
    // The vectors keep their storage, and the two arrays must be emptied together because they
    // share indices.
    m_Particles.clear();
    m_Positions.clear();
    UpdateListMembership();
}

void ParticleEmitter::GetParticles(ScriptParticle* out, int first, int count) const
{
    // In 64 bits, so that first + count cannot wrap past the check.
    if (first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > static_cast<std::int64_t>(m_Particles.size()))
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const std::size_t index = static_cast<std::size_t>(first + i);
        const Particle& particle = m_Particles[index];
        ScriptParticle& target = out[i];
        target.position = m_Positions[index];
        target.velocity = particle.velocity;
        target.size = particle.size;
        // 1536 units read as 1.5 seconds. An unlimited life reads as about 2097152 seconds, which
        // is past kUnlimitedEnergySeconds and so turns back into an unlimited one in SetParticles.
        target.energy = static_cast<float>(particle.energy) * (1.0f / 1024.0f);
        target.color = particle.color.ToColorRGBAf();
    }
}

void ParticleEmitter::SetParticles(const ScriptParticle* particles, int count)
{
    if (count > kMaxParticleCount)
    {
        ErrorString(FormatString("You are assigning more than %d particles", kMaxParticleCount));
        // Too many particles are cut down to the limit after logging, whereas GetParticles refuses
        // the whole request.
        count = kMaxParticleCount;
    }
    count = std::max(count, 0);
    // Sized for all the input first, then trimmed to the number kept; a count of 0 or less empties
    // both arrays.
    m_Positions.resize(static_cast<std::size_t>(count));
    m_Particles.resize(static_cast<std::size_t>(count));
    m_FrameInfo.bounds.Init();
    std::size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const ScriptParticle& source = particles[i];
        m_Positions[kept] = source.position;
        m_FrameInfo.bounds.Encapsulate(source.position);
        Particle& particle = m_Particles[kept];
        particle.velocity = source.velocity;
        particle.size = source.size;
        // No extra unit is added, unlike in EmitParticle, so an energy of 3073 read through
        // GetParticles is written back as 3073 instead of growing each time.
        particle.energy = EnergyFromSeconds(source.energy);
        particle.color.FromColorRGBAf(source.color);
        // A dead particle's slot is taken by the next one.
        if (particle.energy > 0)
            ++kept;
    }
    m_Positions.resize(kept);
    m_Particles.resize(kept);
}

void UpdateAllParticleSystems()
{
    const float deltaTime = FrameDeltaTime();
    List<ParticleEmitter>& list = GetParticleEmitterList();
    // A marker node walks the list just behind the emitter being updated: whatever an
    // update removes (itself, the next emitter, any other), the marker stays in place.
    ListNode<ParticleEmitter> marker(nullptr);
    // In an empty list the sentinel's next node is the sentinel itself, so the marker is the sole
    // node and the loop ends at once.
    List<ParticleEmitter>::InsertBefore(*list.GetSentinel().GetNext(), marker);
    for (;;)
    {
        ListNode<ParticleEmitter>* node = marker.GetNext();
        if (node == &list.GetSentinel())
            break;
        // The marker must pass the node before the update, because afterwards the node may be
        // unlinked or destroyed and its next pointer of no use.
        List<ParticleEmitter>::InsertBefore(*node->GetNext(), marker);
        // Nodes without an owner are the markers of walks further up the stack.
        if (ParticleEmitter* emitter = node->GetOwner())
            emitter->UpdateParticles(deltaTime);
    }
}

int GetRunningParticleEmitterCount()
{
    return static_cast<int>(GetParticleEmitterList().size());
}
