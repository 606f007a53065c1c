/*
 * Builds the kit joints for a rigid weld and a damped spring from their components' settings. Each
 * Create fills a descriptor and hands it to CreateOrUpdate in the base, which adds bodies, break
 * limits and frames. The spring's setters store a finite value first and then patch the live joint
 * if there is one, so a value set without a joint waits for the next Create.
 */
#include "Runtime/Dynamics/FixedAndSpringJoints.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(FixedJoint)
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)
IMPLEMENT_OBJECT_CLASS(SpringJoint)
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

FixedJoint::FixedJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode)
{
}

FixedJoint::~FixedJoint() = default;

void FixedJoint::Create()
{
    PhysicsJointDesc desc;
    desc.type = kPhysicsJointSixDof;
    std::fill(std::begin(desc.motions), std::end(desc.motions), int{kPhysicsMotionLocked});
    // A simulating joint's settings are read back, frames included, because FinalizeDesc does not
    // recompute frames for a joint it keeps.
    if (m_Joint != nullptr && m_Joint->GetState() == kPhysicsJointSimulating)
        m_Joint->SaveToDesc(desc);
    CreateOrUpdate(desc);
}

SpringJoint::SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode)
{
}

SpringJoint::~SpringJoint() = default;

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
    m_Spring = 2.0f;
    m_Damper = 0.2f;
}

void SpringJoint::WriteDistances(PhysicsJointDesc& desc) const
{
    // The kit gets the pair in order while the members stay as set: a minimum of 3 and a maximum
    // of 1 are written as 1 and 3.
    desc.minDistance = std::min(m_MinDistance, m_MaxDistance);
    desc.maxDistance = std::max(m_MinDistance, m_MaxDistance);
}

void SpringJoint::Create()
{
    PhysicsJointDesc desc = StartDesc();
    desc.spring.spring = m_Spring;
    desc.spring.damper = m_Damper;
    WriteDistances(desc);
    desc.distanceFlags |= kPhysicsDistanceMaxEnabled | kPhysicsDistanceMinEnabled | kPhysicsDistanceSpringEnabled;
    CreateOrUpdate(desc);
}

void SpringJoint::SetSpring(float spring)
{
    if (!CheckFinite(std::isfinite(spring)))
        return;
    m_Spring = spring;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { desc.spring.spring = m_Spring; });
}

void SpringJoint::SetDamper(float damper)
{
    if (!CheckFinite(std::isfinite(damper)))
        return;
    m_Damper = damper;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { desc.spring.damper = m_Damper; });
}

void SpringJoint::SetMinDistance(float distance)
{
    if (!CheckFinite(std::isfinite(distance)))
        return;
    m_MinDistance = distance;
    SetDirty();
    // Both distances are rewritten because one change can reverse their order: with 0 and 0.5
    // stored, a new minimum of 2 gives 0.5 and 2.
    UpdateLive([&](PhysicsJointDesc& desc) { WriteDistances(desc); });
}

void SpringJoint::SetMaxDistance(float distance)
{
    if (!CheckFinite(std::isfinite(distance)))
        return;
    m_MaxDistance = distance;
    SetDirty();
    UpdateLive([&](PhysicsJointDesc& desc) { WriteDistances(desc); });
}
