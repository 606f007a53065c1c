/*
 * Runs the physics step and carries its results to transforms and messages. FixedUpdate simulates
 * the main scene, during which the event sink turns the kit's reports into queued records; it then
 * writes awake bodies back to their transforms, parents first, and finally empties the queues by
 * sending messages. Between steps, Update places interpolated bodies at blended or predicted
 * poses, and SyncAwakeBodyTransforms sets their transforms to the simulated pose again. Kit
 * shapes, bodies and joints lead back to their components through their user data pointers.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{

// The user data is cast without a check, so a shape's user data must be its Collider or null.
Collider* ColliderOf(const PhysicsShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->GetUserData()) : nullptr;
}

// Null means the side has no Rigidbody, as for a pair whose body is null; callers then fall back
// to the collider.
Rigidbody* RigidbodyOf(const PhysicsBody* body)
{
    return body != nullptr ? static_cast<Rigidbody*>(body->GetUserData()) : nullptr;
}

float FixedDeltaTime()
{
    // Without a time manager the step is 0.02, which is 50 steps per second.
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// A body that Bullet carried to infinity (it reports the overflow and drops the body from
// the simulation) leaves its Transform at the last finite pose.
bool IsFinitePose(const Vector3f& position, const Quaternionf& rotation)
{
    return IsFinite(position) && IsFinite(rotation);
}

// Returns null when the body has no game object, so callers have to check before writing a pose.
Transform* TransformOfBody(const Rigidbody& body)
{
    GameObject* gameObject = body.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    // Every step writes each moving body's transform back: a game object's transform is
    // its first component, found there without the search by class.
    if (gameObject->GetComponentCount() > 0 && gameObject->GetComponentClassIDAtIndex(0) == Transform::kClassID)
        if (Component* first = gameObject->GetResolvedComponentAt(0))
            return static_cast<Transform*>(first);
    return gameObject->QueryComponent<Transform>();
}

// The component a message to one side of a pair goes to: the body's, else the collider's.
Component* SideOf(Rigidbody* body, Collider* collider)
{
    return body != nullptr ? static_cast<Component*>(body) : static_cast<Component*>(collider);
}

} // namespace

// The kit's reports, inside the step: they only queue records.
class PhysicsManagerEventSink final : public PhysicsEventSink
{
public:
    explicit PhysicsManagerEventSink(PhysicsManager& manager) : m_Manager(manager) {}

    // Events with a missing collider on either side are dropped here, which is why
    // DispatchTriggers can use both pointers unchecked.
    void OnTrigger(PhysicsShape& triggerShape, PhysicsShape& otherShape, unsigned status) override
    {
        TriggerEvent event;
        event.status = status;
        event.triggerCollider = ColliderOf(&triggerShape);
        event.otherCollider = ColliderOf(&otherShape);
        if (event.triggerCollider != nullptr && event.otherCollider != nullptr)
            m_Manager.m_TriggerQueue.push_back(event);
    }

    // Copies all that the handlers will need, contact points included, because the record is read
    // after the step has ended.
    void OnContactNotify(const PhysicsContactPair& pair, unsigned events) override
    {
        Collision collision;
        collision.events = events;
        collision.body0 = RigidbodyOf(pair.body0);
        collision.body1 = RigidbodyOf(pair.body1);
        collision.collider0 = ColliderOf(pair.shape0);
        collision.collider1 = ColliderOf(pair.shape1);
        collision.normalForce = pair.normalForce;
        collision.frictionForce = pair.frictionForce;
        // A side without a body counts as standing still, so body 0 moving at (0, -5, 0) against a
        // static shape gives a relative velocity of (0, -5, 0). The order is always side 0 minus
        // side 1.
        const Vector3f velocity0 = pair.body0 != nullptr ? pair.body0->GetLinearVelocity() : Vector3f::zero;
        const Vector3f velocity1 = pair.body1 != nullptr ? pair.body1->GetLinearVelocity() : Vector3f::zero;
        collision.relativeVelocity = velocity0 - velocity1;
        collision.contacts.reserve(pair.points.size());
        for (const PhysicsContactPoint& point : pair.points)
        {
            ContactPoint contact;
            contact.thisCollider = ColliderOf(point.shape0);
            contact.otherCollider = ColliderOf(point.shape1);
            contact.point = point.point;
            contact.normal = point.normal;
            collision.contacts.push_back(contact);
        }
        m_Manager.m_ContactQueue.push_back(std::move(collision));
    }

    // Queues the joint's instance ID rather than its pointer, so the dispatch can find out whether
    // the joint still exists.
    void OnJointBreak(PhysicsJoint& kitJoint, float impulse) override
    {
        auto* joint = static_cast<Joint*>(kitJoint.GetUserData());
        if (joint == nullptr)
            return;
        // The kit releases the broken joint after the step.
        joint->ForgetKitJoint();
        m_Manager.QueueJointBreak(impulse, joint->GetInstanceID());
    }

private:
    PhysicsManager& m_Manager;
};

void PhysicsManager::QueueJointBreak(float impulse, std::int32_t jointInstanceID)
{
    m_JointBreakQueue.push_back(JointBreakEvent{impulse, jointInstanceID});
}

void PhysicsManager::FixedUpdate()
{
    // Mode 1 blends from the pose before the step to the one after it, so the old pose has to be
    // saved before Simulate overwrites it. Clearing skip lets Update move the body again from this
    // step on.
    for (InterpolationRecord& record : m_Interpolation)
    {
        record.skip = false;
        if (record.body->GetInterpolation() == 1 && record.body->GetActor() != nullptr)
        {
            const PhysicsPose pose = record.body->GetActor()->GetGlobalPose();
            record.position = pose.position;
            record.rotation = pose.rotation;
        }
    }

    PhysicsScene* scene = GetPhysicsScene();
    if (scene != nullptr)
    {
        PhysicsManagerEventSink sink(*this);
        // The sink's callbacks run inside this call and fill the three queues; handlers run later,
        // once the poses are written back.
        scene->Simulate(FixedDeltaTime(), sink);
    }

    // Only the bodies awake after the step moved. They are written back in the order of
    // the depth buckets (parents before children, each bucket in filing order), which
    // their creation order nearly always already is.
    m_WriteBackOrder.clear();
    if (scene != nullptr)
    {
        for (PhysicsBody* actor : scene->GetAwakeBodies())
        {
            // A body is passed over if it no longer owns this actor, if it was never filed and so
            // has no bucket or rank, or if its transform drives it and not the other way round.
            Rigidbody* body = RigidbodyOf(actor);
            if (body == nullptr || body->GetActor() != actor || !body->IsFiledForWriteBack() ||
                body->IsTransformDriven())
                continue;
            m_WriteBackOrder.push_back(WriteBackEntry{body->GetWriteBackBucket(), body->GetWriteBackRank(), body});
        }
    }
    // The bucket decides first, then the rank: bucket 2 with rank 9 goes before bucket 3 with rank
    // 1. Moving a parent also moves its children, so a child must be written after it to end at
    // its own simulated pose.
    const auto before = [](const WriteBackEntry& a, const WriteBackEntry& b)
    { return a.bucket != b.bucket ? a.bucket < b.bucket : a.rank < b.rank; };
    // The linear check spares the sort when the awake bodies already come in order.
    if (!std::is_sorted(m_WriteBackOrder.begin(), m_WriteBackOrder.end(), before))
        std::sort(m_WriteBackOrder.begin(), m_WriteBackOrder.end(), before);
    // Colliders and rigidbodies must not hear of these moves, since the poses come from the kit
    // itself.
    SetTransformMessagesEnabled(false);
    for (const WriteBackEntry& entry : m_WriteBackOrder)
    {
        if (Transform* transform = TransformOfBody(*entry.body))
        {
            const PhysicsPose pose = entry.body->GetActor()->GetGlobalPose();
            if (IsFinitePose(pose.position, pose.rotation))
                transform->SetPositionAndRotation(pose.position, pose.rotation);
        }
    }
    // Messages are back on before any handler runs, so a transform moved by a handler is noticed
    // as usual.
    SetTransformMessagesEnabled(true);

    // The queued records hold raw collider and body pointers. An immediate destroy in one handler
    // would leave them dangling for the handlers after it, so it is barred until the queues are
    // empty.
    SetImmediateDestroyDisallowed(true);
    DispatchTriggers();
    DispatchContacts();
    DispatchJointBreaks();
    SetImmediateDestroyDisallowed(false);
}

// Each event sends two messages, first to the trigger's side and then to the other, each carrying
// the opposite collider. A status that is neither enter nor leave is sent as stay.
void PhysicsManager::DispatchTriggers()
{
    for (const TriggerEvent& event : m_TriggerQueue)
    {
        const MessageIdentifier& message =
            event.status == kPhysicsTriggerEnter ? kTriggerEnter
                                                 : (event.status == kPhysicsTriggerLeave ? kTriggerExit : kTriggerStay);
        Rigidbody* otherBody = event.otherCollider->GetAttachedRigidbody();
        MessageData toTrigger = MessageData::Of(event.otherCollider, "Collider*");
        event.triggerCollider->SendMessageToGameObject(message, toTrigger);
        MessageData toOther = MessageData::Of(event.triggerCollider, "Collider*");
        // The other side is addressed through its attached body if it has one, so a collider on a
        // child reports to the body's game object. The trigger's side above always uses the
        // collider's own.
        SideOf(otherBody, event.otherCollider)->SendMessageToGameObject(message, toOther);
    }
    m_TriggerQueue.clear();
}

// One record can carry several event bits. With start touch and touch both set, the two sides
// first get the enter message and then the stay message, four sends in all.
void PhysicsManager::DispatchContacts()
{
    static const std::pair<unsigned, const MessageIdentifier*> kMessages[] = {
        {kPhysicsNotifyStartTouch, &kCollisionEnter},
        {kPhysicsNotifyEndTouch, &kCollisionExit},
        {kPhysicsNotifyTouch, &kCollisionStay},
    };
    for (Collision& collision : m_ContactQueue)
    {
        for (const auto& [event, message] : kMessages)
        {
            if ((collision.events & event) == 0)
                continue;
            MessageData data = MessageData::Of(&collision, "Collision*");
            // Both sides get the address of the same record, so flipped must be set before each
            // send to tell the receiver which side it is on.
            collision.flipped = 0;
            // Contact records are queued even when a side has neither body nor collider, so the
            // null check belongs here.
            if (Component* side = SideOf(collision.body0, collision.collider0))
                side->SendMessageToGameObject(*message, data);
            collision.flipped = 1;
            if (Component* side = SideOf(collision.body1, collision.collider1))
                side->SendMessageToGameObject(*message, data);
        }
    }
    m_ContactQueue.clear();
}

// Tells the game object of each broken joint, then removes the joint. IDs whose object is gone, or
// is not a component, are skipped; an inactive game object gets no message, but its joint is
// removed all the same.
void PhysicsManager::DispatchJointBreaks()
{
    for (const JointBreakEvent& event : m_JointBreakQueue)
    {
        Object* object = FindLoadedObjectByInstanceID(event.jointInstanceID);
        if (object == nullptr || !object->IsDerivedFrom(Component::kClassID))
            continue;
        auto* joint = static_cast<Component*>(object);
        if (GameObject* gameObject = joint->GetGameObject(); gameObject != nullptr && gameObject->IsActive())
        {
            MessageData data = MessageData::Of(event.impulse, "float");
            gameObject->SendMessageToComponents(kJointBreak, data);
        }
        // The message may have destroyed it (deferred destroys run later, but be sure).
        object = FindLoadedObjectByInstanceID(event.jointInstanceID);
        if (object == nullptr)
            continue;
        joint = static_cast<Component*>(object);
        if (GameObject* gameObject = joint->GetGameObject())
        {
            // The joint leaves the component list first, so the game object never lists a
            // destroyed component.
            gameObject->RemoveComponentFromList(joint);
            DestroySingleObject(joint);
        }
    }
    m_JointBreakQueue.clear();
}

// Covers just the bodies registered for interpolation, whose transforms Update may have left
// between two steps or ahead of the last one. Sleeping bodies keep their transform. The write
// sends no notification, so messages need not be switched off here.
void PhysicsManager::SyncAwakeBodyTransforms()
{
    for (InterpolationRecord& record : m_Interpolation)
    {
        PhysicsBody* actor = record.body->GetActor();
        if (actor == nullptr || actor->IsSleeping())
            continue;
        if (Transform* transform = TransformOfBody(*record.body))
        {
            const PhysicsPose pose = actor->GetGlobalPose();
            if (IsFinitePose(pose.position, pose.rotation))
                transform->SetPositionAndRotationWithoutNotification(pose.position, pose.rotation);
        }
    }
}

void PhysicsManager::Update()
{
    SetTransformMessagesEnabled(false);
    TimeManager* time = GetTimeManager();
    const double frameTime = time != nullptr ? time->GetCurTime() : 0.0;
    const double fixedTime = time != nullptr ? time->GetFixedTime() : 0.0;
    const float fixedDelta = FixedDeltaTime();
    // The times are subtracted as doubles and narrowed afterwards, which keeps small differences
    // exact enough when the game time is large.
    const float elapsed = static_cast<float>(frameTime - fixedTime);
    // With a frame time of 10.03, a fixed time of 10.02 and a step of 0.02, t is 0.5, halfway
    // between the two poses. A step of zero gives 1, the latest pose, and avoids the division.
    const float t = fixedDelta > 0.0f ? std::clamp(elapsed / fixedDelta, 0.0f, 1.0f) : 1.0f;
    for (InterpolationRecord& record : m_Interpolation)
    {
        PhysicsBody* actor = record.body->GetActor();
        // A record marked skip is left alone until the next FixedUpdate clears the mark.
        if (record.skip || actor == nullptr || actor->IsSleeping())
            continue;
        const PhysicsPose pose = actor->GetGlobalPose();
        Vector3f position;
        Quaternionf rotation;
        switch (record.body->GetInterpolation())
        {
        case 1:
            // At t = 0 this is the saved pose from before the step, at 1 the current one, so the
            // shown body trails the simulation by up to one step.
            position = LerpVector3(record.position, pose.position, t);
            rotation = Slerp(record.rotation, pose.rotation, t);
            break;
        case 2:
        {
            // Predicts from the current pose using the unclamped time: a velocity of 3 along x and
            // 0.01 elapsed add 0.03 to x.
            position = pose.position + actor->GetLinearVelocity() * elapsed;
            const Vector3f w = actor->GetAngularVelocity();
            const float speed = Magnitude(w);
            Quaternionf turn = Quaternionf::identity;
            // The axis is w divided by its length, so a body that barely turns keeps the identity
            // rather than dividing by almost zero. With speed 2 and 0.01 elapsed the angle is
            // 0.02.
            if (speed > 0.00001f)
                turn = NormalizeQuaternionSafe(AxisAngleToQuaternion(w / speed, speed * elapsed));
            rotation = QuaternionMultiply(turn, pose.rotation);
            break;
        }
        // This continue belongs to the loop, not the switch: in other modes the transform stays as
        // it is, and the unset position and rotation are never used.
        default:
            continue;
        }
        Transform* transform = TransformOfBody(*record.body);
        if (transform != nullptr && IsFinitePose(position, rotation))
            transform->SetPositionAndRotation(position, rotation);
    }
    SetTransformMessagesEnabled(true);
}
