#pragma once
// The physics kit on Bullet (single precision, one thread). Private to this folder.
//
// Bodies are rigid bodies with a compound shape of their solid shapes, or the shape itself
// when a body has one placed at its centre of mass; Bullet places a body at its centre of
// mass, so each body keeps its mass frame (centre and principal axes in the body's frame)
// and converts at every pose read and write. Static shapes and every trigger shape are
// collision objects of their own: a trigger on a body follows the body after each step.
// Bullet reports no contacts, so each step compares the touching manifolds of every actor
// pair some listener wants to hear of, and the overlaps of every trigger shape, with the
// last step's.

#include "Runtime/Dynamics/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

class BulletScene;
class BulletBody;
class BulletSDK;
class BulletJoint;
class BulletWheel;
class BulletController;

// Contact manifolds (and as many collision algorithms) a scene's pools hold before the
// dispatcher turns to the heap.
constexpr int kBulletManifoldPoolSize = 256;

// Inline: every step and query converts each pose it touches.
inline btVector3 ToBullet(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBullet(const Quaternionf& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToBullet(const PhysicsPose& pose)
{
    return btTransform(ToBullet(pose.rotation), ToBullet(pose.position));
}
inline Vector3f FromBullet(const btVector3& v)
{
    return Vector3f{v.x(), v.y(), v.z()};
}
inline Quaternionf FromBullet(const btQuaternion& q)
{
    return Quaternionf{q.x(), q.y(), q.z(), q.w()};
}
inline PhysicsPose FromBullet(const btTransform& t)
{
    PhysicsPose pose;
    pose.position = FromBullet(t.getOrigin());
    pose.rotation = FromBullet(t.getRotation());
    return pose;
}

// What a collision object's user index says it is.
enum BulletObjectKind : int
{
    kBulletBodyObject = 1,
    kBulletStaticObject = 2,
    kBulletTriggerObject = 3,
};

class BulletShape;
// The shape of a collision object: a body's solid child of the index (a compound's child
// index, or -1 for a body that is its one shape), or a static or trigger object's own
// shape; null for null or any other object.
BulletShape* ShapeOfObject(const btCollisionObject* object, int childIndex);
// The shape of ours a contact's side touches, from the wrapper Bullet hands over with it: a
// mesh is touched through a triangle Bullet makes for the test, wrapped under the mesh.
BulletShape* ShapeOfWrapper(const btCollisionObjectWrapper* wrap);
// The shape a ray or sweep hit at the world point with Bullet's shape info belongs to (see
// BulletBody::GetHitChild); null for an object of no kind of ours.
BulletShape* ShapeOfQueryHit(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info,
                             const btVector3& point);

// Storage for objects of one class in blocks of many: objects made one after another lie
// one after another in memory, in the order Bullet's arrays then walk them every step,
// however scattered the heap is by everything else made between them. A released slot is
// taken again by the next object made.
template <class T, std::size_t kPerBlock = 32>
class BulletPool
{
public:
    struct Deleter
    {
        BulletPool* pool = nullptr;
        void operator()(T* object) const { pool->Destroy(object); }
    };
    using Ptr = std::unique_ptr<T, Deleter>;

    BulletPool() = default;
    BulletPool(const BulletPool&) = delete;
    BulletPool& operator=(const BulletPool&) = delete;

    template <class... Args>
    Ptr Make(Args&&... args)
    {
        return Ptr(new (TakeSlot()) T(std::forward<Args>(args)...), Deleter{this});
    }

private:
    struct Slot
    {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    struct Block
    {
        Slot slots[kPerBlock];
    };

    void* TakeSlot()
    {
        if (!m_Free.empty())
        {
            void* slot = m_Free.back();
            m_Free.pop_back();
            return slot;
        }
        if (m_UsedInLast == kPerBlock || m_Blocks.empty())
        {
            m_Blocks.push_back(std::make_unique<Block>());
            m_UsedInLast = 0;
        }
        return &m_Blocks.back()->slots[m_UsedInLast++];
    }

    void Destroy(T* object)
    {
        object->~T();
        m_Free.push_back(object);
    }

    std::vector<std::unique_ptr<Block>> m_Blocks;
    std::size_t m_UsedInLast = 0;
    std::vector<void*> m_Free;
};

class BulletShape final : public PhysicsShape
{
public:
    BulletShape(BulletScene& scene, BulletBody* body, const PhysicsShapeDesc& desc, unsigned serial);
    ~BulletShape() override;

    PhysicsShapeType GetType() const override { return m_Type; }
    void* GetUserData() const override { return m_UserData; }
    PhysicsBody* GetBody() const override;
    unsigned GetFlags() const override { return m_Flags; }
    void SetTriggerFlags(bool trigger) override;
    int GetGroup() const override { return m_Group; }
    void SetGroup(int group) override;
    std::uint16_t GetMaterial() const override { return m_Material; }
    void SetMaterial(std::uint16_t index) override;
    void SetActorGroup(int group) override;
    int GetActorGroup() const;

    void SetLocalPose(const PhysicsPose& pose) override;
    PhysicsPose GetGlobalPose() const override;
    void SetBoxHalfExtents(const Vector3f& halfExtents) override;
    void SetSphereRadius(float radius) override;
    void SetCapsule(float radius, float height) override;
    PhysicsConvexMesh* GetConvexMesh() const override { return m_ConvexMesh; }
    PhysicsTriangleMesh* GetTriangleMesh() const override { return m_TriangleMesh; }
    PhysicsHeightField* GetHeightField() const { return m_HeightField; }
    // The field's samples changed: the terrain shape's accelerator and edge information are
    // made anew.
    void HeightFieldChanged();
    void GetWorldBounds(Vector3f& min, Vector3f& max) const override;
    PhysicsWheel* GetWheel() const override;
    BulletWheel* GetBulletWheel() const { return m_Wheel.get(); }
    float GetRadius() const { return m_Radius; }

    BulletScene& GetScene() const { return m_Scene; }
    bool IsTrigger() const { return (m_Flags & kPhysicsTriggerAll) != 0; }
    // A child of its body's compound: neither a trigger nor a wheel (which only casts).
    bool IsSolid() const { return !IsTrigger() && m_Type != kPhysicsShapeWheel; }
    bool IsRaycastable() const { return (m_Flags & kPhysicsShapeDisableRaycasting) == 0; }
    unsigned GetSerial() const { return m_Serial; }
    const PhysicsPose& GetLocalPose() const { return m_LocalPose; }
    btCollisionShape* GetCollisionShape() const { return m_CollisionShape; }
    // Its own collision object: static shapes and triggers. Null for a solid shape on a body.
    btCollisionObject* GetObject() const { return m_Object.get(); }
    BulletBody* GetBulletBody() const { return m_Body; }
    btTransform GetWorldTransform() const;
    // The collision shape's frame in the shape's own frame: identity but for a height field,
    // which Bullet centres on its bounds.
    const btTransform& GetCentreOffset() const { return m_CentreOffset; }
    // Moves a trigger on a body to the body's pose.
    void FollowBody();
    // Volume and the inertia about its centre in its own frame, for a unit density.
    float GetVolume() const;
    btVector3 GetUnitInertia() const;
    // Meshes weigh as their local bounding box.
    btVector3 GetMeshHalfExtents() const;

private:
    void BuildCollisionShape();
    void DestroyCollisionShape();
    template <class Primitive, class... Args>
    Primitive& MakePrimitive(Args&&... args);
    void SetMeshShape(std::unique_ptr<btCollisionShape> shape);
    void ShapeChanged();
    void MakeObject();
    // Takes its own collision object out of the world and drops it.
    void RemoveObject();

    BulletScene& m_Scene;
    BulletBody* m_Body;
    PhysicsShapeType m_Type;
    Vector3f m_HalfExtents;
    float m_Radius;
    float m_Height;
    PhysicsConvexMesh* m_ConvexMesh;
    PhysicsTriangleMesh* m_TriangleMesh;
    PhysicsHeightField* m_HeightField;
    btVector3 m_HeightFieldScale;
    btTransform m_CentreOffset = btTransform::getIdentity();
    // Which cell edges are shared, so contacts on a height field slide over them.
    std::unique_ptr<btTriangleInfoMap> m_TriangleInfo;
    unsigned m_MeshFlags;
    PhysicsPose m_LocalPose;
    unsigned m_Flags;
    int m_Group;
    std::uint16_t m_Material;
    int m_ActorGroup = 0;
    void* m_UserData;
    unsigned m_Serial;
    // A box, sphere or capsule is made in place below, beside the fields Bullet's callbacks
    // read with it; a mesh's shape is held on its own.
    btCollisionShape* m_CollisionShape = nullptr;
    std::unique_ptr<btCollisionShape> m_MeshShape;
    alignas(btBoxShape) unsigned char m_Primitive[std::max({sizeof(btBoxShape), sizeof(btSphereShape),
                                                            sizeof(btCapsuleShape)})];
    std::unique_ptr<btCollisionObject> m_Object;
    std::unique_ptr<BulletWheel> m_Wheel;
    bool m_InWorld = false;
};

class BulletBody final : public PhysicsBody
{
public:
    BulletBody(BulletScene& scene, const PhysicsBodyDesc& desc, unsigned serial);
    ~BulletBody() override;

    void* GetUserData() const override { return m_UserData; }
    void SaveToDesc(PhysicsBodyDesc& desc) const override;

    PhysicsShape* CreateShape(const PhysicsShapeDesc& desc) override;
    void ReleaseShape(PhysicsShape* shape) override;
    std::vector<PhysicsShape*> GetShapes() const override;

    PhysicsPose GetGlobalPose() const override;
    void SetGlobalPose(const PhysicsPose& pose) override;
    void MoveGlobalPose(const PhysicsPose& pose) override;
    void MoveGlobalPosition(const Vector3f& position) override;
    void MoveGlobalOrientation(const Quaternionf& rotation) override;

    Vector3f GetLinearVelocity() const override;
    void SetLinearVelocity(const Vector3f& velocity) override;
    Vector3f GetAngularVelocity() const override;
    void SetAngularVelocity(const Vector3f& velocity) override;
    float GetLinearDamping() const override { return m_LinearDamping; }
    void SetLinearDamping(float damping) override;
    float GetAngularDamping() const override { return m_AngularDamping; }
    void SetAngularDamping(float damping) override;

    float GetMass() const override { return m_Mass; }
    void SetMass(float mass) override;
    bool UpdateMassFromShapes(float density, float totalMass) override;
    PhysicsPose GetMassFrame() const override { return m_MassFrame; }
    void SetMassFrame(const PhysicsPose& frame) override;
    Vector3f GetMassSpaceInertiaTensor() const override { return m_Inertia; }
    void SetMassSpaceInertiaTensor(const Vector3f& inertia) override;

    unsigned GetFlags() const override { return m_Flags; }
    void SetFlags(unsigned flags) override;
    unsigned GetActorFlags() const override { return m_ActorFlags; }
    void SetActorFlags(unsigned flags) override;
    void SetGroup(int group) override;
    int GetGroup() const override { return m_Group; }

    float GetMaxAngularVelocity() const override;
    void SetMaxAngularVelocity(float value) override { m_MaxAngularVelocity = value; }
    int GetSolverIterationCount() const override { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count) override;
    float GetSleepLinearVelocity() const override;
    void SetSleepLinearVelocity(float value) override;
    float GetSleepAngularVelocity() const override;
    void SetSleepAngularVelocity(float value) override;

    Vector3f GetPointVelocity(const Vector3f& worldPoint) const override;
    void AddForce(const Vector3f& force, int mode) override;
    void AddTorque(const Vector3f& torque, int mode) override;
    void AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode) override;

    // Inline: every step asks it of every body.
    bool IsSleeping() const override { return m_Rigid.getActivationState() == ISLAND_SLEEPING; }
    void PutToSleep() override;
    void WakeUp() override;

    btRigidBody& GetRigidBody() { return m_Rigid; }
    const btRigidBody& GetRigidBody() const { return m_Rigid; }
    unsigned GetSerial() const { return m_Serial; }
    bool IsKinematic() const { return (m_Flags & kPhysicsBodyKinematic) != 0; }
    // The first shape (in creation order), for contact records.
    BulletShape* GetFirstShape() const { return m_Shapes.empty() ? nullptr : m_Shapes.front().get(); }
    BulletShape* GetSolidChild(int index) const;
    // The solid child a ray or sweep hit at the world point belongs to. Bullet's compound
    // callbacks give a convex child's index in the shape info, but pass a mesh child's own
    // triangle (with its mesh part, never negative) on in its place: such a hit belongs to
    // the mesh child whose triangle of that index lies nearest the point.
    BulletShape* GetHitChild(const btCollisionWorld::LocalShapeInfo* info, const btVector3& point) const;
    // The one solid shape when the body collides through it directly, not a compound.
    BulletShape* GetDirectShape() const { return m_DirectShape; }
    const std::vector<BulletPool<BulletShape>::Ptr>& GetOwnedShapes() const { return m_Shapes; }

    // Around one step: smooth forces, kinematic targets and sleep thresholds before;
    // the angular cap and the triggers' poses after.
    // The scene's defaults, read once per step, stand for thresholds the body leaves unset.
    struct StepDefaults
    {
        float sleepLinearVelocity = 0.0f;
        float sleepAngularVelocity = 0.0f;
        float maxAngularVelocity = 0.0f;
    };
    // Only bodies with something pending (see MarkPending) take the pass before a step,
    // and only bodies awake after it the pass after.
    void BeforeStep(float dt, const StepDefaults& defaults);
    void AfterStep(const StepDefaults& defaults);
    // A changed shape set or kinematic state: the compound and the world entry anew.
    void RebuildCollision();

private:
    // Files the body with its scene for the pass before the next step: smooth impulses,
    // a kinematic target or sleep thresholds to hand to Bullet.
    void MarkPending();
    void ApplyMassProperties();
    void ApplyGravityFlag();
    void SetMassFrameValue(const PhysicsPose& frame);
    btTransform BodyToCentre(const btTransform& body) const;
    void ApplyImpulse(const btVector3& impulse, const btVector3& relativePosition);
    void ApplyAngularVelocityChange(const btVector3& change);

    // What the passes around every step and the pose reads use, in the object's first line
    // beside its vtable, and the rigid body right after.
    // Exactly the identity (a body centred on its centre of mass): poses need no conversion.
    bool m_MassFrameIsIdentity = true;
    bool m_HasTarget = false;
    bool m_InWorld = false;
    // Whether smooth impulses were added since the last step, so that most steps skip them.
    bool m_HasSmoothImpulse = false;
    // Whether the body waits in its scene's list for the pass before the next step.
    bool m_Pending = false;
    unsigned m_Flags = kPhysicsBodyDefaultFlags;
    float m_MaxAngularVelocity = -1.0f;
    float m_SleepLinearVelocity = -1.0f;
    float m_SleepAngularVelocity = -1.0f;
    int m_SolverIterationCount = 4;
    // Smooth impulses and velocity changes gathered for the next step, as impulses.
    btVector3 m_SmoothImpulse{0, 0, 0};
    btVector3 m_SmoothAngularImpulse{0, 0, 0};
    std::vector<BulletPool<BulletShape>::Ptr> m_Shapes;
    std::vector<BulletShape*> m_SolidChildren;
    // Made before the shapes below: it only keeps the empty shape's address.
    btRigidBody m_Rigid;
    BulletScene& m_Scene;
    unsigned m_Serial;
    btCompoundShape m_Compound;
    btEmptyShape m_Empty;
    BulletShape* m_DirectShape = nullptr;
    PhysicsPose m_MassFrame;
    // The mass frame and its inverse as Bullet transforms, kept with it for every pose read.
    btTransform m_MassFrameTransform = btTransform::getIdentity();
    btTransform m_MassFrameInverse = btTransform::getIdentity();
    Vector3f m_Inertia{1.0f, 1.0f, 1.0f};
    float m_Mass = 1.0f;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    unsigned m_ActorFlags = 0;
    int m_Group = 0;
    void* m_UserData = nullptr;
    PhysicsPose m_Target;
    // The sleep thresholds last handed to Bullet, so that a step passes them on only when
    // they change.
    float m_AppliedSleepLinearVelocity = -1.0f;
    float m_AppliedSleepAngularVelocity = -1.0f;
};

// The world with one step of our own before the solver: a contact that starts with a
// bounce is taken as touching. Bullet counts contacts within the linear slop (the skin
// width) as still apart and takes that gap off the rebound speed, which would make a
// bounce depend on how deep the impact step happened to land.
class BulletWorld final : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void solveConstraints(btContactSolverInfo& solverInfo) override;
};

// The broadphase's pairs. Bullet offers a pair again on every step its bounds still
// overlap, and keeps a cached pair whatever the filter answers then: the filter only
// decides whether a pair starts, so a cached pair is found without asking it again.
class BulletPairCache final : public btHashedOverlappingPairCache
{
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
};

class BulletScene final : public PhysicsScene
{
public:
    explicit BulletScene(BulletSDK& sdk);
    ~BulletScene() override;

    Vector3f GetGravity() const override { return m_Gravity; }
    void SetGravity(const Vector3f& gravity) override;
    void SetActorGroupPairFlags(int group0, int group1, unsigned flags) override;
    void SetGroupCollisionFlag(int group0, int group1, bool collide) override;
    void SetShapePairIgnored(PhysicsShape& a, PhysicsShape& b, bool ignored) override;

    std::uint16_t CreateMaterial(const PhysicsMaterialDesc& desc) override;
    void ReleaseMaterial(std::uint16_t index) override;
    bool GetMaterial(std::uint16_t index, PhysicsMaterialDesc& desc) const override;
    void SetMaterial(std::uint16_t index, const PhysicsMaterialDesc& desc) override;

    PhysicsBody* CreateBody(const PhysicsBodyDesc& desc) override;
    void ReleaseBody(PhysicsBody* body) override;
    PhysicsShape* CreateStaticShape(const PhysicsShapeDesc& desc) override;
    void ReleaseStaticShape(PhysicsShape* shape) override;

    int GetActorCount() const override { return static_cast<int>(m_Bodies.size() + m_StaticShapes.size()); }
    int GetStaticShapeCount() const override { return static_cast<int>(m_StaticShapes.size()); }
    int GetJointCount() const override { return static_cast<int>(m_Joints.size()); }
    PhysicsJoint* CreateJoint(const PhysicsJointDesc& desc) override;
    void ReleaseJoint(PhysicsJoint* joint) override;
    PhysicsController* CreateController(const PhysicsControllerDesc& desc) override;
    void ReleaseController(PhysicsController* controller) override;
    bool IsControllerBody(const BulletBody* body) const;
    // The length of the last step, 0 before the first.
    float GetLastStep() const { return m_LastStep; }

    void Simulate(float dt, PhysicsEventSink& sink) override;
    const std::vector<PhysicsBody*>& GetAwakeBodies() const override { return m_AwakeBodies; }
    // A body with work for the pass before the next step (filed once until that pass).
    void BodyPending(BulletBody& body) { m_PendingBodies.push_back(&body); }

    bool RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance,
                    std::uint32_t groupMask) const override;
    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance, std::uint32_t groupMask,
                        PhysicsRaycastHit& hit) const override;
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance, std::uint32_t groupMask,
                    std::vector<PhysicsRaycastHit>& hits) const override;
    void OverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask,
                       std::vector<PhysicsShape*>& shapes) const override;
    bool CheckOverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask) const override;
    bool CheckOverlapCapsule(const Vector3f& start, const Vector3f& end, float radius,
                             std::uint32_t groupMask) const override;
    bool RaycastShape(const PhysicsShape& shape, const Vector3f& origin, const Vector3f& direction, float distance,
                      PhysicsRaycastHit& hit) const override;

    btDiscreteDynamicsWorld& GetWorld() { return *m_World; }
    const btDiscreteDynamicsWorld& GetWorld() const { return *m_World; }
    BulletSDK& GetSDK() { return m_SDK; }
    const BulletSDK& GetSDK() const { return m_SDK; }
    unsigned NextSerial() { return ++m_Serial; }
    // Storage of the shapes of the scene's bodies and of its static shapes.
    BulletPool<BulletShape>& GetShapePool() { return m_ShapePool; }
    // Whether two shapes may touch: their groups' collision flag and the ignored pairs.
    bool ShapesCollide(const BulletShape& a, const BulletShape& b) const;
    // Inline: every contact point Bullet adds looks up both shapes' materials.
    const PhysicsMaterialDesc& MaterialOf(const BulletShape& shape) const
    {
        const std::uint16_t index = shape.GetMaterial();
        return index < m_Materials.size() && m_MaterialUsed[index] ? m_Materials[index] : m_Materials[0];
    }
    // Drops cached pairs of an object so that changed filtering applies at once.
    void RefilterObject(btCollisionObject* object);
    void ForgetShape(const BulletShape& shape);
    // Wheel shapes on bodies, run before each step.
    void AddWheel(BulletShape& shape) { m_Wheels.push_back(&shape); }
    void ForgetActor(unsigned serial);
    // Friction by contact state: static while a contact holds, dynamic once it slides.
    void UpdateContactFriction();
    // A shape took another material: contacts take their frictions anew.
    void ShapeMaterialChanged()
    {
        m_FrictionChanged = true;
        WakeStatics();
    }
    // Whether some material bounces; without one every contact's restitution is 0.
    bool AnyMaterialBounces() const { return m_AnyMaterialBounces; }
    // Friction and restitution of a contact between two shapes of the default material,
    // combined once whenever materials change.
    float DefaultContactFriction() const { return m_DefaultContactFriction; }
    float DefaultContactRestitution() const { return m_DefaultContactRestitution; }
    // Counts kept so that a step skips the report passes nothing could use: trigger
    // objects in the world, and actors (bodies and static shapes) outside actor group 0.
    void TriggerObjectsChanged(int change) { m_TriggerObjects += change; }
    // Static objects sleep, as Bullet's own static bodies do, so that a pair of a static
    // and a sleeping body costs nothing. Whatever could change such a pair's contacts (a
    // static made, moved or reshaped, pairs dropped for new filtering, a body rebuilt,
    // moved or put to sleep, or fallen asleep in a step) wakes them for the next step, in
    // which Bullet brings those contacts up to date.
    void WakeStatics() { m_WakeStatics = true; }
    void ActorGroupChanged(int oldGroup, int newGroup)
    {
        m_GroupedActors += (newGroup != 0 ? 1 : 0) - (oldGroup != 0 ? 1 : 0);
    }

