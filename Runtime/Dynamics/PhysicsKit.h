#pragma once
// The physics kit as the engine sees it: an SDK holding world-wide parameters, scenes of
// bodies and static shapes with materials, groups and pair filtering, stepped by a fixed
// time and answering ray and overlap queries. The physics manager and components speak
// only to this interface; the one backend (Runtime/Dynamics/bullet) is the only code that
// knows the library underneath.
//
// A body's pose is the pose of its game object; where the library keeps the centre of
// mass instead, the backend converts. Shapes on a body are given a pose in the body's
// frame; static shapes a world pose.

#include "Runtime/Dynamics/PhysicsControllerKit.h"
#include "Runtime/Dynamics/PhysicsJointKit.h"
#include "Runtime/Dynamics/PhysicsWheelKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PhysicsPose
{
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
};

enum PhysicsShapeType : int
{
    kPhysicsShapeBox = 0,
    kPhysicsShapeSphere = 1,
    kPhysicsShapeCapsule = 2,
    // A wheel: casts along its suspension instead of colliding (PhysicsWheelKit.h).
    kPhysicsShapeWheel = 4,
    // Cooked meshes (Runtime/Filters/Mesh/PhysicsMeshKit.h): a convex hull, or triangles.
    kPhysicsShapeConvexMesh = 5,
    kPhysicsShapeTriangleMesh = 6,
    // A grid of heights (PhysicsHeightField below); static shapes and kinematic bodies only.
    kPhysicsShapeHeightField = 7,
};

// Mesh shape flags.
enum PhysicsMeshShapeFlags : unsigned
{
    kPhysicsMeshSmoothSphereCollisions = 1,
};

class PhysicsConvexMesh;
class PhysicsTriangleMesh;
class PhysicsHeightField;

// A grid of 16-bit height samples, rows along the shape's x and columns along its z. The
// SDK copies the samples; shapes made from the field read the field's copy in place, so a
// block replacement moves every shape standing on it. Each cell of the grid is split into
// two triangles along its diagonal from (row, column) to (row + 1, column + 1), and every
// cell carries the field's one material.
struct PhysicsHeightFieldDesc
{
    int rows = 0;
    int columns = 0;
    // rows x columns samples, row after row: sample (row, column) at row * columns + column.
    const std::int16_t* samples = nullptr;
    std::uint16_t materialIndex = 0;
};

// Shape flags: the three trigger bits, the swept-shape bit of the raycast collider and
// raycasting switched off (triggers when the manager's "raycasts hit triggers" is off).
enum PhysicsShapeFlags : unsigned
{
    kPhysicsTriggerOnEnter = 1,
    kPhysicsTriggerOnLeave = 2,
    kPhysicsTriggerOnStay = 4,
    kPhysicsTriggerAll = 7,
    kPhysicsShapeDisableRaycasting = 64,
};

struct PhysicsShapeDesc
{
    PhysicsShapeType type = kPhysicsShapeBox;
    Vector3f halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    // The capsule's cylinder between its two caps, along its local y axis.
    float height = 1.0f;
    // The mesh of a mesh shape; the shape uses it without owning it.
    PhysicsConvexMesh* convexMesh = nullptr;
    PhysicsTriangleMesh* triangleMesh = nullptr;
    unsigned meshFlags = 0;
    // A height-field shape: its field (used, not owned), the height of one sample step and
    // the distances between rows (x) and columns (z). Sample (0, 0) at height 0 lies at the
    // shape's pose.
    PhysicsHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    // A wheel's settings; its radius is `radius`.
    float suspensionTravel = 0.0f;
    PhysicsWheelSuspension suspension;
    float inverseWheelMass = 1.0f;
    PhysicsTireFunction longitudinalTireForceFunction;
    PhysicsTireFunction lateralTireForceFunction;
    unsigned wheelFlags = 0;
    PhysicsPose pose;
    unsigned flags = 0;
    int group = 0;
    std::uint16_t materialIndex = 0;
    void* userData = nullptr;
};

