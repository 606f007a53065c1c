/*
 * Checks cameras inside a render manager scene with an 800 by 600 window: viewport rules, point
 * conversion, culling, loading of stored data and what one rendered frame sends and publishes.
 * MakeCamera attaches a VisibilityRecorder to its cameras, and their messages appear in
 * VisibilityLog() as "name:message". The render layers defined here write to the same log, so a
 * single list shows how layers, cameras and boxes interleave. The log is shared, so it has to be
 * cleared before a measurement; Frame does this before it updates the renderers and draws.
 */
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Camera/RenderManagerSceneFixture.h"
#include "Tests/Runtime/Camera/StoredProjectorForms.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class CameraTest : public RenderManagerSceneTest
{
protected:
    // An active camera at the position, looking down +z of the world.
    Camera* MakeCamera(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        std::string error;
        auto* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::kClassID, nullptr, &error));
        // ASSERT_NE cannot be used in a function that returns a value. A failed add is reported
        // with its reason and the null pointer still goes back to the test.
        EXPECT_NE(camera, nullptr) << error;
        EXPECT_NE(AddComponent(gameObject, VisibilityRecorder::kClassID, nullptr, &error), nullptr) << error;
        // Activation comes last, when the transform has its position and both components are in
        // place.
        gameObject.Activate(0);
        return camera;
    }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
} // namespace

TEST_F(CameraTest, PixelRectAspectAndValidityFollowTheNormalizedRect)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    struct Case
    {
        Rectf normalized;
        bool valid;
        Rectf pixels;
    };
    // The edges are clamped to the window before the size is taken. In the third row x runs from
    // -0.4 to 0.1, which leaves 0 to 0.1, or 80 of 800 pixels. In the fourth both edges clamp to
    // 1, so the width is 0 and the camera is not valid. The last row loses its height in the same
    // way.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, true, {0.0f, 0.0f, 800.0f, 600.0f}},
        {{0.5f, 0.0f, 0.5f, 1.0f}, true, {400.0f, 0.0f, 400.0f, 600.0f}},
        {{-0.4f, 0.0f, 0.5f, 1.0f}, true, {0.0f, 0.0f, 80.0f, 600.0f}},
        {{1.2f, 0.0f, 0.5f, 1.0f}, false, {800.0f, 0.0f, 0.0f, 600.0f}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, false, {0.0f, 0.0f, 0.0f, 600.0f}},
        {{0.0f, -2.0f, 1.0f, 1.0f}, false, {0.0f, 0.0f, 800.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.normalized);
        EXPECT_EQ(camera->IsValidToRender(), c.valid) << c.normalized.x << " " << c.normalized.y;
        const Rectf pixels = camera->GetPixelRect();
        EXPECT_NEAR(pixels.x, c.pixels.x, 1e-3f);
        EXPECT_NEAR(pixels.y, c.pixels.y, 1e-3f);
        EXPECT_NEAR(pixels.width, c.pixels.width, 1e-3f);
        EXPECT_NEAR(pixels.height, c.pixels.height, 1e-3f);
    }
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 1.0f});
    // Half the width gives 400 / 600, about 0.6667. The aspect follows the pixel rectangle and not
    // the whole window.
    EXPECT_NEAR(camera->GetAspect(), 0.6667f, 1e-4f);
    camera->SetAspect(2.0f);
    // An aspect that was set explicitly survives a change of the window. After ResetAspect it is
    // computed again, from 50 by 100 pixels, as 0.5.
    m_Manager->SetWindowRect(Rectf{0.0f, 0.0f, 100.0f, 100.0f});
    EXPECT_EQ(camera->GetAspect(), 2.0f);
    camera->ResetAspect();
    EXPECT_NEAR(camera->GetAspect(), 0.5f, 1e-6f);
}

