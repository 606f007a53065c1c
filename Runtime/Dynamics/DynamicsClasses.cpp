/*
 * Registers the physics component classes with the engine's class system, then installs two hooks
 * through which audio and scene ray test code can ask physics for answers. Each class hands over
 * its registration function and, where it has them, functions to run at class set-up and clean-up.
 * The hooks look up the body or the physics manager when they are called, not when they are
 * installed.
 */
#include "Runtime/Audio/AudioBodyVelocity.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedAndSpringJoints.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Geometry/SceneRayTest.h"

ENGINE_LIBRARY_CLASSES(Dynamics)
{
    // PhysicsManager is the one class here that also passes a clean-up function; the others pass
    // null in that place.
    RegisterClassCallbacks(PhysicsManager::kClassID, &PhysicsManager::RegisterClass, &PhysicsManager::InitializeClass,
                           &PhysicsManager::CleanupClass);
    RegisterClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr);
    RegisterClassCallbacks(Collider::kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr);
    // InitializeClass is a static member, so a collider class that declares none of its own would
    // pass its base's function here under its own class ID.
    RegisterClassCallbacks(BoxCollider::kClassID, &BoxCollider::RegisterClass, &BoxCollider::InitializeClass, nullptr);
    RegisterClassCallbacks(SphereCollider::kClassID, &SphereCollider::RegisterClass, &SphereCollider::InitializeClass,
                           nullptr);
    RegisterClassCallbacks(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass,
                           &CapsuleCollider::InitializeClass, nullptr);
    RegisterClassCallbacks(RaycastCollider::kClassID, &RaycastCollider::RegisterClass,
                           &RaycastCollider::InitializeClass, nullptr);
    RegisterClassCallbacks(MeshCollider::kClassID, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass,
                           nullptr);
    RegisterClassCallbacks(WheelCollider::kClassID, &WheelCollider::RegisterClass, &WheelCollider::InitializeClass,
                           nullptr);
    RegisterClassCallbacks(CharacterController::kClassID, &CharacterController::RegisterClass,
                           &CharacterController::InitializeClass, nullptr);
    // The joint classes, the material and the constant force pass null for set-up as well. Joint
    // is registered ahead of the joints built on it, such as ConfigurableJoint.
    RegisterClassCallbacks(Joint::kClassID, &Joint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(HingeJoint::kClassID, &HingeJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(FixedJoint::kClassID, &FixedJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(SpringJoint::kClassID, &SpringJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(CharacterJoint::kClassID, &CharacterJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ConfigurableJoint::kClassID, &ConfigurableJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PhysicMaterial::kClassID, &PhysicMaterial::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ConstantForce::kClassID, &ConstantForce::RegisterClass, nullptr, nullptr);
    // A sound source on a body is heard moving with the body's velocity (its Doppler shift).
    SetAudioBodyVelocityHook([](GameObject& gameObject, Vector3f& velocity) {
        // The return value tells the caller whether velocity was written; without a Rigidbody on
        // this very game object the vector is left as it was.
        const Rigidbody* body = gameObject.QueryComponent<Rigidbody>();
        if (body != nullptr)
            velocity = body->GetVelocity();
        return body != nullptr;
    });
    // Lens flares fade behind colliders: the scene's ray test is the physics manager's.
    SetSceneRayTest([](const Ray& ray, float length, std::uint32_t layerMask) {
        // The manager is fetched for each ray, so the hook can be installed before a manager
        // exists. Without one the test reports no hit, and a flare counts as unblocked by
        // colliders.
        const PhysicsManager* physics = GetPhysicsManager();
        return physics != nullptr && physics->RaycastTest(ray, length, layerMask);
    });
}
