/*
 * Builds small trees of real game objects, changes one transform and checks what follows: poses,
 * scale classes, notifications, path lookups, repaired data, the serialized layout and teardown.
 * Notifications are read from the log behind ReceivedMessages(), which recording components fill.
 * Building a tree also writes to that log, so a test clears it just before the change it measures.
 * Hierarchies that SetParent would not produce, such as cycles or a father that does not list its
 * child, are made with ForceFather and then settled by CheckConsistency. Objects are remembered by
 * instance ID, because destroying one can take others with it.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManagerSeam.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/ForcedFather.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class TransformTest : public SceneTest
{
protected:
    // A run-time game object with a transform (reset to the defaults) and, when asked, a
    // component that records "OnTransformChanged".
    Transform* Make(const char* name, Transform* parent = nullptr, bool listening = false)
    {
        GameObject* gameObject = CreateGameObjectWith(name, {Transform::kClassID});
        Transform* transform = gameObject->QueryComponent<Transform>();
        transform->Reset();
        if (listening)
        {
            // The recorder is added behind the transform and so becomes component index 1.
            // HierarchyMessagesGoDepthFirstInChildOrder reads the receiver at that index.
            Object* recorder = CreateObjectOfClass(RecordingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered);
            gameObject->AddComponentInternal(static_cast<Component*>(recorder));
        }
        // The recorder is already attached here, so a listening transform also logs its own
        // reparenting. Tests that count masks have to clear the log after building the tree.
        if (parent != nullptr)
            transform->SetParent(parent);
        // Children are recorded too, in order of creation, not just the roots.
        // CyclesFromDataEndEveryWalk relies on that order when it reads m_Roots[1].
        m_Roots.push_back(gameObject->GetInstanceID());
        return transform;
    }

    void TearDown() override
    {
        for (std::int32_t id : m_Roots)
        {
            // The lookup by ID is needed because destroying a parent earlier in this loop, or in
            // the test itself, may already have destroyed this object. A stored pointer would
            // dangle, while a missing ID is simply skipped.
            if (Object* object = FindLoadedObjectByInstanceID(id))
                DestroySingleObject(object);
        }
        SceneTest::TearDown();
    }

    // The masks of "OnTransformChanged" that reached the transform's game object.
    static std::vector<std::intptr_t> MasksFor(Transform* transform)
    {
        std::vector<std::intptr_t> masks;
        GameObject* gameObject = transform->GetGameObject();
        for (const ReceivedMessage& received : ReceivedMessages())
        {
            // The log names the receiving component, not the game object, so a message belongs to
            // the transform when its receiver is one of the components the object has now. Masks
            // keep their order of arrival. Without a recorder the result is empty.
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                if (received.message == "OnTransformChanged" &&
                    received.receiver == gameObject->GetComponentInstanceIDAtIndex(i))
                    masks.push_back(received.data);
            }
        }
        return masks;
    }

    std::vector<std::int32_t> m_Roots;
};

constexpr float kTolerance = 1e-4f;

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = kTolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, which is
    // flat near 1. A tolerance of 1e-4 therefore still accepts a difference of about 1.6 degrees.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, kTolerance);
}

// The angle is in degrees and the axis need not have unit length, since it is normalized here.
Quaternionf Rotation(float x, float y, float z, float degrees)
{
    return AxisAngleToQuaternion(NormalizeVector3({x, y, z}), degrees * kDeg2Rad);
}
} // namespace

TEST_F(TransformTest, ARootsWorldValuesAreItsLocalValues)
{
    Transform* root = Make("Root");
    root->SetLocalTRS({1, 2, 3}, Rotation(0, 1, 0, 30), {2, 2, 2});
    ExpectNear(root->GetPosition(), {1, 2, 3});
    ExpectSameRotation(root->GetRotation(), Rotation(0, 1, 0, 30));
    EXPECT_EQ(&root->GetRoot(), root);
    EXPECT_EQ(root->GetDepth(), 0);
    // A transform counts as a child of itself, while null is nobody's parent, not even a root's.
    EXPECT_TRUE(root->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(nullptr));
    EXPECT_EQ(root->GetParent(), nullptr);
}

TEST_F(TransformTest, WorldValuesCombineEveryAncestorsScaleRotationAndPosition)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* grandchild = Make("Grandchild", child);
    root->SetLocalTRS({1, 0, 0}, Rotation(0, 0, 1, 90), {2, 2, 2});
    child->SetLocalTRS({0, 3, 0}, Rotation(1, 0, 0, 45), {1, 2, 3});
    grandchild->SetLocalTRS({1, 1, 1}, Rotation(0, 1, 0, -60), {0.5f, 0.5f, 0.5f});

    // Each level: scale, rotate (through the rotation matrix), translate.
    const auto apply = [](const Transform* t, const Vector3f& p) {
        const Vector3f s = t->GetLocalScale();
        return RotateVectorByQuat(t->GetLocalRotation(), Vector3f{p.x * s.x, p.y * s.y, p.z * s.z}) +
               t->GetLocalPosition();
    };
    // The grandchild's position starts from its local position, because its own scale and rotation
    // do not move its origin. (1, 1, 1) becomes about (1, 2.29, 3.54) in the root's space and
    // (-3.59, 2, 7.07) in the world. TransformPoint below starts one level lower and applies the
    // grandchild's own values as well.
    const Vector3f expected = apply(root, apply(child, grandchild->GetLocalPosition()));
    ExpectNear(grandchild->GetPosition(), expected);
    const Vector3f point{0.3f, -2.0f, 5.0f};
    ExpectNear(grandchild->TransformPoint(point), apply(root, apply(child, apply(grandchild, point))));

    Vector3f position;
    Quaternionf rotation;
    grandchild->GetPositionAndRotation(position, rotation);
    ExpectNear(position, expected);
    // The world rotation is the product of the local rotations with the root leftmost. The scales,
    // although the child's is not uniform, have no part in it.
    ExpectSameRotation(rotation, QuaternionMultiply(root->GetLocalRotation(),
                                                    QuaternionMultiply(child->GetLocalRotation(),
                                                                       grandchild->GetLocalRotation())));

    // The matrices agree with the walks, and the inverse walk undoes them.
    Matrix4x4f localToWorld;
    grandchild->CalculateLocalToWorldMatrix(localToWorld);
    // Comparisons that go through a matrix or an inverse allow 1e-3, ten times the default
    // tolerance, because they chain more rounded operations.
    ExpectNear(localToWorld.MultiplyPoint3(point), grandchild->TransformPoint(point), 1e-3f);
    ExpectNear(grandchild->InverseTransformPoint(grandchild->TransformPoint(point)), point, 1e-3f);
    ExpectNear(grandchild->GetWorldToLocalMatrix().MultiplyPoint3(localToWorld.MultiplyPoint3(point)), point, 1e-3f);
    const Vector3f direction{0, 0, 1};
    ExpectNear(grandchild->InverseTransformDirection(grandchild->TransformDirection(direction)), direction);
    // Depth counts the ancestors, so a root has 0 and the grandchild 2.
    EXPECT_EQ(grandchild->GetDepth(), 2);
    EXPECT_EQ(&grandchild->GetRoot(), root);
    EXPECT_TRUE(grandchild->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(grandchild));
}

TEST_F(TransformTest, ScalesAreClassified)
{
    // The rows pin the borders between classes: 1.00005 still counts as one, equal negative
    // factors are not uniform, and an all-zero scale is reported as both non-uniform and mirrored.
    const struct
    {
        Vector3f scale;
        int scaleClass;
    } cases[] = {{{1, 1, 1}, ScaleClassUnit},
                 {{1, 1, 1.00005f}, ScaleClassUnit},
                 {{2, 2, 2}, ScaleClassUniform},
                 {{-1, -1, -1}, ScaleClassNonUniform | ScaleClassMirrored},
                 {{0, 0, 0}, ScaleClassNonUniform | ScaleClassMirrored},
                 {{1, 2, 3}, ScaleClassNonUniform},
                 {{1, -2, 3}, ScaleClassNonUniform | ScaleClassMirrored}};
    Transform* transform = Make("Scaled");
    for (const auto& c : cases)
    {
        EXPECT_EQ(Transform::ClassifyScale(c.scale), c.scaleClass) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        // The same value goes through the setter as well, so the class stored with a transform has
        // to agree with the static classifier. Reusing one transform also shows that flags of the
        // previous row do not linger.
        transform->SetLocalScale(c.scale);
        EXPECT_EQ(transform->GetScaleClass(), c.scaleClass);
    }
}

TEST_F(TransformTest, TwoMirroredLevelsCancel)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalScale({-1, 1, 1});
    Matrix4x4f matrix;
    EXPECT_EQ(parent->CalculateLocalToWorldMatrix(matrix) & ScaleClassMirrored, ScaleClassMirrored);
    // The child's own scale is still the default, so the mirroring it reports comes from the
    // parent alone. Once both levels flip x, the factors multiply to (-1) * (-1) = 1 and the flag
    // has to vanish.
    EXPECT_EQ(child->CalculateLocalToWorldMatrix(matrix) & ScaleClassMirrored, ScaleClassMirrored);
    child->SetLocalScale({-1, 1, 1});
    EXPECT_EQ(child->CalculateLocalToWorldMatrix(matrix) & ScaleClassMirrored, 0);
    EXPECT_EQ(child->CalculateTRMatrixAndScaleType(matrix) & ScaleClassMirrored, 0);
}

TEST_F(TransformTest, InvertingAZeroScaleGivesZeroInsteadOfDividing)
{
    Transform* flat = Make("Flat");
    flat->SetLocalScale({0, 1, 1});
    // The zero factor turns x into 0, where 5 / 0 would give infinity. The other axes have scale 1
    // and there is no rotation or offset, so the results can be compared exactly.
    const Vector3f local = flat->InverseTransformPoint({5, 6, 7});
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 6.0f);
    EXPECT_EQ(local.z, 7.0f);
}

TEST_F(TransformTest, SetParentRefusesCyclesAndKeepsTheWorldPose)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root, true);
    Transform* grandchild = Make("Grandchild", child);
    // A refused call returns false and must leave both ends alone: the root still has no parent
    // and still lists its one child. Accepting the grandchild as parent would close a loop.
    EXPECT_FALSE(root->SetParent(root));
    EXPECT_FALSE(root->SetParent(grandchild));
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetChildCount(), 1);

    // The child's local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved to (1, 2,
    // 1) in the world. Detaching has to write that world position into the local one.
    root->SetLocalTRS({1, 2, 3}, Rotation(0, 1, 0, 90), {2, 3, 4});
    child->SetLocalTRS({1, 0, 0}, Rotation(1, 0, 0, 30), {1, 1, 1});
    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    // Make and both SetLocalTRS calls have already notified the child's recorder. Without this the
    // exact mask list below would contain their messages too.
    ReceivedMessages().clear();
    EXPECT_TRUE(child->SetParent(nullptr));
    ExpectNear(child->GetPosition(), position);
    ExpectSameRotation(child->GetRotation(), rotation);
    EXPECT_EQ(root->GetChildCount(), 0);
    // Rotation, position, then scale; the child of the moved transform sees bit 1 added.
    EXPECT_EQ(MasksFor(child), (std::vector<std::intptr_t>{2, 1, 11}));

    // Setting the same parent again moves the transform to the end of the list.
    Transform* second = Make("Second", root);
    // The list goes from [second] to [second, child] here, to [child, second] with the next call,
    // and back to [second, child] when the child is set once more.
    child->SetParent(root);
    second->SetParent(root);
    EXPECT_EQ(root->GetChild(0), child);
    EXPECT_EQ(root->GetChild(1), second);
    child->SetParent(root);
    EXPECT_EQ(root->GetChild(1), child);
}

TEST_F(TransformTest, BecomingARootKeepsTheLossyScale)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalScale({2, 3, 4});
    child->SetLocalScale({0.5f, 2.0f, 1.0f});
    // Without rotations the lossy scale is the product per axis: 2 * 0.5 = 1, 3 * 2 = 6 and 4 * 1
    // = 4. Detaching makes this product the local scale, so the object keeps its size.
    const Vector3f lossy = child->GetWorldScaleLossy();
    ExpectNear(lossy, {1, 6, 4});
    child->SetParent(nullptr);
    ExpectNear(child->GetLocalScale(), lossy);
}

TEST_F(TransformTest, ChangesReachDescendantsWithThePositionBit)
{
    Transform* root = Make("Root", nullptr, true);
    Transform* child = Make("Child", root, true);
    Transform* grandchild = Make("Grandchild", child, true);
    Transform* quiet = Make("Quiet", root);
    ReceivedMessages().clear();
    // The rotated transform itself gets 2. A descendant also moves when its ancestor turns, so it
    // gets 2 | 1 = 3, and the parent above hears nothing.
    child->SetLocalRotation(Rotation(0, 1, 0, 10));
    EXPECT_TRUE(MasksFor(root).empty());
    EXPECT_EQ(MasksFor(child), std::vector<std::intptr_t>{2});
    EXPECT_EQ(MasksFor(grandchild), std::vector<std::intptr_t>{3});
    EXPECT_TRUE(MasksFor(quiet).empty());

    ReceivedMessages().clear();
    root->SetLocalScale({2, 2, 2});
    // A scale change is announced as 11, which already contains bit 1. Adding the position bit for
    // descendants changes nothing, so root and grandchild receive the same mask.
    EXPECT_EQ(MasksFor(root), std::vector<std::intptr_t>{11});
    EXPECT_EQ(MasksFor(grandchild), std::vector<std::intptr_t>{11});
}

TEST_F(TransformTest, FindRelativeWalksNamesAndDotDot)
{
    Transform* root = Make("Root");
    Transform* a1 = Make("A", root);
    Transform* a2 = Make("A", root);
    Transform* b = Make("B", a2);
    Transform* dot = Make(".", root);
    Transform* dotChild = Make("C", dot);
    Make("Ab", root);

    EXPECT_EQ(root->FindRelative("A"), a1);
    // Only the first child called "A" is searched further.
    EXPECT_EQ(root->FindRelative("A/B"), nullptr);
    EXPECT_EQ(a2->FindRelative("B"), b);
    EXPECT_EQ(b->FindRelative(".."), a2);
    // Two steps up from B reach the root, and the search then goes down again by name. It finds
    // the first A in child order, not the A that B came from.
    EXPECT_EQ(b->FindRelative("../../A"), a1);
    // Stepping above a root ends the search with null, whether or not more of the path follows.
    EXPECT_EQ(root->FindRelative(".."), nullptr);
    EXPECT_EQ(root->FindRelative("../A"), nullptr);
    // A single dot is an ordinary name here and not the current transform, so it matches the child
    // that is called ".".
    EXPECT_EQ(root->FindRelative("./C"), dotChild);
    // The trailing slash asks for one more level, so finding "Ab" is not enough. The lookup after
    // this one shows that case matters.
    EXPECT_EQ(root->FindRelative("Ab/"), nullptr);
    EXPECT_EQ(root->FindRelative("a"), nullptr);
    (void)a1;
}

TEST_F(TransformTest, AbsolutePathsStartAtActiveGameObjects)
{
    Transform* root = Make("Top");
    Transform* nestedTop = Make("Top", root);
    Transform* leaf = Make("Leaf", nestedTop);
    (void)leaf;
    Transform* rootLeaf = Make("RootLeaf", root);

    EXPECT_EQ(FindTransformByAbsolutePath("/Top"), root);
    EXPECT_EQ(FindTransformByAbsolutePath("/Top/RootLeaf"), rootLeaf);
    // With a leading "/" the nested "Top" does not start a path.
    EXPECT_EQ(FindTransformByAbsolutePath("/Top/Leaf"), nullptr);
    // Without it, any active game object of that name may.
    EXPECT_EQ(FindTransformByAbsolutePath("Top/Leaf"), leaf);
    // Names have to match whole: "To" is a prefix of "Top" and still finds nothing.
    EXPECT_EQ(FindTransformByAbsolutePath("To"), nullptr);
    EXPECT_EQ(FindTransformByAbsolutePath("/"), nullptr);
    // A leading slash makes the relative search an absolute one, so the transform it is called on
    // does not serve as the starting point.
    EXPECT_EQ(root->FindRelative("/Top/RootLeaf"), rootLeaf);
    // After the first "Top/" the remainder is "/Top/RootLeaf", which starts with a slash and is
    // therefore looked up from the top again. That is why the result is the root's RootLeaf,
    // although the nested Top has no such child.
    EXPECT_EQ(FindTransformByAbsolutePath("Top//Top/RootLeaf"), rootLeaf);

    // With the nested Top inactive, the remaining start named "Top" is the root, and that has no
    // child "Leaf".
    nestedTop->GetGameObject()->Deactivate(0);
    EXPECT_EQ(FindTransformByAbsolutePath("Top/Leaf"), nullptr);
}

TEST_F(TransformTest, ConsistencyCheckRepairsLoadedData)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* stranger = Make("Stranger");
    // NaN and infinities in the local values.
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*stranger, bytes);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // After the game object reference (8 bytes): rotation x, position y, scale z.
    std::memcpy(bytes.data() + 8, &nan, 4);
    // The rotation takes 16 bytes and the position 12. Position y thus lies at 8 + 16 + 4 = 28 and
    // scale z at 8 + 16 + 12 + 8 = 44. A change to the serialized field order would make these
    // writes hit other values.
    std::memcpy(bytes.data() + 8 + 16 + 4, &inf, 4);
    std::memcpy(bytes.data() + 8 + 16 + 12 + 8, &nan, 4);
    ReadObjectFromBuffer(*stranger, bytes);
    stranger->CheckConsistency();
    EXPECT_EQ(stranger->GetLocalPosition().y, 0.0f);
    EXPECT_EQ(stranger->GetLocalScale().z, 0.0f);
    // Normalizing a quaternion that contains NaN would spread it to the other components. A length
    // of 1 shows that the bad component was replaced first.
    EXPECT_NEAR(Magnitude(stranger->GetLocalRotation()), 1.0f, kTolerance);

    // A child that names another parent, and a parent that does not list its child.
    ForceFather(*child, *stranger);
    std::string log;
    {
        CapturedOutput captured;
        // The root still lists the child, whose father is now the stranger, so this check drops
        // the entry and logs it. The child's own check then adds it to the stranger's list.
        root->CheckConsistency();
        child->CheckConsistency();
        // The text has to be copied out before the block ends and the capture with it.
        log = captured.Text();
    }
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(stranger->GetChild(0), child);
    EXPECT_EQ(child->GetParent(), stranger);
    // The match stops right before the number that follows "Line: ", so the test does not depend
    // on where the message is raised.
    EXPECT_NE(log.find("CheckConsistency: Transform child has another parent\n \n(Filename: "
                       "..\\..\\Runtime\\Graphics\\Transform Line: "),
              std::string::npos)
        << log;
}

TEST_F(TransformTest, ChildrenCheckedInAnyOrderStayListedOnceInTheirPlaces)
{
    Transform* root = Make("Root");
    std::vector<Transform*> children;
    for (int i = 0; i < 5; ++i)
        children.push_back(Make("Child", root));
    // In order, backwards, and hopping around: each finds itself listed, none is added.
    for (int index : {0, 1, 2, 3, 4, 4, 3, 0, 2, 1, 4, 0})
        children[static_cast<std::size_t>(index)]->CheckConsistency();
    ASSERT_EQ(root->GetChildCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(root->GetChild(i), children[static_cast<std::size_t>(i)]);

    // A transform that names the root without being listed joins the end, once.
    Transform* stranger = Make("Stranger");
    ForceFather(*stranger, *root);
    stranger->CheckConsistency();
    // Checking a listed sibling between the stranger's two checks must not make the stranger look
    // unlisted. Otherwise its second check would append it again and the count would be 7.
    children[2]->CheckConsistency();
    stranger->CheckConsistency();
    ASSERT_EQ(root->GetChildCount(), 6);
    EXPECT_EQ(root->GetChild(5), stranger);
}

TEST_F(TransformTest, ChildrenThatCannotBeLoadedAreDropped)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    // Unloaded the way file objects are: the parent keeps the child's ID.
    child->GetGameObject()->SetIsPersistent(true);
    child->SetIsPersistent(true);
    // As the game object is marked persistent, its transform needs a destroy call of its own. The
    // root's entry stays behind as an ID that no longer resolves, so the count is still 1 until
    // the check runs.
    DestroySingleObject(child->GetGameObject());
    DestroySingleObject(child);
    ASSERT_EQ(root->GetChildCount(), 1);
    std::string log;
    {
        CapturedOutput captured;
        root->CheckConsistency();
        log = captured.Text();
    }
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_NE(log.find("CheckConsistency: Transform child can't be loaded"), std::string::npos) << log;
}

TEST_F(TransformTest, SerializedLayout)
{
    Transform* transform = Make("Tree");
    TypeTree tree;
    BuildTypeTree(*transform, tree, 0);
    EXPECT_EQ(tree.typeName, "Transform");
    const struct
    {
        const char* name;
        const char* type;
        std::uint32_t flags;
    } fields[] = {{"m_GameObject", "PPtr<GameObject>", 0x10061},
                  {"m_LocalRotation", "Quaternionf", 0x800},
                  {"m_LocalPosition", "Vector3f", 0x800},
                  {"m_LocalScale", "Vector3f", 0x800},
                  {"m_Children", "vector", 0x10061},
                  {"m_Father", "PPtr<Transform>", 0x10081}};
    // The count is asserted first because the loop below advances the iterator once per expected
    // field without testing for the end.
    ASSERT_EQ(tree.children.size(), 6u);
    auto node = tree.children.begin();
    for (const auto& field : fields)
    {
        EXPECT_EQ(node->m_Name, field.name);
        EXPECT_EQ(node->typeName, field.type);
        // Just the listed bits are required; a node may carry further ones.
        EXPECT_EQ(node->fieldFlags & field.flags, field.flags) << field.name;
        ++node;
    }
    // The loop cannot notice a surplus bit, so 0x40 is ruled out separately for m_Father, the last
    // field. The 0x10061 of m_GameObject and m_Children does contain that bit.
    EXPECT_EQ(tree.children.back().fieldFlags & 0x40u, 0u);
    const TypeTree* element = FindTypeTreeNode(tree, "m_Children.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeName, "PPtr<Transform>");

    TypeTree binding;
    BuildTypeTree(*transform, binding, 0x2);
    EXPECT_EQ(binding.children.size(), 3u);
}

TEST_F(TransformTest, CyclesFromDataEndEveryWalk)
{
    Transform* a = Make("A");
    Transform* b = Make("B", nullptr, true);
    a->SetParent(b);
    // A names B and B names A; after the checks each lists the other as its child.
    ForceFather(*b, *a);
    a->CheckConsistency();
    b->CheckConsistency();
    ASSERT_EQ(a->GetChild(0), b);
    ASSERT_EQ(b->GetChild(0), a);

    (void)a->GetPosition();
    (void)a->GetWorldToLocalMatrix();
    (void)a->InverseTransformPoint({1, 2, 3});
    // In a loop there is no true depth. The walk is instead bounded by the number of live
    // transforms, which no valid chain of parents can exceed.
    EXPECT_LE(a->GetDepth(), Transform::GetLiveTransformCount());
    EXPECT_FALSE(a->SetParent(b));
    // The path itself is finite, so following it round the loop twice is allowed and ends where it
    // began.
    EXPECT_EQ(a->FindRelative("B/A/B/A"), a);

    ReceivedMessages().clear();
    a->SetLocalPosition({1, 0, 0});
    EXPECT_FALSE(MasksFor(b).empty());
    EXPECT_LE(ReceivedMessages().size(), static_cast<std::size_t>(Transform::GetLiveTransformCount()));

    // Destroying one of them ends too, and leaves the other without a dangling parent.
    DestroySingleObject(a->GetGameObject());
    // B was made second, so m_Roots[1] is its game object. A lists B as a child, and therefore
    // destroying A's object takes B's along.
    EXPECT_EQ(FindLoadedObjectByInstanceID(m_Roots[1]), nullptr);
}

TEST_F(TransformTest, VeryDeepHierarchiesNeedNoDeepStack)
{
    // A walk that called itself once per level would need this many nested stack frames, so the
    // calls below show that position, depth, notification and destruction work without such
    // recursion.
    constexpr int kDepth = 100000;
    std::vector<Transform*> chain;
    chain.reserve(kDepth);
    chain.push_back(Make("Level"));
    for (int i = 1; i < kDepth; ++i)
    {
        // These levels bypass Make and are not in m_Roots. They are freed by destroying the top
        // level, which the live count of 0 at the end confirms.
        GameObject* gameObject = CreateGameObjectWith("Level", {Transform::kClassID});
        Transform* transform = gameObject->QueryComponent<Transform>();
        transform->Reset();
        // As a file would store it: each names its father, each father lists it.
        ForceFather(*transform, *chain.back());
        transform->CheckConsistency();
        chain.push_back(transform);
    }
    chain[0]->SetLocalPosition({1, 0, 0});
    ExpectNear(chain.back()->GetPosition(), {1, 0, 0});
    EXPECT_EQ(chain.back()->GetDepth(), kDepth - 1);
    ExpectNear(chain.back()->InverseTransformPoint({1, 0, 0}), {0, 0, 0});
    chain[0]->SendTransformChanged(kAllTransformChanged);
    DestroySingleObject(chain[0]->GetGameObject());
    EXPECT_EQ(Transform::GetLiveTransformCount(), 0);
}

TEST_F(TransformTest, APersistentTransformTornDownLeavesNoDanglingPointers)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Transform* grandchild = Make("Grandchild", child);
    // Resolved both ways before the middle one goes.
    EXPECT_EQ(grandchild->GetParent(), child);
    // Looking the links up beforehand gives a cached pointer the chance to exist. After the
    // destruction both lookups must return null, while the stored IDs remain.
    EXPECT_EQ(parent->GetChild(0), child);
    const std::int32_t childID = child->GetInstanceID();
    child->SetIsPersistent(true);
    DestroySingleObject(child);

    EXPECT_EQ(grandchild->GetParentInstanceID(), childID);
    EXPECT_EQ(grandchild->GetParent(), nullptr);
    EXPECT_EQ(parent->GetChildInstanceID(0), childID);
    EXPECT_EQ(parent->GetChild(0), nullptr);
    // The walk to the world ends at the missing parent, which leaves the grandchild's own local
    // position.
    ExpectNear(grandchild->GetPosition(), {0, 0, 0});
}

TEST_F(TransformTest, DestroyingAGameObjectTakesItsSubtree)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* second = Make("Second", root);
    Transform* leaf = Make("Leaf", child);
    // The IDs are taken beforehand, since the pointers dangle once the root's object is destroyed.
    // The leaf, two levels down, covers the step beyond direct children.
    const std::int32_t ids[] = {child->GetGameObject()->GetInstanceID(), second->GetGameObject()->GetInstanceID(),
                                leaf->GetGameObject()->GetInstanceID(), leaf->GetInstanceID()};
    Transform* outside = Make("Outside");
    DestroySingleObject(root->GetGameObject());
    for (std::int32_t id : ids)
        EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr) << id;
    EXPECT_EQ(outside->GetChildCount(), 0);
    EXPECT_EQ(Transform::GetLiveTransformCount(), 1);
}

TEST_F(TransformTest, AHandlerThatDestroysPartOfTheHierarchyEndsOnlyThatPart)
{
    Transform* root = Make("Root", nullptr, true);
    Transform* doomed = Make("Doomed", root);
    Transform* below = Make("Below", doomed, true);
    Transform* sibling = Make("Sibling", root, true);
    const std::int32_t doomedID = doomed->GetGameObject()->GetInstanceID();
    doomed->GetGameObject()->AddComponentInternal(static_cast<Component*>(
        CreateObjectOfClass(SelfDestroyingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered)));
    (void)below;

    ReceivedMessages().clear();
    // The notification goes down the tree while Doomed destroys itself and its subtree, which
    // shortens the very child list being walked. The sibling behind it must still be reached, and
    // exactly once.
    root->SetLocalPosition({1, 2, 3});
    EXPECT_EQ(FindLoadedObjectByInstanceID(doomedID), nullptr);
    EXPECT_EQ(MasksFor(root), std::vector<std::intptr_t>{1});
    EXPECT_EQ(MasksFor(sibling), std::vector<std::intptr_t>{1});
    EXPECT_EQ(root->GetChildCount(), 1);

    // The transform being reparented goes in its first notification: SetParent stops.
    Transform* mover = Make("Mover");
    mover->GetGameObject()->AddComponentInternal(static_cast<Component*>(
        CreateObjectOfClass(SelfDestroyingComponent::kClassID, 0, nullptr, ObjectCreationMode::Registered)));
    // The call reports true although the mover no longer exists, so the pointer must not be used
    // afterwards. The root's one child is still the sibling.
    EXPECT_TRUE(mover->SetParent(root));
    EXPECT_EQ(root->GetChildCount(), 1);
}

TEST_F(TransformTest, HierarchyMessagesGoDepthFirstInChildOrder)
{
    Transform* root = Make("Root", nullptr, true);
    Transform* first = Make("First", root, true);
    Transform* second = Make("Second", root, true);
    Transform* below = Make("Below", first, true);
    ReceivedMessages().clear();
    MessageData none;
    root->SendMessageToHierarchy(kLayersChanged, none);
    std::vector<std::int32_t> order;
    for (const ReceivedMessage& received : ReceivedMessages())
        order.push_back(received.receiver);
    const auto recorder = [](Transform* t) { return t->GetGameObject()->GetComponentInstanceIDAtIndex(1); };
    // The first child's subtree comes before the second child, even though Below was created last.
    EXPECT_EQ(order, (std::vector<std::int32_t>{recorder(root), recorder(first), recorder(below), recorder(second)}));

    // A component reaches its own game object's components only.
    ReceivedMessages().clear();
    second->SendMessageToGameObject(kLayersChanged, none);
    // Asserted, not just expected, because the next check indexes the log.
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].receiver, recorder(second));
}
