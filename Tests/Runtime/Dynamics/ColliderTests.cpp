#include "Runtime/BaseClasses/Transform.h"
#include "Tests/Runtime/Dynamics/PhysicsSceneFixture.h"

#include <cmath>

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

} // namespace