// Material combine modes: 0 average, 1 minimum, 2 multiply, 3 maximum. Of two different
// modes the larger number wins.
enum PhysicsCombineMode : int
{
    kPhysicsCombineAverage = 0,
    kPhysicsCombineMinimum = 1,
    kPhysicsCombineMultiply = 2,
    kPhysicsCombineMaximum = 3,
};

enum PhysicsMaterialFlags : unsigned
{
    kPhysicsMaterialAnisotropic = 1,
    kPhysicsMaterialDisableFriction = 16,
};

struct PhysicsMaterialDesc
{
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;
    float dynamicFrictionV = 0.0f;
    float staticFrictionV = 0.0f;
    Vector3f dirOfAnisotropy{1.0f, 0.0f, 0.0f};
    unsigned flags = 0;
    int frictionCombineMode = kPhysicsCombineAverage;
    int restitutionCombineMode = kPhysicsCombineAverage;
};

// Body flags and actor flags.
enum PhysicsBodyFlags : unsigned
{
    kPhysicsBodyDisableGravity = 1,
    kPhysicsBodyFrozenRotX = 16,
    kPhysicsBodyFrozenRotY = 32,
    kPhysicsBodyFrozenRotZ = 64,
    kPhysicsBodyFrozenRot = 112,
    kPhysicsBodyKinematic = 128,
    kPhysicsBodyDefaultFlags = 0x900,
};

enum PhysicsActorFlags : unsigned
{
    kPhysicsActorDisableCollision = 1,
    kPhysicsActorForceConeFriction = 32,
};

// Force modes: 0 force, 1 impulse, 2 velocity change, 3 smooth impulse, 4 smooth velocity
// change, 5 acceleration. The smooth modes spread over the next step.
enum PhysicsForceMode : int
{
    kPhysicsForce = 0,
    kPhysicsImpulse = 1,
    kPhysicsVelocityChange = 2,
    kPhysicsSmoothImpulse = 3,
    kPhysicsSmoothVelocityChange = 4,
    kPhysicsAcceleration = 5,
};

// Contact pair notification flags.
enum PhysicsContactEvents : unsigned
{
    kPhysicsNotifyStartTouch = 2,
    kPhysicsNotifyEndTouch = 4,
    kPhysicsNotifyTouch = 8,
};

// Trigger report status.
enum PhysicsTriggerStatus : unsigned
{
    kPhysicsTriggerEnter = 1,
    kPhysicsTriggerLeave = 2,
    kPhysicsTriggerStay = 4,
};

// The SDK's global parameters by index, in the forms the kit stores.
enum PhysicsParameter : int
{
    kPhysicsSkinWidth = 1,
    kPhysicsDefaultSleepLinVelSquared = 2,
    kPhysicsDefaultSleepAngVelSquared = 3,
    kPhysicsBounceThreshold = 4,
    kPhysicsMaxAngularVelocity = 7,
    kPhysicsParameterCount = 8,
};

class PhysicsBody;

class PhysicsShape
{
public:
    virtual ~PhysicsShape() = default;

    virtual PhysicsShapeType GetType() const = 0;
    virtual void* GetUserData() const = 0;
    // The body the shape belongs to; null for a static shape.
    virtual PhysicsBody* GetBody() const = 0;
    virtual unsigned GetFlags() const = 0;
    virtual void SetTriggerFlags(bool trigger) = 0;
    virtual int GetGroup() const = 0;
    virtual void SetGroup(int group) = 0;
    virtual std::uint16_t GetMaterial() const = 0;
    virtual void SetMaterial(std::uint16_t index) = 0;
    // The static actor's group (0..2); shapes on a body take the body's.
    virtual void SetActorGroup(int group) = 0;