TEST_F(CameraTest, ClipPlanesSizeAndFieldOfViewDecideWhetherTheCameraRenders)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float nearPlane;
        float farPlane;
        float fieldOfView;
        bool orthographic;
        float size;
        bool valid;
    };
    // The far plane must lie beyond the near one. A perspective camera also needs a near plane
    // above 0 and a field of view, while an orthographic one may start behind itself at -1 but
    // needs a size. The NaN rows matter because comparisons with NaN are false, so a check written
    // as "reject if near >= far" would let them through.
    const Case cases[] = {
        {0.3f, 1000.0f, 60.0f, false, 5.0f, true},  {10.0f, 10.0f, 60.0f, false, 5.0f, false},
        {20.0f, 10.0f, 60.0f, false, 5.0f, false}, {0.0f, 10.0f, 60.0f, false, 5.0f, false},
        {0.3f, 10.0f, 0.0f, false, 5.0f, false},   {-1.0f, 10.0f, 60.0f, true, 5.0f, true},
        {0.3f, 10.0f, 60.0f, true, 0.0f, false},   {nan, 10.0f, 60.0f, false, 5.0f, false},
        {0.3f, nan, 60.0f, true, 5.0f, false},
    };
    for (const Case& c : cases)
    {
        camera->SetNearClipPlane(c.nearPlane);
        camera->SetFarClipPlane(c.farPlane);
        camera->SetFieldOfView(c.fieldOfView);
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(c.size);
        EXPECT_EQ(camera->IsValidToRender(), c.valid) << c.nearPlane << " " << c.farPlane << " " << c.fieldOfView;
        camera->Cull(false);
        if (!c.valid)
        {
            // An invalid camera stops before its first message, so not even OnPreCull is logged.
            EXPECT_TRUE(VisibilityLog().empty());
        }
        // A valid row does log messages, and they would make the next invalid row fail.
        VisibilityLog().clear();
    }
}

TEST_F(CameraTest, ScreenAndWorldPointsConvertBothWays)
{
    Camera* camera = MakeCamera("camera", Vector3f{1.0f, 2.0f, 3.0f});
    for (bool orthographic : {false, true})
    {
        camera->SetOrthographic(orthographic);
        camera->SetOrthographicSize(5.0f);
        const std::string kind = orthographic ? "orthographic" : "perspective";
        // Straight ahead lands in the middle of the screen at its distance.
        ExpectNear(camera->WorldToScreenPoint(Vector3f{1.0f, 2.0f, 13.0f}), Vector3f{400.0f, 300.0f, 10.0f}, 1e-3f,
                   kind);
        // The allowed error grows with the distance: 0.02 for the point at z = 10 and 0.1 for the
        // one at z = 50.
        for (const Vector3f& point : {Vector3f{2.0f, 3.0f, 10.0f}, Vector3f{-1.0f, 0.5f, 50.0f}})
        {
            const Vector3f screen = camera->WorldToScreenPoint(point);
            ExpectNear(camera->ScreenToWorldPoint(screen), point, 2e-3f * std::fabs(point.z), kind);
            const Vector3f viewport = camera->WorldToViewportPoint(point);
            ExpectNear(camera->ViewportToWorldPoint(viewport), point, 2e-3f * std::fabs(point.z), kind);
        }
    }
    camera->SetOrthographic(false);
    const Ray ray = camera->ScreenPointToRay(Vector2f{400.0f, 300.0f});
    // The ray starts on the near plane and not at the camera: 0.3 ahead of z = 3 gives 3.3. The
    // near distance is not set in this test, so a different default would change this number.
    ExpectNear(ray.m_Origin, Vector3f{1.0f, 2.0f, 3.3f}, 1e-4f, "ray origin");
    ExpectNear(ray.m_Direction, Vector3f{0.0f, 0.0f, 1.0f}, 1e-5f, "ray direction");

    // A point in the camera's plane cannot be divided by w.
    bool ok = true;
    // The flag starts as true, so the call itself has to clear it. The returned zero vector alone
    // could not be told apart from a real result.
    EXPECT_EQ(camera->WorldToScreenPoint(Vector3f{1.0f, 2.0f, 3.0f}, &ok), Vector3f::zero);
    EXPECT_FALSE(ok);
}

