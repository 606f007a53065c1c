// The physics script API driven from C#: world settings, bodies, colliders, materials and
// queries in one script domain with a physics manager on the Bullet kit, the collision
// record as a collision message's receiver sees it, and the hit and contact records'
// managed layouts.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsRecords.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/CollisionConverter.h"
#include "Runtime/Export/Bindings/PhysicsScriptTypes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/PhysicsScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A collider's stored material reference set to any instance ID, as damaged data may hold.
struct MaterialReference : BoxCollider
{
    static void Set(Collider& collider, std::int32_t instanceID)
    {
        PPtr<PhysicMaterial> Collider::*member = &MaterialReference::m_Material;
        (collider.*member).SetInstanceID(instanceID);
    }
};

TEST_F(PhysicsScriptsTest, WorldSettingsClampRefuseAndKeepTheOldProperty)
{
    // A NaN gravity is refused; the solver count clamps to 100; the penalty force reads 0.
    EXPECT_EQ(CallForText("Settings"), "(0,-9.81,0) (0,-20,0) 3 0.5 0.25 9 0.02 100 0");
    EXPECT_EQ(m_Physics->GetGravity(), (Vector3f{0, -9.81f, 0}));
}

TEST_F(PhysicsScriptsTest, BodiesCollidersAndForcesReadBackWhatScriptsSet)
{
    // Mass 6 of a 1 x 2 x 3 box: inertia m/12 (b² + c²) per axis; a mass of -1 is refused;
    // the solver count clamps to 1.
    EXPECT_EQ(CallForText("Body"),
              "6 (6.5,5.0,2.5) 0.5 0.25 False (1,2,3) (0,1,0) Interpolate 1 0.3 0.2 20 False (0.0,10.0,0.0) "
              "(0.0,10.0,0.0) (1.0,2.0,2.0) (0.0,11.0,0.0) True False True (0,58.86,0) (1,0,0) (0,0,0) True "
              "(0.0,10.0,0.0) (0.5,1.0,1.5) (0,0,0) (1,2,3)");
    EXPECT_EQ(CallForText("Primitives"), "2 (0,1,0) True True 0.25 3 2 (1,0,0) 4 (0,0,1)");
}

TEST_F(PhysicsScriptsTest, QueriesFromScripts)
{
    // The box's top is at 1: nine below a ray from 10; a zero direction misses without a
    // query, a short or masked one misses, and the other shapes' tests answer by distance.
    EXPECT_EQ(CallForText("Queries"), "True 9.0 (0.0,1.0,0.0) (0.0,1.0,0.0) True True False True False True False True "
                                      "1 True 0 1 True 0 True False True False False True True 9.0 True "
                                      "NullReferenceException");
}

TEST_F(PhysicsScriptsTest, MaterialsClampAndCollidersGetTheirOwnCopyOnce)
{
    EXPECT_EQ(CallForText("Materials"), "Ice 0.1 0 1 Maximum Average (0,0,1) 0.3 0.4 [] True True Ice (Instance) True "
                                        "True 0.1 True");
}

TEST_F(PhysicsScriptsTest, AStoredMaterialReferenceOfAnotherClassReadsAsNull)
{
    auto* box = AddBox<BoxCollider>("Damaged", Vector3f::zero);
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(material->GetInstanceID());
    material->SetName("Rubber");
    box->SetMaterial(material);
    MonoObject* wrapper = GetScriptWrapper(box);
    EXPECT_EQ(CallForText("SharedMaterialOf", {wrapper}), "Rubber");
    // The reference names the box's own game object.
    MaterialReference::Set(*box, box->GetGameObject()->GetInstanceID());
    EXPECT_EQ(CallForText("SharedMaterialOf", {wrapper}), "null");
}

TEST_F(PhysicsScriptsTest, AScriptBodyFallsAndKeepsItsImpulse)
{
    CallPhysical("Drop");
    for (int i = 0; i < 10; ++i)
        m_Physics->FixedUpdate();
    // Semi-implicit Euler: y0 - g dt² n(n+1)/2; the impulse of 2 on mass 2 gives 1 along x.
    const float fallen = 10.0f - 9.81f * kDt * kDt * 55.0f;
    const std::string text = CallForText("Fallen");
    float x = 0, y = 0, vx = 0, vy = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "(%f,%f,0) (%f,%f,0)", &x, &y, &vx, &vy), 4) << text;
    EXPECT_NEAR(x, 10 * kDt, 1e-4f) << text;
    EXPECT_NEAR(y, fallen, 1e-4f) << text;
    EXPECT_NEAR(vx, 1.0f, 1e-5f) << text;
    EXPECT_NEAR(vy, -9.81f * kDt * 10, 1e-4f) << text;
}

TEST_F(PhysicsScriptsTest, ACollisionNamesTheOtherPartyFromEitherSide)
{
    auto* ballBox = AddBox<BoxCollider>("Ball", Vector3f{0, 1, 0});
    auto* body =
        static_cast<Rigidbody*>(AddComponent(*ballBox->GetGameObject(), Rigidbody::kClassID, nullptr, nullptr));
    ASSERT_NE(body, nullptr);
    auto* ground = AddBox<BoxCollider>("Ground", Vector3f::zero);
    Collision record;
    record.body0 = body;
    record.collider0 = ballBox;
    record.collider1 = ground;
    record.relativeVelocity = Vector3f{1, 0, 0};
    ContactPoint contact;
    contact.thisCollider = ballBox;
    contact.otherCollider = ground;
    contact.point = Vector3f{0, 0.5f, 0};
    contact.normal = Vector3f{0, 1, 0};
    record.contacts.push_back(contact);

    struct Side
    {
        std::uint8_t flipped;
        const char* expected;
    };
    // The body's side sees a static ground (no rigidbody) and minus the record's velocity;
    // the ground's side sees the body and normals pointing the other way.
    const Side sides[] = {
        {0, "null Ground Ground (-1,0,0) 1 (0,0.5,0) (0,1,0) Ball>Ground"},
        {1, "Ball Ball Ball (1,0,0) 1 (0,0.5,0) (0,-1,0) Ground>Ball"},
    };
    for (const Side& side : sides)
    {
        record.flipped = side.flipped;
        MonoObject* collision = ScriptCollisionFromContact(&record);
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(CallForText("Describe", {collision}), side.expected);
    }
}

TEST_F(PhysicsScriptsTest, HitAndContactMirrorsMatchTheManagedStructs)
{
    const ManagedClassCache& classes = s_Manager->GetManagedClassCache();
    std::string difference;
    EXPECT_TRUE(CheckManagedStructLayout(classes.raycastHit, kScriptRaycastHitFields, sizeof(ScriptRaycastHit),
                                         difference))
        << difference;
    EXPECT_TRUE(CheckManagedStructLayout(classes.contactPoint, kScriptContactPointFields, sizeof(ScriptContactPoint),
                                         difference))
        << difference;
}
} // namespace