    // In the body's frame for a shape on a body; the world pose for a static one.
    virtual void SetLocalPose(const PhysicsPose& pose) = 0;
    virtual PhysicsPose GetGlobalPose() const = 0;
    virtual void SetBoxHalfExtents(const Vector3f& halfExtents) = 0;
    virtual void SetSphereRadius(float radius) = 0;
    virtual void SetCapsule(float radius, float height) = 0;
    // The mesh a mesh shape uses; null for the other kinds.
    virtual PhysicsConvexMesh* GetConvexMesh() const = 0;
    virtual PhysicsTriangleMesh* GetTriangleMesh() const = 0;

    virtual void GetWorldBounds(Vector3f& min, Vector3f& max) const = 0;
    // The wheel of a wheel shape; null for the other kinds.
    virtual PhysicsWheel* GetWheel() const = 0;
};

struct PhysicsRaycastHit
{
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    std::uint32_t faceID = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    PhysicsShape* shape = nullptr;
};

struct PhysicsBodyDesc
{
    float mass = 1.0f;
    Vector3f inertia{1.0f, 1.0f, 1.0f};
    PhysicsPose massFrame;
    Vector3f linearVelocity = Vector3f::zero;
    Vector3f angularVelocity = Vector3f::zero;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    // Negative: the SDK's default.
    float maxAngularVelocity = -1.0f;
    float sleepLinearVelocity = -1.0f;
    float sleepAngularVelocity = -1.0f;
    unsigned flags = kPhysicsBodyDefaultFlags;
    unsigned actorFlags = 0;
    int solverIterationCount = 4;
    int group = 0;
    bool sleeping = false;
    PhysicsPose pose;
    void* userData = nullptr;
};

class PhysicsBody
{
public:
    virtual ~PhysicsBody() = default;

    virtual void* GetUserData() const = 0;
    virtual void SaveToDesc(PhysicsBodyDesc& desc) const = 0;

    virtual PhysicsShape* CreateShape(const PhysicsShapeDesc& desc) = 0;
    virtual void ReleaseShape(PhysicsShape* shape) = 0;
    virtual std::vector<PhysicsShape*> GetShapes() const = 0;

    virtual PhysicsPose GetGlobalPose() const = 0;
    virtual void SetGlobalPose(const PhysicsPose& pose) = 0;
    // Kinematic bodies: reached at the end of the next step, moving there at the
    // velocity that gets there.
    virtual void MoveGlobalPose(const PhysicsPose& pose) = 0;
    virtual void MoveGlobalPosition(const Vector3f& position) = 0;
    virtual void MoveGlobalOrientation(const Quaternionf& rotation) = 0;

    virtual Vector3f GetLinearVelocity() const = 0;
    virtual void SetLinearVelocity(const Vector3f& velocity) = 0;
    virtual Vector3f GetAngularVelocity() const = 0;
    virtual void SetAngularVelocity(const Vector3f& velocity) = 0;
    virtual float GetLinearDamping() const = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual float GetAngularDamping() const = 0;
    virtual void SetAngularDamping(float damping) = 0;

    virtual float GetMass() const = 0;
    virtual void SetMass(float mass) = 0;
    // Mass, centre of mass and inertia from the non-trigger shapes at uniform density,
    // scaled to totalMass when it is above 0; false when no shape has volume.
    virtual bool UpdateMassFromShapes(float density, float totalMass) = 0;
    virtual PhysicsPose GetMassFrame() const = 0;
    virtual void SetMassFrame(const PhysicsPose& frame) = 0;
    virtual Vector3f GetMassSpaceInertiaTensor() const = 0;
    virtual void SetMassSpaceInertiaTensor(const Vector3f& inertia) = 0;

    virtual unsigned GetFlags() const = 0;
    virtual void SetFlags(unsigned flags) = 0;
    virtual unsigned GetActorFlags() const = 0;
    virtual void SetActorFlags(unsigned flags) = 0;
    virtual void SetGroup(int group) = 0;
    virtual int GetGroup() const = 0;

