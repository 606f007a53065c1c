/*
 * Builds and takes down the small engine world the dynamics tests run in, and records the physics
 * messages and logged errors it produces. SetUp starts the object model, creates the managers and
 * wakes the physics manager; helpers then add objects, and Step drives the simulation by hand.
 * Messages reach the recorder component through its registered handlers and are turned into plain
 * entries in a shared list. That list and the error list are static, so SetUp empties both. Some
 * tests call TearDown and SetUp themselves to get a fresh scene, so the pair must stay repeatable.
 */
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(PhysicsMessageRecorder)

ENGINE_LIBRARY_CLASSES(DynamicsTestRecorder)
{
    RegisterClassCallbacks(PhysicsMessageRecorder::kClassID, &PhysicsMessageRecorder::RegisterClass,
                           &PhysicsMessageRecorder::InitializeClass, nullptr);
}

namespace
{

// Kept at function scope because the log callback is a plain function with no access to the
// fixture. It outlives a single test.
std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int mode, Object*)
{
    // The mode is a set of bits, so errors are picked out by testing one bit; messages without it
    // are dropped.
    if ((mode & kLogModeError) != 0)
        LoggedErrors().push_back(message);
}

// Gives an empty name for a null component or one without a game object, so the recording code can
// pass on whatever a message carried.
std::string NameOf(const Component* component)
{
    if (component == nullptr)
        return "";
    GameObject* gameObject = component->GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

template <class T>
T* Create(int classID)
{
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}

} // namespace

void PhysicsMessageRecorder::InitializeClass()
{
    // The last argument is the type in which the message's data reaches the handler, so it has to
    // agree with the handler's parameter: a collider, a collision or, for joints, a plain float.
    REGISTER_MESSAGE(PhysicsMessageRecorder, kTriggerEnter, OnTriggerEnter, Collider*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kTriggerStay, OnTriggerStay, Collider*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kTriggerExit, OnTriggerExit, Collider*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kCollisionEnter, OnCollisionEnter, Collision*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kCollisionStay, OnCollisionStay, Collision*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kCollisionExit, OnCollisionExit, Collision*);
    REGISTER_MESSAGE(PhysicsMessageRecorder, kJointBreak, OnJointBreak, float);
}

std::vector<RecordedMessage>& PhysicsMessageRecorder::Log()
{
    static std::vector<RecordedMessage> log;
    return log;
}

void PhysicsMessageRecorder::RecordTrigger(const char* message, Collider* other)
{
    // Entries hold names rather than pointers, so they can still be read after the objects are
    // destroyed.
    RecordedMessage entry;
    entry.message = message;
    entry.receiver = NameOf(this);
    entry.other = NameOf(other);
    Log().push_back(entry);
}

void PhysicsMessageRecorder::RecordCollision(const char* message, const Collision& collision)
{
    RecordedMessage entry;
    entry.message = message;
    entry.receiver = NameOf(this);
    // One collision record can serve both sides, and the flag says that the receiver is the second
    // one. With Ball as collider0 and Ground as collider1, a flipped record gives Ground as own
    // and Ball as other, and a relative velocity of (0, -5, 0) is stored as (0, 5, 0). The normal
    // force is copied without a change of sign.
    const bool flipped = collision.flipped != 0;
    entry.own = NameOf(flipped ? collision.collider1 : collision.collider0);
    entry.other = NameOf(flipped ? collision.collider0 : collision.collider1);
    entry.relativeVelocity = flipped ? -collision.relativeVelocity : collision.relativeVelocity;
    entry.normalForce = collision.normalForce;
    entry.contactCount = static_cast<int>(collision.contacts.size());
    for (const ContactPoint& contact : collision.contacts)
    {
        // Contacts carry the same first and second order as the pair, so they need the same swap.
        entry.contactOwn.push_back(NameOf(flipped ? contact.otherCollider : contact.thisCollider));
        entry.contactOther.push_back(NameOf(flipped ? contact.thisCollider : contact.otherCollider));
    }
    Log().push_back(entry);
}

void PhysicsMessageRecorder::OnJointBreak(float impulse)
{
    RecordedMessage entry;
    entry.message = "OnJointBreak";
    entry.receiver = NameOf(this);
    entry.impulse = impulse;
    Log().push_back(entry);
}

namespace
{
void StartPhysicsKitAndClasses()
{
    // The kit's creators must be registered before the classes start, because the physics
    // manager's class start gets its SDK and mesh kit from them.
    RegisterBulletPhysicsKit();
    InitializeAllClasses();
}
} // namespace

