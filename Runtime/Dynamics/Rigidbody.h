#pragma once
// A simulated body: owns one kit body, keeps the settings saved with the scene, hands
// its body to the colliders of its hierarchy (which add their shapes to it) and answers
// the velocity, force, mass and sleep operations of scripts. While its game object is
// inactive the body parks, with all its state, in the scene that is never stepped.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <memory>

struct InterpolationRecord;
class Transform;

class Rigidbody : public Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Component, 54)
    DECLARE_OBJECT_SERIALIZE()

public:
    // The wake counter of a woken body: 20 steps of 0.02 s in single precision.
    static constexpr float kWakeCounter = 0.39999998f;

    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;
    void SupportedMessagesChanged(int mask) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    void Create(bool inMainScene);
    void SetPoseFromTransform();
    void ReleaseActor();
    PhysicsBody* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    bool IsReleasing() const { return m_Releasing; }
    bool IsTransformDriven() const { return m_TransformDriven; }
    ListNode<Rigidbody>& GetWriteBackNode() { return m_WriteBackNode; }
    bool IsFiledForWriteBack() const { return m_WriteBackNode.IsInList(); }
    // Where the manager filed the write-back node: its depth bucket and the filing's rank
    // among all filings, so that a walk over the awake bodies keeps the buckets' order.
    void SetWriteBackPlace(int bucket, std::uint64_t rank)
    {
        m_WriteBackBucket = bucket;
        m_WriteBackRank = rank;
    }
    int GetWriteBackBucket() const { return m_WriteBackBucket; }
    std::uint64_t GetWriteBackRank() const { return m_WriteBackRank; }
    InterpolationRecord* GetInterpolationRecord() const { return m_Interpolation.get(); }
    void OnTransformChanged(int mask);

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    float GetMass() const;
    void SetMass(float mass);
    void SetDensity(float density);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool IsKinematic() const;
    void SetIsKinematic(bool kinematic);
    bool GetFreezeRotation() const;
    void SetFreezeRotation(bool freeze);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int interpolation);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    bool GetDetectCollisions() const;
    void SetDetectCollisions(bool detect);
    bool GetUseConeFriction() const;
    void SetUseConeFriction(bool use);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& localPoint) const;

    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    // The closest point of the body's shapes' world bounds and its squared distance.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;

    Vector3f GetPosition() const;
    void SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

private:
    void UpdateInterpolationRegistration();
    void FileByDepth();
    void ApplyFieldsToActor();
    void SetBodyFlag(unsigned flag, bool on);
    Transform* GetTransform() const;
    bool HasSolidShape() const;
    // Puts the body at the pose at once: a kinematic body also moves there (and leaves
    // its transform's lead); a dynamic one skips its interpolation for the step.
    void PlacePose(const PhysicsPose& pose);

    ListNode<Rigidbody> m_WriteBackNode;
    int m_WriteBackBucket = 0;
    std::uint64_t m_WriteBackRank = 0;
    PhysicsBody* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InMainScene = false;
    bool m_MassFromShapes = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    bool m_FreezeRotation = false;
    bool m_Releasing = false;
    std::uint8_t m_Interpolate = 0;
    bool m_TransformDriven = false;
    std::unique_ptr<InterpolationRecord> m_Interpolation;
};

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_Drag, "m_Drag", 2048);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 2048);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 2048);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_FreezeRotation, "m_FreezeRotation");
}
