/*
 * Drives the render manager with test cameras that log their cull and render calls, and checks
 * which cameras render, in what order, and which one is current. Add creates a camera and lists it
 * at once; RenderFrame empties the shared event log, runs the off-screen and then the on-screen
 * cameras, and returns the labels that rendered. Hooks called during a camera's cull change the
 * lists or destroy cameras in the middle of a frame, and Labels then shows what the manager still
 * lists. Further tests cover the render callbacks, the window rectangle and the manager's slot in
 * the context.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Camera/TestCamera.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RenderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraTestClasses();
        // The log is shared by all the tests, so events of an earlier one have to go.
        CameraEvents().clear();
        m_Manager = MakeTestRenderManager();
        ASSERT_NE(m_Manager, nullptr);
    }

    void TearDown() override
    {
        // IDs are kept instead of pointers because some tests destroy cameras themselves, which
        // would leave pointers dangling. The cameras go before the manager that lists them.
        for (std::int32_t id : m_CameraIDs)
            DestroySingleObject(DereferencePPtr(id));
        DestroyTestRenderManager(m_Manager);
    }

    TestCamera* Add(const char* label, float depth, bool hasTargetTexture = false)
    {
        TestCamera* camera = CreateTestCamera(label, depth, hasTargetTexture);
        m_CameraIDs.push_back(camera->GetInstanceID());
        m_Manager->AddCamera(camera);
        return camera;
    }

    // One frame as the player loop renders it; the labels of the cameras rendered.
    std::vector<std::string> RenderFrame()
    {
        // Clearing at the start and not at the end leaves this frame's events in the log, so a
        // test can go on to compare the culls as well as the renders.
        CameraEvents().clear();
        m_Manager->RenderOffscreenCameras();
        m_Manager->RenderOnscreenCameras();
        std::vector<std::string> rendered;
        for (const CameraEvent& event : CameraEvents())
        {
            if (event.what == "render")
                rendered.push_back(event.camera);
        }
        return rendered;
    }

    static std::vector<std::string> Labels(const RenderManager::CameraList& list)
    {
        std::vector<std::string> labels;
        for (std::int32_t id : list)
        {
            // The cast gives null for an ID that no longer resolves, so a destroyed camera that is
            // still listed shows up as "<gone>" in a failed comparison.
            auto* camera = dynamic_cast<TestCamera*>(ResolveRenderManagerCamera(id));
            labels.push_back(camera != nullptr ? camera->label : "<gone>");
        }
        return labels;
    }

    RenderManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_CameraIDs;
};

typedef std::vector<std::string> Names;

TEST_F(RenderManagerTest, IsTheRegisteredGlobalManagerOfItsSlot)
{
    EXPECT_EQ(ClassIDFromName("RenderManager"), 30);
    EXPECT_TRUE(Object::IsDerivedFromClassID(30, GlobalGameManager::kClassID));
    EXPECT_EQ(GetRenderManager(), m_Manager);

    // No fields of its own: it is stored as a bare global manager.
    TypeTree tree;
    BuildTypeTree(*m_Manager, tree, 0);
    EXPECT_EQ(tree.typeName, "GlobalGameManager");
    EXPECT_TRUE(tree.children.empty());

    // GetRenderManager has to read the context's slot at each call; a cached pointer would fail
    // here. The manager itself lives on, and TearDown destroys it through m_Manager.
    SetManagerInContext(ManagerContext::kRenderManager, nullptr);
    EXPECT_EQ(GetRenderManager(), nullptr);
}

TEST_F(RenderManagerTest, CamerasRenderInAscendingDepthAndEqualDepthsInTheOrderAdded)
{
    Add("one", 1.0f);
    Add("minus one", -1.0f);
    Add("zero", 0.0f);
    Add("second zero", 0.0f);

    RenderFrame();
    // Each camera culls and renders before the next one culls. The cameras were added out of depth
    // order, and the two at depth 0 keep the order in which they were added.
    const std::vector<CameraEvent> expected = {
        {"minus one", "cull", 0}, {"minus one", "render", 2}, {"zero", "cull", 0},
        {"zero", "render", 2},    {"second zero", "cull", 0}, {"second zero", "render", 2},
        {"one", "cull", 0},       {"one", "render", 2},
    };
    EXPECT_EQ(CameraEvents(), expected);
    EXPECT_FALSE(m_Manager->IsRendering());
}

TEST_F(RenderManagerTest, CamerasWithATargetTextureRenderFirstInTheirOwnList)
{
    Add("screen", -5.0f);
    Add("texture high", 3.0f, true);
    TestCamera* moving = Add("moving", 1.0f);
    Add("texture low", -1.0f, true);
    EXPECT_EQ(Labels(m_Manager->GetOffscreenCameras()), (Names{"texture low", "texture high"}));
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"screen", "moving"}));

    // A target texture given to a camera moves it over, as a leave and a join.
    moving->hasTargetTexture = true;
    // The flag has already changed while the camera still sits in the on-screen list, so removal
    // must find it there and not trust the flag to name the list.
    m_Manager->RemoveCamera(moving);
    m_Manager->AddCamera(moving);
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"screen"}));
    // The off-screen cameras go first in their own depth order, -1, 1, 3. The screen camera comes
    // last although its depth of -5 is the lowest of all.
    EXPECT_EQ(RenderFrame(), (Names{"texture low", "moving", "texture high", "screen"}));

    // Adding a listed camera again does not list it twice.
    m_Manager->AddCamera(moving);
    EXPECT_EQ(Labels(m_Manager->GetOffscreenCameras()), (Names{"texture low", "moving", "texture high"}));
}

TEST_F(RenderManagerTest, DisabledCamerasAreNotRenderedAndAPreCullHookMayDisable)
{
    Add("disabled", 0.0f)->enabled = false;
    TestCamera* hooked = Add("disables itself", 1.0f);
    hooked->onCull = [](TestCamera& camera) { camera.enabled = false; };
    Add("plain", 2.0f);

    RenderFrame();
    // The camera disabled beforehand leaves no event at all, while the one that its hook disables
    // has been culled but is not rendered.
    const std::vector<CameraEvent> expected = {
        {"disables itself", "cull", 0}, {"plain", "cull", 0}, {"plain", "render", 2}};
    EXPECT_EQ(CameraEvents(), expected);
}

TEST_F(RenderManagerTest, ListChangesDuringRenderingWaitUntilTheListIsFinished)
{
    TestCamera* first = Add("first", 0.0f);
    TestCamera* leaving = Add("leaving", 1.0f);
    TestCamera* redepth = Add("redepth", 2.0f);
    // Created without Add, so that it joins only from inside the hook; its ID is recorded by hand
    // for TearDown.
    TestCamera* late = CreateTestCamera("late", -10.0f);
    m_CameraIDs.push_back(late->GetInstanceID());

    first->onCull = [&](TestCamera&) {
        EXPECT_TRUE(m_Manager->IsRendering());
        m_Manager->AddCamera(late);
        m_Manager->RemoveCamera(leaving);
        // A depth change is a leave and a join; the join must survive the leave.
        m_Manager->RemoveCamera(redepth);
        // The depth changes at once but the order of the running frame does not: redepth still
        // renders last, and moves to the front only when the waiting changes are applied.
        redepth->depth = -20.0f;
        m_Manager->AddCamera(redepth);
        EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"first", "leaving", "redepth"}));
    };
    EXPECT_EQ(RenderFrame(), (Names{"first", "leaving", "redepth"}));
    // Afterwards the depths are -20, -10 and 0, and the camera that left is gone.
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"redepth", "late", "first"}));

    // Without this the hook would run again in the second frame and repeat its changes, and its
    // check of the old list would fail.
    first->onCull = nullptr;
    EXPECT_EQ(RenderFrame(), (Names{"redepth", "late", "first"}));
}

TEST_F(RenderManagerTest, AJoinThenLeaveDuringRenderingLeavesTheCameraOut)
{
    TestCamera* first = Add("first", 0.0f);
    TestCamera* flicker = CreateTestCamera("flicker", 5.0f);
    m_CameraIDs.push_back(flicker->GetInstanceID());
    // The reverse of a depth change: here the leave comes last and has to cancel the waiting join.
    // Together the two tests require that the latest request for a camera wins.
    first->onCull = [&](TestCamera&) {
        m_Manager->AddCamera(flicker);
        m_Manager->RemoveCamera(flicker);
    };
    RenderFrame();
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"first"}));
}

TEST_F(RenderManagerTest, CamerasDestroyedDuringRenderingAreSkippedAndLeaveAfterwards)
{
    TestCamera* first = Add("first", 0.0f);
    TestCamera* victim = Add("victim", 1.0f);
    TestCamera* suicidal = Add("suicidal", 2.0f);
    Add("last", 3.0f);
    // One camera is destroyed before its turn, the other inside its own cull. Neither may render,
    // and the loop still has to reach the last camera.
    first->onCull = [victim](TestCamera&) { DestroySingleObject(victim); };
    suicidal->onCull = [](TestCamera& camera) { DestroySingleObject(&camera); };

    EXPECT_EQ(RenderFrame(), (Names{"first", "last"}));
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"first", "last"}));
}

TEST_F(RenderManagerTest, ACurrentCameraThatLeavesIsReplacedByTheFirstOnscreenCamera)
{
    TestCamera* front = Add("front", 0.0f);
    TestCamera* back = Add("back", 1.0f);
    TestCamera* offscreen = Add("offscreen", -1.0f, true);

    m_Manager->SetCurrentCamera(back);
    m_Manager->RemoveCamera(back);
    EXPECT_EQ(m_Manager->GetCurrentCamera(), front);

    // The first on-screen camera, not an off-screen one.
    m_Manager->RemoveCamera(front);
    // The off-screen camera is still listed, yet no current camera is left, because replacements
    // come from the on-screen list alone.
    EXPECT_EQ(m_Manager->GetCurrentCamera(), nullptr);
    m_Manager->SetCurrentCamera(offscreen);
    m_Manager->AddCamera(front);
    // The current camera that leaves may itself be off-screen; its replacement is still the first
    // on-screen one.
    m_Manager->RemoveCamera(offscreen);
    EXPECT_EQ(m_Manager->GetCurrentCamera(), front);
}

TEST_F(RenderManagerTest, EachCameraIsCurrentWhileItRendersAndALeavingOneNeverStaysCurrent)
{
    TestCamera* first = Add("first", 0.0f);
    TestCamera* second = Add("second", 1.0f);
    std::vector<RenderManagerCamera*> currentDuringCull;
    first->onCull = [&](TestCamera& camera) {
        currentDuringCull.push_back(m_Manager->GetCurrentCamera());
        EXPECT_EQ(m_Manager->GetCurrentCamera(), &camera);
        // Still listed first while rendering: the replacement must be another camera.
        DestroySingleObject(&camera);
        currentDuringCull.push_back(m_Manager->GetCurrentCamera());
    };
    RenderFrame();
    ASSERT_EQ(currentDuringCull.size(), 2u);
    // Entry 0 was taken before the camera destroyed itself and entry 1 just after, so the
    // replacement is made at once, although the list itself changes only when rendering has
    // finished.
    EXPECT_EQ(currentDuringCull[1], second);
    EXPECT_EQ(m_Manager->GetCurrentCamera(), second);
    EXPECT_EQ(Labels(m_Manager->GetOnscreenCameras()), (Names{"second"}));
}

namespace
{
// Does nothing when called; the test needs only distinct addresses to tell the entries apart.
class CountingCallback : public RenderCallback
{
public:
    void RenderObject(int, Shader*, const std::string&) override {}
    void PreCullObject() override {}
};
} // namespace

TEST_F(RenderManagerTest, RenderCallbacksAreOrderedByQueueThenInsertion)
{
    CountingCallback a, b, c;
    m_Manager->AddRenderCallback(&a, 3000);
    m_Manager->AddRenderCallback(&b, 2501);
    m_Manager->AddRenderCallback(&c, 3000);
    m_Manager->AddRenderCallback(&b, 3000);
    m_Manager->AddRenderCallback(&a, 1000);

    auto entries = [this] {
        std::vector<std::pair<int, RenderCallback*>> out(m_Manager->GetRenderCallbacks().begin(),
                                                         m_Manager->GetRenderCallbacks().end());
        return out;
    };
    // One callback may be listed under several queues. Within queue 3000 the order is that of the
    // calls, a, c, b, and b's earlier entry under 2501 does not move it forward.
    const std::vector<std::pair<int, RenderCallback*>> all = {{1000, &a}, {2501, &b}, {3000, &a}, {3000, &c}, {3000, &b}};
    EXPECT_EQ(entries(), all);

    m_Manager->RemoveRenderCallback(&a);
    // A single removal takes out both entries of a, under 1000 and under 3000.
    const std::vector<std::pair<int, RenderCallback*>> withoutA = {{2501, &b}, {3000, &c}, {3000, &b}};
    EXPECT_EQ(entries(), withoutA);
}

TEST_F(RenderManagerTest, WindowRectRefitsOnscreenCamerasOnly)
{
    EXPECT_EQ(m_Manager->GetWindowRect(), (Rectf{0, 0, 128, 128}));
    // The pointer is kept on purpose: the last check reads through it again, so the manager has to
    // overwrite its viewport in place and not hand out a new array.
    const int* viewport = m_Manager->GetCurrentViewport();
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 128, 128}));

    TestCamera* screen = Add("screen", 0.0f);
    TestCamera* texture = Add("texture", 0.0f, true);
    m_Manager->SetWindowRect(Rectf{10, 20, 800, 600});
    EXPECT_EQ(m_Manager->GetWindowRect(), (Rectf{10, 20, 800, 600}));
    // The size is the window rectangle with its origin set to 0, so the offset of 10, 20 is
    // dropped.
    EXPECT_EQ(m_Manager->GetWindowSize(), (Rectf{0, 0, 800, 600}));
    EXPECT_EQ(screen->aspectUpdates, 1);
    EXPECT_EQ(texture->aspectUpdates, 0);

    const int newViewport[4] = {1, 2, 3, 4};
    m_Manager->SetCurrentViewport(newViewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{1, 2, 3, 4}));
}
} // namespace
