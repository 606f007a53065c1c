/*
 * Checks the physics manager's ray, sphere and capsule queries, and a collider's own raycast,
 * against distances that can be worked out by hand. Shapes are placed with the scene fixture and
 * queried mostly without a step, so the queries must see new and moved shapes at once. Tests that
 * loop over cases call TearDown and SetUp after each one, which leaves the next case an empty
 * scene and makes earlier object pointers invalid. The final SetUp is matched by the framework's
 * own TearDown.
 */
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Geometry/Ray.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <limits>

namespace
{

class QueryTest : public PhysicsSceneTest
{
protected:
    // The direction has unit length, so hit distances read directly as differences in y.
    static Ray Down(const Vector3f& from) { return Ray{from, Vector3f{0, -1, 0}}; }
    // One bit per layer, so this mask lets every layer through.
    static constexpr std::uint32_t kAll = 0xFFFFFFFFu;
};

TEST_F(QueryTest, RaysHitPrimitivesAtTheirSurfaces)
{
    struct Case
    {
        const char* name;
        int classID;
        Vector3f origin;
        Vector3f direction;
        Vector3f point;
        Vector3f normal;
        float distance;
    };
    // Each shape at the origin, size 1 (box of size 1, sphere of radius 0.5, capsule of
    // radius 0.5 and height 2 along y).
    const Case cases[] = {
        {"box from above", BoxCollider::kClassID, {0.2f, 5, 0}, {0, -1, 0}, {0.2f, 0.5f, 0}, {0, 1, 0}, 4.5f},
        {"box from the side", BoxCollider::kClassID, {-5, 0.1f, 0}, {1, 0, 0}, {-0.5f, 0.1f, 0}, {-1, 0, 0}, 4.5f},
        {"sphere", SphereCollider::kClassID, {0, 0, 5}, {0, 0, -1}, {0, 0, 0.5f}, {0, 0, 1}, 4.5f},
        {"capsule's cap", CapsuleCollider::kClassID, {0, 5, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}, 4.0f},
        {"capsule's side", CapsuleCollider::kClassID, {5, 0.3f, 0}, {-1, 0, 0}, {0.5f, 0.3f, 0}, {1, 0, 0}, 4.5f},
    };
    for (const Case& test : cases)
    {
        GameObject* target = MakeObject(test.name, Vector3f::zero);
        // The cast gives null for boxes and spheres, which keep their default size. The capsule's
        // height includes its caps: at height 2 the top is at y = 1, so a ray from y = 5 travels
        // 4.
        if (auto* capsule = dynamic_cast<CapsuleCollider*>(Add(target, test.classID)))
            capsule->SetHeight(2.0f);
        RaycastHit hit;
        ASSERT_TRUE(m_Manager->Raycast(Ray{test.origin, test.direction}, 100.0f, hit, kAll)) << test.name;
        EXPECT_NEAR(hit.distance, test.distance, 1e-3f) << test.name;
        EXPECT_NEAR(Magnitude(hit.point - test.point), 0.0f, 1e-3f) << test.name;
        EXPECT_NEAR(Magnitude(hit.normal - test.normal), 0.0f, 5e-3f) << test.name;
        EXPECT_EQ(hit.collider->GetGameObject(), target) << test.name;
        // A ray 0.01 shorter than the hit distance, 4.49 instead of 4.5, has to miss, which shows
        // that the length limit is applied to the real surface.
        EXPECT_FALSE(m_Manager->Raycast(Ray{test.origin, test.direction}, test.distance - 0.01f, hit, kAll));
        TearDown();
        SetUp();
    }
}

TEST_F(QueryTest, AnEndlessRayFindsABoxFarAway)
{
    MakeGround(Vector3f{0, -10000, 0}, Vector3f{4, 1, 4});
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Down(Vector3f::zero), std::numeric_limits<float>::infinity(), hit, kAll));
    // The box is 1 high, so its top lies at -10000 + 0.5. Floats of this size are about 0.001
    // apart, so the tolerance allows roughly one float step.
    EXPECT_NEAR(hit.distance, 9999.5f, 1e-3f);
    EXPECT_TRUE(m_Manager->RaycastTest(Down(Vector3f::zero), std::numeric_limits<float>::infinity(), kAll));
}

