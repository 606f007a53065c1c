/*
 * Tests how cloning copies objects: which objects join the copy, where references in the copy
 * point, and when the clones are activated. Two small serialized classes carry the references, and
 * the fixture builds game objects from them and destroys what a test leaves behind. The tests go
 * through CloneObject or InstantiateObject, or call CloneObjectImpl and AwakeClonedObjects
 * separately to look at the state between the two steps. Instantiated components report their IDs
 * to a list shared by the tests, which SetUp must empty first. A last test covers the block
 * arithmetic of MemoryStreamCacher.
 */
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MemoryStreamCacher.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/ForcedFather.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// IDs of instantiated referencing components, in the order they were awoken. The vector is a
// function-local static, so it outlives each test and would carry IDs over if SetUp did not clear
// it.
std::vector<std::int32_t>& AwokenClones()
{
    static std::vector<std::int32_t> awoken;
    return awoken;
}

// A component with references of each cloning kind: plain, kept (0x2) and cleared (0x4).
class ReferencingComponent : public Component
{
    DECLARE_OBJECT_CLASS(ReferencingComponent, Component, 218)
    DECLARE_OBJECT_SERIALIZE()

public:
    ReferencingComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        // Other modes are ignored, so components built directly by a test stay out of the list and
        // an entry proves that a clone was awoken.
        if (mode == AwakeMode::Instantiated)
            AwokenClones().push_back(GetInstanceID());
    }

    // Transferred without flags: it follows the copy when its target is copied too, and otherwise
    // keeps naming the source's target.
    PPtr<Object> m_Target;
    // Keeps naming the original object even when that object has a copy in the same clone.
    PPtr<Object> m_Kept;
    // Comes out of a clone as ID 0, whatever the source names.
    PPtr<Object> m_Cleared;
};

template <class TransferFunction>
void ReferencingComponent::Transfer(TransferFunction& transfer)
{
    // The base's fields go first; without this call they would be missing from everything built on
    // Transfer, the clone included.
    Super::Transfer(transfer);
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Kept, "m_Kept", 0x2);
    transfer.Transfer(m_Cleared, "m_Cleared", 0x4);
}

// An asset with a reference of its own.
class ReferencingAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(ReferencingAsset, NamedObject, 219)
    DECLARE_OBJECT_SERIALIZE()

public:
    ReferencingAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    PPtr<Object> m_Texture;
};

template <class TransferFunction>
void ReferencingAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
}
} // namespace

IMPLEMENT_OBJECT_CLASS(ReferencingComponent)
IMPLEMENT_OBJECT_SERIALIZE(ReferencingComponent)
IMPLEMENT_OBJECT_CLASS(ReferencingAsset)
IMPLEMENT_OBJECT_SERIALIZE(ReferencingAsset)

namespace
{
// The initializer runs once during static initialization, so both classes are hooked before a test
// body can create objects of them.
const bool gCloneTestClassesHooked = [] {
    RegisterClassCallbacks(ReferencingComponent::kClassID, &ReferencingComponent::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ReferencingAsset::kClassID, &ReferencingAsset::RegisterClass, nullptr, nullptr);
    return true;
}();

class CloneTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        (void)gCloneTestClassesHooked;
        AwokenClones().clear();
    }
    void TearDown() override
    {
        // Everything made here is a game object or an asset; clones included.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjectPointers(GameObject::kClassID, &objects);
        for (Object* object : objects)
        {
            if (FindLoadedObjectByInstanceID(object->GetInstanceID()) == object)
                DestroySingleObject(object);
        }
        // The vector still holds the game object pointers of the first pass, so it is emptied
        // before the assets are gathered for theirs.
        objects.clear();
        Object::FindAllDerivedObjectPointers(ReferencingAsset::kClassID, &objects);
        for (Object* object : objects)
            DestroySingleObject(object);
        gFrameBlockAllocator.Reset();
        SceneTest::TearDown();
    }

    // Builds a game object with its transform first, then a recording and a referencing component.
    // Each call thus adds four objects, a count the expected table sizes rest on, and tests also
    // rely on the transform sitting at index 0. A null parent leaves the new object a root.
    Transform* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject =
            CreateGameObjectWith(name, {Transform::kClassID, RecordingComponent::kClassID, ReferencingComponent::kClassID});
        Transform* transform = gameObject->QueryComponent<Transform>();
        transform->Reset();
        if (parent != nullptr)
            transform->SetParent(parent);
        return transform;
    }

    static ReferencingComponent* References(Transform* transform)
    {
        return transform->GetGameObject()->QueryComponent<ReferencingComponent>();
    }
};
} // namespace

