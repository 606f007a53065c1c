#pragma once
// A physics manager on the Bullet kit with a time manager of 0.02 s fixed steps, game
// objects built through AddComponent, fixed steps run one by one, and a recorder
// component that keeps the physics messages its game object receives.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Transform;

struct RecordedMessage
{
    std::string message;
    std::string receiver;
    // The other collider's game object (triggers), or this side's and the other side's
    // colliders' game objects (collisions).
    std::string other;
    std::string own;
    Vector3f relativeVelocity = Vector3f::zero;
    Vector3f normalForce = Vector3f::zero;
    int contactCount = 0;
    // Each contact's own and other collider's game objects.
    std::vector<std::string> contactOwn;
    std::vector<std::string> contactOther;
    float impulse = 0.0f;
};

// Every message goes to one list shared by all recorders, in arrival order.
class PhysicsMessageRecorder : public Component
{
    DECLARE_OBJECT_CLASS(PhysicsMessageRecorder, Component, 260)

public:
    PhysicsMessageRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    static std::vector<RecordedMessage>& Log();

    int GetSupportedMessages() override { return supportedMessages; }

    void OnTriggerEnter(Collider* other) { RecordTrigger("OnTriggerEnter", other); }
    void OnTriggerStay(Collider* other) { RecordTrigger("OnTriggerStay", other); }
    void OnTriggerExit(Collider* other) { RecordTrigger("OnTriggerExit", other); }
    void OnCollisionEnter(Collision* collision) { RecordCollision("OnCollisionEnter", *collision); }
    void OnCollisionStay(Collision* collision) { RecordCollision("OnCollisionStay", *collision); }
    void OnCollisionExit(Collision* collision) { RecordCollision("OnCollisionExit", *collision); }
    void OnJointBreak(float impulse);

    // 1: wants "OnCollisionStay" (actor group 2); 2: enter and exit (group 1); 0: none.
    int supportedMessages = 3;

private:
    void RecordTrigger(const char* message, Collider* other);
    void RecordCollision(const char* message, const Collision& collision);
};

class PhysicsSceneTest : public ::testing::Test
{
protected:
    static constexpr float kDt = 0.02f;
    static constexpr float kGravity = 9.81f;

    void SetUp() override;
    void TearDown() override;

    GameObject* MakeObject(const char* name, const Vector3f& position);
    Component* Add(GameObject* gameObject, int classID);
    template <class T>
    T* Add(GameObject* gameObject)
    {
        return static_cast<T*>(Add(gameObject, T::kClassID));
    }
    Transform& TransformOf(GameObject* gameObject);
    // The joint's settings as its kit joint holds them (a test failure without one).
    static PhysicsJointDesc DescOf(const Joint& joint)
    {
        PhysicsJointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
            joint.GetKitJoint()->SaveToDesc(desc);
        return desc;
    }
    // A static box of the given size and pose; a box body of size 1 and mass 1.
    BoxCollider* MakeGround(const Vector3f& position, const Vector3f& size);
    Rigidbody* MakeBoxBody(const char* name, const Vector3f& position, const Vector3f& size = Vector3f::one);
    Rigidbody* MakeSphereBody(const char* name, const Vector3f& position, float radius);

    void Step(int count = 1);
    // Steps a dropped ball of the given radius until its first rebound peaks (at most 400
    // steps) and gives the height of its lowest point there.
    float FirstReboundTop(const Rigidbody& ball, float radius);
    const std::vector<std::string>& Errors() const;
    void ClearErrors();

    PhysicsManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_Objects;
};