TEST_F(CameraTest, FarPlaneWorldWidthFollowsTheProjection)
{
    // The position is away from the origin to show that the width does not depend on it.
    Camera* camera = MakeCamera("camera", Vector3f{3.0f, -2.0f, 1.0f});
    // An 800 × 600 window: aspect 4/3.
    camera->SetFieldOfView(60.0f);
    camera->SetFarClipPlane(1000.0f);
    // Half of the 60 degrees is π/6, so the height at the far plane is 2 * 1000 * tan(30°), about
    // 1154.7, and 4/3 of that is a width of about 1539.6.
    EXPECT_NEAR(camera->GetFarPlaneWorldWidth(), 2.0 * 1000.0 * std::tan(M_PI / 6.0) * 4.0 / 3.0, 0.05);
    camera->SetFarClipPlane(50.0f);
    EXPECT_NEAR(camera->GetFarPlaneWorldWidth(), 2.0 * 50.0 * std::tan(M_PI / 6.0) * 4.0 / 3.0, 0.01);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    // In orthographic mode the size is half the height, so the width is 2 * 5 * 4/3, about 13.33.
    // The far plane of 50 has no influence.
    EXPECT_NEAR(camera->GetFarPlaneWorldWidth(), 2.0 * 5.0 * 4.0 / 3.0, 1e-3);
}

TEST_F(CameraTest, CullingUsesTheMaskAndPerLayerDistancesAndSkipsADisabledCameraUnlessForced)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    MakeBox("near", Vector3f{0.0f, 0.0f, 40.0f}, 3);
    MakeBox("far", Vector3f{0.0f, 0.0f, 60.0f}, 3);
    MakeBox("other", Vector3f{0.0f, 0.0f, 60.0f}, 4);
    // Takes in the boxes just made before the camera culls, as Frame does before it renders.
    UpdateChangedRenderers();
    float distances[32] = {};
    distances[3] = 50.0f;
    camera->SetLayerCullDistances(distances);
    float offsets[32];
    camera->CalculateLayerCullDistances(offsets);
    // The offset is the layer's distance minus the far plane: 50 - 1000 = -950. A layer whose
    // distance is 0 has no limit of its own and gets offset 0, so the far plane applies to it.
    EXPECT_EQ(offsets[3], -950.0f);
    EXPECT_EQ(offsets[4], 0.0f);

    camera->Cull(false);
    std::vector<std::string> names = NamesOf(camera->GetVisibleList());
    // Sorted because the test is about which boxes are visible, not about their order in the list.
    std::sort(names.begin(), names.end());
    // "far" and "other" both stand at 60, but just layer 3 is limited to 50, so "other" stays
    // visible.
    EXPECT_EQ(names, (std::vector<std::string>{"near", "other"}));
    EXPECT_EQ(VisibilityLog().front(), "camera:OnPreCull");

    camera->SetCullingMask(1u << 4);
    camera->Cull(false);
    EXPECT_EQ(NamesOf(camera->GetVisibleList()), (std::vector<std::string>{"other"}));

    camera->SetEnabled(false);
    camera->Cull(false);
    // The cull before this one had found "other". An unforced cull of a disabled camera must not
    // leave that old result in place.
    EXPECT_TRUE(camera->GetVisibleList().empty());
    camera->Cull(true);
    // The forced cull still applies the mask for layer 4, so it finds one box and not three.
    EXPECT_EQ(camera->GetVisibleList().size(), 1u);
    // Leaving the render manager lets go of what the camera saw.
    camera->SetEnabled(true);
    camera->SetEnabled(false);
    EXPECT_TRUE(camera->GetVisibleList().empty());
}