// Every object a ray crosses is measured on its own short stretch of the ray: on a ray as
// long as a wide scene, of two faces a ten-thousandth apart the nearer still wins, at its
// exact distance.
TEST_F(QueryTest, TheNearerOfTwoCloseFacesWinsOnALongRay)
{
    struct Case
    {
        float nearY;
        float farY;
        float gap;
    };
    // The ray at y = 0 passes through both boxes whether they sit at y 0 or 0.3, since each
    // reaches 0.5 up and down. Swapping the heights shows that the answer does not hang on which
    // box is higher.
    const Case cases[] = {
        {0.0f, 0.3f, 1e-4f},
        {0.3f, 0.0f, 1e-4f},
        {0.0f, 0.3f, 5e-3f},
    };
    for (const Case& test : cases)
    {
        // A box far off stretches the scene, and with it the ray, to 20 000.
        MakeGround(Vector3f{20000, 0, 0}, Vector3f::one);
        BoxCollider* nearBox = MakeGround(Vector3f{1000.5f, test.nearY, 0}, Vector3f::one);
        // Floats near 1000 are about 0.00006 apart, so the gap of 0.0001 survives rounding as two
        // float steps and the faces stay distinct.
        MakeGround(Vector3f{1000.5f + test.gap, test.farY, 0}, Vector3f::one);
        RaycastHit hit;
        ASSERT_TRUE(m_Manager->Raycast(Ray{Vector3f::zero, Vector3f{1, 0, 0}}, std::numeric_limits<float>::infinity(),
                                       hit, kAll));
        EXPECT_EQ(hit.collider, nearBox) << "gap " << test.gap << ", near box at y " << test.nearY;
        // The near face is at 1000.5 - 0.5 = 1000. The tolerance is smaller than the rounded gap
        // of about 0.00012, so the far face's distance would fail here.
        EXPECT_NEAR(hit.distance, 1000.0f, 1e-4f) << "gap " << test.gap;
        TearDown();
        SetUp();
    }
}

TEST_F(QueryTest, LayerMasksSelectShapesOneByOne)
{
    // A compound body: a child on layer 8 above a child on layer 0.
    GameObject* root = MakeObject("Root", Vector3f::zero);
    Add<Rigidbody>(root)->SetIsKinematic(true);
    GameObject* upper = MakeObject("Upper", Vector3f{0, 2, 0});
    upper->SetLayer(8);
    // The root is at the origin, so the child's local and world positions are the same and
    // parenting leaves it at y = 2.
    TransformOf(upper).SetParent(&TransformOf(root));
    Add<BoxCollider>(upper);
    GameObject* lower = MakeObject("Lower", Vector3f{0, 0, 0});
    TransformOf(lower).SetParent(&TransformOf(root));
    Add<BoxCollider>(lower);

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(Down(Vector3f{0, 10, 0}), 100.0f, hit, kAll));
    EXPECT_EQ(hit.collider->GetGameObject(), upper);
    // Masking out layer 8 must drop just the upper child, although both belong to one body; the
    // ray goes on to the lower child, which is on layer 0.
    ASSERT_TRUE(m_Manager->Raycast(Down(Vector3f{0, 10, 0}), 100.0f, hit, ~(1u << 8)));
    EXPECT_EQ(hit.collider->GetGameObject(), lower);
    EXPECT_FALSE(m_Manager->Raycast(Down(Vector3f{0, 10, 0}), 100.0f, hit, 0));
    EXPECT_FALSE(m_Manager->RaycastTest(Down(Vector3f{0, 10, 0}), 100.0f, 0));
}

TEST_F(QueryTest, RaycastAllFindsEveryBoxAndStartsAfreshEachCall)
{
    for (float y : {1.0f, 3.0f, 5.0f})
        MakeGround(Vector3f{0, y, 0}, Vector3f::one);
    EXPECT_EQ(m_Manager->RaycastAll(Down(Vector3f{0, 10, 0}), 100.0f, kAll).size(), 3u);
    // From y = 4 the ray starts between the boxes at 3 and 5 and meets those at 3 and 1. Results
    // kept from the first call would make it 5.
    EXPECT_EQ(m_Manager->RaycastAll(Down(Vector3f{0, 4, 0}), 100.0f, kAll).size(), 2u);
}

