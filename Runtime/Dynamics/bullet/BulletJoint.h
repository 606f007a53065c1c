#pragma once
// Joints on Bullet. Private to this folder.
//
// Revolute and six-degree-of-freedom joints are btGeneric6DofSpring2Constraints with
// body 1 (the connected body, or Bullet's fixed body for the world) as Bullet's A and
// body 0 as its B, so that Bullet's angles are those of the joint's own body against
// the other. The distance joint is a constraint of ours: no force while the anchors are
// between the two distances, a spring-damper force beyond them, applied before each step.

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
    void Remove();
    void ApplyDistanceForce();

    BulletScene& m_Scene;
    PhysicsJointDesc m_Desc;
    std::unique_ptr<btGeneric6DofSpring2Constraint> m_Constraint;
    btJointFeedback m_Feedback;
    // The distance joint's last force on body 0, for breaking.
    btVector3 m_DistanceForce{0, 0, 0};
    int m_State = kPhysicsJointSimulating;
};