TEST_F(CameraTest, OldClearFlagsConvertOnLoad)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    struct Case
    {
        int stored;
        int loaded;
    };
    // The values 1 to 4 are kept. 16640 is 16384 + 256: with 16384 present the result is 2, with
    // 256 alone it is 3 and with neither, as for 0, it is 4. Values outside these patterns, such
    // as 7 and -3, become 1.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {16640, 2}, {16384, 2}, {256, 3}, {0, 4}, {7, 1}, {-3, 1}};
    for (const Case& c : cases)
    {
        // The setter takes the old value as it is. The conversion belongs to AwakeAfterLoad, which
        // is therefore called by hand.
        camera->SetClearFlags(c.stored);
        camera->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(camera->GetClearFlags(), c.loaded) << c.stored;
    }
}

namespace
{
// A camera as class version 1 stored it: the projection in the viewport record that
// projectors of that version store too.
struct StoredCameraVersion1
{
    PPtr<GameObject> gameObject;
    bool enabled = true;
    std::uint32_t clearFlags = 2;
    Rectf rect{0.25f, 0.0f, 0.5f, 1.0f};
    ColorRGBAf background{0.1f, 0.2f, 0.3f, 1.0f};
    // Near plane 2, far plane 300, field of view 35, aspect 9 and orthographic. The record has no
    // value for the orthographic size. The test below checks what happens to the aspect and to the
    // missing size.
    StoredViewport viewport{2.0f, 300.0f, 35.0f, 9.0f, true};
    float depth = 3.0f;
    BitField cullingMask{0x0Fu};

    // The record passes itself off under the camera's type name, so its type tree can be read into
    // a real Camera.
    static constexpr const char* GetTypeString() { return "Camera"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version has to be part of the stored form, because the current fields for the
        // projection are absent and the reader must know to look for "m_Viewport".
        transfer.SetClassVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The bool before this leaves the position unaligned, so padding is needed before the next
        // field.
        transfer.Align();
        // The type name is given explicitly so that it equals the "unsigned int" which the current
        // camera lists for the same field.
        transfer.TransferWithTypeString(clearFlags, "m_ClearFlags", "unsigned int");
        transfer.Transfer(rect, "m_NormalizedViewPortRect");
        transfer.Transfer(background, "m_BackGroundColor");
        transfer.Transfer(viewport, "m_Viewport");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(cullingMask, "m_CullingMask");
    }
};
} // namespace

TEST_F(CameraTest, VersionOneDataTakesTheProjectionFromItsViewportRecord)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    // Both values differ from what the stored record could give, so the checks can tell
    // overwritten from untouched: the size changes from 5 to 100, while the aspect keeps its 2.
    camera->SetOrthographicSize(5.0f);
    camera->SetAspect(2.0f);
    StoredCameraVersion1 stored;
    // The record refers to the camera's own game object. Reading replaces the reference, and
    // another value would detach the camera from its object.
    stored.gameObject = PPtr<GameObject>(camera->GetGameObject());
    // Reads by the type tree of the stored record and not by the camera's current layout, which is
    // what lets the old field set be matched and converted.
    ReadObjectSafe(TreeOf<StoredCameraVersion1>(), WriteNative(stored), *camera, 0);

    EXPECT_EQ(camera->GetClearFlags(), 2);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), stored.rect);
    EXPECT_EQ(camera->GetBackgroundColor(), stored.background);
    EXPECT_EQ(camera->GetNearClipPlane(), 2.0f);
    EXPECT_EQ(camera->GetFarClipPlane(), 300.0f);
    EXPECT_EQ(camera->GetFieldOfView(), 35.0f);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 100.0f) << "the record's default for a missing field";
    EXPECT_EQ(camera->GetAspect(), 2.0f) << "the stored aspect is ignored";
    EXPECT_EQ(camera->GetDepth(), 3.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0x0Fu);
    EXPECT_EQ(camera->GetGameObject(), stored.gameObject.Resolve());
}

