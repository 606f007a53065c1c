// Lens flares and halos without drawing: the flare layouts' image rectangles, how flare
// visibility fades for a camera (on-screen tests and occlusion by colliders), the flare
// and halo lists' handles, and the halo's fade near the camera.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
TEST(FlareLayoutTest, ImageRectanglesOfTheLayoutsWithTheirHalfTexelInsets)
{
    // Half a texel of an image 64 texels wide: 0.5 / 64 = 1 / 128. The inset keeps sampling from
    // bleeding into the neighbouring image.
    const float o = 1.0f / 128.0f;
    struct Row
    {
        int layout;
        std::uint32_t image;
        FlareImageRect expected;
    };
    // Each rectangle runs from (uA, vA) to (uB, vB), with the inset added at the start and taken
    // off at the end. In layout 0 image 3 is the left one of the upper band: u from 0 to 0.5 and v
    // from 0.75 to 1, which gives o, 0.75 + o, 0.5 - o and 1 - o.
    const Row rows[] = {
        // One large image over the lower half, four small ones in two bands above it.
        {0, 0, {o, o, 1 - o, 0.5f - o}},
        {0, 1, {o, 0.5f + o, 0.5f - o, 0.75f - o}},
        {0, 2, {0.5f + o, 0.5f + o, 1 - o, 0.75f - o}},
        {0, 3, {o, 0.75f + o, 0.5f - o, 1 - o}},
        {0, 4, {0.5f + o, 0.75f + o, 1 - o, 1 - o}},
        // A layout below 0 reads as layout 0.
        {-7, 2, {0.5f + o, 0.5f + o, 1 - o, 0.75f - o}},
        // The first three images of layout 1 have no inset at their origin.
        {1, 0, {0, 0, 1 - o, 0.5f - o}},
        {1, 1, {0, 0.5f, 0.5f - o, 0.75f - o}},
        {1, 2, {0, 0.75f, 0.5f - o, 1 - o}},
        {1, 3, {0.5f + o, 0.5f + o, 0.75f - o, 0.625f - o}},
        {1, 6, {0.75f + o, 0.625f + o, 1 - o, 0.75f - o}},
        // A grid of two by two.
        {3, 0, {o, o, 0.5f - o, 0.5f - o}},
        {3, 3, {0.5f + o, 0.5f + o, 1 - o, 1 - o}},
    };
    for (const Row& row : rows)
    {
        // Names the row in a failure message, since the four comparisons below are the same for
        // each row.
        SCOPED_TRACE("layout " + std::to_string(row.layout) + " image " + std::to_string(row.image));
        const FlareImageRect rect = GetFlareImageRect(row.layout, row.image, o, o);
        EXPECT_FLOAT_EQ(rect.uA, row.expected.uA);
        EXPECT_FLOAT_EQ(rect.vA, row.expected.vA);
        EXPECT_FLOAT_EQ(rect.uB, row.expected.uB);
        EXPECT_FLOAT_EQ(rect.vB, row.expected.vB);
    }
    // A huge layout divides finely without overflowing.
    const FlareImageRect huge = GetFlareImageRect(std::numeric_limits<int>::max(), 0xffffffffu, 0, 0);
    // The exact values do not matter here. Only an infinity or a NaN from the division would fail.
    EXPECT_TRUE(std::isfinite(huge.uA) && std::isfinite(huge.vB));
}