private:
    // A touching pair as the last step saw it, to report its end; kept sorted by key.
    struct ContactState
    {
        std::pair<unsigned, unsigned> key;
        BulletBody* body0 = nullptr;
        BulletBody* body1 = nullptr;
        BulletShape* shape0 = nullptr;
        BulletShape* shape1 = nullptr;
        unsigned flags = 0;
    };
    // A manifold with touching points between two actors some listener wants to hear of.
    struct TouchingManifold
    {
        std::pair<unsigned, unsigned> key;
        int manifold = 0;
        unsigned flags = 0;
    };
    // Sets the activation state of every static, non-trigger object.
    void SetStaticsState(int state);
    void ReportTriggers(PhysicsEventSink& sink);
    void ReportContacts(float dt, PhysicsEventSink& sink);
    bool WasTouching(const std::pair<unsigned, unsigned>& key) const;
    // Joints whose force or torque passed their limits this step: reported, then released.
    void ReportJointBreaks(float dt, PhysicsEventSink& sink);
    int ActorGroupOf(const btCollisionObject& object) const;
    void MaterialsChanged();

    BulletSDK& m_SDK;
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    BulletPairCache m_PairCache;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    std::unique_ptr<btOverlapFilterCallback> m_Filter;
    std::unique_ptr<BulletWorld> m_World;
    Vector3f m_Gravity = Vector3f::zero;
    std::array<std::array<unsigned, 3>, 3> m_ActorGroupPairFlags{};
    std::array<std::uint32_t, 32> m_GroupCollides{};
    std::set<std::pair<unsigned, unsigned>> m_IgnoredPairs;
    std::vector<PhysicsMaterialDesc> m_Materials;
    std::vector<std::uint8_t> m_MaterialUsed;
    // Whether some material's static and dynamic frictions differ, so that a contact's
    // friction depends on whether it slides; and whether materials changed since the
    // contacts last took their frictions.
    bool m_FrictionVaries = false;
    bool m_FrictionChanged = false;
    bool m_AnyMaterialBounces = false;
    float m_DefaultContactFriction = 0.0f;
    float m_DefaultContactRestitution = 0.0f;
    int m_TriggerObjects = 0;
    int m_GroupedActors = 0;
    bool m_WakeStatics = false;
    // Declared before what holds objects from them, so that they outlive them.
    BulletPool<BulletBody> m_BodyPool;
    BulletPool<BulletShape> m_ShapePool;
    std::map<unsigned, BulletPool<BulletBody>::Ptr> m_Bodies;
    // The same bodies in creation order, for the loops of every step, and their Bullet
    // bodies beside them: the sleep scans of a step read only these.
    std::vector<BulletBody*> m_BodyOrder;
    std::vector<const btRigidBody*> m_RigidOrder;
    // Per body in creation order: whether it slept when the current step began.
    std::vector<std::uint8_t> m_SleptBeforeStep;
    // Bodies with work for the pass before the next step, and the default sleep
    // thresholds that pass last handed on (a change reaches every body).
    std::vector<BulletBody*> m_PendingBodies;
    float m_PendingDefaultLinear = -1.0f;
    float m_PendingDefaultAngular = -1.0f;
    // The bodies awake as the last Simulate returned, in creation order.
    std::vector<PhysicsBody*> m_AwakeBodies;
    std::map<unsigned, BulletPool<BulletShape>::Ptr> m_StaticShapes;
    std::vector<std::unique_ptr<BulletJoint>> m_Joints;
    std::vector<BulletShape*> m_Wheels;
    std::vector<std::unique_ptr<BulletController>> m_Controllers;
    float m_LastStep = 0.0f;
    // Last step's trigger overlaps (trigger serial, other serial) and touching actor pairs.
    std::set<std::pair<unsigned, unsigned>> m_TriggerOverlaps;
    std::vector<ContactState> m_TouchingPairs;
    // Working space of the contact reports, kept between steps so that a step allocates
    // nothing once they have grown to the scene's size.
    std::vector<TouchingManifold> m_TouchingManifolds;
    std::vector<std::pair<std::size_t, std::size_t>> m_TouchingRuns;
    std::vector<ContactState> m_NextTouchingPairs;
    PhysicsContactPair m_ReportedPair;
    unsigned m_Serial = 0;
};