TEST_F(CameraTest, JoinsTheRenderManagerInDepthOrderAndMovesWhenTheDepthChanges)
{
    Camera* first = MakeCamera("first", Vector3f::zero);
    Camera* second = MakeCamera("second", Vector3f::zero);
    // Lower depths render first, so -1 puts the second camera in front, and 5 moves it behind the
    // first again. The exact lists also show that a move does not leave a duplicate entry.
    second->SetDepth(-1.0f);
    EXPECT_EQ(m_Manager->GetOnscreenCameras(),
              (RenderManager::CameraList{second->GetInstanceID(), first->GetInstanceID()}));
    second->SetDepth(5.0f);
    EXPECT_EQ(m_Manager->GetOnscreenCameras(),
              (RenderManager::CameraList{first->GetInstanceID(), second->GetInstanceID()}));
    first->SetEnabled(false);
    EXPECT_EQ(m_Manager->GetOnscreenCameras(), (RenderManager::CameraList{second->GetInstanceID()}));
}

TEST_F(CameraTest, SerializedFormListsTheFieldsInStoredOrder)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    TypeTree tree;
    BuildTypeTree(*camera, tree, 0);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.children)
        names.push_back(child.m_Name + ":" + child.typeName);
    // The names with spaces are the stored names and have to stay as they are for existing data to
    // match. The background color precedes the viewport rectangle here, whereas
    // StoredCameraVersion1 has them the other way round.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "m_GameObject:PPtr<GameObject>", "m_Enabled:bool", "m_ClearFlags:unsigned int",
                         "m_BackGroundColor:ColorRGBA", "m_NormalizedViewPortRect:Rectf", "near clip plane:float",
                         "far clip plane:float", "field of view:float", "orthographic:bool", "orthographic size:float",
                         "m_Depth:float", "m_CullingMask:BitField", "m_TargetTexture:PPtr<RenderTexture>"}));
}

namespace
{
// Cameras rendered by the render manager on the null device.
class CameraRenderTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The scene is set up by the base class before the null device is put in use.
        CameraTest::SetUp();
        UseNullGfxDevice();
    }

    std::vector<std::string> Frame()
    {
        VisibilityLog().clear();
        // Renderers that moved or were added since the last frame have to be updated before the
        // cameras cull, or the frame would show the old state.
        UpdateChangedRenderers();
        m_Manager->RenderOnscreenCameras();
        return VisibilityLog();
    }
};

// Half a turn about y makes a camera at the origin look down -z, so a box at z = 10 is behind it.
const Quaternionf kTurnedAway = AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 3.14159265f);
} // namespace

TEST_F(CameraRenderTest, MessagesFollowCullAndRenderOrderAsOneOfTwoCamerasTurnsAwayAndBack)
{
    Camera* main = MakeCamera("main", Vector3f::zero);
    Camera* corner = MakeCamera("corner", Vector3f::zero);
    // The greater depth fixes the order: main culls and renders completely before corner begins.
    corner->SetDepth(1.0f);
    TestBoxRenderer* box = MakeBox("box", Vector3f{0.0f, 0.0f, 10.0f});
    auto* recorder = box->GetGameObject()->QueryComponent<VisibilityRecorder>();
    recorder->wantsWillRenderObject = true;
    // The recorder's wish changed after it was added, so the game object has to collect again
    // which messages its components take. Otherwise OnWillRenderObject might not reach the box.
    box->GetGameObject()->UpdateSupportedMessages();
    Transform* mainTransform = main->GetGameObject()->QueryComponent<Transform>();
    Transform* cornerTransform = corner->GetGameObject()->QueryComponent<Transform>();

    using Log = std::vector<std::string>;
    // OnBecameVisible is sent once, by the first camera that sees the box. Corner sees it too but
    // adds just its own OnWillRenderObject.
    EXPECT_EQ(Frame(), (Log{"main:OnPreCull", "box:OnBecameVisible", "box:OnWillRenderObject", "main:OnPreRender",
                            "main:OnPostRender", "corner:OnPreCull", "box:OnWillRenderObject", "corner:OnPreRender",
                            "corner:OnPostRender"}));
    cornerTransform->SetRotation(kTurnedAway);
    // Main still sees the box, so corner turning away does not make it invisible.
    EXPECT_EQ(Frame(), (Log{"main:OnPreCull", "box:OnWillRenderObject", "main:OnPreRender", "main:OnPostRender",
                            "corner:OnPreCull", "corner:OnPreRender", "corner:OnPostRender"}));
    mainTransform->SetRotation(kTurnedAway);
    // Now neither camera sees the box. OnBecameInvisible already comes during main's cull, because
    // corner had lost the box in the frame before.
    EXPECT_EQ(Frame(), (Log{"main:OnPreCull", "box:OnBecameInvisible", "main:OnPreRender", "main:OnPostRender",
                            "corner:OnPreCull", "corner:OnPreRender", "corner:OnPostRender"}));
    cornerTransform->SetRotation(Quaternionf::identity);
    // Main is still turned away, so this time the box becomes visible within corner's cull.
    EXPECT_EQ(Frame(), (Log{"main:OnPreCull", "main:OnPreRender", "main:OnPostRender", "corner:OnPreCull",
                            "box:OnBecameVisible", "box:OnWillRenderObject", "corner:OnPreRender",
                            "corner:OnPostRender"}));
    // The last camera rendered stays the current one after the frame.
    EXPECT_EQ(m_Manager->GetCurrentCamera(), corner);
}

