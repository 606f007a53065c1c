/*
 * Runs the life of the one kit joint behind a joint component. Loading and activation lead to the
 * concrete Create, whose descriptor goes through CreateOrUpdate to FinalizeDesc; there the bodies
 * are prepared, and a changed body releases the old joint so that a new one is made. Setters for
 * axis, anchor and break limits patch the live joint directly instead. The shared state is
 * m_Joint, null while no kit joint is held, and m_FramesComputed, which records that frames have
 * been worked out once.
 */
#include "Runtime/Dynamics/Joint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3Rotation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint)
IMPLEMENT_OBJECT_SERIALIZE(Joint)

namespace
{

const char* const kJointWithoutBody = "A joint needs a Rigidbody on its game object; it joins nothing.";

Rigidbody* OwnBody(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
}

// The body in the main scene at its Transform's pose: its kit actor, or null.
PhysicsBody* PrepareBody(Rigidbody& body)
{
    // The actor is fetched last, after the body has been created and posed. SetupAxes measures
    // frames from the Transforms, so the pose is brought in line with them first.
    body.Create(true);
    body.SetPoseFromTransform();
    return body.GetActor();
}

} // namespace

Joint::Joint(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode)
{
}

Joint::~Joint()
{
    ReleaseJoint();
}

bool Joint::CheckFinite(bool finite)
{
    return CheckFiniteParameter(finite);
}

void Joint::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // An active object may already hold a joint, which Create then updates or replaces; an
    // inactive one must not keep any.
    if (IsGameObjectActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    // A body cannot be joined to itself, so such a reference is cleared and the joint ties to the
    // world.
    if (connected != nullptr && connected == OwnBody(*this))
        m_ConnectedBody = nullptr;
}

void Joint::Reset()
{
    Super::Reset();
    // Without renderer bounds to sit on, the anchor is the own origin.
    m_Anchor = Vector3f::zero;
    m_Axis = Vector3f{1.0f, 0.0f, 0.0f};
}

void Joint::Activate(int mode)
{
    Super::Activate(mode);
    Create();
}