TEST(HaloColorTest, FadesBetweenOneAndTwoSizesFromTheCamera)
{
    const ColorRGBA32 white{255, 255, 255, 255};
    struct Row
    {
        float size;
        float depth;
        // Whether ComputeHaloColor returns true. At exactly one size the halo still counts as
        // drawn although its colour is 0, while at 4.9 it is refused.
        bool drawn;
        int red;
    };
    const Row rows[] = {
        {5.0f, 7.5f, true, 255 * 128 / 256},
        {5.0f, 10.0f, true, 255},
        {5.0f, 40.0f, true, 255},
        {5.0f, 5.0f, true, 0},
        {5.0f, 4.9f, false, 0},
        // 255 times the distance overflows a float: the fade still comes from the ratio 1.5.
        {1.0e37f, 1.5e37f, true, 255 * 128 / 256},
        {5.0f, -10.0f, false, 0},
        // Sizes that are not above 0 or not finite draw nothing.
        {0.0f, 10.0f, false, 0},
        {-5.0f, 10.0f, false, 0},
        {std::numeric_limits<float>::infinity(), 10.0f, false, 0},
        {std::nanf(""), 10.0f, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("size " + std::to_string(row.size) + " at " + std::to_string(row.depth));
        ColorRGBA32 out{};
        // Depths in the table are distances in front of the camera. View space looks down -z, so
        // the sign is turned here, and the row with -10 lies behind the camera.
        ASSERT_EQ(ComputeHaloColor(white, row.size, -row.depth, out), row.drawn);
        // A refused halo promises nothing about `out`, so the colour is compared for drawn rows
        // alone.
        if (row.drawn)
        {
            EXPECT_EQ(out.r, row.red);
        }
    }
}

// Visibility depends on the frame time, on ray casts against colliders and on a camera with a
// flare layer, so the fixture sets up all three. The helpers build flares and walls around a
// camera at the origin.
class FlareVisibilityTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Manager = MakeTestRenderManager(100.0f, 100.0f);
        m_Time = Create<TimeManager>(TimeManager::kClassID);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // A fixed capture rate makes each update last 1/60 of a second whatever the real clock
        // says. The frame counts in the fade tests rest on this, hence the assertion after the two
        // updates.
        m_Time->SetCaptureFramerate(60);
        m_Time->Update();
        m_Time->Update();
        ASSERT_FLOAT_EQ(m_Time->GetDeltaTime(), 1.0f / 60.0f);

        // The physics kit is registered first, and the class is then cleaned up and initialized
        // again so that it starts from that kit. The manager is created after both.
        RegisterBulletPhysicsKit();
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
        m_Physics = Create<PhysicsManager>(PhysicsManager::kClassID);
        SetManagerInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(AwakeMode::None);

        // The camera at the origin looks down +z.
        m_Camera = static_cast<Camera*>(Add(*MakeObject("camera", Vector3f::zero), Camera::kClassID));
        // The camera object is active before the flare layer is added, so the layer joins a camera
        // that is already running.
        m_Camera->GetGameObject()->Activate(0);
        m_Layer = static_cast<FlareLayer*>(Add(*m_Camera->GetGameObject(), FlareLayer::kClassID));
        m_Manager->SetCurrentCamera(m_Camera);
        m_Flare = Create<Flare>(Flare::kClassID);
        m_Flare->Reset();
    }

    // The base teardown comes before the managers are destroyed, so the scene is taken down while
    // physics and time still stand. Each manager leaves the context before it dies, and the
    // physics class is initialized again for whatever test follows.
    void TearDown() override
    {
        m_Manager->SetCurrentCamera(nullptr);
        RendererSceneTest::TearDown();
        DestroySingleObject(m_Flare);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(m_Physics);
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        DestroyTestRenderManager(m_Manager);
    }

    template <class T>
    static T* Create(int classID)
    {
        return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
    }

    // The object is returned without being activated. The caller adds and sets up its components
    // first, so that they start with their final values.
    GameObject* MakeObject(const char* name, const Vector3f& position, int layer = 0)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.SetLayer(layer);
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return &gameObject;
    }

    // A failure is reported with EXPECT because ASSERT returns without a value and cannot be used
    // in a function that returns one.
    static Component* Add(GameObject& gameObject, int classID)
    {
        std::string error;
        Component* component = AddComponent(gameObject, classID, nullptr, &error);
        EXPECT_NE(component, nullptr) << error;
        return component;
    }

    // A directional flare shines along the object's z axis, turned by `angle` about y.
    LensFlare* MakeLensFlare(const char* name, const Vector3f& position, bool directional = false,
                             float angle = 3.14159265f)
    {
        // Flare and direction are set before the activation that registers the component. The
        // default angle is half a turn, which points the object's z axis at -z, straight back at a
        // camera looking down +z. A handle of 0 means not registered, so the last check shows that
        // the flare joined the manager.
        GameObject* gameObject = MakeObject(name, position);
        auto* lensFlare = static_cast<LensFlare*>(Add(*gameObject, LensFlare::kClassID));
        lensFlare->SetFlare(m_Flare);
        if (directional)
        {
            lensFlare->SetDirectional(true);
            gameObject->QueryComponent<Transform>()->SetRotation(
                AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, angle));
        }
        gameObject->Activate(0);
        EXPECT_NE(lensFlare->GetHandle(), 0);
        return lensFlare;
    }

    // A box of 4 by 4 and 0.5 deep around the position. At z = 5 it fills z from 4.75 to 5.25 and
    // stands across the line from the camera to a flare at z = 10.
    void MakeWall(const Vector3f& position, int layer)
    {
        GameObject* wall = MakeObject("wall", position, layer);
        static_cast<BoxCollider*>(Add(*wall, BoxCollider::kClassID))->SetSize(Vector3f{4.0f, 4.0f, 0.5f});
        wall->Activate(0);
    }

    // The camera's value of the flare after `frames` visibility updates.
    float VisibilityAfter(const LensFlare& lensFlare, int frames)
    {
        // With 0 frames nothing is updated and the present value is read.
        for (int i = 0; i < frames; ++i)
            GetFlareManager().UpdateVisibility();
        return ValueOf(lensFlare);
    }

    // The camera's values run parallel to the manager's flare list, so the index found by handle
    // serves both. Searching by handle is needed because indices shift when a flare is removed.
    // The result -1 lies outside the range 0 to 1 and stands for a camera without values or a
    // flare that is not registered.
    float ValueOf(const LensFlare& lensFlare) const
    {
        const std::vector<float>* values = GetFlareManager().GetVisibility(*m_Camera);
        const std::vector<FlareEntry>& flares = GetFlareManager().GetFlares();
        if (values == nullptr)
            return -1.0f;
        for (std::size_t i = 0; i < flares.size(); ++i)
            if (flares[i].handle == lensFlare.GetHandle())
                return (*values)[i];
        return -1.0f;
    }

    RenderManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
    Camera* m_Camera = nullptr;
    FlareLayer* m_Layer = nullptr;
    Flare* m_Flare = nullptr;
};