namespace
{
// A render layer that logs the calls around its camera's rendering.
class TestRenderLayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(TestRenderLayer, RenderLayer, 228)

public:
    TestRenderLayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}
    // The label tells the two layers apart in the shared log; the shader and the string passed in
    // are not used.
    void OnPreRenderLayer(Shader*, const std::string&) override { VisibilityLog().push_back(label + ":pre"); }
    void OnPostRenderLayer() override { VisibilityLog().push_back(label + ":post"); }
    std::string label;
};

// A game object takes one component of a class: the second layer has a class of its own.
class SecondTestRenderLayer : public TestRenderLayer
{
    DECLARE_OBJECT_CLASS(SecondTestRenderLayer, TestRenderLayer, 229)

public:
    SecondTestRenderLayer(BaseAllocator* allocator, ObjectCreationMode mode) : TestRenderLayer(allocator, mode) {}
};
} // namespace

IMPLEMENT_OBJECT_CLASS(TestRenderLayer)
IMPLEMENT_OBJECT_CLASS(SecondTestRenderLayer)

ENGINE_LIBRARY_CLASSES(CameraTestLayers)
{
    // The test adds the layers by class ID, so both classes must be registered under their IDs
    // first.
    RegisterClassCallbacks(TestRenderLayer::kClassID, &TestRenderLayer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(SecondTestRenderLayer::kClassID, &SecondTestRenderLayer::RegisterClass, nullptr, nullptr);
}

TEST_F(CameraRenderTest, RenderLayersAreCalledAroundTheRenderInNestedOrder)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    std::string error;
    for (int classID : {TestRenderLayer::kClassID, SecondTestRenderLayer::kClassID})
    {
        const char* label = classID == TestRenderLayer::kClassID ? "first" : "second";
        auto* layer =
            static_cast<TestRenderLayer*>(AddComponent(*camera->GetGameObject(), classID, nullptr, &error));
        ASSERT_NE(layer, nullptr) << error;
        layer->label = label;
        layer->SetEnabled(false);
        layer->SetEnabled(true);
    }
    using Log = std::vector<std::string>;
    // The layers nest like brackets: the one added last is called first before the render and last
    // after it.
    EXPECT_EQ(Frame(), (Log{"camera:OnPreCull", "second:pre", "first:pre", "camera:OnPreRender", "camera:OnPostRender",
                            "first:post", "second:post"}));
    // The second layer's class derives from TestRenderLayer and fits this query too. The layer
    // added first is the one found, as the "second" entries left in the next log show.
    camera->GetGameObject()->QueryComponent<TestRenderLayer>()->SetEnabled(false);
    EXPECT_EQ(Frame(), (Log{"camera:OnPreCull", "second:pre", "camera:OnPreRender", "camera:OnPostRender",
                            "second:post"}));
}

