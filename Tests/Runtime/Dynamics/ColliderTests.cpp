#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/AABB.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>
#include <cstring>

namespace
{

class ColliderTest : public PhysicsSceneTest
{
protected:
    Vector3f BoundsSize(Collider* collider)
    {
        Vector3f centre, extents;
        collider->GetBounds(centre, extents);
        return extents * 2.0f;
    }
};

TEST_F(ColliderTest, ScaledSizesFollowTheirRules)
{
    GameObject* box = MakeObject("Box", Vector3f::zero);
    TransformOf(box).SetLocalScale(Vector3f{-2, 1, 1});
    EXPECT_EQ(Add<BoxCollider>(box)->GetScaledHalfExtents(), (Vector3f{1, 0.5f, 0.5f}));

    GameObject* sphere = MakeObject("Sphere", Vector3f{10, 0, 0});
    auto* sphereCollider = Add<SphereCollider>(sphere);
    sphereCollider->SetRadius(0.0f);
    EXPECT_FLOAT_EQ(sphereCollider->GetScaledRadius(), 0.00001f);

    GameObject* capsule = MakeObject("Capsule", Vector3f{20, 0, 0});
    auto* capsuleCollider = Add<CapsuleCollider>(capsule);
    float radius = 0.0f;
    float height = 0.0f;
    capsuleCollider->GetScaledSize(radius, height);
    EXPECT_FLOAT_EQ(radius, 0.5f);
    EXPECT_FLOAT_EQ(height, 0.00001f);
    // Direction x under scale (1, 3, 1): the height still scales with y.
    capsuleCollider->SetDirection(0);
    TransformOf(capsule).SetLocalScale(Vector3f{1, 3, 1});
    capsuleCollider->GetScaledSize(radius, height);
    EXPECT_FLOAT_EQ(height, 2.0f);
    // Laid along x, its bounds are long in x.
    const Vector3f size = BoundsSize(capsuleCollider);
    EXPECT_NEAR(size.x, 3.0f, 1e-3f);
    EXPECT_NEAR(size.y, 1.0f, 1e-3f);
}

TEST_F(ColliderTest, RaycastColliderIsThinUnlessATrigger)
{
    GameObject* probe = MakeObject("Probe", Vector3f::zero);
    auto* collider = Add<RaycastCollider>(probe);
    EXPECT_NEAR(BoundsSize(collider).x, 0.00002f, 1e-5f);
    // It reaches down from the centre by its length.
    Vector3f centre, extents;
    collider->GetBounds(centre, extents);
    EXPECT_NEAR(centre.y, -0.5f, 1e-4f);
    collider->SetIsTrigger(true);
    collider->ForceRecreate();
    EXPECT_NEAR(BoundsSize(collider).x, 0.1f, 1e-4f);
}

TEST_F(ColliderTest, ChildColliderJoinsTheParentsBodyAndTurnsStaticWithoutIt)
{
    GameObject* root = MakeObject("Root", Vector3f::zero);
    Rigidbody* body = Add<Rigidbody>(root);
    GameObject* child = MakeObject("Child", Vector3f{1, 0, 0});
    TransformOf(child).SetParent(&TransformOf(root));
    auto* collider = Add<BoxCollider>(child);
    EXPECT_EQ(collider->GetAttachedRigidbody(), body);
    root->Deactivate(0);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetAttachedRigidbody(), nullptr);
    root->Activate(0);
    EXPECT_EQ(collider->GetAttachedRigidbody(), body);
}

TEST_F(ColliderTest, LayerChangesRegroupTheLiveShape)
{
    GameObject* box = MakeObject("Box", Vector3f::zero);
    auto* collider = Add<BoxCollider>(box);
    box->SetLayer(5);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetShape()->GetGroup(), 5);
}

// Resizing remakes a live shape, and shapes and bodies made after others were released
// take their places: every ray answers at the size set last.
TEST_F(ColliderTest, ResizedAndRemadeShapesAnswerRaysAtTheirNewSize)
{
    const auto topAt = [&](float x) {
        RaycastHit hit;
        if (!m_Manager->Raycast(Ray{Vector3f{x, 10, 0}, Vector3f{0, -1, 0}}, 100.0f, hit, 0xFFFFFFFFu))
            return -1.0f;
        return 10.0f - hit.distance;
    };
    BoxCollider* ground = MakeGround(Vector3f::zero, Vector3f{4, 2, 4});
    Rigidbody* ball = MakeSphereBody("Ball", Vector3f{10, 0, 0}, 0.5f);
    ball->SetUseGravity(false);
    EXPECT_NEAR(topAt(0), 1.0f, 1e-3f);
    EXPECT_NEAR(topAt(10), 0.5f, 1e-3f);

    ground->SetSize(Vector3f{4, 6, 4});
    ball->GetGameObject()->QueryComponent<SphereCollider>()->SetRadius(2.0f);
    EXPECT_NEAR(topAt(0), 3.0f, 1e-3f);
    EXPECT_NEAR(topAt(10), 2.0f, 1e-3f);

    DestroySingleObject(ball->GetGameObject());
    DestroySingleObject(ground->GetGameObject());
    EXPECT_EQ(topAt(0), -1.0f);
    EXPECT_EQ(topAt(10), -1.0f);
    MakeBoxBody("Post", Vector3f{10, 0, 0}, Vector3f{1, 3, 1})->SetUseGravity(false);
    MakeGround(Vector3f::zero, Vector3f{1, 1, 1});
    EXPECT_NEAR(topAt(10), 1.5f, 1e-3f);
    EXPECT_NEAR(topAt(0), 0.5f, 1e-3f);
}

