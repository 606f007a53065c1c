#pragma once
// The base of every joint component: it ties the Rigidbody of its own game object to a
// connected Rigidbody, or to the world without one, through one kit joint in the main
// scene. The base computes the joint frames, completes every kit descriptor (bodies,
// break limits, frames) and creates, updates and releases the kit joint; each concrete
// joint fills in its own settings.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>

class Rigidbody;

// Axes shorter than this are taken as no axis: a joint falls back to its default one.
constexpr float kSmallestJointAxis = 0.00001f;

class Joint : public Component
{
    DECLARE_OBJECT_CLASS(Joint, Component, 57)
    DECLARE_OBJECT_SERIALIZE()

public:
    Joint(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    // The joint frame in world space.
    virtual void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Builds the descriptor of the concrete joint and creates or updates the kit joint.
    virtual void Create() = 0;

    Rigidbody* GetConnectedBody() const;
    void SetConnectedBody(Rigidbody* body);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);

    // Frames of both bodies into the descriptor: mask 1 axes and normals, 2 anchors. With
    // the bodies swapped the own body's frame goes to slot 1 and the other's to slot 0.
    void SetupAxes(PhysicsJointDesc& desc, int mask, bool swapBodies = false) const;
    // Bodies, break limits, user data and, when needed, frames; false without a body of
    // its own (no kit joint can be made).
    bool FinalizeDesc(PhysicsJointDesc& desc, bool swapBodies);
    void ReleaseJoint();
    // The kit released a broken joint itself.
    void ForgetKitJoint() { m_Joint = nullptr; }
    PhysicsJoint* GetKitJoint() const { return m_Joint; }

protected:
    virtual PhysicsJointType GetKitType() const = 0;
    // A default descriptor of the joint's kind with the live settings read back.
    PhysicsJointDesc StartDesc() const;
    // FinalizeDesc, then the live joint updated in place or a new one created.
    void CreateOrUpdate(PhysicsJointDesc& desc, bool swapBodies = false);
    // A live joint's descriptor, changed by `change`, applied back.
    template <class Change>
    void UpdateLive(Change change);
    // A setting that would reach the kit as NaN is refused (logged).
    static bool CheckSetting(float value) { return CheckFinite(!std::isnan(value)); }
    static bool CheckFinite(bool finite);
    // The live joint's frames recomputed (mask as SetupAxes) and applied, when the game
    // object is active and a kit joint exists.
    void ApplyFrame(int mask);
    // A change a concrete joint makes to the read-back descriptor before new frames are
    // applied.
    virtual void PrepareFrameUpdate(PhysicsJointDesc&) const {}
    // Whether the own body sits in the kit's slot 1.
    virtual bool SwapsBodies() const { return false; }

    template <class TransferFunction>
    void TransferBase(TransferFunction& transfer, bool anchor, bool axis);
    template <class TransferFunction>
    void TransferBreakLimits(TransferFunction& transfer);

    PhysicsJoint* m_Joint = nullptr;
    Vector3f m_Anchor = Vector3f::zero;
    Vector3f m_Axis{1.0f, 0.0f, 0.0f};
    bool m_FramesComputed = false;
    float m_BreakForce = INFINITY;
    float m_BreakTorque = INFINITY;
    PPtr<Rigidbody> m_ConnectedBody;

private:
    bool m_ReportedMissingBody = false;
};

template <class Change>
void Joint::UpdateLive(Change change)
{
    if (m_Joint == nullptr)
        return;
    PhysicsJointDesc desc;
    m_Joint->SaveToDesc(desc);
    change(desc);
    m_Joint->LoadFromDesc(desc);
}

template <class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction>
void Joint::TransferBase(TransferFunction& transfer, bool anchor, bool axis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    if (anchor)
        transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    if (axis)
        transfer.Transfer(m_Axis, "m_Axis", 0x800);
}

template <class TransferFunction>
void Joint::TransferBreakLimits(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}