    virtual float GetMaxAngularVelocity() const = 0;
    virtual void SetMaxAngularVelocity(float value) = 0;
    virtual int GetSolverIterationCount() const = 0;
    virtual void SetSolverIterationCount(int count) = 0;
    virtual float GetSleepLinearVelocity() const = 0;
    virtual void SetSleepLinearVelocity(float value) = 0;
    virtual float GetSleepAngularVelocity() const = 0;
    virtual void SetSleepAngularVelocity(float value) = 0;

    virtual Vector3f GetPointVelocity(const Vector3f& worldPoint) const = 0;
    virtual void AddForce(const Vector3f& force, int mode) = 0;
    virtual void AddTorque(const Vector3f& torque, int mode) = 0;
    virtual void AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode) = 0;

    virtual bool IsSleeping() const = 0;
    virtual void PutToSleep() = 0;
    virtual void WakeUp() = 0;
};

struct PhysicsContactPoint
{
    PhysicsShape* shape0 = nullptr;
    PhysicsShape* shape1 = nullptr;
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
};

// One touching pair of actors as a step reports it.
struct PhysicsContactPair
{
    PhysicsBody* body0 = nullptr;
    PhysicsBody* body1 = nullptr;
    // The first shape of each actor.
    PhysicsShape* shape0 = nullptr;
    PhysicsShape* shape1 = nullptr;
    Vector3f normalForce = Vector3f::zero;
    Vector3f frictionForce = Vector3f::zero;
    std::vector<PhysicsContactPoint> points;
};

// What a step reports, in the order it finds it; called inside Simulate.
class PhysicsEventSink
{
public:
    virtual ~PhysicsEventSink() = default;
    virtual void OnTrigger(PhysicsShape& triggerShape, PhysicsShape& otherShape, unsigned status) = 0;
    virtual void OnContactNotify(const PhysicsContactPair& pair, unsigned events) = 0;
    // A joint whose force or torque passed its limit in this step; the kit releases it
    // after the step. The impulse is the force times the step.
    virtual void OnJointBreak(PhysicsJoint& joint, float impulse)
    {
        (void)joint;
        (void)impulse;
    }
};

class PhysicsScene
{
public:
    virtual ~PhysicsScene() = default;

    virtual Vector3f GetGravity() const = 0;
    virtual void SetGravity(const Vector3f& gravity) = 0;
    // Notification flags of a pair of actor groups (0..2).
    virtual void SetActorGroupPairFlags(int group0, int group1, unsigned flags) = 0;
    virtual void SetGroupCollisionFlag(int group0, int group1, bool collide) = 0;
    virtual void SetShapePairIgnored(PhysicsShape& a, PhysicsShape& b, bool ignored) = 0;

    // Index 0 always exists (the default material); new ones count up from 1.
    virtual std::uint16_t CreateMaterial(const PhysicsMaterialDesc& desc) = 0;
    virtual void ReleaseMaterial(std::uint16_t index) = 0;
    virtual bool GetMaterial(std::uint16_t index, PhysicsMaterialDesc& desc) const = 0;
    virtual void SetMaterial(std::uint16_t index, const PhysicsMaterialDesc& desc) = 0;

    virtual PhysicsBody* CreateBody(const PhysicsBodyDesc& desc) = 0;
    virtual void ReleaseBody(PhysicsBody* body) = 0;
    // A static actor holding one shape, placed at the shape's world pose.
    virtual PhysicsShape* CreateStaticShape(const PhysicsShapeDesc& desc) = 0;
    virtual void ReleaseStaticShape(PhysicsShape* shape) = 0;

    virtual int GetActorCount() const = 0;
    virtual int GetStaticShapeCount() const = 0;
    virtual int GetJointCount() const = 0;

    // A joint from the descriptor, or null when the kit refuses it: equal or empty bodies,
    // a break limit of 0 or below, motions or values outside the kit's ranges.
    virtual PhysicsJoint* CreateJoint(const PhysicsJointDesc& desc) = 0;
    virtual void ReleaseJoint(PhysicsJoint* joint) = 0;

