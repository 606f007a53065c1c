// A C# "OnRenderImage" filter on a camera drawing on Mesa's software rasterizer, on both
// ways render textures are made: pixel buffers copied into the texture (the default) and
// framebuffer objects (with the driver workarounds switched off). The filter blits through
// an inverting material, so the camera's rect shows 255 minus its background and the
// screen around the rect keeps what was there. Each channel within 2/255.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/RenderTexturePaths.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
using RGB = std::array<int, 3>;

// Returns an AssertionResult so that a failure prints both colours in full. The tolerance is
// inclusive, per channel: 53 passes for 51 and 54 does not. The first channel that is off ends the
// loop.
testing::AssertionResult Near(const RGB& actual, const RGB& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 2)
            return testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                               << ") instead of (" << expected[0] << ", " << expected[1] << ", "
                                               << expected[2] << ")";
    return testing::AssertionSuccess();
}

// Runs the filter test on a real software GL device. Path chooses how render textures are made,
// and as the fixture is a template, each choice has its own device and its own s_HasDevice.
template <class Path>
class ScriptImageFilterPixelTest : public BehaviourScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        BehaviourScriptsTest::SetUpTestSuite();
        UseSoftwareOffscreenGL();
        // The setting applies to devices created afterwards, so it goes before Create. It is put
        // back to false right after, so that devices made by later suites are not affected.
        UseFramebufferObjectsForNewDevices(Path::kFramebufferObjects);
        s_HasDevice = GLTestDevice::Create();
        UseFramebufferObjectsForNewDevices(false);
    }

    static void TearDownTestSuite()
    {
        GLTestDevice::Destroy();
        // The capabilities described the device just destroyed; resetting them keeps later suites
        // from acting on them.
        gGraphicsCaps = GraphicsCaps();
        BehaviourScriptsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        BehaviourScriptsTest::SetUp();
        // Failing here skips the test body, which could not draw without a device.
        ASSERT_TRUE(s_HasDevice);
        ASSERT_TRUE(gGraphicsCaps.hasRenderToRectTexture);
        m_Scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kScene, m_Scene);
        m_Settings = MakeTestRenderSettings();
        GetRenderManager()->SetWindowRect(Rectf{0, 0, kGLTestWindowSize, kGLTestWindowSize});
        // A manager that already exists is left alone. The flag records that this test created
        // one, so TearDown only takes down its own.
        if (GetRenderBufferManager() == nullptr)
        {
            InitializeRenderBufferManager();
            m_OwnsBufferManager = true;
        }
        GfxDevice& device = GetGfxDevice();
        // The device is shared by the suite's tests, so the cached state is dropped before the
        // viewport is set to the whole window.
        device.InvalidateState();
        device.SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        if (m_Material != nullptr)
        {
            // The shader is reachable only through the material, so the pointer is fetched before
            // the material goes.
            Shader* shader = m_Material->GetShader();
            DestroySingleObject(m_Material);
            DestroySingleObject(shader);
        }
        // The base class cleans up while the scene and the render settings still exist. Pending
        // renderer changes are then processed, and only after that are the settings and the scene
        // removed.
        BehaviourScriptsTest::TearDown();
        UpdateChangedRenderers();
        DestroyTestRenderSettings(m_Settings);
        // Cleared before the scene is destroyed, so that the context does not keep a pointer to a
        // dead object.
        SetManagerInContext(ManagerContext::kScene, nullptr);
        DestroySingleObject(m_Scene);
        if (m_OwnsBufferManager)
        {
            // The temporaries' surfaces go while the device is there.
            GetRenderBufferManager()->Cleanup();
            CleanupRenderBufferManager();
        }
    }

    // Makes a material whose pass outputs one minus the texture, so 0.8 becomes 0.2. Depth test,
    // culling and fog are turned off so that only the texture decides the result. TearDown
    // destroys the material and its shader through m_Material, so a test should call this once: a
    // second call would overwrite the pointer.
    Material* MakeInvertingMaterial()
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        EXPECT_TRUE(shader->SetScriptText(
            "Shader \"Test/Invert\" { Properties { _MainTex (\"\", any) = \"\" {} } SubShader { Pass { ZTest Always "
            "Cull Off ZWrite Off Fog { Mode Off } SetTexture [_MainTex] { combine one - texture } } } }"));
        m_Material = Material::CreateWithShader(shader, 0);
        return m_Material;
    }

    static RGB Pixel(int x, int y)
    {
        // Starts at zero, so a failed read yields black along with the failed expectation. Alpha
        // is read but not returned.
        std::uint8_t rgba[4] = {};
        EXPECT_TRUE(GetGfxDevice().ReadPixels(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2]};
    }

    static bool s_HasDevice;
    Scene* m_Scene = nullptr;
    RenderSettings* m_Settings = nullptr;
    Material* m_Material = nullptr;
    bool m_OwnsBufferManager = false;
};
template <class Path>
bool ScriptImageFilterPixelTest<Path>::s_HasDevice = false;

