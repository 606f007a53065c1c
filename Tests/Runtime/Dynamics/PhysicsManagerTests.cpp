/*
 * Checks the physics manager's settings, its materials and its class-level start and stop on top
 * of the shared scene fixture. Settings are written through the manager and read back both from it
 * and from the SDK or scene, which may hold them in another form. The last tests swap the
 * registered kit creators between CleanupClass and InitializeClass to start physics with parts
 * absent. The creators are global, so those tests put the shipped ones back straight after the
 * start, before the fixture's TearDown starts the class again.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Geometry/Ray.h"

#include <cmath>
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

namespace
{

class PhysicsManagerTest : public PhysicsSceneTest
{
};

TEST_F(PhysicsManagerTest, NewManagerReportsItsSettings)
{
    EXPECT_EQ(m_Manager->GetGravity(), (Vector3f{0, -9.81f, 0}));
    EXPECT_FLOAT_EQ(m_Manager->GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(m_Manager->GetSleepVelocity(), 0.15f);
    EXPECT_FLOAT_EQ(m_Manager->GetSleepAngularVelocity(), 0.14f);
    EXPECT_FLOAT_EQ(m_Manager->GetMaxAngularVelocity(), 7.0f);
    EXPECT_FLOAT_EQ(m_Manager->GetMinPenetrationForPenalty(), 0.01f);
    EXPECT_EQ(m_Manager->GetSolverIterationCount(), 6);
    EXPECT_TRUE(m_Manager->GetRaycastsHitTriggers());
}

TEST_F(PhysicsManagerTest, SettingsLiveInTheKitInItsStoredForms)
{
    // The SDK holds the bounce threshold negated and the sleep velocity squared: 3 is stored as
    // -3, and 0.5 as 0.25. The getters have to undo this, so setter and getter must change
    // together.
    m_Manager->SetBounceThreshold(3.0f);
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->GetParameter(kPhysicsBounceThreshold), -3.0f);
    EXPECT_FLOAT_EQ(m_Manager->GetBounceThreshold(), 3.0f);
    m_Manager->SetSleepVelocity(0.5f);
    EXPECT_FLOAT_EQ(GetPhysicsSDK()->GetParameter(kPhysicsDefaultSleepLinVelSquared), 0.25f);
    EXPECT_FLOAT_EQ(m_Manager->GetSleepVelocity(), 0.5f);
    struct Clamp
    {
        int given;
        int stored;
    };
    // Counts are held to 1 through 100: 0 and -3 become 1, 250 becomes 100, and 7 passes
    // unchanged.
    for (const Clamp clamp : {Clamp{0, 1}, Clamp{250, 100}, Clamp{-3, 1}, Clamp{7, 7}})
    {
        m_Manager->SetSolverIterationCount(clamp.given);
        EXPECT_EQ(m_Manager->GetSolverIterationCount(), clamp.stored);
    }
}

TEST_F(PhysicsManagerTest, CustomGravityMovesBodies)
{
    m_Manager->SetGravity(Vector3f{2, 0, 0});
    Rigidbody* body = MakeBoxBody("Box", Vector3f::zero);
    Step(10);
    // Velocity is updated before position, so step n moves the body by 2 * kDt * kDt * n. Over ten
    // steps the sum 1 + 2 + ... + 10 is 55, which gives 0.044; the closed formula for constant
    // acceleration would give 0.04.
    EXPECT_NEAR(body->GetPosition().x, 2.0f * kDt * kDt * 55.0f, 1e-4f);
    // A gravity that isn't finite is dropped and the previous one stays in force.
    m_Manager->SetGravity(Vector3f{std::nanf(""), 0, 0});
    EXPECT_EQ(m_Manager->GetGravity(), (Vector3f{2, 0, 0}));
}

TEST_F(PhysicsManagerTest, RecreateSceneWaitsForAnEmptySceneAndKeepsMaterials)
{
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(material->GetInstanceID());
    material->Reset();
    material->SetBouncyness(0.7f);
    material->SetDynamicFriction(0.3f);
    GameObject* box = MakeObject("Box", Vector3f::zero);
    Add<BoxCollider>(box);
    PhysicsScene* before = GetPhysicsScene();
    // The box's shape still lives in the scene, so the request leaves the scene in place.
    m_Manager->RecreateScene();
    EXPECT_EQ(GetPhysicsScene(), before);
    // The id stays in m_Objects; TearDown looks ids up and skips those whose object is gone.
    DestroySingleObject(box);
    m_Manager->RecreateScene();
    EXPECT_EQ(GetPhysicsScene()->GetActorCount(), 0);
    // The materials' values must come through the rebuild. Static friction was not set here, so it
    // shows the 0.4 that Reset gave it.
    EXPECT_FLOAT_EQ(material->GetBouncyness(), 0.7f);
    EXPECT_FLOAT_EQ(material->GetDynamicFriction(), 0.3f);
    EXPECT_FLOAT_EQ(material->GetStaticFriction(), 0.4f);
}

TEST_F(PhysicsManagerTest, MaterialsReadTheirKitValues)
{
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(material->GetInstanceID());
    material->Reset();
    EXPECT_FLOAT_EQ(material->GetDynamicFriction(), 0.4f);
    EXPECT_FLOAT_EQ(material->GetStaticFriction(), 0.4f);
    EXPECT_FLOAT_EQ(material->GetBouncyness(), 0.0f);
    EXPECT_EQ(material->GetFrictionCombine(), 0);
    // The material returns the direction as given, while the scene's description holds it at unit
    // length: (0, 2, 0) is stored as (0, 1, 0).
    material->SetFrictionDirection2(Vector3f{0, 2, 0});
    PhysicsMaterialDesc desc;
    ASSERT_TRUE(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex(), desc));
    EXPECT_EQ(desc.dirOfAnisotropy, (Vector3f{0, 1, 0}));
    EXPECT_EQ(material->GetFrictionDirection2(), (Vector3f{0, 2, 0}));
    // A direction as short as 0.05 counts as none, so the anisotropic flag goes off instead of the
    // vector being scaled up to unit length.
    material->SetFrictionDirection2(Vector3f{0.05f, 0, 0});
    ASSERT_TRUE(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex(), desc));
    EXPECT_EQ(desc.flags & kPhysicsMaterialAnisotropic, 0u);
    // Out-of-range values are brought into range; non-finite ones are refused.
    material->SetDynamicFriction(-1.0f);
    material->SetBouncyness(3.0f);
    material->SetBounceCombine(9);
    EXPECT_FLOAT_EQ(material->GetDynamicFriction(), 0.0f);
    EXPECT_FLOAT_EQ(material->GetBouncyness(), 1.0f);
    EXPECT_EQ(material->GetBounceCombine(), 0);
    material->SetStaticFriction(std::nanf(""));
    EXPECT_FLOAT_EQ(material->GetStaticFriction(), 0.4f);
}

TEST_F(PhysicsManagerTest, ColliderMaterialInstanceIsMadeOnce)
{
    GameObject* box = MakeObject("Box", Vector3f::zero);
    auto* collider = Add<BoxCollider>(box);
    PhysicMaterial* first = GetOrCreatePhysicMaterialInstance(collider->GetMaterial(), collider);
    // The instance is a new registered object that the fixture did not make, so its id is added
    // for TearDown to destroy.
    m_Objects.push_back(first->GetInstanceID());
    EXPECT_STREQ(first->GetName(), "Default (Instance)");
    EXPECT_FLOAT_EQ(first->GetDynamicFriction(), 0.4f);
    // Once the collider uses the instance, asking again must return the same object; a second copy
    // would lose changes made to the first.
    collider->SetMaterial(first);
    EXPECT_EQ(GetOrCreatePhysicMaterialInstance(collider->GetMaterial(), collider), first);
}

// Has the signature of an SDK creator, so it can be registered in place of the real one and stand
// for a kit that refuses to start.
std::unique_ptr<PhysicsSDK> NoSDK(PhysicsOutputStream&)
{
    return nullptr;
}

TEST_F(PhysicsManagerTest, WithoutAnSDKNothingGetsAShapeAndQueriesMiss)
{
    // The running SDK is taken down first, so that the following start has to go through the
    // refusing creator. The manager object itself survives this, as only class-level state is
    // cleaned up.
    PhysicsManager::CleanupClass();
    const PhysicsKitCreators shipped = GetPhysicsKitCreators();
    PhysicsKitCreators refusing = shipped;
    refusing.createSDK = &NoSDK;
    RegisterPhysicsKitCreators(refusing);
    PhysicsManager::InitializeClass();
    RegisterPhysicsKitCreators(shipped);
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    // Objects and components are still created without an SDK; what stays null is the actor and
    // the shape behind them. Stepping, queries and getters have to cope with that, and the bounce
    // threshold still reads as its default of 2.
    Rigidbody* body = MakeBoxBody("Box", Vector3f::zero);
    EXPECT_EQ(body->GetActor(), nullptr);
    EXPECT_EQ(body->GetGameObject()->QueryComponent<BoxCollider>()->GetShape(), nullptr);
    Step(3);
    RaycastHit hit;
    EXPECT_FALSE(m_Manager->Raycast(Ray{Vector3f{0, 5, 0}, Vector3f{0, -1, 0}}, 100.0f, hit, 0xFFFFFFFFu));
    EXPECT_FLOAT_EQ(m_Manager->GetBounceThreshold(), 2.0f);
}

std::unique_ptr<PhysicsMeshKit> NoCooking(PhysicsOutputStream&)
{
    return nullptr;
}

// The manager's start reaches the kit only through the registered creators: a part that
// is missing or refuses to start logs its fatal text, and the parts that did start are
// kept; the mesh cooking is the manager's to install and to take away.
TEST_F(PhysicsManagerTest, StartWithAMissingOrRefusingKitPartLogsAndKeepsTheRest)
{
    struct Row
    {
        const char* name;
        bool registerSDK;
        PhysicsMeshKitCreator cooking;
        const char* error;
    };
    const PhysicsKitCreators shipped = GetPhysicsKitCreators();
    // The two texts differ by a trailing space: without it the SDK failed, with it the mesh
    // cooking did. In the first row both parts are absent, yet one message is expected, so a
    // failed SDK must not be followed by a cooking error.
    const Row rows[] = {
        {"nothing registered", false, nullptr, "Couldn't load physics"},
        {"refusing cooking", true, &NoCooking, "Couldn't load physics "},
        {"no cooking registered", true, nullptr, "Couldn't load physics "},
        {"whole kit", true, shipped.createMeshKit, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PhysicsManager::CleanupClass();
        // Cleanup has to remove the mesh kit that the previous start installed, or a row without
        // cooking would find the old one.
        EXPECT_EQ(GetPhysicsMeshKit(), nullptr);
        ClearErrors();
        PhysicsKitCreators creators;
        creators.createSDK = row.registerSDK ? shipped.createSDK : nullptr;
        creators.createMeshKit = row.cooking;
        RegisterPhysicsKitCreators(creators);
        PhysicsManager::InitializeClass();
        RegisterPhysicsKitCreators(shipped);

        EXPECT_EQ(GetPhysicsSDK() != nullptr, row.registerSDK);
        EXPECT_EQ(GetPhysicsScene() != nullptr, row.registerSDK);
        // Cooking is present exactly in the row that expects no error, as the other three lack a
        // working cooking creator.
        EXPECT_EQ(GetPhysicsMeshKit() != nullptr, row.error == nullptr);
        if (row.error != nullptr)
            EXPECT_EQ(Errors(), std::vector<std::string>{row.error});
        else
            EXPECT_TRUE(Errors().empty());
    }
}

} // namespace