// Each frame adds 0.05 while the flare is seen: 10 frames give 0.5, 9 more give 0.95, and the 20th
// reaches 1. Behind the wall a frame takes off 0.025, so 39 frames leave 1 - 0.975 = 0.025.
TEST_F(FlareVisibilityTest, AVisibleFlareFadesInOverATwentiethAndOutOverTwiceThat)
{
    LensFlare* lensFlare = MakeLensFlare("flare", Vector3f{0.0f, 0.0f, 10.0f});
    m_Camera->GetGameObject()->Activate(0);
    EXPECT_FLOAT_EQ(VisibilityAfter(*lensFlare, 0), 0.0f);
    EXPECT_NEAR(VisibilityAfter(*lensFlare, 10), 0.5f, 1e-5f);
    EXPECT_NEAR(VisibilityAfter(*lensFlare, 9), 0.95f, 1e-5f);
    EXPECT_FLOAT_EQ(VisibilityAfter(*lensFlare, 1), 1.0f);

    // Behind a wall on layer 0 it fades out in 40 frames.
    MakeWall(Vector3f{0.0f, 0.0f, 5.0f}, 0);
    EXPECT_NEAR(VisibilityAfter(*lensFlare, 39), 0.025f, 1e-4f);
    EXPECT_NEAR(VisibilityAfter(*lensFlare, 1), 0.0f, 1e-5f);
    // After 40 steps a rounding remainder may be left, so the line above allows a tolerance. One
    // more update has to end at exactly 0.
    EXPECT_FLOAT_EQ(VisibilityAfter(*lensFlare, 1), 0.0f);
}

