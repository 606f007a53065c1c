#pragma once
// A capsule that scripts move with Move and SimpleMove: it slides along walls, climbs
// steps and walkable slopes and is no simulated body. Every shape it meets while moving
// is reported to its game object as "OnControllerColliderHit" with a ControllerColliderHit.
// Once per frame UpdateCharacterControllers writes the controllers' positions back to
// their Transforms.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/List.h"

class CharacterController;

// What a controller met during a move. Setting push asks the kit to push the body hit.
struct ControllerColliderHit
{
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    Vector3f moveDirection = Vector3f::zero;
    float moveLength = 0.0f;
    bool push = false;
};

class CharacterController : public Collider, private PhysicsControllerHitReport
{
    DECLARE_OBJECT_CLASS(CharacterController, Collider, 143)
    DECLARE_OBJECT_SERIALIZE()

public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CharacterController() override;
    static void InitializeClass();

    void Reset() override;
    void Create() override;
    void ScaleChanged() override;
    void Cleanup() override;

    // The collision flags of the move: 1 sides, 2 above, 4 below; 0 without a controller.
    unsigned Move(const Vector3f& displacement);
    // Falls under gravity; on the ground the horizontal speed is taken and kept for the
    // air. Answers whether it ended on the ground.
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kPhysicsControllerBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    unsigned GetCollisionFlags() const { return m_CollisionFlags; }

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    PhysicsController* GetKitController() const { return m_Controller; }

    void OnTransformChanged(int mask);
    // Writes every controller's position back to its Transform.
    static void UpdateAll();

private:
    bool OnShapeHit(const PhysicsControllerHit& hit) override;
    // Caps included, raised to a small positive size, from the Transform's lossy scale.
    void GetScaledCapsule(float& radius, float& height) const;
    Vector3f GetControllerPosition() const;
    Vector3f GetScaledCenter() const;
    void PlaceTransform(const Vector3f& controllerPosition);

    PhysicsController* m_Controller = nullptr;
    float m_MinMoveDistance = 0.0f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 90.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center = Vector3f::zero;
    bool m_DetectCollisions = true;
    float m_FallSpeed = 0.0f;
    Vector3f m_Velocity = Vector3f::zero;
    Vector3f m_KeptGroundSpeed = Vector3f::zero;
    unsigned m_CollisionFlags = 0;
    ListNode<CharacterController> m_ListNode;
};

// Called by the player loop once per frame after the behaviours' updates.
void UpdateCharacterControllers();

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 2048);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 2048);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 2048);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}