TEST_F(CameraTest, TheSkyboxComesFromAnEnabledSkyboxComponentElseFromTheRenderSettings)
{
    Camera* camera = MakeCamera("camera", Vector3f::zero);
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    auto* levelSky = static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    auto* ownSky = static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, nullptr, ObjectCreationMode::Registered));

    // Nothing supplies a skybox yet, so the result is null. The steps below add the sources one at
    // a time: the material from the settings is the fallback, and the component wins while it is
    // enabled and its material exists.
    EXPECT_EQ(camera->GetSkyboxMaterial(), nullptr);
    settings->SetSkybox(levelSky);
    EXPECT_EQ(camera->GetSkyboxMaterial(), levelSky);
    std::string error;
    auto* skybox = static_cast<Skybox*>(AddComponent(*camera->GetGameObject(), Skybox::kClassID, nullptr, &error));
    ASSERT_NE(skybox, nullptr) << error;
    EXPECT_EQ(camera->GetSkyboxMaterial(), levelSky) << "a skybox without a material";
    skybox->SetMaterial(ownSky);
    EXPECT_EQ(camera->GetSkyboxMaterial(), ownSky);
    skybox->SetEnabled(false);
    EXPECT_EQ(camera->GetSkyboxMaterial(), levelSky) << "a disabled skybox";

    // Old clear flags become the skybox when the camera has an enabled skybox component,
    // the level has a skybox and the camera is not orthographic.
    skybox->SetEnabled(true);
    struct Case
    {
        bool orthographic;
        int loaded;
    };
    // The same stored value is loaded twice, and the projection alone decides. In
    // OldClearFlagsConvertOnLoad, where there is no skybox, 256 loads as 3.
    for (const Case& c : {Case{false, kClearSkybox}, Case{true, kClearDepthOnly}})
    {
        camera->SetOrthographic(c.orthographic);
        // Set again for each case, because the load has replaced the old value with the converted
        // one.
        camera->SetClearFlags(256);
        camera->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(camera->GetClearFlags(), c.loaded) << c.orthographic;
    }
    // The component is still enabled and still refers to this material. The camera has to notice
    // that it is gone and fall back to the level's skybox.
    DestroySingleObject(ownSky);
    EXPECT_EQ(camera->GetSkyboxMaterial(), levelSky) << "a skybox whose material is gone";
    DestroySingleObject(levelSky);
    DestroySingleObject(settings);
}