// Five flares, each decided by a different test, get 20 updates, enough for a visible one to reach
// 1. The wall is on layer 1 and so hides nothing, although it stands in front of the first flare.
TEST_F(FlareVisibilityTest, CollidersOnTheIgnoreRaycastLayerAndOffScreenPointsDecide)
{
    MakeWall(Vector3f{0.0f, 0.0f, 5.0f}, 1);
    LensFlare* behindIgnored = MakeLensFlare("behind layer 1", Vector3f{0.0f, 0.0f, 10.0f});
    LensFlare* beyondFar = MakeLensFlare("beyond the far plane", Vector3f{0.0f, 0.0f, 2000.0f});
    // 30 to the side at depth 10 is about 72 degrees off the view axis.
    LensFlare* offScreen = MakeLensFlare("off screen", Vector3f{30.0f, 0.0f, 10.0f});
    // A directional flare pointing at the camera is seen where its opposite lies in view.
    LensFlare* sideways = MakeLensFlare("sideways sun", Vector3f::zero, true, 1.2f);
    // Turned by 3.0, the flare shines almost along -z, so its opposite is about 8 degrees off the
    // view axis and in view. With 1.2 the opposite lies behind the camera. The sun's position, 50
    // up, would be off screen, which shows that a directional flare's place is not used.
    LensFlare* sun = MakeLensFlare("sun", Vector3f{0.0f, 50.0f, 0.0f}, true, 3.0f);
    GetFlareManager().AddCamera(*m_Camera);
    for (int i = 0; i < 20; ++i)
        GetFlareManager().UpdateVisibility();
    EXPECT_FLOAT_EQ(ValueOf(*behindIgnored), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(*beyondFar), 0.0f);
    EXPECT_FLOAT_EQ(ValueOf(*offScreen), 0.0f);
    EXPECT_FLOAT_EQ(ValueOf(*sun), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf(*sideways), 0.0f);
    EXPECT_TRUE(GetFlareManager().GetFlares().back().directional);
}

// The flares join one update apart, so after three updates they stand at about 0.15, 0.10 and
// 0.05. Different values matter: if the removal took the flare but not its value, the third would
// read the second's 0.10.
TEST_F(FlareVisibilityTest, RemovingOneOfThreeFlaresKeepsTheOthersValues)
{
    LensFlare* first = MakeLensFlare("first", Vector3f{0.0f, 0.0f, 10.0f});
    GetFlareManager().UpdateVisibility();
    LensFlare* second = MakeLensFlare("second", Vector3f{1.0f, 0.0f, 10.0f});
    GetFlareManager().UpdateVisibility();
    LensFlare* third = MakeLensFlare("third", Vector3f{-1.0f, 0.0f, 10.0f});
    GetFlareManager().UpdateVisibility();
    const float firstValue = ValueOf(*first);
    const float thirdValue = ValueOf(*third);
    ASSERT_GT(firstValue, thirdValue);
    const int thirdHandle = third->GetHandle();

    // Deactivating the object takes the flare out of the manager and sets its handle back to 0.
    second->GetGameObject()->Deactivate(0);
    EXPECT_EQ(second->GetHandle(), 0);
    EXPECT_FLOAT_EQ(ValueOf(*first), firstValue);
    EXPECT_FLOAT_EQ(ValueOf(*third), thirdValue);
    EXPECT_EQ(third->GetHandle(), thirdHandle);
    // A flare registered now starts invisible and takes the next handle.
    LensFlare* fourth = MakeLensFlare("fourth", Vector3f{0.0f, 1.0f, 10.0f});
    // The handle freed by the second flare is not given out again. The value must be 0 before any
    // update, not one left behind by another flare.
    EXPECT_EQ(fourth->GetHandle(), thirdHandle + 1);
    EXPECT_FLOAT_EQ(ValueOf(*fourth), 0.0f);
}

TEST_F(FlareVisibilityTest, ACameraWithoutAFlareLayerHasNoValues)
{
    LensFlare* lensFlare = MakeLensFlare("flare", Vector3f{0.0f, 0.0f, 10.0f});
    // Disabling the layer takes the camera out of the manager. The five updates that follow must
    // not bring it back, so the helper keeps returning -1.
    m_Layer->SetEnabled(false);
    EXPECT_EQ(GetFlareManager().GetVisibility(*m_Camera), nullptr);
    EXPECT_FLOAT_EQ(VisibilityAfter(*lensFlare, 5), -1.0f);
}