using Paths = testing::Types<PixelBufferTextures, FramebufferObjectTextures>;
// Each test below runs once with pixel buffers and once with framebuffer objects.
TYPED_TEST_SUITE(ScriptImageFilterPixelTest, Paths);

// Draws one camera with the script filter over a blue screen and reads pixels on both sides of the
// rect's edges. Members are reached through this-> because the base class depends on the template
// parameter.
TYPED_TEST(ScriptImageFilterPixelTest, AnInvertingScriptFilterInvertsTheCamerasRectOnly)
{
    // The script gets its material through a static method before the component exists, so the
    // filter has it by the time it first renders.
    CallStaticExpectingSuccess(this->ScriptsImage(), "", "MaterialBlitFilter", "Use",
                               {GetScriptWrapper(this->MakeInvertingMaterial())});
    GameObject& gameObject = this->MakeGameObject("camera");
    std::string error;
    auto* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::kClassID, nullptr, &error));
    ASSERT_NE(camera, nullptr) << error;
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.8f, 0.4f, 0.2f, 1.0f});
    // The middle half of the screen: pixels 16 to 47 on each axis.
    camera->SetNormalizedViewportRect(Rectf{0.25f, 0.25f, 0.5f, 0.5f});
    this->AddScript(gameObject, this->MakeScript("MaterialBlitFilter"));
    // Adding the script must have registered it as an image filter. Without this check a plain,
    // uninverted picture would be harder to explain.
    ASSERT_EQ(camera->GetImageFilters().GetFilters().size(), 1u);

    // The screen around the rect starts blue.
    GetGfxDevice().Clear(true, true, ColorRGBAf{0, 0, 1, 1}, 1.0f);
    UpdateChangedRenderers();
    // Culling comes first, after the changed renderers have been brought up to date; Render then
    // draws what was found.
    camera->Cull(false);
    camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    GetGfxDevice().FinishRendering();
    EXPECT_EQ(this->TakeRecord(), "blit");

    // The background 0.8, 0.4, 0.2 is 204, 102, 51 in bytes, so the filter should leave 51, 153,
    // 204.
    const RGB inverted{255 - 204, 255 - 102, 255 - 51};
    // 16 and 47 are the first and last pixels inside the rect, so an error of one pixel at an edge
    // is caught.
    for (int x : {16, 31, 47})
        for (int y : {16, 40, 47})
            EXPECT_TRUE(Near(this->Pixel(x, y), inverted)) << x << ", " << y;
    // 15 and 48 lie just outside the edges, the last two points near the screen's corners. A
    // filter that spilled over the whole screen would turn the blue into yellow there.
    for (const auto& [x, y] : {std::pair{15, 30}, std::pair{48, 30}, std::pair{30, 15}, std::pair{30, 48},
                               std::pair{2, 2}, std::pair{62, 62}})
        EXPECT_TRUE(Near(this->Pixel(x, y), (RGB{0, 0, 255}))) << x << ", " << y;
}
} // namespace