TEST_F(CameraRenderTest, RenderingPublishesTheCameraRotationTimeAndClipPlanesAsShaderGlobals)
{
    // The sheet is global and may already exist from earlier work, so it is created just when it
    // is absent.
    if (GetGlobalPropertySheet(0) == nullptr)
        CreateGlobalPropertySheet0();
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // Frames of a quarter second: t = 2.75 wraps every π-period column of "_PiTime".
    time->SetCaptureFramerate(4);
    // Quarter seconds are exact in binary, so 11 steps from zero give exactly 2.75. The limit of
    // 100 frames ends the loop if the time does not advance.
    for (int frame = 0; frame < 100 && time->GetCurTime() < 2.75; ++frame)
        time->Update();
    // Asserted because the expected time vectors below are computed from this value.
    ASSERT_DOUBLE_EQ(time->GetCurTime(), 2.75);

    Camera* camera = MakeCamera("camera", Vector3f{5.0f, 6.0f, 7.0f});
    // The camera's z axis points down world x.
    camera->GetGameObject()->QueryComponent<Transform>()->SetRotation(
        AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, 1.57079633f));
    camera->SetNearClipPlane(0.5f);
    camera->SetFarClipPlane(100.0f);
    Frame();

    const PropertySheet& globals = *GetGlobalPropertySheet(0);
    // A missing property is reported and replaced by a zero vector, since a lambda that returns a
    // value cannot use ASSERT. This avoids a null dereference, and the remaining globals are still
    // checked.
    auto vector = [&](const char* name) {
        const Vector4f* found = globals.GetVectors().Find(FastPropertyName(name).index);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? *found : Vector4f{};
    };
    auto matrix = [&](const char* name) {
        const Matrix4x4f* found = globals.GetMatrices().Find(FastPropertyName(name).index);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? *found : Matrix4x4f().SetIdentity();
    };
    auto expectVector = [&](const char* name, const Vector4f& expected) {
        const Vector4f actual = vector(name);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&actual.x)[i], (&expected.x)[i], 1e-4f) << name << "[" << i << "]";
    };
    const double t = 2.75;
    const double pi = 3.14159265358979;
    // The columns are t / 20, t, 2t and 3t.
    expectVector("_Time", Vector4f{0.1375f, 2.75f, 5.5f, 8.25f});
    expectVector("_SinTime", Vector4f{float(std::sin(t / 8)), float(std::sin(t / 4)), float(std::sin(t / 2)),
                                      float(std::sin(t))});
    expectVector("_CosTime", Vector4f{float(std::cos(t / 8)), float(std::cos(t / 4)), float(std::cos(t / 2)),
                                      float(std::cos(t))});
    // The columns are t, 2t, 3t and 4t, each reduced by whole multiples of π: 2.75 stays, 5.5
    // becomes about 2.358, 8.25 about 1.967 and 11 about 1.575.
    expectVector("_PiTime", Vector4f{2.75f, float(5.5 - pi), float(8.25 - 2 * pi), float(11.0 - 3 * pi)});
    // The last three columns are the near plane, the far plane and 1 / far.
    expectVector("_ProjectionParams", Vector4f{1.0f, 0.5f, 100.0f, 0.01f});
    // far / near = 200.
    expectVector("_ZBufferParams", Vector4f{-199.0f, 200.0f, -1.99f, 2.0f});

    // Rotations without the camera's position; camera-to-world flips the y axis.
    const Matrix4x4f toCamera = matrix("_WorldToCamera");
    const Matrix4x4f toWorld = matrix("_CameraToWorld");
    // The camera stands at (5, 6, 7), so the origin mapping to itself shows that the position was
    // left out.
    ExpectNear(toCamera.MultiplyPoint3(Vector3f::zero), Vector3f::zero, 1e-6f, "world to camera, origin");
    ExpectNear(toCamera.MultiplyPoint3(Vector3f{1.0f, 0.0f, 0.0f}), Vector3f{0.0f, 0.0f, 1.0f}, 1e-6f,
               "world x in camera space");
    ExpectNear(toWorld.MultiplyPoint3(Vector3f::zero), Vector3f::zero, 1e-6f, "camera to world, origin");
    ExpectNear(toWorld.MultiplyPoint3(Vector3f{0.0f, 0.0f, 1.0f}), Vector3f{1.0f, 0.0f, 0.0f}, 1e-6f,
               "camera z in the world");
    ExpectNear(toWorld.MultiplyPoint3(Vector3f{0.0f, 1.0f, 0.0f}), Vector3f{0.0f, -1.0f, 0.0f}, 1e-6f,
               "camera y in the world, flipped");
    // The reflection matrix takes eye-space directions (the device's modelview, which looks
    // down -z) back to the world directions they came from.
    const Matrix4x4f reflection = matrix("_Reflection");
    const Matrix4x4f eye = camera->GetWorldToCameraMatrix();
    for (const Vector3f& direction : {Vector3f{1, 0, 0}, Vector3f{0, 1, 0}, Vector3f{0, 0, 1}, Vector3f{0.3f, -0.5f, 0.8f}})
    {
        // The eye matrix does contain the camera's position. Subtracting the image of the origin
        // cancels it and leaves the pure direction, which is what the reflection matrix expects.
        const Vector3f inEye = eye.MultiplyPoint3(direction) - eye.MultiplyPoint3(Vector3f::zero);
        ExpectNear(reflection.MultiplyPoint3(inEye), direction, 1e-5f, "a world direction through eye space and back");
    }
    DestroySingleObject(time);
}
