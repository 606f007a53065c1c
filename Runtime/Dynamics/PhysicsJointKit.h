#pragma once
// Joints of the physics kit: one descriptor record for every kind, which the kit keeps as
// it was handed over (and answers back from SaveToDesc), and the live joint built from it.
// Body slot 0 is the joint's own body, slot 1 the connected body or none (the world).
// Each body's frame (anchor, axis, normal) is given in that body's own frame; with no
// body in slot 1 its frame is in world space. Angles are radians.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <limits>

class PhysicsBody;

enum PhysicsJointType : int
{
    kPhysicsJointRevolute = 0,
    kPhysicsJointSixDof = 1,
    kPhysicsJointDistance = 2,
};

enum PhysicsJointState : int
{
    kPhysicsJointSimulating = 1,
    kPhysicsJointBroken = 2,
};

enum PhysicsRevoluteFlags : unsigned
{
    kPhysicsRevoluteLimitEnabled = 1,
    kPhysicsRevoluteMotorEnabled = 2,
    kPhysicsRevoluteSpringEnabled = 4,
};

enum PhysicsDistanceFlags : unsigned
{
    kPhysicsDistanceMaxEnabled = 1,
    kPhysicsDistanceMinEnabled = 2,
    kPhysicsDistanceSpringEnabled = 4,
};

// A six-degree-of-freedom joint's motion along or about one axis.
enum PhysicsJointMotion : int
{
    kPhysicsMotionLocked = 0,
    kPhysicsMotionLimited = 1,
    kPhysicsMotionFree = 2,
};

// What a six-degree-of-freedom drive acts on: bit set of position and velocity.
enum PhysicsDriveType : int
{
    kPhysicsDrivePosition = 1,
    kPhysicsDriveVelocity = 2,
};

enum PhysicsSixDofFlags : unsigned
{
    // The slerp drive turns the joint instead of the twist and swing drives.
    kPhysicsSixDofSlerpDrive = 1,
};

// Projection of a joint that drifted apart back onto its constraint.
enum PhysicsProjectionMode : int
{
    kPhysicsProjectionNone = 0,
    kPhysicsProjectionPointMinDistance = 1,
    kPhysicsProjectionLinearMinDistance = 2,
};

// The six motions of a six-degree-of-freedom joint, in descriptor order.
enum PhysicsSixDofAxis : int
{
    kPhysicsAxisX = 0,
    kPhysicsAxisY = 1,
    kPhysicsAxisZ = 2,
    kPhysicsAxisTwist = 3,
    kPhysicsAxisSwing1 = 4,
    kPhysicsAxisSwing2 = 5,
};

struct PhysicsJointLimit
{
    float value = 0.0f;
    float restitution = 0.0f;
    float hardness = 1.0f;
};

struct PhysicsJointLimitPair
{
    PhysicsJointLimit low;
    PhysicsJointLimit high;
};

struct PhysicsJointMotor
{
    float velocityTarget = 0.0f;
    float maxForce = 0.0f;
    bool freeSpin = false;
};

struct PhysicsSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};

// A limit that may give like a spring: value (radians, or a distance for the linear
// limit), restitution, and a spring with damping.
struct PhysicsSoftLimit
{
    float value = 0.0f;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};

struct PhysicsSoftLimitPair
{
    PhysicsSoftLimit low;
    PhysicsSoftLimit high;
};

struct PhysicsJointDrive
{
    int driveType = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = std::numeric_limits<float>::max();
};

// The largest finite float: what a break limit of "never" is handed over as.
constexpr float kPhysicsUnbreakable = std::numeric_limits<float>::max();

struct PhysicsJointDesc
{
    PhysicsJointType type = kPhysicsJointRevolute;
    PhysicsBody* bodies[2] = {nullptr, nullptr};
    Vector3f localAnchor[2] = {Vector3f::zero, Vector3f::zero};
    Vector3f localAxis[2] = {Vector3f{0, 0, 1}, Vector3f{0, 0, 1}};
    Vector3f localNormal[2] = {Vector3f{1, 0, 0}, Vector3f{1, 0, 0}};
    float maxForce = kPhysicsUnbreakable;
    float maxTorque = kPhysicsUnbreakable;
    void* userData = nullptr;

    // Revolute: about the axis, angle of body 0 against body 1.
    PhysicsJointLimitPair limits;
    PhysicsJointMotor motor;
    PhysicsSpring spring;
    unsigned revoluteFlags = 0;

    // Distance between the two anchors.
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    unsigned distanceFlags = 0;

    // Six degrees of freedom: linear x, y, z along axis, normal, binormal; then twist about
    // the axis and the two swings.
    int motions[6] = {kPhysicsMotionFree, kPhysicsMotionFree, kPhysicsMotionFree,
                      kPhysicsMotionFree, kPhysicsMotionFree, kPhysicsMotionFree};
    // The linear limit is a distance from the other body's anchor.
    PhysicsSoftLimit linearLimit;
    PhysicsSoftLimit swing1Limit;
    PhysicsSoftLimit swing2Limit;
    PhysicsSoftLimitPair twistLimit;
    PhysicsJointDrive xDrive;
    PhysicsJointDrive yDrive;
    PhysicsJointDrive zDrive;
    PhysicsJointDrive swingDrive;
    PhysicsJointDrive twistDrive;
    PhysicsJointDrive slerpDrive;
    // Drive targets: the own frame's position and orientation in the other frame, and the
    // speeds along and about the frame's axes.
    Vector3f drivePosition = Vector3f::zero;
    Quaternionf driveOrientation = Quaternionf::identity;
    Vector3f driveLinearVelocity = Vector3f::zero;
    Vector3f driveAngularVelocity = Vector3f::zero;
    int projectionMode = kPhysicsProjectionNone;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872665f;
    unsigned sixDofFlags = 0;
};

class PhysicsJoint
{
public:
    virtual ~PhysicsJoint() = default;
    virtual int GetState() const = 0;
    virtual PhysicsJointType GetType() const = 0;
    virtual void* GetUserData() const = 0;
    // The descriptor the joint was built from, with every later change.
    virtual void SaveToDesc(PhysicsJointDesc& desc) const = 0;
    // False, with the joint unchanged, for a descriptor of another kind or one the kit
    // refuses.
    virtual bool LoadFromDesc(const PhysicsJointDesc& desc) = 0;
    virtual void SetBreakable(float maxForce, float maxTorque) = 0;
    // Revolute joints: the angle and its speed; 0 for other kinds.
    virtual float GetAngle() const = 0;
    virtual float GetVelocity() const = 0;
    // Six-degree-of-freedom joints: the drive targets, applied at once; other kinds ignore
    // them.
    virtual void SetDrivePosition(const Vector3f& position) = 0;
    virtual void SetDriveOrientation(const Quaternionf& orientation) = 0;
    virtual void SetDriveLinearVelocity(const Vector3f& velocity) = 0;
    virtual void SetDriveAngularVelocity(const Vector3f& velocity) = 0;
};
