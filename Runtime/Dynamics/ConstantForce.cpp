/*
 * Applies four stored vectors to the game object's Rigidbody at each FixedUpdate. The manager
 * methods queue this behaviour by instance ID for joining or leaving the fixed update list, and do
 * nothing when there is no manager.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"

IMPLEMENT_OBJECT_CLASS(ConstantForce)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

ConstantForce::ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

ConstantForce::~ConstantForce() = default;

void ConstantForce::AddToManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->QueueAdd(GetInstanceID());
}

void ConstantForce::RemoveFromManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->QueueRemove(GetInstanceID());
}

// Without a Rigidbody on the game object there is nothing to push.
void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObject();
    // The body is looked up on every call and not cached, so a Rigidbody added or removed between
    // steps is noticed.
    Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
        return;
    // The plain calls take world space vectors, the relative ones vectors in the body's own frame.
    body->AddForce(m_Force, kPhysicsForce);
    body->AddRelativeForce(m_RelativeForce, kPhysicsForce);
    body->AddTorque(m_Torque, kPhysicsForce);
    body->AddRelativeTorque(m_RelativeTorque, kPhysicsForce);
}