TEST_F(CloneTest, APlainObjectIsCopiedAloneWithItsReferencesUnchanged)
{
    ReferencingAsset* texture =
        static_cast<ReferencingAsset*>(CreateObjectOfClass(ReferencingAsset::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ReferencingAsset* material =
        static_cast<ReferencingAsset*>(CreateObjectOfClass(ReferencingAsset::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    material->SetName("Material");
    material->m_Texture = texture;
    material->SetHideFlags(1);

    // Counting the assets before and after shows that only the material was copied: a copied
    // texture would make the difference two instead of one.
    std::vector<std::int32_t> before;
    Object::FindAllDerivedObjects(ReferencingAsset::kClassID, &before);
    Object* clone = CloneObject(*material);
    ASSERT_NE(clone, nullptr);
    std::vector<std::int32_t> after;
    Object::FindAllDerivedObjects(ReferencingAsset::kClassID, &after);
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(clone, material);
    EXPECT_LT(clone->GetInstanceID(), 0);
    EXPECT_STREQ(clone->GetName(), "Material(Clone)");
    EXPECT_STREQ(material->GetName(), "Material");
    EXPECT_EQ(static_cast<ReferencingAsset*>(clone)->m_Texture.GetInstanceID(), texture->GetInstanceID());
    // The source's flags were set to 1 above, so 0 shows that hide flags do not carry over to a
    // clone.
    EXPECT_EQ(clone->GetHideFlags(), 0);

    // A clone of a clone carries the suffix twice.
    EXPECT_STREQ(CloneObject(*clone)->GetName(), "Material(Clone)(Clone)");
}

TEST_F(CloneTest, CloningAChildCopiesItsSubtreeAsANewRoot)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    Transform* sibling = Make("Sibling", root);
    Transform* leafA = Make("LeafA", child);
    Transform* leafB = Make("LeafB", child);
    (void)sibling;
    // All three reference kinds name the same object inside the copied set, so any difference in
    // the copy comes from the transfer flags alone.
    References(leafA)->m_Target = leafB->GetGameObject();
    References(leafA)->m_Kept = leafB->GetGameObject();
    References(leafA)->m_Cleared = leafB->GetGameObject();
    // Points upwards, out of the subtree being cloned, so there is no copy for it to follow.
    References(child)->m_Target = root->GetGameObject();

    const int transformsBefore = Transform::GetLiveTransformCount();
    Object* clone = CloneObject(*child->GetGameObject());
    ASSERT_NE(clone, nullptr);
    GameObject* copy = static_cast<GameObject*>(clone);
    // Child, LeafA and LeafB are copied; Root and Sibling are not.
    EXPECT_EQ(Transform::GetLiveTransformCount(), transformsBefore + 3);
    EXPECT_STREQ(copy->GetName(), "Child(Clone)");
    Transform* copyTransform = copy->QueryComponent<Transform>();
    EXPECT_EQ(copyTransform->GetParent(), nullptr);
    ASSERT_EQ(copyTransform->GetChildCount(), 2);
    Transform* copyA = copyTransform->GetChild(0);
    Transform* copyB = copyTransform->GetChild(1);
    EXPECT_STREQ(copyA->GetName(), "LeafA");
    EXPECT_STREQ(copyB->GetName(), "LeafB");
    EXPECT_NE(copyA, leafA);
    EXPECT_EQ(copyA->GetParent(), copyTransform);
    // The copy does not join the source's parent: Root still has just Child and Sibling.
    EXPECT_EQ(root->GetChildCount(), 2);

    // Inside the copied set references follow the copies; outside ones stay.
    EXPECT_EQ(References(copyA)->m_Target.GetInstanceID(), copyB->GetGameObject()->GetInstanceID());
    EXPECT_EQ(References(copyA)->m_Kept.GetInstanceID(), leafB->GetGameObject()->GetInstanceID());
    EXPECT_EQ(References(copyA)->m_Cleared.GetInstanceID(), 0);
    EXPECT_EQ(References(copyTransform)->m_Target.GetInstanceID(), root->GetGameObject()->GetInstanceID());
    // The component order survives the copy, so the transform is still the first entry.
    EXPECT_EQ(copyA->GetGameObject()->GetComponentAtIndex(0), copyA);
}

// Enough objects that the copy's table of clones splits into hundreds of stretches of IDs: every
// reference is found in its own stretch, and one outside the copy in none.
TEST_F(CloneTest, EveryReferenceOfALargeCopyFindsItsOwnCopy)
{
    // With the root this makes 601 game objects of four objects each, 2404 in all to be copied.
    constexpr int kChildren = 600;
    ReferencingAsset* outside =
        static_cast<ReferencingAsset*>(CreateObjectOfClass(ReferencingAsset::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    Transform* root = Make("Root");
    std::vector<Transform*> children;
    for (int i = 0; i < kChildren; ++i)
        children.push_back(Make(std::to_string(i).c_str(), root));
    // Each child names the next one; the last names an asset outside the copy.
    for (int i = 0; i < kChildren; ++i)
        References(children[i])->m_Target =
            i + 1 < kChildren ? static_cast<Object*>(children[i + 1]->GetGameObject()) : outside;

    // The root is cloned after the references are set, since a clone takes the values its source
    // has at that moment.
    auto* copy = static_cast<GameObject*>(CloneObject(*root->GetGameObject()));
    ASSERT_NE(copy, nullptr);
    Transform* copyRoot = copy->QueryComponent<Transform>();
    ASSERT_EQ(copyRoot->GetChildCount(), kChildren);
    for (int i = 0; i < kChildren; ++i)
    {
        Transform* copyChild = copyRoot->GetChild(i);
        ASSERT_NE(copyChild, nullptr);
        EXPECT_NE(copyChild, children[i]);
        EXPECT_EQ(copyChild->GetParent(), copyRoot) << i;
        EXPECT_EQ(copyChild->GetGameObject()->GetComponentAtIndex(0), copyChild) << i;
        // The copy of child 0 must name the copy of child 1, and so on up to the copy of child
        // 598, which names that of child 599. The copy of child 599 names the asset itself.
        const std::int32_t target = References(copyChild)->m_Target.GetInstanceID();
        if (i + 1 < kChildren)
            EXPECT_EQ(target, copyRoot->GetChild(i + 1)->GetGameObject()->GetInstanceID()) << i;
        else
            EXPECT_EQ(target, outside->GetInstanceID());
    }
}

// A component cannot be copied alone: its whole game object is cloned and the matching component
// of the copy is returned. The name suffix therefore shows on the game object.
TEST_F(CloneTest, CloningAComponentReturnsItsCopyOnACopiedGameObject)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    RecordingComponent* recorder = child->GetGameObject()->QueryComponent<RecordingComponent>();
    Object* clone = CloneObject(*recorder);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->IsDerivedFrom(RecordingComponent::kClassID));
    RecordingComponent* copy = static_cast<RecordingComponent*>(clone);
    GameObject* copyGameObject = copy->GetGameObject();
    ASSERT_NE(copyGameObject, nullptr);
    EXPECT_NE(copyGameObject, child->GetGameObject());
    EXPECT_STREQ(copyGameObject->GetName(), "Child(Clone)");
    EXPECT_EQ(copyGameObject->QueryComponent<Transform>()->GetParent(), nullptr);
    // Clones are activated with mode 1.
    EXPECT_EQ(copy->activations, std::vector<int>{1});
}

TEST_F(CloneTest, ClonesAreInactiveUntilAwokenInAscendingSourceOrder)
{
    Transform* root = Make("Root");
    Make("Child", root);
    // The source is deactivated and given hide flags before cloning, so the active state and the
    // zero flags expected of the copy further down cannot have come from it.
    root->GetGameObject()->Deactivate(0);
    root->GetGameObject()->SetHideFlags(5);

    // The table pairs each source ID with the ID of its clone. CloneObjectImpl fills it and
    // AwakeClonedObjects reads it, so the same table must go to both, in that order.
    CloneRemapTable table = MakeCloneRemapTable();
    Object* clone = CloneObjectImpl(*root->GetGameObject(), table);
    ASSERT_NE(clone, nullptr);
    GameObject* copy = static_cast<GameObject*>(clone);
    EXPECT_FALSE(copy->IsActive());
    EXPECT_FALSE(copy->GetActiveListNode().IsInList());
    // Two game objects with three components each give 2 * 4 = 8 pairs.
    ASSERT_EQ(table.size(), 8u);
    // Pairs compare by their first member, so a sorted table is in ascending order of source IDs.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    EXPECT_TRUE(AwokenClones().empty());

    AwakeClonedObjects(table);
    EXPECT_TRUE(copy->IsActive());
    EXPECT_TRUE(copy->GetActiveListNode().IsInList());
    EXPECT_EQ(copy->GetHideFlags(), 0);
    // The referencing components were awoken in the order of their sources' IDs.
    std::vector<std::int32_t> sourcesOfAwoken;
    // Translates each awoken clone back to its source by searching the table's second members. The
    // awakening order is kept, so the result is sorted only if the clones were awoken in source
    // order.
    for (std::int32_t cloneID : AwokenClones())
    {
        for (const auto& entry : table)
            if (entry.second == cloneID)
                sourcesOfAwoken.push_back(entry.first);
    }
    EXPECT_EQ(sourcesOfAwoken.size(), 2u);
    EXPECT_TRUE(std::is_sorted(sourcesOfAwoken.begin(), sourcesOfAwoken.end()));
}

TEST_F(CloneTest, InstantiatePlacesTheCopyInWorldSpace)
{
    Transform* root = Make("Root");
    Transform* child = Make("Child", root);
    // A parent that moves, turns and scales tells world from local placement. Taken as local to
    // this root, (1, 2, 3) would end up at a world y of 4, because the turn about y leaves y alone
    // and the scale doubles it.
    root->SetLocalTRS({10, 0, 0}, AxisAngleToQuaternion({0, 1, 0}, 1.0f), {2, 2, 2});
    const Quaternionf rotation = AxisAngleToQuaternion({1, 0, 0}, 0.5f);
    Object* clone = InstantiateObject(*child, {1, 2, 3}, rotation);
    ASSERT_NE(clone, nullptr);
    Transform* copy = static_cast<Transform*>(clone);
    const Vector3f position = copy->GetPosition();
    EXPECT_NEAR(position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(position.z, 3.0f, 1e-4f);
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1
    // and its absolute value is compared.
    EXPECT_NEAR(std::fabs(Dot(copy->GetRotation(), rotation)), 1.0f, 1e-4f);
    EXPECT_STREQ(copy->GetName(), "Child(Clone)");
}

TEST_F(CloneTest, ADamagedHierarchyIsCollectedOnce)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    // A names B as its father although B is A's child: a loop of fathers.
    ForceFather(*a, *b);
    b->CheckConsistency();

    CloneCollection collected = MakeCloneCollection();
    CollectObjectsToClone(*a, collected);
    std::vector<std::int32_t> sorted(collected.begin(), collected.end());
    std::sort(sorted.begin(), sorted.end());
    // adjacent_find sees only neighbouring duplicates, hence the sorted copy. Together with the
    // count of 8, four IDs for each of the two game objects, this shows that each object was
    // collected exactly once.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(collected.size(), 8u);
}

TEST(MemoryStreamCacher, BlocksComeFromTheAllocatorAndGoBackLastFirst)
{
    CountingAllocator allocator;
    {
        // The inner scope destroys the stream before the allocator's counts are compared, so the
        // blocks it still held are counted as returned.
        MemoryStreamCacher stream(allocator, 4);
        std::uint8_t* begin;
        std::uint8_t* readEnd;
        std::uint8_t* end;
        // Locking block 2 of an empty stream creates blocks 0 to 2. Nothing has been written yet,
        // so the readable part is empty although the block spans 256 bytes.
        stream.LockBlock(2, begin, readEnd, end, false);
        EXPECT_EQ(stream.GetBlockCount(), 3u);
        EXPECT_EQ(end - begin, 256);
        EXPECT_EQ(readEnd, begin);
        stream.UnlockBlock(2);

        std::uint8_t bytes[600];
        for (int i = 0; i < 600; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        // Bytes 100 to 699 are written, which crosses the block borders at 256 and 512 and so
        // touches three blocks.
        stream.DirectWrite(bytes, 100, 600);
        // The block count is size / 256 + 1: 700 gives 2 + 1 = 3, and the 256 set further down
        // gives 1 + 1 = 2.
        stream.SetSize(700);
        // A size that is a multiple of 256 still gets one block more.
        EXPECT_EQ(stream.GetBlockCount(), 3u);
        std::uint8_t back[600] = {};
        stream.DirectRead(back, 100, 600);
        EXPECT_EQ(std::memcmp(bytes, back, 600), 0);
        stream.LockBlock(2, begin, readEnd, end, true);
        // Block 2 starts at byte 512, so only 188 of its 256 bytes lie within the size of 700.
        EXPECT_EQ(readEnd - begin, 700 - 512);
        stream.UnlockBlock(2);
        EXPECT_EQ(stream.GetLockedBlockCount(), 0);
        stream.SetSize(256);
        EXPECT_EQ(stream.GetBlockCount(), 2u);
        EXPECT_EQ(stream.GetPathName(), "MemoryStream");
    }
    EXPECT_EQ(allocator.allocations, allocator.deallocations);
}
