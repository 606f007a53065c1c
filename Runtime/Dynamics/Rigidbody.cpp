/*
 * Ties a component to a body in the physics kit and keeps the two in step. The fields hold the
 * settings, and Create turns them into a body in the main or the inactive scene. While a body
 * exists, the getters for those settings read it, and the setters write both field and body.
 * Transform changes arrive through OnTransformChanged, while poses set by calls go through
 * PlacePose or the Move methods; m_TransformDriven tells whether a kinematic target came from the
 * Transform. m_Actor can be null, and PlacePose relies on its callers to test that.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{

constexpr const char* kMassNotPositive = "The mass of a rigidbody must be greater than 0.";

// Above 0 and large enough that the kit's inverse mass is finite: a denormal mass would
// turn into an infinite inverse and from there into NaN velocities.
bool IsUsableMass(float mass)
{
    // A mass of 1e-40 is above 0 and finite, but its inverse, 1e40, exceeds the largest float
    // (about 3.4e38) and becomes infinite, so it is refused. NaN already fails the first
    // comparison.
    return mass > 0.0f && std::isfinite(mass) && std::isfinite(1.0f / mass);
}
constexpr const char* kDensityNotPositive = "The density of a rigidbody must be greater than 0.";

int ActorGroupFromMessages(int mask)
{
    // Bit 1 wins over bit 2: masks 1 and 3 give group 2, mask 2 gives group 1, and a mask with
    // neither gives 0.
    if ((mask & 1) != 0)
        return 2;
    return (mask & 2) != 0 ? 1 : 0;
}

} // namespace

Rigidbody::Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode), m_WriteBackNode(this)
{
}

Rigidbody::~Rigidbody()
{
    ReleaseActor();
    // ReleaseActor returns early without an actor, so the node is unlinked here as well.
    m_WriteBackNode.RemoveFromList();
}

void Rigidbody::InitializeClass()
{
    REGISTER_MESSAGE(Rigidbody, kTransformChanged, OnTransformChanged, int);
}

Transform* Rigidbody::GetTransform() const
{
    return QueryTransform(*this);
}

// Builds a body from the fields, or moves an existing one to the other scene by copying its state
// into a new body. Nothing happens if the body is already in the wanted scene, and the old body
// stays if that scene does not exist. The move takes the node off its depth list and does not put
// it back, so Activate and AwakeAfterLoad call FileByDepth afterwards.
void Rigidbody::Create(bool inMainScene)
{
    if (m_Actor != nullptr && m_InMainScene == inMainScene)
        return;
    PhysicsScene* scene = inMainScene ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene == nullptr)
        return;

    PhysicsBodyDesc desc;
    desc.mass = 0.0f;
    desc.inertia = Vector3f::zero;
    if (PhysicsManager* manager = GetPhysicsManager())
        desc.solverIterationCount = manager->GetSolverIterationCount();
    if (m_Actor != nullptr)
    {
        // The state must be saved before ReleaseActor frees the body. m_InMainScene still names
        // the old scene at this point, and ReleaseActor needs that to release the body from the
        // right one.
        m_Actor->SaveToDesc(desc);
        ReleaseActor();
    }
    else
    {
        // Loaded fields may not have passed through the setters, so they are checked here. A bad
        // mass becomes 1, and one bad damping value puts both back to the defaults that Reset
        // uses.
        if (!IsUsableMass(m_Mass))
        {
            ErrorString(kMassNotPositive);
            m_Mass = 1.0f;
        }
        if (!std::isfinite(m_Drag) || !std::isfinite(m_AngularDrag))
        {
            CheckFiniteParameter(false);
            m_Drag = 0.0f;
            m_AngularDrag = 0.05f;
        }
        desc.inertia = Vector3f::one;
        desc.mass = m_Mass;
        desc.linearDamping = m_Drag;
        desc.angularDamping = m_AngularDrag;
        desc.flags = kPhysicsBodyDefaultFlags;
        if (!m_UseGravity)
            desc.flags |= kPhysicsBodyDisableGravity;
        if (m_IsKinematic)
            desc.flags |= kPhysicsBodyKinematic;
        if (m_FreezeRotation)
            desc.flags |= kPhysicsBodyFrozenRot;
        if (Transform* transform = GetTransform())
        {
            transform->GetPositionAndRotation(desc.pose.position, desc.pose.rotation);
            // A non-finite Transform pose is replaced by a default one, so that no NaN enters the
            // simulation.
            if (!IsFiniteVector(desc.pose.position) || !IsFiniteQuaternion(desc.pose.rotation))
                desc.pose = PhysicsPose{};
        }
    }
    desc.userData = this;
    m_Actor = scene->CreateBody(desc);
    m_InMainScene = inMainScene;
    if (inMainScene)
    {
        if (GameObject* gameObject = GetGameObject())
        {
            int mask = gameObject->GetCachedSupportedMessages();
            if (mask == GameObject::kAllMessagesSupported)
                mask = gameObject->GetSupportedMessages();
            SupportedMessagesChanged(mask);
        }
    }
    // ReleaseActor dropped the record together with the old body, so a moved body is registered
    // anew.
    UpdateInterpolationRegistration();
}

// Frees the body but keeps the colliders that were on it. They are gathered first, because the
// shape list goes with the body, and they forget their shapes before the kit frees them, so no
// pointer is left dangling. Active colliders build new shapes only once m_Actor is null, so they
// cannot attach to the old body. If the game object is being destroyed, this rebuild is left out.
void Rigidbody::ReleaseActor()
{
    if (m_Actor == nullptr)
        return;
    m_Releasing = true;
    std::vector<Collider*> colliders;
    for (PhysicsShape* shape : m_Actor->GetShapes())
    {
        if (auto* collider = static_cast<Collider*>(shape->GetUserData()))
        {
            collider->ForgetShape();
            colliders.push_back(collider);
        }
    }
    PhysicsScene* scene = m_InMainScene ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene != nullptr)
        scene->ReleaseBody(m_Actor);
    m_Actor = nullptr;
    GameObject* gameObject = GetGameObject();
    const bool destroying = gameObject != nullptr && gameObject->IsDestroying();
    if (!destroying)
    {
        for (Collider* collider : colliders)
            if (collider->IsGameObjectActive())
                collider->Create();
    }
    m_Interpolation.reset();
    m_Releasing = false;
    m_WriteBackNode.RemoveFromList();
}

void Rigidbody::SetPoseFromTransform()
{
    Transform* transform = GetTransform();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    PhysicsPose pose;
    transform->GetPositionAndRotation(pose.position, pose.rotation);
    if (!CheckFiniteParameter(IsFiniteVector(pose.position) && IsFiniteQuaternion(pose.rotation)))
        return;
    m_Actor->SetGlobalPose(pose);
    if (IsKinematic())
    {
        // The move target is set as well, or the next step could carry the kinematic body on to an
        // older target.
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = true;
    }
}

// Unlinks first, so the node sits on one list at most, and a body that is not in the main scene
// ends up on none. The Transform's depth chooses the list, so a changed depth needs a new call.
void Rigidbody::FileByDepth()
{
    m_WriteBackNode.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManager();
    Transform* transform = GetTransform();
    if (m_InMainScene && m_Actor != nullptr && manager != nullptr && transform != nullptr)
        manager->AddRigidbodyByDepth(transform->GetDepth(), m_WriteBackNode);
}

// The order matters. The body must exist before the hierarchy's colliders are told to rebuild, so
// that they can find it, and both the pose and the depth list need the body too.
void Rigidbody::Activate(int mode)
{
    Super::Activate(mode);
    Create(true);
    if (Transform* transform = GetTransform())
    {
        MessageData none;
        transform->SendMessageToHierarchy(kForceRecreateCollider, none);
    }
    SetPoseFromTransform();
    FileByDepth();
}

// A deactivated object keeps its body in the inactive scene, so its state is there for Activate to
// move back. Only destruction releases it outright.
void Rigidbody::Deactivate(int mode)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsDestroying())
        ReleaseActor();
    else
        Create(false);
    // Needed when nothing was released above, for example because Create returned early.
    m_WriteBackNode.RemoveFromList();
    Super::Deactivate(mode);
}

// Runs the fields through their own setters, so that values written straight into the fields reach
// a live body. The mass and damping setters refuse bad values, and the body then keeps its
// previous ones.
void Rigidbody::ApplyFieldsToActor()
{
    SetIsKinematic(m_IsKinematic);
    m_TransformDriven = false;
    SetMass(m_Mass);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    SetFreezeRotation(m_FreezeRotation);
}

void Rigidbody::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    Create(IsGameObjectActive());
    // In the other modes the body may already exist, and Create then leaves it alone or copies its
    // old state, so the fields have to be pushed. On a load from file this pass is left out.
    if (!HasAwakeMode(mode, AwakeMode::FromFile) && m_Actor != nullptr)
        ApplyFieldsToActor();
    UpdateInterpolationRegistration();
    if (IsGameObjectActive())
        SetPoseFromTransform();
    // SetPoseFromTransform raises the flag for kinematic bodies but does not lower it for others,
    // so an old value is cleared here.
    if (!IsKinematic())
        m_TransformDriven = false;
    FileByDepth();
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_FreezeRotation = false;
    m_Interpolate = 0;
    // The fields above are written directly so that a component without a body is reset too; the
    // rest carries the same defaults to a live body.
    if (m_Actor == nullptr)
        return;
    SetMass(1.0f);
    SetDrag(0.0f);
    SetAngularDrag(0.05f);
    m_Actor->SetFlags(m_Actor->GetFlags() & ~static_cast<unsigned>(kPhysicsBodyFrozenRot | kPhysicsBodyKinematic |
                                                                 kPhysicsBodyDisableGravity));
    UpdateInterpolationRegistration();
    m_TransformDriven = false;
    m_Actor->WakeUp();
}

void Rigidbody::SupportedMessagesChanged(int mask)
{
    if (m_Actor != nullptr)
        m_Actor->SetGroup(ActorGroupFromMessages(mask));
}

// Keeps a record exactly while interpolation is on and the body is in the main scene. Repeated
// calls leave an existing record and its skip state alone. A new record starts with skip raised,
// as it has no previous pose to blend from.
void Rigidbody::UpdateInterpolationRegistration()
{
    if (m_Interpolate == 0 || !m_InMainScene || m_Actor == nullptr)
    {
        m_Interpolation.reset();
        return;
    }
    if (m_Interpolation)
        return;
    m_Interpolation = std::make_unique<InterpolationRecord>(this);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AddInterpolation(*m_Interpolation);
}

// Carries a Transform change over to the body. In the mask, 1 means position, 2 means rotation,
// and 8 counts as both; a mask with none of these is ignored.
void Rigidbody::OnTransformChanged(int mask)
{
    Transform* transform = GetTransform();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    PhysicsPose pose;
    transform->GetPositionAndRotation(pose.position, pose.rotation);
    if (!CheckFiniteParameter(IsFiniteVector(pose.position) && IsFiniteQuaternion(pose.rotation)))
        return;
    const PhysicsPose current = m_Actor->GetGlobalPose();
    const bool both = (mask & 3) == 3 || (mask & 8) != 0;
    if (!both && (mask & 3) == 0)
        return;
    if (!both)
    {
        // Mask 2 takes the Transform's rotation and keeps the body's own position; mask 1 does the
        // reverse. The half that was not reported thus stays as the simulation has it.
        if ((mask & 2) != 0)
            pose.position = current.position;
        else
            pose.rotation = current.rotation;
    }
    if (IsKinematic())
    {
        // With 16 in the mask the body is not teleported and only receives a move target.
        if ((mask & 16) == 0)
            m_Actor->SetGlobalPose(pose);
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = true;
        return;
    }
    m_Actor->SetGlobalPose(pose);
    // A teleport must not be blended with the pose from before it.
    if (m_Interpolation)
        m_Interpolation->skip = true;
}

// One shape without trigger flags is enough. SetMass asks this because a body made of triggers
// alone has its mass set directly.
bool Rigidbody::HasSolidShape() const
{
    if (m_Actor == nullptr)
        return false;
    for (PhysicsShape* shape : m_Actor->GetShapes())
        if ((shape->GetFlags() & kPhysicsTriggerAll) == 0)
            return true;
    return false;
}

// No field backs the velocity, so without a body a read gives zero and a write is dropped.
Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearVelocity() : Vector3f::zero;
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr && CheckFiniteParameter(IsFiniteVector(velocity)))
        m_Actor->SetLinearVelocity(velocity);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularVelocity() : Vector3f::zero;
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr && CheckFiniteParameter(IsFiniteVector(velocity)))
        m_Actor->SetAngularVelocity(velocity);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    if (!CheckFiniteParameter(std::isfinite(drag)))
        return;
    m_Drag = drag;
    SetDirty();
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!CheckFiniteParameter(std::isfinite(drag)))
        return;
    m_AngularDrag = drag;
    SetDirty();
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->GetMass() : m_Mass;
}

void Rigidbody::SetMass(float mass)
{
    if (!CheckFiniteParameter(std::isfinite(mass)))
        return;
    // Bullet makes a body of mass 0 static.
    if (!IsUsableMass(mass))
    {
        ErrorString(kMassNotPositive);
        return;
    }
    m_Mass = mass;
    SetDirty();
    if (m_Actor == nullptr)
        return;
    // While the mass properties come from the shapes, the kit updates them for the new mass. Once
    // a centre or tensor has been set by hand, or if there are only triggers or the update fails,
    // just the mass is set and the rest stays.
    if (!m_MassFromShapes || !HasSolidShape() || !m_Actor->UpdateMassFromShapes(0.0f, mass))
        m_Actor->SetMass(mass);
}

void Rigidbody::SetDensity(float density)
{
    if (!CheckFiniteParameter(std::isfinite(density)))
        return;
    if (!(density > 0.0f))
    {
        ErrorString(kDensityNotPositive);
        return;
    }
    // Exactly one argument is nonzero: here the density is given and the mass follows from the
    // shapes, while SetMass passes the total mass.
    if (m_Actor != nullptr)
        m_Actor->UpdateMassFromShapes(density, 0.0f);
}

// Changes one flag and keeps the others. Without a body it does nothing, so the callers store
// their field as well, and Create builds the flags from those.
void Rigidbody::SetBodyFlag(unsigned flag, bool on)
{
    if (m_Actor != nullptr)
        m_Actor->SetFlags(on ? (m_Actor->GetFlags() | flag) : (m_Actor->GetFlags() & ~flag));
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->GetFlags() & kPhysicsBodyDisableGravity) == 0 : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    SetBodyFlag(kPhysicsBodyDisableGravity, !use);
    // A sleeping body would otherwise stay where it is after gravity is switched on.
    if (use && m_Actor != nullptr)
        m_Actor->WakeUp();
    m_UseGravity = use;
    SetDirty();
}

bool Rigidbody::IsKinematic() const
{
    return m_Actor != nullptr ? (m_Actor->GetFlags() & kPhysicsBodyKinematic) != 0 : m_IsKinematic;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    SetBodyFlag(kPhysicsBodyKinematic, kinematic);
    m_IsKinematic = kinematic;
    SetDirty();
    UpdateInterpolationRegistration();
    m_TransformDriven = false;
}

bool Rigidbody::GetFreezeRotation() const
{
    return m_Actor != nullptr ? (m_Actor->GetFlags() & kPhysicsBodyFrozenRot) != 0 : m_FreezeRotation;
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetBodyFlag(kPhysicsBodyFrozenRot, freeze);
    m_FreezeRotation = freeze;
    SetDirty();
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = static_cast<std::uint8_t>(interpolation);
    SetDirty();
    UpdateInterpolationRegistration();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? m_Actor->GetMassFrame().position : Vector3f::zero;
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(centre)))
        return;
    // The frame is read, changed in one part and written back, so its rotation survives.
    PhysicsPose frame = m_Actor->GetMassFrame();
    frame.position = centre;
    m_Actor->SetMassFrame(frame);
    // From here on SetMass leaves this frame alone and no longer updates it from the shapes.
    m_MassFromShapes = false;
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    const PhysicsPose pose = m_Actor->GetGlobalPose();
    // The mass frame is local to the body, so its position is rotated and then offset. With the
    // body at (1, 0, 0), turned 90 degrees about z, a local centre of (2, 0, 0) lands at (1, 2,
    // 0).
    return pose.position + RotateVectorByQuat(pose.rotation, m_Actor->GetMassFrame().position);
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? m_Actor->GetMassSpaceInertiaTensor() : Vector3f::zero;
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(tensor)))
        return;
    m_Actor->SetMassSpaceInertiaTensor(tensor);
    m_MassFromShapes = false;
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetMassFrame().rotation : Quaternionf::identity;
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteQuaternion(rotation)))
        return;
    PhysicsPose frame = m_Actor->GetMassFrame();
    // Normalized because a quaternion that is not of unit length does not describe a pure
    // rotation.
    frame.rotation = NormalizeQuaternionSafe(rotation);
    m_Actor->SetMassFrame(frame);
    m_MassFromShapes = false;
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr && CheckFiniteParameter(std::isfinite(value)))
        m_Actor->SetMaxAngularVelocity(value);
}

int Rigidbody::GetSolverIterationCount() const
{
    return m_Actor != nullptr ? m_Actor->GetSolverIterationCount() : 0;
}

void Rigidbody::SetSolverIterationCount(int count)
{
    // A count of 0 becomes 1, and 250 becomes 100.
    if (m_Actor != nullptr)
        m_Actor->SetSolverIterationCount(std::clamp(count, 1, 100));
}

float Rigidbody::GetSleepVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetSleepLinearVelocity() : 0.0f;
}

void Rigidbody::SetSleepVelocity(float value)
{
    if (m_Actor != nullptr && CheckFiniteParameter(std::isfinite(value)))
        m_Actor->SetSleepLinearVelocity(value);
}

float Rigidbody::GetSleepAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetSleepAngularVelocity() : 0.0f;
}

void Rigidbody::SetSleepAngularVelocity(float value)
{
    if (m_Actor != nullptr && CheckFiniteParameter(std::isfinite(value)))
        m_Actor->SetSleepAngularVelocity(value);
}

bool Rigidbody::GetDetectCollisions() const
{
    // The kit's flag is a negative one, and a missing body counts as detecting.
    return m_Actor == nullptr || (m_Actor->GetActorFlags() & kPhysicsActorDisableCollision) == 0;
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (m_Actor == nullptr)
        return;
    const unsigned flags = m_Actor->GetActorFlags();
    m_Actor->SetActorFlags(detect ? flags & ~static_cast<unsigned>(kPhysicsActorDisableCollision)
                                  : flags | kPhysicsActorDisableCollision);
}

bool Rigidbody::GetUseConeFriction() const
{
    return m_Actor != nullptr && (m_Actor->GetActorFlags() & kPhysicsActorForceConeFriction) != 0;
}

void Rigidbody::SetUseConeFriction(bool use)
{
    if (m_Actor == nullptr)
        return;
    const unsigned flags = m_Actor->GetActorFlags();
    m_Actor->SetActorFlags(use ? flags | kPhysicsActorForceConeFriction
                               : flags & ~static_cast<unsigned>(kPhysicsActorForceConeFriction));
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(worldPoint)))
        return Vector3f::zero;
    return m_Actor->GetPointVelocity(worldPoint);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& localPoint) const
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(localPoint)))
        return Vector3f::zero;
    const PhysicsPose pose = m_Actor->GetGlobalPose();
    // The body's pose alone takes the point to world space; the Transform's scale is not applied.
    return m_Actor->GetPointVelocity(pose.position + RotateVectorByQuat(pose.rotation, localPoint));
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // Forces on a kinematic body are dropped without an error, even non-finite ones, because that
    // test comes before the finite check.
    if (m_Actor == nullptr || IsKinematic() || !CheckFiniteParameter(IsFiniteVector(force)))
        return;
    m_Actor->AddForce(force, mode);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor == nullptr || IsKinematic() || !CheckFiniteParameter(IsFiniteVector(force)))
        return;
    m_Actor->AddForce(RotateVectorByQuat(m_Actor->GetGlobalPose().rotation, force), mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || IsKinematic() || !CheckFiniteParameter(IsFiniteVector(torque)))
        return;
    m_Actor->AddTorque(torque, mode);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || IsKinematic() || !CheckFiniteParameter(IsFiniteVector(torque)))
        return;
    m_Actor->AddTorque(RotateVectorByQuat(m_Actor->GetGlobalPose().rotation, torque), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (m_Actor == nullptr || IsKinematic() ||
        !CheckFiniteParameter(IsFiniteVector(force) && IsFiniteVector(position)))
        return;
    m_Actor->AddForceAtPosition(force, position, mode);
}

// Searches the world boxes of the shapes, triggers included, so the point can lie off the real
// surface. Without shapes it returns the centre of mass, or the origin if there is no body.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    std::vector<PhysicsShape*> shapes;
    if (m_Actor != nullptr)
        shapes = m_Actor->GetShapes();
    if (shapes.empty())
    {
        const Vector3f centre = GetWorldCenterOfMass();
        squaredDistance = SquaredLength(point - centre);
        return centre;
    }
    Vector3f best = point;
    squaredDistance = std::numeric_limits<float>::infinity();
    for (PhysicsShape* shape : shapes)
    {
        MinMaxAABB bounds;
        shape->GetWorldBounds(bounds.min, bounds.max);
        AABB box;
        box.FromMinMaxAABB(bounds);
        Vector3f closest;
        float distance = 0.0f;
        ClosestPointOnAABB(point, box, closest, distance);
        if (distance < squaredDistance)
        {
            squaredDistance = distance;
            best = closest;
        }
    }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int mode)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(std::isfinite(force) && IsFiniteVector(position) &&
                                                    std::isfinite(radius) && std::isfinite(upwardsModifier)))
        return;
    // The push starts from a point lowered by the modifier, which tilts it upwards, while the
    // distance for the falloff is still measured from the given position.
    const Vector3f shifted = position - Vector3f{0.0f, upwardsModifier, 0.0f};
    float squaredDistance = 0.0f;
    Vector3f at = ClosestPointOnBounds(position, squaredDistance);
    if (upwardsModifier != 0.0f)
    {
        float ignored = 0.0f;
        at = ClosestPointOnBounds(shifted, ignored);
    }
    float falloff = 1.0f;
    // The force falls off linearly: radius 10 and distance 4 give 0.6, so a force of 100 acts as
    // 60. A radius of zero or below keeps the full force at any distance.
    if (radius > 0.00001f)
        falloff = 1.0f - std::min(1.0f, std::max(0.0f, std::sqrt(squaredDistance) / radius));
    Vector3f direction = at - shifted;
    const float length = Magnitude(direction);
    // If the lowered origin coincides with the closest point, there is no direction to normalize,
    // so the push goes straight up.
    direction = length > 0.00001f ? direction / length : Vector3f{0.0f, 1.0f, 0.0f};
    if (!IsKinematic())
        m_Actor->AddForceAtPosition(direction * (falloff * force), at, mode);
}

// Teleports the body. A kinematic one also gets the pose as its move target, so that the next step
// does not move it away again, and the target no longer counts as the Transform's. For others,
// interpolation skips the jump.
void Rigidbody::PlacePose(const PhysicsPose& pose)
{
    m_Actor->SetGlobalPose(pose);
    if (IsKinematic())
    {
        m_Actor->MoveGlobalPose(pose);
        m_TransformDriven = false;
    }
    else if (m_Interpolation)
        m_Interpolation->skip = true;
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().position : Vector3f::zero;
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(position)))
        return;
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.position = position;
    PlacePose(pose);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().rotation : Quaternionf::identity;
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteQuaternion(rotation)))
        return;
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.rotation = NormalizeQuaternionSafe(rotation);
    PlacePose(pose);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteVector(position)))
        return;
    // A kinematic body is given a target and is not teleported. A dynamic one is placed at once,
    // but unlike in PlacePose the skip flag stays untouched, so interpolation carries on through
    // the move.
    if (IsKinematic())
    {
        m_Actor->MoveGlobalPosition(position);
        m_TransformDriven = false;
        return;
    }
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.position = position;
    m_Actor->SetGlobalPose(pose);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !CheckFiniteParameter(IsFiniteQuaternion(rotation)))
        return;
    // Same split as in MovePosition: a target for a kinematic body, immediate placement for a
    // dynamic one.
    if (IsKinematic())
    {
        m_Actor->MoveGlobalOrientation(NormalizeQuaternionSafe(rotation));
        m_TransformDriven = false;
        return;
    }
    PhysicsPose pose = m_Actor->GetGlobalPose();
    pose.rotation = NormalizeQuaternionSafe(rotation);
    m_Actor->SetGlobalPose(pose);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->IsSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        m_Actor->WakeUp();
}