TEST_F(ColliderTest, NonFinitePosesAndSizesMakeNoShape)
{
    GameObject* box = MakeObject("Box", Vector3f::zero);
    auto* collider = Add<BoxCollider>(box);
    ClearErrors();
    collider->SetSize(Vector3f{std::nanf(""), 1, 1});
    EXPECT_EQ(collider->GetSize(), Vector3f::one);
    box->Deactivate(0);
    TransformOf(box).SetPosition(Vector3f{INFINITY, 0, 0});
    box->Activate(0);
    EXPECT_EQ(collider->GetShape(), nullptr);
    ASSERT_GE(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Invalid parameter because it was infinity or nan.");
}

// The renderers' library answers with the game object's local bounds; here a game object
// named "Bounded" has them, centred off its origin, and every other has none.
const AABB kFitBounds{Vector3f{1, 2, 3}, Vector3f{0.5f, 1.5f, 2.5f}};

bool BoundsOfBounded(GameObject& gameObject, AABB& localBounds)
{
    if (std::strcmp(gameObject.GetName(), "Bounded") != 0)
        return false;
    localBounds = kFitBounds;
    return true;
}

TEST_F(ColliderTest, AddedCollidersFitTheGameObjectsBoundsAndTheirShapesFollow)
{
    struct Fitted
    {
        Vector3f center;
        // Box: the size; sphere: (radius, 0, 0); capsule: (radius, height, direction);
        // raycast: (length, 0, 0).
        Vector3f size;
    };
    struct Case
    {
        int classID;
        Fitted fitted;
        Fitted defaults;
        // Centre (from the game object's position) and half size of the live shape's world
        // bounds after the fit, at unit scale.
        Vector3f shapeCentre;
        Vector3f shapeExtents;
    };
    const Case cases[] = {
        {BoxCollider::kClassID, {{1, 2, 3}, {1, 3, 5}}, {{0, 0, 0}, {1, 1, 1}}, {1, 2, 3}, {0.5f, 1.5f, 2.5f}},
        {SphereCollider::kClassID, {{1, 2, 3}, {2.5f, 0, 0}}, {{0, 0, 0}, {0.5f, 0, 0}}, {1, 2, 3}, {2.5f, 2.5f, 2.5f}},
        // Radius from x and z, height from y; the direction stays y. So wide a capsule is a
        // ball.
        {CapsuleCollider::kClassID, {{1, 2, 3}, {2.5f, 3, 1}}, {{0, 0, 0}, {0.5f, 1, 1}}, {1, 2, 3},
         {2.5f, 2.5f, 2.5f}},
        // Half the bounds' height, reaching down from the centre.
        {RaycastCollider::kClassID, {{1, 2, 3}, {1.5f, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {1, 1.25f, 3}, {0, 0.75f, 0}},
    };
    auto read = [](Component* component) -> Fitted {
        if (auto* box = dynamic_cast<BoxCollider*>(component))
            return {box->GetCenter(), box->GetSize()};
        if (auto* sphere = dynamic_cast<SphereCollider*>(component))
            return {sphere->GetCenter(), Vector3f{sphere->GetRadius(), 0, 0}};
        if (auto* capsule = dynamic_cast<CapsuleCollider*>(component))
            return {capsule->GetCenter(), Vector3f{capsule->GetRadius(), capsule->GetHeight(),
                                                   static_cast<float>(capsule->GetDirection())}};
        auto* probe = static_cast<RaycastCollider*>(component);
        return {probe->GetCenter(), Vector3f{probe->GetLength(), 0, 0}};
    };

    Collider::SetFitBoundsHook(&BoundsOfBounded);
    const Vector3f position{10, 0, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        auto* fitted = static_cast<Collider*>(Add(MakeObject("Bounded", position), c.classID));
        const Fitted got = read(fitted);
        EXPECT_EQ(got.center, c.fitted.center);
        EXPECT_EQ(got.size, c.fitted.size);
        // The live shape was re-sized and moved by the setters.
        Vector3f centre, extents;
        fitted->GetBounds(centre, extents);
        EXPECT_LT(Magnitude(centre - (position + c.shapeCentre)), 1e-3f)
            << centre.x << " " << centre.y << " " << centre.z;
        EXPECT_LT(Magnitude(extents - c.shapeExtents), 1e-3f) << extents.x << " " << extents.y << " " << extents.z;

        const Fitted defaults = read(Add(MakeObject("Unbounded", Vector3f::zero), c.classID));
        EXPECT_EQ(defaults.center, c.defaults.center);
        EXPECT_EQ(defaults.size, c.defaults.size);
    }
    Collider::SetFitBoundsHook(nullptr);
}

} // namespace
