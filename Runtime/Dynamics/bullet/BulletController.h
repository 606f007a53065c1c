#pragma once
// Character controllers on Bullet sweeps. Private to this folder.
//
// Bullet's own kinematic character has no hit callback and no collision flags, so the
// moves are ours: a horizontal part that slides along walls, up walkable slopes and over
// the edges of steps within the step offset, then a vertical part. Every sweep reaches a skin width further than the
// move and stops a skin width short of what it meets, so a controller resting a skin
// width above the ground still counts as touching it.

#include "Runtime/Dynamics/PhysicsControllerKit.h"

#include <btBulletDynamicsCommon.h>

class BulletBody;
class BulletScene;
class BulletShape;

class BulletController final : public PhysicsController
{
public:
    BulletController(BulletScene& scene, const PhysicsControllerDesc& desc);
    ~BulletController() override;

    Vector3f GetPosition() const override;
    void SetPosition(const Vector3f& position) override;
    unsigned Move(const Vector3f& displacement, std::uint32_t groupMask, float minDistance) override;
    void SetRadius(float radius) override;
    void SetHeight(float height) override;
    void SetStepOffset(float offset) override { m_Desc.stepOffset = offset; }
    void SetCollision(bool collide) override;
    PhysicsShape* GetShape() const override;

    const BulletBody* GetBody() const { return m_Body; }

private:
    struct Sweep
    {
        bool hit = false;
        // Distance along the sweep to the contact.
        float distance = 0.0f;
        btVector3 point{0, 0, 0};
        btVector3 normal{0, 0, 0};
        // What was hit.
        BulletShape* shape = nullptr;
    };
    Sweep Cast(const btVector3& from, const btVector3& direction, float length) const;
    // Moves along the direction by up to the length, or back to a skin width from what it
    // meets; answers the distance moved.
    float Travel(btVector3& position, const btVector3& direction, float length, Sweep& sweep) const;
    btVector3 MoveHorizontal(btVector3 position, btVector3 move, unsigned& flags);
    btVector3 MoveVertical(btVector3 position, float move, unsigned& flags);
    bool IsWalkable(const btVector3& normal) const;
    // Whether a walkable surface lies just inside the edge met, and its height.
    bool IsWalkableEdge(const Sweep& sweep, float& top) const;
    float FootHeight(const btVector3& centre) const;
    void Report(const Sweep& sweep, const btVector3& direction, float length);
    void RebuildShape();

    BulletScene& m_Scene;
    PhysicsControllerDesc m_Desc;
    BulletBody* m_Body = nullptr;
    PhysicsShape* m_Shape = nullptr;
    btVector3 m_Position;
    std::uint32_t m_GroupMask = 0xFFFFFFFFu;
    bool m_Collide = true;
    // The move's hits reported so far, so that each shape is told once per move.
    btAlignedObjectArray<const void*> m_Reported;
};