TEST_F(QueryTest, OverlapSphereIsShapeAccurate)
{
    // A sphere of radius 1 at the origin; the query sphere touches its bounding box's
    // corner region but not the sphere itself.
    GameObject* ball = MakeObject("Ball", Vector3f::zero);
    Add<SphereCollider>(ball)->SetRadius(1.0f);
    // The point lies inside the ball's bounding box, which reaches to 1 on each axis, but 0.95 *
    // 1.732 = 1.645 from the centre. That is 0.645 from the surface, well beyond the query radius
    // of 0.1.
    const Vector3f nearCorner{0.95f, 0.95f, 0.95f};
    EXPECT_TRUE(m_Manager->OverlapSphere(nearCorner, 0.1f, kAll).empty());
    EXPECT_FALSE(m_Manager->CheckSphere(nearCorner, 0.1f, kAll));
    // The query sphere reaches in to x = 1.05 - 0.1 = 0.95, which is inside the ball's radius of
    // 1.
    ASSERT_EQ(m_Manager->OverlapSphere(Vector3f{1.05f, 0, 0}, 0.1f, kAll).size(), 1u);
    EXPECT_TRUE(m_Manager->CheckSphere(Vector3f{1.05f, 0, 0}, 0.1f, kAll));
    EXPECT_FALSE(m_Manager->CheckSphere(Vector3f{1.05f, 0, 0}, 0.1f, 0));
    // The capsule's underside is at 1.2 - 0.3 = 0.9, below the ball's top at 1. Raised to 1.4 it
    // is at 1.1 and clears it.
    EXPECT_TRUE(m_Manager->CheckCapsule(Vector3f{-3, 1.2f, 0}, Vector3f{3, 1.2f, 0}, 0.3f, kAll));
    EXPECT_FALSE(m_Manager->CheckCapsule(Vector3f{-3, 1.4f, 0}, Vector3f{3, 1.4f, 0}, 0.3f, kAll));
}

TEST_F(QueryTest, TriggersAreHitOnlyWhenRaycastsHitTriggersAtTheirCreation)
{
    for (bool hitsTriggers : {true, false})
    {
        m_Manager->SetRaycastsHitTriggers(hitsTriggers);
        GameObject* zone = MakeObject("Zone", Vector3f::zero);
        auto* box = Add<BoxCollider>(zone);
        box->SetIsTrigger(true);
        // Rebuilds the shape with the trigger flag and the current setting in place, since the
        // setting is taken up when a shape is made.
        box->ForceRecreate();
        EXPECT_EQ(m_Manager->RaycastTest(Down(Vector3f{0, 5, 0}), 100.0f, kAll), hitsTriggers);
        // Switching the setting later does not change a live shape.
        m_Manager->SetRaycastsHitTriggers(!hitsTriggers);
        EXPECT_EQ(m_Manager->RaycastTest(Down(Vector3f{0, 5, 0}), 100.0f, kAll), hitsTriggers);
        TearDown();
        SetUp();
    }
}

TEST_F(QueryTest, StaticShapesFollowTheirTransformsOutsideTheStep)
{
    BoxCollider* box = MakeGround(Vector3f::zero, Vector3f::one);
    Step();
    // No step follows the move, so the queries below depend on the transform change reaching the
    // static shape by itself.
    TransformOf(box->GetGameObject()).SetPosition(Vector3f{10, 0, 0});
    RaycastHit hit;
    EXPECT_FALSE(m_Manager->Raycast(Down(Vector3f{0, 5, 0}), 100.0f, hit, kAll));
    ASSERT_TRUE(m_Manager->Raycast(Down(Vector3f{10, 5, 0}), 100.0f, hit, kAll));
    EXPECT_EQ(hit.collider, box);
    TransformOf(box->GetGameObject()).SetLocalScale(Vector3f{1, 4, 1});
    ASSERT_TRUE(m_Manager->Raycast(Down(Vector3f{10, 5, 0}), 100.0f, hit, kAll));
    // Scaled by 4 in y, the box reaches up to y = 2, so the ray from 5 travels 3.
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
}

TEST_F(QueryTest, ColliderRaycastAnswersForItsOwnShape)
{
    GameObject* near = MakeObject("Near", Vector3f{0, 2, 0});
    Add<BoxCollider>(near);
    GameObject* far = MakeObject("Far", Vector3f{0, 0, 0});
    auto* farBox = Add<BoxCollider>(far);
    RaycastHit hit;
    ASSERT_TRUE(farBox->Raycast(Down(Vector3f{0, 10, 0}), std::numeric_limits<float>::infinity(), hit));
    // The scene's nearest hit would be the near box at 7.5. The collider's own raycast ignores it
    // and reports the far box's top at 10 - 0.5 = 9.5.
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    // An inactive object's collider must answer with a miss rather than with its last known shape.
    far->Deactivate(0);
    EXPECT_FALSE(farBox->Raycast(Down(Vector3f{0, 10, 0}), 100.0f, hit));
}

} // namespace
