/*
 * Builds and tears down the process-wide physics objects and keeps the world settings that feed
 * them. InitializeClass makes the SDK, the mesh cooking and two scenes, held in file-level
 * pointers that the free getters hand out, and CleanupClass releases them in dependency order.
 * Gravity and the solver count live in the manager, while other settings live in the SDK, some
 * negated or squared, with an array standing in when there is no SDK. RecreateScene swaps an empty
 * main scene for a fresh one and carries materials and settings across.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(PhysicsManager)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{

// The kit's errors and prints go to the log; error 206 is dropped.
class PhysicsLogStream final : public PhysicsOutputStream
{
public:
    void ReportError(int code, const char* message, const char* file, int line) override
    {
        if (code == 206)
            return;
        LogMessage(message, 0, file, line, kLogModeError, nullptr);
    }
    void Print(const char* message) override { LogMessage(message, 0, "", 0, kLogModeLog, nullptr); }
};

// The kit: the SDK, its mesh cooking, the main scene and the scene of inactive bodies.
PhysicsLogStream gPhysicsOutput;
// Globals are destroyed in reverse order of declaration, so the scenes and the cooking go before
// the SDK, and the SDK before the output stream it was given by reference.
std::unique_ptr<PhysicsSDK> gPhysicsSDK;
std::unique_ptr<PhysicsMeshKit> gPhysicsCooking;
std::unique_ptr<PhysicsScene> gMainScene;
std::unique_ptr<PhysicsScene> gInactiveScene;

// The flags of both groups are OR-ed for each pair: 0 with 0 reports nothing, 0 with 1 reports the
// start and end of a touch, and any pair with group 2 also reports the touch in between.
constexpr unsigned kActorGroupFlags[3] = {0, kPhysicsNotifyStartTouch | kPhysicsNotifyEndTouch,
                                          kPhysicsNotifyStartTouch | kPhysicsNotifyEndTouch | kPhysicsNotifyTouch};

PhysicsMaterialDesc SceneDefaultMaterial()
{
    PhysicsMaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    return desc;
}

// Gravity gets a fixed default here and the manager's own settings are not read, so a later caller
// must reapply them, as RecreateScene does through AwakeAfterLoad.
void CreatePhysicsScenes()
{
    if (!gPhysicsSDK)
        return;
    // The inactive scene is made once and survives later calls, so bodies parked in it outlive a
    // replaced main scene.
    if (!gInactiveScene)
        gInactiveScene = gPhysicsSDK->CreateScene();
    gMainScene = gPhysicsSDK->CreateScene();
    PhysicsScene& scene = *gMainScene;
    scene.SetGravity(Vector3f{0.0f, -9.81f, 0.0f});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            scene.SetActorGroupPairFlags(i, j, kActorGroupFlags[i] | kActorGroupFlags[j]);
    // Layer 3 never collides with itself.
    scene.SetGroupCollisionFlag(3, 3, false);
    PhysicsMaterialDesc frictionless;
    scene.CreateMaterial(frictionless);
    // The descriptor is reused: the first material has the default values, and the second differs
    // only by this flag.
    frictionless.flags = kPhysicsMaterialDisableFriction;
    scene.CreateMaterial(frictionless);
}

} // namespace

PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerFromContext(ManagerContext::kPhysicsManager));
}

PhysicsSDK* GetPhysicsSDK()
{
    return gPhysicsSDK.get();
}

PhysicsScene* GetPhysicsScene()
{
    return gMainScene.get();
}

PhysicsScene* GetInactivePhysicsScene()
{
    return gInactiveScene.get();
}

void PhysicsManager::InitializeClass()
{
    if (FindClassRecord(SphereCollider::kClassID) == nullptr)
        SphereCollider::RegisterClass();
    // Data stored under the misspelt field name still loads into the field that Transfer calls
    // m_BounceThreshold.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    gPhysicsSDK = CreatePhysicsSDK(gPhysicsOutput);
    if (!gPhysicsSDK)
    {
        QUARN_REPORT("Couldn't load physics", kLogModeFatal, __LINE__, nullptr);
        return;
    }
    // Meshes cook through the kit whose SDK runs; without cooking, mesh shapes fail alone.
    gPhysicsCooking = CreatePhysicsMeshKit(gPhysicsOutput);
    if (gPhysicsCooking)
        SetPhysicsMeshKit(gPhysicsCooking.get());
    else
        QUARN_REPORT("Couldn't load physics ", kLogModeFatal, __LINE__, nullptr);
    CreatePhysicsScenes();
}

void PhysicsManager::CleanupClass()
{
    // The scenes were made by the SDK, so they go first and the SDK goes last.
    gMainScene.reset();
    gInactiveScene.reset();
    // The global mesh kit pointer is cleared before its object is freed, so it can't dangle, and
    // only if it still points at this kit; another kit installed meanwhile stays in place.
    if (gPhysicsCooking && GetPhysicsMeshKit() == gPhysicsCooking.get())
        SetPhysicsMeshKit(nullptr);
    gPhysicsCooking.reset();
    gPhysicsSDK.reset();
}

PhysicsManager::PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // These are stored forms: a bounce threshold of 2 is held as -2, a sleep speed of 0.15 as
    // 0.0225. They go straight into the array, so an existing SDK keeps its own values for them;
    // of the parameters, the constructor sends just the skin width on.
    m_ParametersWithoutSDK[kPhysicsSkinWidth] = 0.01f;
    m_ParametersWithoutSDK[kPhysicsDefaultSleepLinVelSquared] = 0.15f * 0.15f;
    m_ParametersWithoutSDK[kPhysicsDefaultSleepAngVelSquared] = 0.14f * 0.14f;
    m_ParametersWithoutSDK[kPhysicsBounceThreshold] = -2.0f;
    m_ParametersWithoutSDK[kPhysicsMaxAngularVelocity] = 7.0f;
    SetKitParameter(kPhysicsSkinWidth, 0.01f);
    ApplyDefaultMaterial();
    // These are the classes SetTransformMessagesEnabled switches. The list is taken once, so a
    // collider class registered after this point would not be in it.
    FindAllDerivedClasses(Collider::kClassID, m_WriteBackClasses, false);
    m_WriteBackClasses.push_back(Rigidbody::kClassID);
}

PhysicsManager::~PhysicsManager()
{
    for (auto& bucket : m_DepthBuckets)
        bucket.Clear();
    m_Interpolation.Clear();
}

float PhysicsManager::KitParameter(PhysicsParameter parameter) const
{
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        return sdk->GetParameter(parameter);
    return m_ParametersWithoutSDK[static_cast<std::size_t>(parameter)];
}

// The array is written even when an SDK holds the value, so both agree on each parameter set
// through here.
void PhysicsManager::SetKitParameter(PhysicsParameter parameter, float value)
{
    m_ParametersWithoutSDK[static_cast<std::size_t>(parameter)] = value;
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->SetParameter(parameter, value);
}

void PhysicsManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->SetGravity(m_Gravity);
    ApplyDefaultMaterial();
    // The loop advances by hand because erase already returns the next element; stepping past an
    // erased iterator would be undefined.
    for (auto it = m_Materials.begin(); it != m_Materials.end();)
    {
        if (!IsObjectAvailable(*it))
        {
            it = m_Materials.erase(it);
            SetDirty();
        }
        else
            ++it;
    }
}

void PhysicsManager::Reset()
{
    Super::Reset();
    m_SolverIterationCount = 6;
    m_Gravity = Vector3f{0.0f, -9.81f, 0.0f};
    SetKitParameter(kPhysicsSkinWidth, 0.01f);
}

// The field is updated even without a scene; AwakeAfterLoad hands it to the scene when there is
// one.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (!CheckFiniteParameter(IsFiniteVector(gravity)))
        return;
    m_Gravity = gravity;
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->SetGravity(gravity);
    SetDirty();
}

// The kit holds the threshold negated, so the sign is turned here and in the setter: 2 is stored
// as -2 and reads back as 2.
float PhysicsManager::GetBounceThreshold() const
{
    return -KitParameter(kPhysicsBounceThreshold);
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return;
    SetKitParameter(kPhysicsBounceThreshold, -value);
    SetDirty();
}

float PhysicsManager::GetSleepVelocity() const
{
    // The max keeps a negative stored value from becoming NaN in the root.
    return std::sqrt(std::max(0.0f, KitParameter(kPhysicsDefaultSleepLinVelSquared)));
}

void PhysicsManager::SetSleepVelocity(float value)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return;
    // Squaring drops the sign: -0.2 is stored as 0.04 and reads back as 0.2.
    SetKitParameter(kPhysicsDefaultSleepLinVelSquared, value * value);
    SetDirty();
}

float PhysicsManager::GetSleepAngularVelocity() const
{
    return std::sqrt(std::max(0.0f, KitParameter(kPhysicsDefaultSleepAngVelSquared)));
}

void PhysicsManager::SetSleepAngularVelocity(float value)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return;
    SetKitParameter(kPhysicsDefaultSleepAngVelSquared, value * value);
    SetDirty();
}

float PhysicsManager::GetMaxAngularVelocity() const
{
    return KitParameter(kPhysicsMaxAngularVelocity);
}

void PhysicsManager::SetMaxAngularVelocity(float value)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return;
    SetKitParameter(kPhysicsMaxAngularVelocity, value);
    SetDirty();
}

float PhysicsManager::GetMinPenetrationForPenalty() const
{
    return KitParameter(kPhysicsSkinWidth);
}

void PhysicsManager::SetMinPenetrationForPenalty(float value)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return;
    SetKitParameter(kPhysicsSkinWidth, value);
    SetDirty();
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    // A count of 0 becomes 1 and 250 becomes 100. Transfer sends a loaded count through here too,
    // so files obey the same range.
    m_SolverIterationCount = std::clamp(count, 1, 100);
    SetDirty();
}

void PhysicsManager::SetRaycastsHitTriggers(bool value)
{
    m_RaycastsHitTriggers = value;
    SetDirty();
}

PhysicMaterial* PhysicsManager::GetDefaultMaterial() const
{
    return m_DefaultMaterial;
}

bool PhysicsManager::IsDefaultMaterial(const PhysicMaterial& material) const
{
    return m_DefaultMaterial.GetInstanceID() == material.GetInstanceID();
}

// Material slot 0 of the main scene is the fallback: without an assigned default material it gets
// plain friction of 0.6.
void PhysicsManager::ApplyDefaultMaterial()
{
    if (PhysicMaterial* material = GetDefaultMaterial())
    {
        material->ApplyAsDefault();
        return;
    }
    if (PhysicsScene* scene = GetPhysicsScene())
        scene->SetMaterial(0, SceneDefaultMaterial());
}

void PhysicsManager::RegisterMaterial(const PhysicMaterial& material)
{
    // The insert reports whether the ID was new, so registering the same material again leaves the
    // manager clean.
    if (m_Materials.insert(material.GetInstanceID()).second)
        SetDirty();
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || a.GetShape() == nullptr || b.GetShape() == nullptr)
    {
        ErrorString("Ignore collision failed. Both colliders need to be activated when calling this IgnoreCollision");
        return;
    }
    scene->SetShapePairIgnored(*a.GetShape(), *b.GetShape(), ignore);
}

// Files a body for write-back by its depth in the hierarchy. Depths 0 to 62 get their own bucket;
// 63 and deeper share the last one and log an error, since parents and children can no longer be
// told apart there. Negative depths go to bucket 0.
void PhysicsManager::AddRigidbodyByDepth(int depth, ListNode<Rigidbody>& node)
{
    depth = std::min(depth, kDepthBucketCount - 1);
    if (depth > kDepthBucketCount - 2)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthBucketCount - 1;
    }
    depth = std::max(depth, 0);
    m_DepthBuckets[static_cast<std::size_t>(depth)].PushBack(node);
    // The body remembers its bucket and a rising rank, from which FixedUpdate rebuilds the bucket
    // order without walking the lists.
    if (Rigidbody* body = node.GetOwner())
        body->SetWriteBackPlace(depth, m_WriteBackFilings++);
}

// Does nothing unless the main scene holds no actors, static shapes or joints, because their
// pointers would dangle once it is destroyed.
void PhysicsManager::RecreateScene()
{
    PhysicsScene* scene = GetPhysicsScene();
    if (scene == nullptr || scene->GetActorCount() != 0 || scene->GetStaticShapeCount() != 0 ||
        scene->GetJointCount() != 0)
        return;
    std::vector<Object*> found;
    Object::FindAllDerivedObjectPointers(PhysicMaterial::kClassID, &found);
    std::vector<std::pair<PhysicMaterial*, PhysicsMaterialDesc>> saved;
    for (Object* object : found)
    {
        auto* material = static_cast<PhysicMaterial*>(object);
        // The description must be read before the release, as it is what the material is rebuilt
        // from in the new scene.
        saved.emplace_back(material, material->Description());
        material->ReleaseKitMaterial();
    }
    gMainScene.reset();
    CreatePhysicsScenes();
    for (auto& [material, desc] : saved)
    {
        material->CreateKitMaterial(desc);
        material->AwakeAfterLoad(AwakeMode::None);
    }
    // Puts m_Gravity and the default material back over the defaults CreatePhysicsScenes has just
    // set.
    AwakeAfterLoad(AwakeMode::None);
}

// This is a plain switch without a count, so calls must not be nested: the first enable ends the
// quiet period for all listed classes.
void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    MessageHandler& handler = GetMessageHandler();
    const int message = kTransformChanged.messageID;
    for (int classID : m_WriteBackClasses)
        handler.SetMessageEnabled(classID, message, enabled);
}
