// Builds a physics scene from mutated bytes: the physics manager's settings, game objects
// with bodies, colliders and constant forces read from their stored fields, and physic
// materials; then steps it 50 times and asks rays and overlaps. Nothing may crash, hang,
// leak or leave a Transform with an infinite or NaN position.

#include "Fuzz/Runtime/Dynamics/PhysicsSceneFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/SceneFuzzRecords.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Each run makes a new physics manager, turns the records into game objects with one component
// each, steps and queries the scene, checks positions and destroys what it made. The class setup,
// time manager and fixed behaviour manager are made once in LLVMFuzzerInitialize and shared by all
// runs. Two lists carry instance IDs from the building loop to the end: created for destruction
// and placedFinite for the position check. They hold IDs, not pointers, so that an object already
// gone is simply not found.
constexpr int kMaxRecords = 24;
// With the fixed delta time of 0.02 s set at initialisation, 50 steps make one second of simulated
// time.
constexpr int kSteps = 50;
// Component fields are read without their game object reference.
constexpr int kSkipGameObject = 0x2;

// Manager and material records never get here, as the caller handles them first. A new component
// kind needs its own case, or it would be created as a constant force.
int ClassOfKind(std::uint8_t kind)
{
    switch (kind)
    {
    case kPhysicsFuzzRigidbody:
        return Rigidbody::kClassID;
    case kPhysicsFuzzBoxCollider:
        return BoxCollider::kClassID;
    case kPhysicsFuzzSphereCollider:
        return SphereCollider::kClassID;
    case kPhysicsFuzzCapsuleCollider:
        return CapsuleCollider::kClassID;
    case kPhysicsFuzzRaycastCollider:
        return RaycastCollider::kClassID;
    default:
        return ConstantForce::kClassID;
    }
}

// Leaves its reference arguments untouched. It is installed as the last step of initialisation, so
// messages logged during startup do not pass through it.
void IgnoreLog(const std::string&, std::string&, int, std::string&, int&, int, Object*)
{
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    RegisterBulletPhysicsKit();
    InitializeAllClasses();
    InitializeMessageHandlers();
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    time->SetFixedDeltaTime(0.02f);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kFixedBehaviourManager,
                        CreateObjectOfClass(FixedBehaviourManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetLogPreprocessCallback(&IgnoreLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto* manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // Set before any component is created, so that code asking the context for the physics manager
    // finds this run's and not the one destroyed at the end of the last.
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(AwakeMode::None);

    std::vector<std::int32_t> created;
    std::vector<std::int32_t> placedFinite;
    Collider* lastCollider = nullptr;
    std::size_t at = 0;
    SceneFuzzRecord record;
    // NextSceneFuzzRecord moves the cursor on and ends the loop when it has no further record to
    // give. Manager and material records count towards the limit too, since continue still runs
    // the increment.
    for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kPhysicsFuzzRecordKinds, record); ++count)
    {
        const std::uint8_t kind = record.kind;
        if (kind == kPhysicsFuzzManager)
        {
            ReadSceneFuzzFields(*manager, record.bytes, record.length, 0);
            // A manager record may come at any point and more than once, so settings can also
            // change after bodies and colliders exist.
            manager->AwakeAfterLoad(AwakeMode::FromFile);
            continue;
        }
        if (kind == kPhysicsFuzzMaterial)
        {
            Object* material = CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered);
            created.push_back(material->GetInstanceID());
            ReadSceneFuzzFields(*material, record.bytes, record.length, 0);
            material->AwakeAfterLoad(AwakeMode::FromFile);
            // A material that comes before any collider is given to none, but is still read,
            // awakened and later destroyed.
            if (lastCollider != nullptr)
                lastCollider->SetMaterial(static_cast<PhysicMaterial*>(material));
            continue;
        }
        // Must come before the fields are read: the position is at the front of the record, and
        // only what follows it belongs to the component.
        const Vector3f position = TakeSceneFuzzPosition(record);
        GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
        // Game objects go in at the front and materials at the back, so the destruction loop
        // reaches all game objects before any material. Game object A, material M, then game
        // object B gives B, A, M.
        created.insert(created.begin(), gameObject.GetInstanceID());
        // The raw bytes can spell NaN or infinity. Such a position is still set on the Transform,
        // but the object is left out of the final check, which is about finite starts only.
        if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z))
            placedFinite.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        Object* object = CreateObjectOfClass(ClassOfKind(kind), 0, nullptr, ObjectCreationMode::Registered);
        auto* component = static_cast<Component*>(object);
        // Reset before the read, or it would overwrite the values from the bytes. The record holds
        // no game object reference, so AddComponentInternal makes the link, and the component
        // awakes last, when its game object is already active.
        component->Reset();
        ReadSceneFuzzFields(*component, record.bytes, record.length, kSkipGameObject);
        gameObject.AddComponentInternal(component);
        gameObject.Activate(0);
        component->AwakeAfterLoad(AwakeMode::FromFile);
        // Other components leave lastCollider as it is: after a collider, a body and a material,
        // the material still goes to the collider.
        if (component->IsDerivedFrom(Collider::kClassID))
            lastCollider = static_cast<Collider*>(component);
    }

    for (int step = 0; step < kSteps; ++step)
    {
        // Fixed behaviours run ahead of the physics step, so what they apply can count in that
        // same step.
        GetFixedBehaviourManager()->Update();
        manager->FixedUpdate();
        manager->Update();
    }
    RaycastHit hit;
    // In the seed scene, -2 is the capsule's x and 0 the box's, while 3 lies over the ground,
    // clear of the sphere, which ends at x = 2.25. The results are dropped, as the calls only have
    // to return.
    for (float x : {-2.0f, 0.0f, 3.0f})
    {
        const Ray down{Vector3f{x, 50, 0}, Vector3f{0, -1, 0}};
        (void)manager->Raycast(down, INFINITY, hit, 0xFFFFFFFFu);
        (void)manager->RaycastAll(down, 100.0f, 0xFFFFFFFFu);
        (void)manager->OverlapSphere(Vector3f{x, 0, 0}, 2.0f, 0xFFFFFFFFu);
        (void)manager->CheckCapsule(Vector3f{x, -5, 0}, Vector3f{x, 5, 0}, 0.5f, 0xFFFFFFFFu);
    }

    // A game object placed at a finite position keeps a finite one: nothing infinite or
    // NaN from the bytes reaches the kit, so nothing comes back from it either.
    for (std::int32_t id : placedFinite)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
        {
            // Read before the destruction below, while the Transform still exists.
            const Vector3f p = gameObject->QueryComponent<Transform>()->GetPosition();
            FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    // Each ID is looked up afresh, because destroying one object may already have removed another.
    for (std::int32_t id : created)
        if (Object* object = FindLoadedObjectByInstanceID(id))
            DestroySingleObject(object);
    // The manager goes after the objects that were simulated in it. The class is then cleaned up
    // and initialised again, because LLVMFuzzerInitialize will not run again before the next
    // input.
    DestroySingleObject(manager);
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    return 0;
}