    virtual PhysicsController* CreateController(const PhysicsControllerDesc& desc) = 0;
    virtual void ReleaseController(PhysicsController* controller) = 0;

    // One step of exactly dt; events go to the sink.
    virtual void Simulate(float dt, PhysicsEventSink& sink) = 0;
    // The bodies awake as the last Simulate returned (the only ones its step moved), in
    // creation order.
    virtual const std::vector<PhysicsBody*>& GetAwakeBodies() const = 0;

    // Queries: the layer mask admits shapes by group bit; distance may be +infinity.
    virtual bool RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance,
                            std::uint32_t groupMask) const = 0;
    virtual bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance,
                                std::uint32_t groupMask, PhysicsRaycastHit& hit) const = 0;
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, float distance,
                            std::uint32_t groupMask, std::vector<PhysicsRaycastHit>& hits) const = 0;
    virtual void OverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask,
                               std::vector<PhysicsShape*>& shapes) const = 0;
    virtual bool CheckOverlapSphere(const Vector3f& centre, float radius, std::uint32_t groupMask) const = 0;
    virtual bool CheckOverlapCapsule(const Vector3f& start, const Vector3f& end, float radius,
                                     std::uint32_t groupMask) const = 0;
    // A ray against one shape only.
    virtual bool RaycastShape(const PhysicsShape& shape, const Vector3f& origin, const Vector3f& direction,
                              float distance, PhysicsRaycastHit& hit) const = 0;
};

// Warnings and errors of the library, as its output callback receives them.
class PhysicsOutputStream
{
public:
    virtual ~PhysicsOutputStream() = default;
    virtual void ReportError(int code, const char* message, const char* file, int line) = 0;
    virtual void Print(const char* message) = 0;
};

class PhysicsSDK
{
public:
    virtual ~PhysicsSDK() = default;
    virtual float GetParameter(PhysicsParameter parameter) const = 0;
    virtual void SetParameter(PhysicsParameter parameter, float value) = 0;
    virtual std::unique_ptr<PhysicsScene> CreateScene() = 0;

    // Null when the description is refused (no samples, fewer than 2 rows or columns).
    virtual PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDesc& desc) = 0;
    // Rewrites rows [startRow, startRow + rows) and columns [startColumn, startColumn +
    // columns) from samples laid out as the description's (row after row, `columns` a row).
    // False, changing nothing, for a block outside the grid.
    virtual bool ReplaceHeightFieldBlock(PhysicsHeightField* field, int startRow, int startColumn, int rows,
                                         int columns, const std::int16_t* samples) = 0;
    // The field goes when its last shape has gone.
    virtual void ReleaseHeightField(PhysicsHeightField* field) = 0;
};

class PhysicsMeshKit;

// The kit's backend as the shell registers it (Runtime/Dynamics/bullet registers Bullet's):
// the SDK and the mesh cooking, each reporting to the output stream it is given, each
// answering null when its part of the library cannot start. The physics manager makes
// both at its start and installs the cooking for meshes; without a registered creator
// that part fails to start, as a library that refuses to start does.
typedef std::unique_ptr<PhysicsSDK> (*PhysicsSDKCreator)(PhysicsOutputStream& output);
typedef std::unique_ptr<PhysicsMeshKit> (*PhysicsMeshKitCreator)(PhysicsOutputStream& output);
struct PhysicsKitCreators
{
    PhysicsSDKCreator createSDK = nullptr;
    PhysicsMeshKitCreator createMeshKit = nullptr;
};

// Replaces the registered creators; a default-made one unregisters the kit.
void RegisterPhysicsKitCreators(const PhysicsKitCreators& creators);
const PhysicsKitCreators& GetPhysicsKitCreators();
// Null when no creator is registered or the registered one fails.
std::unique_ptr<PhysicsSDK> CreatePhysicsSDK(PhysicsOutputStream& output);
std::unique_ptr<PhysicsMeshKit> CreatePhysicsMeshKit(PhysicsOutputStream& output);