void PhysicsSceneTest::SetUp()
{
    StartObjectModelForTests(&StartPhysicsKitAndClasses);
    LoggedErrors().clear();
    PhysicsMessageRecorder::Log().clear();
    // Installed after the object model has started, so errors logged by that start do not count
    // against the test.
    SetLogPreprocessCallback(&RecordLog);

    auto* time = Create<TimeManager>(TimeManager::kClassID);
    time->SetFixedDeltaTime(kDt);
    // 50 frames per second makes a frame of 1 / 50 = 0.02 s, equal to the fixed step.
    time->SetCaptureFramerate(50);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kFixedBehaviourManager,
                        Create<FixedBehaviourManager>(FixedBehaviourManager::kClassID));
    m_Manager = Create<PhysicsManager>(PhysicsManager::kClassID);
    SetManagerInContext(ManagerContext::kPhysicsManager, m_Manager);
    // The manager is woken once the time and behaviour managers are in the context, so they can be
    // found from then on.
    m_Manager->AwakeAfterLoad(AwakeMode::None);
    ASSERT_NE(GetPhysicsScene(), nullptr);
}

void PhysicsSceneTest::TearDown()
{
    // Goes from the newest object to the oldest, so children made after their parent go first. The
    // lookup by id skips objects that a test, or the destruction of a parent, has already removed;
    // stored pointers would dangle here.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
            DestroySingleObject(object);
    m_Objects.clear();
    for (int slot : {ManagerContext::kPhysicsManager, ManagerContext::kFixedBehaviourManager,
                     ManagerContext::kTimeManager})
        DestroySingleObject(GetManagerFromContext(slot));
    // Each test starts from fresh scenes.
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    // Removed last, so errors logged while objects and classes are taken down still go to the
    // recorder.
    SetLogPreprocessCallback(nullptr);
}

const std::vector<std::string>& PhysicsSceneTest::Errors() const
{
    return LoggedErrors();
}

void PhysicsSceneTest::ClearErrors()
{
    LoggedErrors().clear();
}

GameObject* PhysicsSceneTest::MakeObject(const char* name, const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    // The object is placed before it is activated, so it does not become active at the origin and
    // then jump.
    TransformOf(&gameObject).SetPosition(position);
    gameObject.Activate(0);
    return &gameObject;
}

Component* PhysicsSceneTest::Add(GameObject* gameObject, int classID)
{
    std::string error;
    Component* component = AddComponent(*gameObject, classID, nullptr, &error);
    // A failed add is reported but does not stop the test; the caller gets null.
    EXPECT_NE(component, nullptr) << error;
    return component;
}

Transform& PhysicsSceneTest::TransformOf(GameObject* gameObject)
{
    return *gameObject->QueryComponent<Transform>();
}

BoxCollider* PhysicsSceneTest::MakeGround(const Vector3f& position, const Vector3f& size)
{
    // Without a rigidbody the box stays static. The boxes made here share the name Ground, so
    // tests with several tell them apart by pointer.
    GameObject* ground = MakeObject("Ground", position);
    auto* box = Add<BoxCollider>(ground);
    box->SetSize(size);
    return box;
}

Rigidbody* PhysicsSceneTest::MakeBoxBody(const char* name, const Vector3f& position, const Vector3f& size)
{
    GameObject* gameObject = MakeObject(name, position);
    Add<BoxCollider>(gameObject)->SetSize(size);
    return Add<Rigidbody>(gameObject);
}

Rigidbody* PhysicsSceneTest::MakeSphereBody(const char* name, const Vector3f& position, float radius)
{
    GameObject* gameObject = MakeObject(name, position);
    Add<SphereCollider>(gameObject)->SetRadius(radius);
    return Add<Rigidbody>(gameObject);
}

void PhysicsSceneTest::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Fixed behaviours run ahead of physics in a step, so what they change takes effect in the
        // same step. The time manager is not advanced here.
        if (FixedBehaviourManager* behaviours = GetFixedBehaviourManager())
            behaviours->Update();
        m_Manager->FixedUpdate();
    }
}

float PhysicsSceneTest::FirstReboundTop(const Rigidbody& ball, float radius)
{
    bool falling = true;
    float highest = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        Step();
        const float vy = ball.GetVelocity().y;
        // The first upward step just ends the fall; heights are taken from the following step on,
        // until the ball sinks again. Heights count from y = 0, so the ground's top has to lie
        // there: a ball of radius 0.5 with its centre at 1.3 gives 0.8. The result is 0 if the
        // ball does not rebound within 400 steps, which is 8 s.
        if (falling && vy > 0.0f)
            falling = false;
        else if (!falling)
        {
            highest = std::max(highest, ball.GetPosition().y - radius);
            if (vy < 0.0f)
                break;
        }
    }
    return highest;
}