void Joint::Deactivate(int mode)
{
    ReleaseJoint();
    Super::Deactivate(mode);
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::SetConnectedBody(Rigidbody* body)
{
    // Instance IDs are compared, with 0 standing for no body. Setting the same body again does not
    // mark the object dirty, but Create below still runs.
    if (m_ConnectedBody.GetInstanceID() != (body != nullptr ? body->GetInstanceID() : 0))
    {
        m_ConnectedBody = body;
        SetDirty();
    }
    if (IsGameObjectActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    // Only NaN is refused here, because infinity is a valid limit meaning unbreakable.
    if (!CheckSetting(force))
        return;
    m_BreakForce = force;
    SetDirty();
    // SetBreakable takes both limits together, so the unchanged torque is passed again.
    if (m_Joint != nullptr)
        m_Joint->SetBreakable(KitBreakLimit(m_BreakForce), KitBreakLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    if (!CheckSetting(torque))
        return;
    m_BreakTorque = torque;
    SetDirty();
    if (m_Joint != nullptr)
        m_Joint->SetBreakable(KitBreakLimit(m_BreakForce), KitBreakLimit(m_BreakTorque));
}

void Joint::SetAxis(const Vector3f& axis)
{
    if (!CheckFinite(IsFiniteVector(axis)))
        return;
    m_Axis = axis;
    SetDirty();
    // Mask 1 rewrites axes and normals; the anchors read back from the live joint stay as they
    // are.
    ApplyFrame(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    if (!CheckFinite(IsFiniteVector(anchor)))
        return;
    m_Anchor = anchor;
    SetDirty();
    ApplyFrame(2);
}

void Joint::ApplyFrame(int mask)
{
    if (!IsGameObjectActive() || m_Joint == nullptr)
        return;
    PhysicsJointDesc desc;
    m_Joint->SaveToDesc(desc);
    // The concrete joint's hook sees the descriptor as read back, before SetupAxes writes the new
    // frames into it.
    PrepareFrameUpdate(desc);
    SetupAxes(desc, mask, SwapsBodies());
    m_Joint->LoadFromDesc(desc);
}

void Joint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = QueryTransform(*this);
    // A nearly zero axis has no usable direction, so the X axis stands in for it; m_Axis itself is
    // left unchanged.
    Vector3f localAxis = SquaredLength(m_Axis) < kSmallestJointAxis ? Vector3f{1.0f, 0.0f, 0.0f} : m_Axis;
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        axis = localAxis;
        normal = Vector3f::zero;
        OrthoNormalize(axis, normal);
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(localAxis);
    // The normal is perpendicular to both the axis and the line from the anchor to the Transform's
    // position. When the anchor lies at that position the product is zero, as in the branch above,
    // and the normal then depends on OrthoNormalize alone.
    normal = CrossProduct(transform->GetPosition() - anchor, axis);
    OrthoNormalize(axis, normal);
}

void Joint::SetupAxes(PhysicsJointDesc& desc, int mask, bool swapBodies) const
{
    Vector3f anchor, axis, normal;
    ComputeWorldFrame(anchor, axis, normal);
    Transform* own = QueryTransform(*this);
    Rigidbody* connectedBody = m_ConnectedBody;
    Transform* connected = connectedBody != nullptr ? QueryTransform(*connectedBody) : nullptr;
    Transform* transforms[2] = {own, connected};
    // The same world frame is expressed once in each body's space, so both sides agree at this
    // moment. A missing connected body keeps world values. When swapped, the own body (0) writes
    // slot 1 and the connected one (1) writes slot 0.
    for (int body = 0; body < 2; ++body)
    {
        Transform* transform = transforms[body];
        const int slot = swapBodies ? 1 - body : body;
        if ((mask & 2) != 0)
            desc.localAnchor[slot] = transform != nullptr
                                         ? transform->InverseTransformDirection(anchor - transform->GetPosition())
                                         : anchor;
        if ((mask & 1) != 0)
        {
            desc.localAxis[slot] = transform != nullptr ? transform->InverseTransformDirection(axis) : axis;
            desc.localNormal[slot] = transform != nullptr ? transform->InverseTransformDirection(normal) : normal;
        }
    }
}

PhysicsJointDesc Joint::StartDesc() const
{
    PhysicsJointDesc desc;
    desc.type = GetKitType();
    // Settings that the concrete joint does not write survive an update this way; in any other
    // state the defaults remain.
    if (m_Joint != nullptr && m_Joint->GetState() == kPhysicsJointSimulating)
        m_Joint->SaveToDesc(desc);
    return desc;
}

bool Joint::FinalizeDesc(PhysicsJointDesc& desc, bool swapBodies)
{
    desc.maxForce = KitBreakLimit(m_BreakForce);
    desc.maxTorque = KitBreakLimit(m_BreakTorque);
    desc.userData = this;

    const int ownSlot = swapBodies ? 1 : 0;
    const int otherSlot = 1 - ownSlot;
    Rigidbody* own = OwnBody(*this);
    PhysicsBody* ownActor = own != nullptr ? PrepareBody(*own) : nullptr;
    if (ownActor == nullptr)
    {
        // The joint cannot work without its own body; said once per joint.
        if (!m_ReportedMissingBody)
            ErrorString(kJointWithoutBody);
        m_ReportedMissingBody = true;
        ReleaseJoint();
        return false;
    }
    bool changed = desc.bodies[ownSlot] != ownActor;
    desc.bodies[ownSlot] = ownActor;

    Rigidbody* connected = m_ConnectedBody;
    PhysicsBody* otherActor = nullptr;
    // An inactive connected body counts as none, so the joint is tied to the world instead.
    if (connected != nullptr && connected->IsGameObjectActive())
        otherActor = PrepareBody(*connected);
    if (desc.bodies[otherSlot] != otherActor)
        changed = true;
    desc.bodies[otherSlot] = otherActor;
    // Releasing sets m_Joint to null, which makes the test below recompute the frames and
    // CreateOrUpdate make a new joint.
    if (changed)
        ReleaseJoint();

    if (!m_FramesComputed || m_Joint == nullptr)
    {
        // Each frame goes to the slot of its body, so that it stays with the body when
        // the bodies are swapped.
        SetupAxes(desc, 3, swapBodies);
        m_FramesComputed = true;
    }
    return true;
}

void Joint::CreateOrUpdate(PhysicsJointDesc& desc, bool swapBodies)
{
    if (!FinalizeDesc(desc, swapBodies))
        return;
    // Tested only after FinalizeDesc, which may have released the joint.
    if (m_Joint != nullptr)
    {
        m_Joint->LoadFromDesc(desc);
        return;
    }
    if (PhysicsScene* scene = GetPhysicsScene())
        m_Joint = scene->CreateJoint(desc);
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->ReleaseJoint(m_Joint);
    // Cleared even without a scene, so a second call, such as the destructor's after Deactivate,
    // returns early.
    m_Joint = nullptr;
}
