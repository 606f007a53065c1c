/*
 * Checks which GUI elements a camera's GUI layer draws, in what order, and which element a screen
 * point hits. The test element appends its camera's and its own name to a shared log when
 * rendered; Frame() empties that log, renders the onscreen cameras and returns a copy of the
 * result. A hit test sees the element set as of the last render, so a test adds or changes
 * elements, calls Frame() and then asks the layer. Game objects are recorded by instance ID in
 * m_Objects, which lets a test with several cases clear the scene between them.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/RenderManagerSceneFixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The log is static and outlives each test, so whoever reads it has to clear it before the render
// of interest, as Frame() does.
std::vector<std::string>& DrawLog()
{
    static std::vector<std::string> log;
    return log;
}

// An element with a rectangle set by the test that logs "<camera>:<element>" when drawn.
class TestGUIElement : public GUIElement
{
    DECLARE_OBJECT_CLASS(TestGUIElement, GUIElement, 231)

public:
    TestGUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode) {}
    void Render(Shader* replacementShader, const std::string& replacementTag) override
    {
        lastShader = replacementShader;
        lastTag = replacementTag;
        // Render gets no camera argument, so the name comes from the render manager. A Camera must
        // be current here, because the cast result is dereferenced at once.
        auto* camera = dynamic_cast<Camera*>(GetRenderManager()->GetCurrentCamera());
        DrawLog().push_back(std::string(camera->GetGameObject()->GetName()) + ":" + GetGameObject()->GetName());
    }
    // The rectangle is in GUI pixels of the whole window and ignores the camera and the transform,
    // which leaves the transform's z free to serve as the depth.
    Rectf GetScreenRect(Camera*) override { return rect; }
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    Shader* lastShader = nullptr;
    std::string lastTag;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(TestGUIElement)

ENGINE_LIBRARY_CLASSES(GUILayerTestElements)
{
    // AddComponent creates the element from its class ID alone, so the class has to be registered
    // with the engine first.
    RegisterClassCallbacks(TestGUIElement::kClassID, &TestGUIElement::RegisterClass, nullptr, nullptr);
}

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class GUILayerTest : public RenderManagerSceneTest
{
protected:
    void SetUp() override
    {
        RenderManagerSceneTest::SetUp();
        UseNullGfxDevice();
        // Elements of earlier tests leave the set at this render.
        Frame();
    }

    // An active camera at the origin; with a GUI layer unless asked otherwise.
    Camera* MakeCamera(const char* name, bool withLayer = true)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        std::string error;
        auto* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::kClassID, nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        if (withLayer)
        {
            EXPECT_NE(AddComponent(gameObject, GUILayer::kClassID, nullptr, &error), nullptr) << error;
        }
        // Activated last, when the camera and the optional layer are already attached.
        gameObject.Activate(0);
        return camera;
    }

    // Makes an active element whose depth is the z of its local position. The layer is the game
    // object's layer, the bit that a camera's culling mask tests.
    TestGUIElement* MakeElement(const char* name, float depth, const Rectf& rect, int layer = 0)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f{0.5f, 0.5f, depth});
        gameObject.SetLayer(layer);
        std::string error;
        auto* element =
            static_cast<TestGUIElement*>(AddComponent(gameObject, TestGUIElement::kClassID, nullptr, &error));
        EXPECT_NE(element, nullptr) << error;
        element->rect = rect;
        gameObject.Activate(0);
        return element;
    }

    // Renders one frame and returns its draws by value, so a later render cannot change a result
    // the caller holds.
    std::vector<std::string> Frame()
    {
        DrawLog().clear();
        m_Manager->RenderOnscreenCameras();
        return DrawLog();
    }

    // Empties the scene between the cases of one test; otherwise the cameras and elements of a
    // finished case would be drawn in the next.
    void DestroyObjects()
    {
        // Looked up by ID rather than by pointer, so an object that is already gone is skipped.
        for (std::int32_t id : m_Objects)
            if (Object* object = FindLoadedObjectByInstanceID(id))
                DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
        m_Objects.clear();
    }

    // Comparing names makes a failed hit test print which element was hit; no hit reads "null".
    static std::string NameOf(GUIElement* element)
    {
        return element != nullptr ? element->GetGameObject()->GetName() : "null";
    }
};

using Log = std::vector<std::string>;
const Rectf kWhole{0.0f, 0.0f, 800.0f, 600.0f};
} // namespace

// Both directions are checked: a new element is not hit before the first render, and a disabled
// one is still hit until the next.
TEST_F(GUILayerTest, ChangesToTheElementSetAreSeenOnlyAfterARender)
{
    Camera* camera = MakeCamera("cam");
    auto* layer = camera->GetGameObject()->QueryComponent<GUILayer>();
    TestGUIElement* element = MakeElement("a", 0.0f, kWhole);
    EXPECT_EQ(NameOf(layer->HitTest(Vector2f{10.0f, 10.0f})), "null");
    EXPECT_EQ(Frame(), (Log{"cam:a"}));
    EXPECT_EQ(NameOf(layer->HitTest(Vector2f{10.0f, 10.0f})), "a");

    element->SetEnabled(false);
    EXPECT_EQ(NameOf(layer->HitTest(Vector2f{10.0f, 10.0f})), "a");
    EXPECT_EQ(Frame(), Log{});
    EXPECT_EQ(NameOf(layer->HitTest(Vector2f{10.0f, 10.0f})), "null");
}

TEST_F(GUILayerTest, ElementsAreDrawnShallowFirstAndTheDeepestUnderThePointIsHit)
{
    struct Case
    {
        const char* name;
        std::vector<float> depths;
        std::vector<int> layers;
        // Left empty where equal or NaN depths leave the exact order open; the loop over the drawn
        // entries then checks only the ordering rule.
        Log drawn;
        // The deepest elements under the point: the hit is the one of lowest instance ID.
        std::vector<std::size_t> deepest;
    };
    // In the NaN case e1 and e3 come first in either order, then e2, e4 and e0 at depths 1, 2 and
    // 3, and e0 is hit. In the last case e1 is drawn on top at depth 5, yet the hit goes to e0
    // because e1 is on layer 2.
    const Case cases[] = {
        {"deeper on top", {2.0f, 1.0f}, {0, 0}, {"cam:e1", "cam:e0"}, {0}},
        {"tie to the lower ID", {1.0f, 1.0f, 0.0f}, {0, 0, 0}, {}, {0, 1}},
        {"NaN first, never hit", {3.0f, kNaN, 1.0f, kNaN, 2.0f}, {0, 0, 0, 0, 0}, {}, {0}},
        {"layer 2 drawn, not hit", {1.0f, 5.0f}, {0, 2}, {"cam:e0", "cam:e1"}, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera("cam");
        std::vector<TestGUIElement*> elements;
        for (std::size_t i = 0; i < c.depths.size(); ++i)
            elements.push_back(MakeElement(("e" + std::to_string(i)).c_str(), c.depths[i], kWhole, c.layers[i]));
        const Log drawn = Frame();
        ASSERT_EQ(drawn.size(), c.depths.size());
        if (!c.drawn.empty())
        {
            EXPECT_EQ(drawn, c.drawn);
        }
        // Whatever the order among equal depths, depths never decrease and NaNs lead.
        bool seenNumber = false;
        // Starting at minus infinity lets the first real depth pass the comparison.
        float last = -std::numeric_limits<float>::infinity();
        for (const std::string& entry : drawn)
        {
            // The element's index follows ":e": in "cam:e1" the match is at 3, so the text from 5
            // on is "1", which selects c.depths[1].
            const float depth = c.depths[std::stoul(entry.substr(entry.find(":e") + 2))];
            if (std::isnan(depth))
            {
                EXPECT_FALSE(seenNumber) << entry;
                continue;
            }
            seenNumber = true;
            EXPECT_LE(last, depth) << entry;
            last = depth;
        }
        auto* layer = camera->GetGameObject()->QueryComponent<GUILayer>();
        TestGUIElement* expected = elements[c.deepest.front()];
        // The lowest ID is searched for at run time, so the test does not assume that IDs rise in
        // the order of creation.
        for (std::size_t index : c.deepest)
            if (elements[index]->GetInstanceID() < expected->GetInstanceID())
                expected = elements[index];
        EXPECT_EQ(layer->HitTest(Vector2f{400.0f, 300.0f}), expected);
        DestroyObjects();
    }
}

TEST_F(GUILayerTest, HitTestsUseTheCameraViewportAndTheElementRectangle)
{
    Camera* camera = MakeCamera("cam");
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 1.0f});
    auto* layer = camera->GetGameObject()->QueryComponent<GUILayer>();
    // The right half of the window is the camera's viewport; its viewport fractions scale
    // to the whole window, so screen x 600 is GUI x 400.
    MakeElement("right", 0.0f, Rectf{350.0f, 0.0f, 100.0f, 600.0f});
    // Lies below "right" and reaches far past the window on every side, so a null hit can come
    // only from the point being outside the viewport.
    MakeElement("wide", -1.0f, Rectf{-1000.0f, -1000.0f, 3000.0f, 3000.0f});
    Frame();
    struct Case
    {
        Vector2f point;
        const char* hit;
    };
    // "right" spans screen x 575 (inclusive) to 625 (exclusive).
    const Case cases[] = {
        {{600.0f, 100.0f}, "right"}, {{575.0f, 100.0f}, "right"}, {{624.0f, 599.0f}, "right"},
        {{574.0f, 100.0f}, "wide"},  {{625.0f, 100.0f}, "wide"},  {{400.0f, 0.0f}, "wide"},
        {{399.0f, 100.0f}, "null"},  {{600.0f, -1.0f}, "null"},   {{800.0f, 100.0f}, "null"},
        {{600.0f, 600.0f}, "null"},
    };
    for (const Case& c : cases)
    {
        // Serves the failure message only. Screen x 574 gives GUI x 348, just left of "right" at
        // 350, while 575 gives exactly 350.
        const float guiX = (c.point.x - 400.0f) / 400.0f * 800.0f;
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " gui x " << guiX);
        EXPECT_EQ(NameOf(layer->HitTest(c.point)), c.hit);
    }
}

TEST_F(GUILayerTest, OnlyCamerasWithAnEnabledLayerDrawTheElementsTheirMaskSees)
{
    Camera* first = MakeCamera("first");
    Camera* second = MakeCamera("second");
    // The camera depths fix the order of the log: "first", then "second", then "bare", which has
    // no layer and should add nothing.
    second->SetDepth(1.0f);
    Camera* bare = MakeCamera("bare", false);
    bare->SetDepth(2.0f);
    first->SetCullingMask(1u << 0);
    second->SetCullingMask(1u << 3);
    MakeElement("zero", 0.0f, kWhole, 0);
    MakeElement("three", 0.0f, kWhole, 3);
    EXPECT_EQ(Frame(), (Log{"first:zero", "second:three"}));
    // Only the layer component is disabled; the camera itself stays enabled, and its element still
    // drops out of the log.
    second->GetGameObject()->QueryComponent<GUILayer>()->SetEnabled(false);
    EXPECT_EQ(Frame(), (Log{"first:zero"}));
}

TEST_F(GUILayerTest, TheLayerDrawsWithTheCallersReplacementShaderNeverTheCamerasOwn)
{
    Camera* camera = MakeCamera("cam");
    TestGUIElement* element = MakeElement("a", 0.0f, kWhole);
    auto* shader =
        static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    camera->SetReplacementShader(shader, "RenderType");
    EXPECT_EQ(Frame(), (Log{"cam:a"}));
    EXPECT_EQ(element->lastShader, nullptr);
    EXPECT_EQ(element->lastTag, "");

    // Camera::Render is called directly here, without Frame(), so the log has to be emptied by
    // hand.
    DrawLog().clear();
    camera->Render(RenderManagerCamera::kRenderFlagExplicit, shader, "Other");
    EXPECT_EQ(DrawLog(), (Log{"cam:a"}));
    EXPECT_EQ(element->lastShader, shader);
    EXPECT_EQ(element->lastTag, "Other");

    // A disabled camera draws its GUI only when rendered explicitly.
    camera->SetEnabled(false);
    for (int flags : {0, int(RenderManagerCamera::kRenderFlagExplicit)})
    {
        DrawLog().clear();
        camera->Render(flags, nullptr, "");
        EXPECT_EQ(DrawLog().size(), flags != 0 ? 1u : 0u) << flags;
    }
    // The camera lets go of the shader before it is destroyed. The shader is not in m_Objects, so
    // the test destroys it itself.
    camera->ResetReplacementShader();
    DestroySingleObject(shader);
}