class BulletSDK final : public PhysicsSDK
{
public:
    explicit BulletSDK(PhysicsOutputStream& output);
    ~BulletSDK() override;

    float GetParameter(PhysicsParameter parameter) const override;
    void SetParameter(PhysicsParameter parameter, float value) override;
    std::unique_ptr<PhysicsScene> CreateScene() override;
    PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDesc& desc) override;
    bool ReplaceHeightFieldBlock(PhysicsHeightField* field, int startRow, int startColumn, int rows, int columns,
                                 const std::int16_t* samples) override;
    void ReleaseHeightField(PhysicsHeightField* field) override;

    PhysicsOutputStream& GetOutput() { return m_Output; }
    btIDebugDraw* GetWarningSink() { return m_WarningSink.get(); }

private:
    PhysicsOutputStream& m_Output;
    std::array<float, kPhysicsParameterCount> m_Parameters{};
    std::unique_ptr<btIDebugDraw> m_WarningSink;
};

// Combines two materials' values by their modes: of two different modes the larger wins.
inline float CombineMaterialValues(float a, int modeA, float b, int modeB)
{
    switch (std::max(modeA, modeB))
    {
    case kPhysicsCombineMinimum:
        return std::min(a, b);
    case kPhysicsCombineMultiply:
        return a * b;
    case kPhysicsCombineMaximum:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}