// The changes are made after registration, and no visibility update is called, so each setter and
// the move itself must write through to the manager's entry.
TEST_F(FlareVisibilityTest, TheSettersAndMovesRefreshTheRegisteredFlare)
{
    LensFlare* lensFlare = MakeLensFlare("flare", Vector3f{0.0f, 0.0f, 10.0f});
    lensFlare->SetBrightness(0.25f);
    lensFlare->SetColor(ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f});
    lensFlare->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{1.0f, 2.0f, 3.0f});
    // The reference points into the manager's list, so it is taken after the changes. The last
    // check fetches the entry anew.
    const FlareEntry& entry = GetFlareManager().GetFlares().back();
    EXPECT_EQ(entry.handle, lensFlare->GetHandle());
    EXPECT_FLOAT_EQ(entry.brightness, 0.25f);
    EXPECT_EQ(entry.color, (ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(entry.position, (Vector3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(entry.flareInstanceID, m_Flare->GetInstanceID());
    // Taking the flare asset away leaves the entry registered, with 0 as its asset ID.
    lensFlare->SetFlare(nullptr);
    EXPECT_EQ(GetFlareManager().GetFlares().back().flareInstanceID, 0);
}

// Adds nothing to the base fixture: the test creates its own halo manager and removes it again.
class HaloManagerTest : public RendererSceneTest
{
};

TEST_F(HaloManagerTest, HalosJoinTheLevelsManagerWithHandlesThatSurviveRemovals)
{
    auto* manager =
        static_cast<HaloManager*>(CreateObjectOfClass(HaloManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // This has to come before the objects are activated, because activation is when a halo looks
    // for the manager and gets its handle.
    SetManagerInContext(ManagerContext::kHaloManager, manager);
    std::vector<Halo*> halos;
    for (const char* name : {"first", "second"})
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.SetLayer(4);
        std::string error;
        auto* halo = static_cast<Halo*>(AddComponent(gameObject, Halo::kClassID, nullptr, &error));
        ASSERT_NE(halo, nullptr) << error;
        // Gives the halo the defaults checked below: size 5 and the grey 128, 128, 128.
        halo->Reset();
        gameObject.Activate(0);
        halos.push_back(halo);
    }
    ASSERT_EQ(manager->GetHalos().size(), 2u);
    EXPECT_EQ(halos[0]->GetHandle(), 1);
    EXPECT_EQ(halos[1]->GetHandle(), 2);
    EXPECT_EQ(manager->GetHalos()[1].size, 5.0f);
    EXPECT_EQ(manager->GetHalos()[1].color, (ColorRGBA32{128, 128, 128, 255}));
    // The entry stores the object's layer as a bit, so layer 4 becomes 16.
    EXPECT_EQ(manager->GetHalos()[1].layerMask, 1u << 4);

    halos[0]->GetGameObject()->Deactivate(0);
    ASSERT_EQ(manager->GetHalos().size(), 1u);
    halos[1]->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{3.0f, 2.0f, 1.0f});
    // The second halo has moved from index 1 to index 0 but keeps handle 2. Its move still reaches
    // the right entry, which would fail if the component remembered an index.
    EXPECT_EQ(manager->GetHalos()[0].handle, 2);
    EXPECT_EQ(manager->GetHalos()[0].position, (Vector3f{3.0f, 2.0f, 1.0f}));
    halos[0]->GetGameObject()->Activate(0);
    // Activating the first halo again registers it anew with the next handle. Its old handle 1 is
    // not reused.
    EXPECT_EQ(halos[0]->GetHandle(), 3);
    // The halos' objects are still alive here, so the manager is taken out of the context before
    // it is destroyed.
    SetManagerInContext(ManagerContext::kHaloManager, nullptr);
    DestroySingleObject(manager);
}
} // namespace
