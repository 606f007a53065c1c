/*
 * Checks how a renderer moves between the changed list and the Scene, and what it keeps: bounds,
 * layer, lightmap index, materials and serialized fields. Enabling or activating only queues a
 * renderer, and UpdateChangedRenderers registers it, so the tests call that wherever they need it
 * in the Scene. Leaving needs no such call.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Pipeline.h"
#include "Runtime/RenderRegistry/RendererVisibilityListener.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestCamera.h"

#include <string>
#include <vector>

namespace
{
using RendererTest = RendererSceneTest;

bool IsRegistered(TestBoxRenderer* renderer)
{
    return renderer->GetSceneNode().IsRegistered();
}
} // namespace

// Destroys the renderer it listens to when told it became visible, as a script run by an
// animation event may.
struct DestroyingListener final : RendererVisibilityListener
{
    Object* renderer = nullptr;
    // Counts the destruction notices; exactly one is expected, even though the renderer dies
    // inside its own callback.
    int forgotten = 0;
    void OnRendererBecameVisible() override { DestroySingleObject(renderer); }
    void OnRendererBecameInvisible() override {}
    void OnRendererDestroyed(Object&) override { ++forgotten; }
};

TEST_F(RendererTest, ARendererDestroyedByItsVisibilityListenerIsLeftAlone)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    // Kept beforehand, because the pointer dangles once BecameVisible has returned.
    const int id = box->GetInstanceID();
    DestroyingListener listener;
    listener.renderer = box;
    box->SetVisibilityListener(&listener);
    box->BecameVisible();
    EXPECT_EQ(FindLoadedObjectByInstanceID(id), nullptr);
    EXPECT_EQ(listener.forgotten, 1);
}

TEST_F(RendererTest, JoiningTheSceneWaitsForTheUpdateWhileLeavingIsImmediate)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    EXPECT_FALSE(IsRegistered(box));
    EXPECT_TRUE(box->IsInChangedList());
    UpdateChangedRenderers();
    EXPECT_TRUE(IsRegistered(box));
    EXPECT_FALSE(box->IsInChangedList());

    box->SetEnabled(false);
    EXPECT_FALSE(IsRegistered(box));
    // Disabling must not queue the renderer either, or the next update would handle it again.
    EXPECT_FALSE(box->IsInChangedList());

    // Enabled while the game object is inactive: stays out until it is activated.
    box->GetGameObject()->Deactivate(0);
    box->SetEnabled(true);
    UpdateChangedRenderers();
    EXPECT_FALSE(IsRegistered(box));
    box->GetGameObject()->Activate(0);
    // Activation, like enabling, only queues; the update that follows does the registering.
    EXPECT_FALSE(IsRegistered(box));
    UpdateChangedRenderers();
    EXPECT_TRUE(IsRegistered(box));

    box->SetRenderable(false);
    EXPECT_FALSE(IsRegistered(box));
    box->GetGameObject()->Deactivate(0);
    EXPECT_FALSE(IsRegistered(box));
    // Deactivating a renderer that has already left must not put it back in the queue.
    EXPECT_EQ(GetChangedRendererCount(), 0);
}

TEST_F(RendererTest, ATransformChangeRefreshesRegisteredBoundsAtOnceAndQueuedOnesAtTheUpdate)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    UpdateChangedRenderers();
    box->GetTransform()->SetPosition(Vector3f{4.0f, 0.0f, 0.0f});
    EXPECT_EQ(box->GetSceneNode().worldBounds.m_Center, (Vector3f{4.0f, 0.0f, 0.0f}));

    // Takes the box out of the Scene and queues it again, so the next move happens while it is
    // unregistered and its bounds are refreshed only by the update.
    box->SetEnabled(false);
    box->SetEnabled(true);
    box->GetTransform()->SetPosition(Vector3f{7.0f, 0.0f, 0.0f});
    EXPECT_FALSE(IsRegistered(box));
    UpdateChangedRenderers();
    EXPECT_EQ(box->GetSceneNode().worldBounds.m_Center, (Vector3f{7.0f, 0.0f, 0.0f}));

    box->GetGameObject()->SetLayer(9);
    // The layer of a registered renderer reaches its scene node at once, without another update.
    EXPECT_EQ(box->GetSceneNode().layer, 9);
}

TEST_F(RendererTest, LightmapIndexStoresNoneForMinusOneAndOutOfRangeValues)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f::zero);
    struct Case
    {
        int set;
        int stored;
        int get;
        bool logs;
    };
    // The stored value 255 stands for none and reads back as -1, so 254 is the largest usable
    // index. Negative values become none silently, while 255 and above become none with a message.
    const Case cases[] = {
        {7, 7, 7, false}, {254, 254, 254, false}, {-1, 255, -1, false}, {300, 255, -1, true}, {255, 255, -1, true},
        {-5, 255, -1, false},
    };
    for (const Case& c : cases)
    {
        Messages().clear();
        box->SetLightmapIndex(c.set);
        EXPECT_EQ(box->m_LightmapIndex, c.stored) << c.set;
        EXPECT_EQ(box->GetLightmapIndex(), c.get) << c.set;
        EXPECT_EQ(Messages(), c.logs ? std::vector<std::string>{"Lightmap index must be less than 256"}
                                     : std::vector<std::string>{})
            << c.set;
    }
}

TEST_F(RendererTest, ObjectBoundsComeFromARenderableRendererEvenWhenDisabled)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{1.0f, 2.0f, 3.0f});
    box->GetTransform()->SetLocalScale(Vector3f{2.0f, 2.0f, 2.0f});
    box->SetEnabled(false);
    AABB bounds;
    ASSERT_TRUE(GetObjectWorldBounds(*box->GetGameObject(), bounds));
    EXPECT_EQ(bounds.m_Center, (Vector3f{1.0f, 2.0f, 3.0f}));
    // The half size of 0.5 times the scale of 2 gives 1; the local bounds below ignore the scale
    // and stay at 0.5.
    EXPECT_EQ(bounds.m_Extent, (Vector3f{1.0f, 1.0f, 1.0f}));
    ASSERT_TRUE(GetObjectLocalBounds(*box->GetGameObject(), bounds));
    EXPECT_EQ(bounds.m_Extent, (Vector3f{0.5f, 0.5f, 0.5f}));

    box->SetRenderable(false);
    EXPECT_FALSE(GetObjectWorldBounds(*box->GetGameObject(), bounds));
    // On failure the output is reset, so the local bounds from the previous call do not linger.
    EXPECT_EQ(bounds, AABB{});
}

TEST_F(RendererTest, MaterialListStartsWithOneEntryAndResizesExactly)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f::zero);
    EXPECT_EQ(box->GetMaterialCount(), 1);
    // Grows, shrinks, empties and grows again. Capacity must equal the count each time, which a
    // plain vector resize does not give when shrinking.
    for (int count : {5, 2, 0, 3})
    {
        box->SetMaterialCount(count);
        EXPECT_EQ(box->GetMaterialCount(), count);
        EXPECT_EQ(box->GetMaterials().capacity(), static_cast<std::size_t>(count));
    }
}

TEST_F(RendererTest, SerializedFormListsTheFieldsInStoredOrder)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f::zero);
    TypeTree tree;
    BuildTypeTree(*box, tree, 0);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.children)
        names.push_back(child.m_Name + ":" + child.typeName);
    // Compares names, types and order together, so reordering, renaming or retyping a field fails
    // here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:bool", "m_CastShadows:bool",
                                               "m_ReceiveShadows:bool", "m_LightmapIndex:UInt8", "m_Materials:vector",
                                               "m_LightmapTilingOffset:Vector4f"}));

    TypeTree withoutReferences;
    // The same renderer built with 2 instead of 0 must leave out the material list.
    BuildTypeTree(*box, withoutReferences, 2);
    for (const TypeTree& child : withoutReferences.children)
        EXPECT_NE(child.m_Name, "m_Materials");
}

TEST(PipelineClassesTest, AreRegisteredWithTheirBases)
{
    // This test does not use the fixture, so it has to register the classes itself before looking
    // them up.
    EnsureCameraTestClasses();
    struct Case
    {
        const char* name;
        int classID;
        int baseID;
    };
    // Each class must be found by name under its ID and derive from the given base: 3 for
    // PipelineManager, 2 for the others.
    const Case cases[] = {{"Filter", 16, 2}, {"Pipeline", 17, 2}, {"Renderer", 25, 2}, {"PipelineManager", 31, 3}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ClassIDFromName(c.name), c.classID);
        EXPECT_TRUE(Object::IsDerivedFromClassID(c.classID, c.baseID)) << c.name;
    }
}
