#pragma once
// Joints on Bullet. Private to this folder.
//
// Revolute and six-degree-of-freedom joints are btGeneric6DofSpring2Constraints with
// body 1 (the connected body, or Bullet's fixed body for the world) as Bullet's A and
// body 0 as its B, so that Bullet's angles are those of the joint's own body against
// the other. A six-degree-of-freedom joint that is a ball and socket with limited twist
// and swings and no drive (the limb of a ragdoll) is Bullet's btConeTwistConstraint,
// whose symmetric twist range is re-centred on the middle of the joint's twist limits.
// The distance joint is a constraint of ours: no force while the anchors are between the
// two distances, a spring-damper force beyond them, applied before each step.
//
// What Bullet has no counterpart for is kept in the descriptor and approximated: limit
// hardness and soft-limit springs are not used (Bullet's limits are hard, with bounce);
// projection is not needed as Bullet's solver corrects drift itself every step; the slerp
// drive acts as the same drive on each of the three angular axes; a position drive's
// force is not bounded by the drive's force limit (only the velocity drive's is).

#include "Runtime/Dynamics/PhysicsJointKit.h"

#include <btBulletDynamicsCommon.h>

#include <memory>

class BulletBody;
class BulletScene;

class BulletJoint final : public PhysicsJoint
{
public:
    BulletJoint(BulletScene& scene, const PhysicsJointDesc& desc);
    ~BulletJoint() override;

    // Whether the kit takes the descriptor.
    static bool IsValid(const PhysicsJointDesc& desc);

    int GetState() const override { return m_State; }
    PhysicsJointType GetType() const override { return m_Desc.type; }
    void* GetUserData() const override { return m_Desc.userData; }
    void SaveToDesc(PhysicsJointDesc& desc) const override { desc = m_Desc; }
    bool LoadFromDesc(const PhysicsJointDesc& desc) override;
    void SetBreakable(float maxForce, float maxTorque) override;
    float GetAngle() const override;
    float GetVelocity() const override;
    void SetDrivePosition(const Vector3f& position) override;
    void SetDriveOrientation(const Quaternionf& orientation) override;
    void SetDriveLinearVelocity(const Vector3f& velocity) override;
    void SetDriveAngularVelocity(const Vector3f& velocity) override;
    // Whether the joint is built on Bullet's cone-twist constraint.
    bool IsConeTwist() const { return m_ConeTwist != nullptr; }

    bool Uses(const BulletBody* body) const;
    // Its body went away: the joint holds nothing any more.
    void Detach();
    // Before a step: the distance joint's spring force.
    void BeforeStep();
    // After a step: the force and torque the joint applied to its own body; true when
    // either passed its limit.
    bool PassedBreakLimit(float& force) const;
    void Break();

private:
    int OwnSlot() const;
    void Build();
    void BuildSixDof(btRigidBody& a, btRigidBody& b);
    void BuildConeTwist(btRigidBody& a, btRigidBody& b);
    void ApplyRevolute();
    void ApplySixDofMotions();
    void ApplySixDofDrives();
    void Remove();
    void ApplyDistanceForce();
    // Joint feedback on for a joint that can break, off otherwise.
    void UpdateFeedback();

    // What the passes around every step read of a joint that cannot break, beside the
    // vtable: its state, whether it can break, and the descriptor's type.
    int m_State = kPhysicsJointSimulating;
    // Whether either break limit is below the unbreakable value; kept with the descriptor.
    bool m_Breakable = true;
    PhysicsJointDesc m_Desc;
    // The distance joint's last force on body 0, for breaking.
    btVector3 m_DistanceForce{0, 0, 0};
    btJointFeedback m_Feedback;
    BulletScene& m_Scene;
    std::unique_ptr<btTypedConstraint> m_Constraint;
    // The constraint seen as what it is; one of the two is set while it exists.
    btGeneric6DofSpring2Constraint* m_SixDof = nullptr;
    btConeTwistConstraint* m_ConeTwist = nullptr;
};
