/*
 * Drives a kit controller from a Transform and writes the resulting position back. Create builds
 * the controller and links it into a shared list, Cleanup undoes both. Move passes a displacement
 * to the kit, then derives the velocity and places the Transform; SimpleMove adds gravity and
 * calls Move. A change of the Transform from elsewhere travels the other way through
 * OnTransformChanged, and a shared flag keeps the two directions from feeding each other.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CharacterController)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

namespace
{

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr std::uint32_t kAllGroups = 0xFFFFFFFFu;

// A static inside a function is built on first use, so the list does not depend on the order in
// which files initialise their globals.
List<CharacterController>& Controllers()
{
    static List<CharacterController> controllers;
    return controllers;
}

// Off while the controllers themselves move their Transforms.
bool gHandleTransformChanged = true;

} // namespace

CharacterController::CharacterController(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode), m_ListNode(this)
{
}

CharacterController::~CharacterController()
{
    // This must run before the base destructor, whose ReleaseShape would otherwise deal with a
    // shape that the controller owns.
    Cleanup();
}

void CharacterController::InitializeClass()
{
    RegisterMessageCallback(
        kClassID, kTransformChanged,
        &MessageMethodAdapterWithParameter<CharacterController, int, &CharacterController::OnTransformChanged>, "int");
}

void CharacterController::Reset()
{
    Super::Reset();
    // Without renderer bounds: the default capsule.
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void CharacterController::GetScaledCapsule(float& radius, float& height) const
{
    ScaleCapsule(m_Radius, m_Height, radius, height);
}

Vector3f CharacterController::GetScaledCenter() const
{
    // Every move places the transform by the centre: a centre at the origin needs no scale.
    if (m_Center == Vector3f::zero)
        return Vector3f::zero;
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    return Scale(m_Center, s);
}

Vector3f CharacterController::GetControllerPosition() const
{
    Transform* transform = GetTransform();
    // The kit's position is the capsule's centre, not the Transform's origin: a Transform at y 5
    // with a scaled centre of y 1 gives 6. PlaceTransform takes the same offset off again.
    return (transform != nullptr ? transform->GetPosition() : Vector3f::zero) + GetScaledCenter();
}

void CharacterController::PlaceTransform(const Vector3f& controllerPosition)
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    // Without the flag, a change notice from SetPosition would reach OnTransformChanged and clear
    // m_FallSpeed after a move, so a fall could not build up. The earlier value is put back
    // instead of true, which keeps nested calls covered by the outer one.
    const bool handled = gHandleTransformChanged;
    gHandleTransformChanged = false;
    transform->SetPosition(controllerPosition - GetScaledCenter());
    gHandleTransformChanged = handled;
}

void CharacterController::Create()
{
    // SetCenter and SetSlopeLimit call Create with a controller in place, so the old one is
    // released before m_Controller is overwritten.
    Cleanup();
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    PhysicsControllerDesc desc;
    // The limit is handed over as a cosine, so a steeper limit is a smaller number: 45 degrees
    // gives about 0.707, 90 degrees about 0.
    desc.slopeLimit = std::cos(m_SlopeLimit * kDegreesToRadians);
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.callback = this;
    desc.userData = this;
    GetScaledCapsule(desc.radius, desc.height);
    desc.position = GetControllerPosition();
    if (!CheckFiniteParameter(IsFiniteVector(desc.position) && std::isfinite(desc.radius) &&
                              std::isfinite(desc.height) && std::isfinite(desc.slopeLimit)))
        return;
    m_Controller = scene->CreateController(desc);
    m_Shape = m_Controller->GetShape();
    if (GameObject* gameObject = GetGameObject())
        m_Shape->SetGroup(gameObject->GetLayer() & 31);
    m_Controller->SetCollision(m_DetectCollisions);
    Controllers().PushBack(m_ListNode);
}

void CharacterController::Cleanup()
{
    m_ListNode.RemoveFromList();
    // The controller owns its shape.
    ForgetShape();
    if (m_Controller == nullptr)
        return;
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->ReleaseController(m_Controller);
    m_Controller = nullptr;
}

void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetScaledCapsule(radius, height);
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(height);
    m_Shape = m_Controller->GetShape();
}

void CharacterController::OnTransformChanged(int mask)
{
    if (!gHandleTransformChanged || m_Controller == nullptr)
        return;
    if ((mask & 8) != 0)
        ScaleChanged();
    if ((mask & 1) != 0)
    {
        m_Controller->SetPosition(GetControllerPosition());
        // A position set from outside starts any fall again from rest.
        m_FallSpeed = 0.0f;
    }
}

unsigned CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr || !CheckFiniteParameter(IsFiniteVector(displacement)))
        return 0;
    const Vector3f before = m_Controller->GetPosition();
    m_CollisionFlags = m_Controller->Move(displacement, kAllGroups, m_MinMoveDistance);
    // Ground ends the fall. Otherwise the speed would keep growing while standing, and the next
    // step off a ledge would begin with all of it.
    if ((m_CollisionFlags & kPhysicsControllerBelow) != 0 && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    const Vector3f after = m_Controller->GetPosition();
    const TimeManager* time = GetTimeManager();
    // The velocity comes from the distance really covered, not the one asked for: 0.1 units at an
    // inverse delta time of 50 give 5 units per second. Without a time manager it is zero.
    m_Velocity = (after - before) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    PlaceTransform(after);
    return m_CollisionFlags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    if (!CheckFiniteParameter(IsFiniteVector(speed)))
        return false;
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* physics = GetPhysicsManager();
    m_FallSpeed += (physics != nullptr ? physics->GetGravity().y : 0.0f) * dt;
    // The flags still belong to the previous move here. In the air the speed argument is ignored
    // and the last ground speed carries on; before any grounded move it is zero.
    if ((m_CollisionFlags & kPhysicsControllerBelow) != 0)
        m_KeptGroundSpeed = Vector3f{speed.x, 0.0f, speed.z};
    // Speed times time gives the displacement: from rest, with gravity -10 and a step of 0.02,
    // m_FallSpeed becomes -0.2 and the vertical part -0.004.
    Move(Vector3f{m_KeptGroundSpeed.x, m_FallSpeed, m_KeptGroundSpeed.z} * dt);
    return IsGrounded();
}

bool CharacterController::OnShapeHit(const PhysicsControllerHit& hit)
{
    ControllerColliderHit record;
    record.controller = this;
    record.collider = static_cast<Collider*>(hit.shape->GetUserData());
    record.point = hit.point;
    record.normal = hit.normal;
    record.moveDirection = hit.direction;
    record.moveLength = hit.length;
    // The message carries a pointer to a local record, so a receiver must not keep it. What the
    // receiver writes to push is read after the send and becomes the answer to the kit.
    MessageData data = MessageData::Of(&record, "ControllerColliderHit*");
    SendMessageToGameObject(kControllerColliderHit, data);
    return record.push;
}

void CharacterController::SetRadius(float radius)
{
    if (!CheckFiniteParameter(std::isfinite(radius)))
        return;
    SetDirty();
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    if (!CheckFiniteParameter(std::isfinite(height)))
        return;
    SetDirty();
    m_Height = height;
    ScaleChanged();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    if (!CheckFiniteParameter(IsFiniteVector(center)))
        return;
    m_Center = center;
    // The centre is part of the kit's position, so the controller is made anew at the new offset
    // while the Transform stays where it is.
    if (m_Controller != nullptr)
        Create();
    SetDirty();
}

void CharacterController::SetSlopeLimit(float degrees)
{
    if (!CheckFiniteParameter(std::isfinite(degrees)))
        return;
    SetDirty();
    m_SlopeLimit = degrees;
    // The slope limit reaches the controller only through the description in Create, unlike the
    // step offset, which can be set in place.
    if (m_Controller != nullptr)
        Create();
}

void CharacterController::SetStepOffset(float offset)
{
    if (!CheckFiniteParameter(std::isfinite(offset)))
        return;
    SetDirty();
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->SetStepOffset(offset);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller != nullptr)
        m_Controller->SetCollision(detect);
}

void CharacterController::UpdateAll()
{
    for (CharacterController& controller : Controllers())
        if (controller.m_Controller != nullptr)
            controller.PlaceTransform(controller.m_Controller->GetPosition());
}

void UpdateCharacterControllers()
{
    CharacterController::UpdateAll();
}
