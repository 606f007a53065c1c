#pragma once
// The global manager of physics (manager slot 10). It owns the physics kit: the SDK and
// its two scenes (the main scene that is stepped, and a scene never stepped where bodies
// of inactive game objects park), holds the world-wide settings in the kit's stored
// forms, rebuilds the main scene between levels, steps it once per fixed step, writes the
// bodies' poses back, sends trigger, collision and joint-break messages, interpolates
// bodies between steps and answers ray and overlap queries. Without an SDK (it could not
// be made) nothing gets a shape and every query misses.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsChecks.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsRecords.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/List.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

class Collider;
class PhysicMaterial;
class Rigidbody;
struct Ray;

struct RaycastHit
{
    Vector3f point = Vector3f::zero;
    Vector3f normal = Vector3f::zero;
    std::uint32_t faceIndex = 0;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    Collider* collider = nullptr;
};

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55)
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kDepthBucketCount = 64;

    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Reset() override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const;
    void SetBounceThreshold(float value);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value);
    PhysicMaterial* GetDefaultMaterial() const;
    bool IsDefaultMaterial(const PhysicMaterial& material) const;

    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    void AddRigidbodyByDepth(int depth, ListNode<Rigidbody>& node);
    void RecreateScene();
    void RegisterMaterial(const PhysicMaterial& material);
    const std::set<std::int32_t>& GetMaterialSet() const { return m_Materials; }

    // The player loop's steps.
    void FixedUpdate();
    void Update();
    void SyncAwakeBodyTransforms();
    void SetTransformMessagesEnabled(bool enabled);

    void AddInterpolation(InterpolationRecord& record) { m_Interpolation.PushBack(record.node); }
    // Joint breaks come from the joints' kit callbacks; tests file them by hand.
    void QueueJointBreak(float impulse, std::int32_t jointInstanceID);

    // Queries. Distances may be +infinity; the layer mask admits layer n with bit n.
    bool RaycastTest(const Ray& ray, float distance, std::uint32_t layerMask) const;
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit, std::uint32_t layerMask) const;
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float distance, std::uint32_t layerMask);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& centre, float radius, std::uint32_t layerMask);
    bool CheckSphere(const Vector3f& centre, float radius, std::uint32_t layerMask) const;
    bool CheckCapsule(const Vector3f& start, const Vector3f& end, float radius, std::uint32_t layerMask) const;

private:
    float KitParameter(PhysicsParameter parameter) const;
    void SetKitParameter(PhysicsParameter parameter, float value);
    void ApplyDefaultMaterial();
    void InstallSettings();
    void DispatchTriggers();
    void DispatchContacts();
    void DispatchJointBreaks();
    friend class PhysicsManagerEventSink;

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    bool m_RaycastsHitTriggers = true;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    std::vector<Collider*> m_OverlapResult;
    std::vector<RaycastHit> m_RaycastAllResult;
    std::set<std::int32_t> m_Materials;
    std::vector<TriggerEvent> m_TriggerQueue;
    std::vector<Collision> m_ContactQueue;
    std::vector<JointBreakEvent> m_JointBreakQueue;
    int m_SolverIterationCount = 6;
    std::vector<int> m_WriteBackClasses;
    List<InterpolationRecord> m_Interpolation;
    std::array<List<Rigidbody>, kDepthBucketCount> m_DepthBuckets;
    // Filings into the buckets so far, the rank of the next; and the awake bodies of a step
    // as its write-back takes them: bucket, rank within the buckets, body.
    std::uint64_t m_WriteBackFilings = 0;
    struct WriteBackEntry
    {
        int bucket = 0;
        std::uint64_t rank = 0;
        Rigidbody* body = nullptr;
    };
    std::vector<WriteBackEntry> m_WriteBackOrder;
    // The kit parameters' stored forms while there is no SDK to hold them.
    std::array<float, kPhysicsParameterCount> m_ParametersWithoutSDK{};
};

PhysicsManager* GetPhysicsManager();
// Null when the SDK could not be made.
PhysicsSDK* GetPhysicsSDK();
PhysicsScene* GetPhysicsScene();
PhysicsScene* GetInactivePhysicsScene();

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A file's infinite or NaN gravity is refused like a script's: the kit would carry it
    // into every body's pose.
    Vector3f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity", 2048);
    if (transfer.IsReading() && CheckFiniteParameter(IsFiniteVector(gravity)))
        m_Gravity = gravity;
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    // Five settings live in the kit's parameters, not in fields.
    float bounceThreshold = GetBounceThreshold();
    float sleepVelocity = GetSleepVelocity();
    float sleepAngularVelocity = GetSleepAngularVelocity();
    float maxAngularVelocity = GetMaxAngularVelocity();
    float minPenetration = GetMinPenetrationForPenalty();
    transfer.Transfer(bounceThreshold, "m_BounceThreshold");
    transfer.Transfer(sleepVelocity, "m_SleepVelocity");
    transfer.Transfer(sleepAngularVelocity, "m_SleepAngularVelocity");
    transfer.Transfer(maxAngularVelocity, "m_MaxAngularVelocity");
    transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    if (transfer.IsReading())
    {
        SetBounceThreshold(bounceThreshold);
        SetSleepVelocity(sleepVelocity);
        SetSleepAngularVelocity(sleepAngularVelocity);
        SetMaxAngularVelocity(maxAngularVelocity);
        SetMinPenetrationForPenalty(minPenetration);
        SetSolverIterationCount(m_SolverIterationCount);
    }
}
