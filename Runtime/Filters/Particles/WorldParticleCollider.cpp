#include "Runtime/Filters/Particles/WorldParticleCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(WorldParticleCollider)
IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

namespace
{
Vector3f Reflect(const Vector3f& v, const Vector3f& n)
{
    return v - n * (2.0f * Dot(v, n));
}

// The rotation part of a rigid matrix applied to a direction, and its transpose.
Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return {m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
            m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
            m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z};
}

Vector3f RotateBack(const Matrix4x4f& m, const Vector3f& v)
{
    return {m.Get(0, 0) * v.x + m.Get(1, 0) * v.y + m.Get(2, 0) * v.z,
            m.Get(0, 1) * v.x + m.Get(1, 1) * v.y + m.Get(2, 1) * v.z,
            m.Get(0, 2) * v.x + m.Get(1, 2) * v.y + m.Get(2, 2) * v.z};
}
} // namespace

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

void WorldParticleCollider::UpdateCollider(ParticlePositions& positions, ParticleArray& particles,
                                           ParticleFrameInfo& info, float deltaTime)
{
    m_PendingHits.clear();
    const PhysicsManager* physics = GetPhysicsManager();
    if (physics == nullptr)
        return;
    const std::int32_t energyLoss = EnergyFromSeconds(m_CollisionEnergyLoss);
    const float killSpeedSquared = m_MinKillVelocity * m_MinKillVelocity;

    // Local-space systems are tested in world space through the transform without scale.
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    const bool local = !info.worldSpace;
    if (local)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        if (transform != nullptr)
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    }

    std::size_t i = 0;
    while (i < particles.size())
    {
        Particle& particle = particles[i];
        Vector3f& position = positions[i];
        const Vector3f velocity = local ? Rotate(toWorld, particle.velocity) : particle.velocity;
        const Vector3f move = velocity * deltaTime;
        const float length = Magnitude(move);
        const Vector3f worldPosition = local ? toWorld.MultiplyPoint3(position) : position;
        // A still particle casts no ray; nor does one whose place or movement is not finite:
        // it can hit nothing, and the refused query would log one error per particle and
        // frame. NaN lengths fail the first test too.
        if (!(length >= 0.00001f) || !std::isfinite(length) || !IsFinite(worldPosition))
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        const Ray ray{worldPosition - move, move / length};
        if (!physics->Raycast(ray, length, hit, m_CollidesWith.m_Bits))
        {
            ++i;
            continue;
        }
        const Vector3f bounced = Reflect(velocity * m_BounceFactor, hit.normal);
        const Vector3f placed = hit.point + hit.normal * (particle.size * 0.01f);
        particle.velocity = local ? RotateBack(toWorld, bounced) : bounced;
        position = local ? InverseTransformPointRigid(toWorld, placed) : placed;
        if (m_SendCollisionMessage && hit.collider != nullptr)
            m_PendingHits.push_back(hit.collider->GetGameObjectInstanceID());

        particle.energy = SaturatingSubtract(particle.energy, energyLoss);
        if (particle.energy < 1 || SquaredLength(particle.velocity) < killSpeedSquared)
        {
            KillParticle(positions, particles, i);
            continue;
        }
        info.bounds.Encapsulate(position);
        ++i;
    }
}

void WorldParticleCollider::SendCollisionMessages()
{
    if (m_PendingHits.empty())
        return;
    // Handlers may destroy this collider: everything the sends need is taken out first,
    // and the collider is looked up again before each send.
    std::vector<std::int32_t> hits;
    hits.swap(m_PendingHits);
    const std::int32_t selfID = GetInstanceID();
    const std::int32_t ownObjectID = GetGameObjectInstanceID();
    for (std::int32_t hitObjectID : hits)
    {
        auto* self = dynamic_cast<WorldParticleCollider*>(FindLoadedObjectByInstanceID(selfID));
        auto* own = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(ownObjectID));
        auto* other = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(hitObjectID));
        if (self == nullptr || own == nullptr)
            break;
        if (other == nullptr)
            continue;
        MessageData toOwn = MessageData::Of(other, "GameObject*");
        own->SendMessageToComponents(kParticleCollision, toOwn);
        // The first handler may have destroyed either game object.
        other = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(hitObjectID));
        own = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(ownObjectID));
        if (other == nullptr || own == nullptr)
            continue;
        MessageData toOther = MessageData::Of(own, "GameObject*");
        other->SendMessageToComponents(kParticleCollision, toOther);
    }
    // Keep the buffer for the next frame when the collider lives on.
    if (auto* self = dynamic_cast<WorldParticleCollider*>(FindLoadedObjectByInstanceID(selfID)))
    {
        hits.clear();
        if (self->m_PendingHits.empty())
            self->m_PendingHits.swap(hits);
    }
}
