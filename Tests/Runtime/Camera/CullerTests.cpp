/*
 * Exercises camera culling from the plane test up to the messages a renderer receives. The scene
 * tests share one path: boxes are made, UpdateChangedRenderers brings the new ones up to date,
 * then a cull fills a VisibleList with pointers to VisibleRecords. A Culler holds a reference to
 * what it last saw, so later culls by the same Culler depend on earlier ones, and a record lives
 * until its last holder lets go. Tests check this through GetLiveVisibleRecordCount, the reference
 * counts and the message log, which are shared across cullers.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"

#include <algorithm>
#include <string>

namespace
{
// With no rotation the camera looks down -z, so boxes placed at negative z are in front of it.
const Quaternionf kLookForward = Quaternionf::identity;
// Half a turn about y: the camera looks down +z.
const Quaternionf kLookBack = AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 3.14159265f);

using CullerTest = RendererSceneTest;
} // namespace

TEST(FrustumPlaneTest, ABoxIsOutsideOnlyWhenItsNearestCornerIsBehindAPlane)
{
    // x >= -10.
    const Plane left{Vector3f{1.0f, 0.0f, 0.0f}, 10.0f};
    // A box is outside when centreX + 10 + extentX is below zero. For centre -10.5, extent 0.5
    // gives exactly 0 and the box stays, while 0.25 gives -0.25 and it goes. Likewise -100 with
    // extent 89 gives -1, and with 90 gives 0.
    struct Case
    {
        float centreX;
        float extentX;
        bool outside;
    };
    const Case cases[] = {
        {-10.5f, 0.5f, false}, // touches the plane from the inside
        {-10.5f, 0.25f, true},
        {0.0f, 0.5f, false},
        {-100.0f, 89.0f, true},
        {-100.0f, 90.0f, false},
    };
    for (const Case& c : cases)
    {
        // The plane's normal has no y or z part, so these centre and extent values must not affect
        // the result.
        const AABB box{Vector3f{c.centreX, 3.0f, -7.0f}, Vector3f{c.extentX, 1.0f, 1.0f}};
        EXPECT_EQ(IsAABBOutsidePlanes(box, &left, 1), c.outside) << c.centreX << " " << c.extentX;
    }
}

TEST(SortRecordsByAddressTest, PutsAnyOrderOfDistinctRecordsInAddressOrder)
{
    // Orders given as indices into one array of records, so index order is address order.
    const std::vector<std::vector<int>> orders = {
        {},
        {3},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {4, 5, 6, 7, 0, 1, 2, 3},       // Two runs over separate ranges.
        {0, 2, 4, 6, 1, 3, 5, 7},       // Two runs that interleave.
        {7, 6, 5, 4, 3, 2, 1, 0},       // Every record its own run.
        {5, 6, 7, 2, 3, 0, 1, 4},       // An odd number of runs.
        {0, 1, 2, 3, 4, 5, 7, 6},       // A short run at the end.
        {1, 3, 5, 7, 0, 2, 4, 6, 8, 9}, // Runs of unequal length.
    };
    // Ten records cover the highest index used above, 9. Only their addresses matter here, not
    // their contents.
    VisibleRecord records[10];
    // Both buffers are shared by all the orders on purpose: whatever a longer list leaves in them
    // must not disturb the next sort.
    std::vector<RecordRun> runs;
    std::vector<VisibleRecord*> scratch;
    for (const std::vector<int>& order : orders)
    {
        std::vector<VisibleRecord*> list;
        for (int index : order)
            list.push_back(&records[index]);
        std::vector<VisibleRecord*> expected = list;
        std::sort(expected.begin(), expected.end());
        SortRecordsByAddress(list, runs, scratch);
        EXPECT_EQ(list, expected) << "order of " << order.size() << " starting at " << (order.empty() ? -1 : order[0]);
    }
}

TEST_F(CullerTest, KeepsWhatTheFrustumLayerMaskAndLayerDistancesLetThrough)
{
    // Of the boxes without an explicit layer, "front" alone should pass. "aside" is three times as
    // far sideways as it is ahead, and "beyondFar" has a half size of 0.5, so its nearest face at
    // 1001.5 is still past the far plane.
    MakeBox("front", Vector3f{0.0f, 0.0f, -10.0f});
    MakeBox("behind", Vector3f{0.0f, 0.0f, 10.0f});
    MakeBox("aside", Vector3f{30.0f, 0.0f, -10.0f});
    MakeBox("beyondFar", Vector3f{0.0f, 0.0f, -1002.0f});
    MakeBox("layer3Near", Vector3f{0.0f, 0.0f, -40.0f}, 3);
    MakeBox("layer3Far", Vector3f{0.0f, 0.0f, -60.0f}, 3);
    MakeBox("layer0Far", Vector3f{0.0f, 0.0f, -60.0f}, 0);
    UpdateChangedRenderers();

    // Layer 3 culls at 50 units with a far plane of 1000.
    float offsets[32] = {};
    // The entry is an offset added to the far distance: -950 brings 1000 down to 50. Layer 3 then
    // keeps the box at 40 and loses the one at 60, while layer 0, with offset 0, keeps its box at
    // 60.
    offsets[3] = 50.0f - 1000.0f;
    struct Case
    {
        std::uint32_t mask;
        std::vector<std::string> visible;
    };
    const Case cases[] = {
        {~0u, {"front", "layer3Near", "layer0Far"}},
        {1u << 3, {"layer3Near"}},
        {1u << 5, {}},
        {0u, {}},
    };
    // One culler runs through all the cases, so each cull must also release records that the
    // previous mask let through.
    Culler culler;
    VisibleList list;
    for (const Case& c : cases)
    {
        list.clear();
        culler.Cull(CameraMatrix(Vector3f::zero, kLookForward), c.mask, offsets, nullptr, list);
        std::vector<std::string> names = NamesOf(list);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.visible;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "mask " << c.mask;
        // The live count falls from 3 to 1 to 0 as the masks narrow. A record kept from an earlier
        // case would show up here even though the names match.
        EXPECT_EQ(GetLiveVisibleRecordCount(), static_cast<int>(expected.size()));
    }
}

TEST_F(CullerTest, RegularRecordsComeInAscendingAddressOrder)
{
    for (int i = 0; i < 6; ++i)
        MakeBox(("box" + std::to_string(i)).c_str(), Vector3f{static_cast<float>(i) - 3.0f, 0.0f, -10.0f});
    UpdateChangedRenderers();
    Culler culler;
    VisibleList list;
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    ASSERT_EQ(list.size(), 6u);
    // The elements are pointers, so this compares record addresses and not positions or names.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
}

TEST_F(CullerTest, TwoCamerasShareOneRecordAndTheRendererTurnsInvisibleWhenNeitherSeesIt)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    UpdateChangedRenderers();
    Culler first, second;
    VisibleList firstList, secondList;
    const Matrix4x4f seeing = CameraMatrix(Vector3f::zero, kLookForward);
    const Matrix4x4f away = CameraMatrix(Vector3f::zero, kLookBack);

    Cull(first, firstList, seeing);
    Cull(second, secondList, seeing);
    ASSERT_EQ(firstList.size(), 1u);
    ASSERT_EQ(secondList.size(), 1u);
    // Both lists hold the same pointer: the record belongs to the renderer's visibility, not to
    // one camera. Each culler adds one reference, hence the count of 2.
    EXPECT_EQ(firstList[0], secondList[0]);
    EXPECT_EQ(firstList[0]->referenceCount, 2);
    EXPECT_EQ(GetLiveVisibleRecordCount(), 1);
    EXPECT_TRUE(box->IsVisible());

    // A second frame of the same view takes no new reference.
    Cull(first, firstList, seeing);
    EXPECT_EQ(firstList[0]->referenceCount, 2);

    // Looking away gives up only the first culler's reference. The second still holds one, so the
    // box stays visible and no message is sent yet.
    Cull(first, firstList, away);
    EXPECT_TRUE(firstList.empty());
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(secondList[0]->referenceCount, 1);

    Cull(second, secondList, away);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(GetLiveVisibleRecordCount(), 0);
    // Four sightings and losses across two cameras give just two messages, because only the first
    // reference and the last release change visibility.
    EXPECT_EQ(VisibilityLog(), (std::vector<std::string>{"box:OnBecameVisible", "box:OnBecameInvisible"}));
}

TEST_F(CullerTest, AnEmptyLayerMaskReleasesEverythingHeld)
{
    MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    UpdateChangedRenderers();
    Culler culler;
    VisibleList list;
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    ASSERT_EQ(list.size(), 1u);
    // A mask of 0 can match no layer, yet the cull must still let go of the records held from the
    // previous one.
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(culler.GetHeldRecords().empty());
    EXPECT_EQ(VisibilityLog(), (std::vector<std::string>{"box:OnBecameVisible", "box:OnBecameInvisible"}));
}

TEST_F(CullerTest, ARendererThatLeavesTheSceneWhileSeenIsToldOnceAndItsRecordIsDroppedLater)
{
    struct Case
    {
        const char* how;
        bool destroy;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // Disabling leaves at once and says so.
        {"disable", false, {"box:OnBecameVisible", "box:OnBecameInvisible"}},
        // A renderer destroyed while registered leaves through the Scene as well: its
        // record is orphaned, so the camera's later release touches no freed memory.
        {"destroy", true, {"box:OnBecameVisible"}},
    };
    for (const Case& c : cases)
    {
        // The log outlives a case, so it is emptied for the expected messages to be compared from
        // the start.
        VisibilityLog().clear();
        TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
        UpdateChangedRenderers();
        Culler culler;
        VisibleList list;
        Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
        ASSERT_EQ(list.size(), 1u) << c.how;
        // The pointer stays usable after the renderer leaves because the culler still holds its
        // reference. It must not be read after the next cull, which frees the record.
        VisibleRecord* record = list[0];
        if (c.destroy)
            DestroySingleObject(box);
        else
            box->SetEnabled(false);
        EXPECT_EQ(record->flags & VisibleRecord::kOrphaned, VisibleRecord::kOrphaned) << c.how;
        EXPECT_EQ(record->sceneNode, nullptr) << c.how;
        // Orphaning cuts the link to the scene but does not free the record, which waits for its
        // holder.
        EXPECT_EQ(GetLiveVisibleRecordCount(), 1) << c.how;

        Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
        EXPECT_TRUE(list.empty()) << c.how;
        EXPECT_EQ(GetLiveVisibleRecordCount(), 0) << c.how;
        EXPECT_EQ(VisibilityLog(), c.messages) << c.how;
    }
}

TEST_F(CullerTest, WillRenderObjectGoesAfterTheWalkToObjectsThatAskForIt)
{
    MakeBox("plain", Vector3f{-2.0f, 0.0f, -10.0f});
    TestBoxRenderer* asking = MakeBox("asking", Vector3f{2.0f, 0.0f, -10.0f});
    asking->GetGameObject()->QueryComponent<VisibilityRecorder>()->wantsWillRenderObject = true;
    // Called after the flag changes, so that the object's supported messages take the new answer
    // into account.
    asking->GetGameObject()->UpdateSupportedMessages();
    UpdateChangedRenderers();

    Culler culler;
    VisibleList list;
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    // Two OnBecameVisible messages and one OnWillRenderObject; "plain" never asked for the latter.
    ASSERT_EQ(VisibilityLog().size(), 3u);
    // Both became visible during the walk; the message came after it.
    EXPECT_EQ(VisibilityLog().back(), "asking:OnWillRenderObject");
    // A repeat cull of the same view changes no visibility, so only the message sent on each cull
    // remains.
    VisibilityLog().clear();
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    EXPECT_EQ(VisibilityLog(), (std::vector<std::string>{"asking:OnWillRenderObject"}));
}

TEST_F(CullerTest, RecursiveCullingOfOneCameraIsRefusedAndFlushingWhileRenderingWarns)
{
    MakeBox("box", Vector3f{0.0f, 0.0f, -10.0f});
    UpdateChangedRenderers();
    Culler culler;
    VisibleList list, inner;
    const Matrix4x4f seeing = CameraMatrix(Vector3f::zero, kLookForward);
    // The callback runs when the outer cull reports the box visible, and so re-enters the same
    // culler while it is still busy.
    VisibilityRecorder::onMessage = [&](const std::string&) { Cull(culler, inner, seeing); };
    Cull(culler, list, seeing);
    // The callback is static and captures locals by reference, so it has to be removed before they
    // go out of scope.
    VisibilityRecorder::onMessage = nullptr;
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Recursive culling with the same camera is not possible"}));
    // The refused inner cull must leave the rendering count balanced, or later flushes would warn
    // without cause.
    EXPECT_EQ(GetRenderingCount(), 0);

    Messages().clear();
    // Raises the count by hand to imitate a flush in the middle of rendering. The flush warns but
    // still goes ahead, emptying both the culler and the list it filled.
    IncrementRenderingCount();
    FlushAllCullers();
    DecrementRenderingCount();
    EXPECT_TRUE(culler.GetHeldRecords().empty());
    EXPECT_TRUE(list.empty());
    ASSERT_FALSE(Messages().empty());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that ignores the rest of the message.
    EXPECT_EQ(Messages()[0].rfind("Flushing Culler but we havent completed rendering.", 0), 0u);
    EXPECT_EQ(GetLiveVisibleRecordCount(), 0);
}

TEST_F(CullerTest, RecordsFollowTheTransformWithoutScaleAndKeepTheScaleInTheirBox)
{
    TestBoxRenderer* box = MakeBox("box", Vector3f{1.0f, 2.0f, -10.0f});
    box->GetTransform()->SetLocalScale(Vector3f{2.0f, 3.0f, 4.0f});
    UpdateChangedRenderers();
    Culler culler;
    VisibleList list;
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    ASSERT_EQ(list.size(), 1u);
    // The reference stays valid over the second cull because the moved box is still in view and
    // its record is kept.
    const VisibleRecord& record = *list[0];
    EXPECT_FLOAT_EQ(record.worldMatrix.Get(0, 3), 1.0f);
    // The x scale of 2 is absent from the matrix and appears in the box instead: 0.5 * 2 = 1, 0.5
    // * 3 = 1.5 and 0.5 * 4 = 2.
    EXPECT_FLOAT_EQ(record.worldMatrix.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(record.bounds.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(record.bounds.m_Extent.y, 1.5f);
    EXPECT_FLOAT_EQ(record.bounds.m_Extent.z, 2.0f);

    // A move marks the record stale; the next cull refreshes it.
    box->GetTransform()->SetPosition(Vector3f{-1.0f, 2.0f, -10.0f});
    EXPECT_NE(record.flags & (VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty), 0);
    Cull(culler, list, CameraMatrix(Vector3f::zero, kLookForward));
    EXPECT_FLOAT_EQ(record.worldMatrix.Get(0, 3), -1.0f);
    EXPECT_EQ(record.flags & (VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty), 0);
}
