// Cameras drawing on OpenGL (Mesa's software rasterizer): the pixels read back are
// compared with values worked out from the clear colours, the viewport rectangles, the
// projection of the scene's geometry and the skybox faces. Colours within 2/255, edges
// within one pixel.
//
// The boxes are test renderers whose draw hook sends a square facing the camera through
// the device's immediate mode; the skybox is the built-in six-sided one with flat-coloured
// textures.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/opengl/RenderedFrame.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using RGB = std::array<int, 3>;

constexpr int kSize = kGLTestWindowSize;
constexpr int kTolerance = 2;

RGB ToBytes(float r, float g, float b)
{
    return {static_cast<int>(std::lround(r * 255.0f)), static_cast<int>(std::lround(g * 255.0f)),
            static_cast<int>(std::lround(b * 255.0f))};
}

testing::AssertionResult Near(const RGB& actual, const RGB& expected)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > kTolerance)
            return testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                               << ") instead of (" << expected[0] << ", " << expected[1] << ", "
                                               << expected[2] << ")";
    return testing::AssertionSuccess();
}

class CameraPixelTest : public RendererSceneTest
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite()
    {
        // The built-in shaders hold device combiners: they go before the device.
        CleanupShaderSystem();
        GLTestDevice::Destroy();
    }

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        ASSERT_TRUE(IsGfxDeviceCreated());
        m_Manager = static_cast<RenderManager*>(
            CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kRenderManager, m_Manager);
        m_Manager->SetWindowRect(Rectf{0, 0, kSize, kSize});
        m_Settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
        device.SetViewport(0, 0, kSize, kSize);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        // Every box is a square of half size 1 in its object's x-y plane, facing -z.
        TestBoxRenderer::onRender = [](TestBoxRenderer&, int) {
            GfxDevice& d = GetGfxDevice();
            d.ImmediateBegin(kPrimitiveQuads);
            d.ImmediateNormal(0, 0, -1);
            d.ImmediateVertex(-1, -1, 0);
            d.ImmediateVertex(-1, 1, 0);
            d.ImmediateVertex(1, 1, 0);
            d.ImmediateVertex(1, -1, 0);
            d.ImmediateEnd();
        };
    }

    void TearDown() override
    {
        TestBoxRenderer::onRender = nullptr;
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetManagerInContext(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(m_Manager);
    }

    Material* MakeMaterial(const std::string& text)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text)) << text;
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    Camera* MakeCamera(const char* name, int clearFlags, const ColorRGBAf& background)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        auto* camera = gameObject.QueryComponent<Camera>();
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(background);
        return camera;
    }

    TestBoxRenderer* MakeSquare(const char* name, const Vector3f& position, Material* material)
    {
        TestBoxRenderer* box = MakeBox(name, position);
        box->localBounds = AABB{Vector3f::zero, Vector3f{1, 1, 0.1f}};
        box->SetMaterialCount(1);
        box->SetMaterial(0, PPtr<Material>(material));
        return box;
    }

    void RenderFrame() { RenderOnscreenCameras(*m_Manager); }

    static RGB Pixel(int x, int y) { return ReadPixelRGB(x, y); }

    RenderManager* m_Manager = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<std::int32_t> m_Assets;
};

TEST_F(CameraPixelTest, ClearsFillTheirPixelRectsOnly)
{
    const ColorRGBAf blue{0.25f, 0.5f, 0.75f, 1.0f};
    const ColorRGBAf green{0.0f, 0.6f, 0.2f, 1.0f};
    Camera* full = MakeCamera("full", kClearSolidColor, blue);
    Camera* corner = MakeCamera("corner", kClearSolidColor, green);
    corner->SetDepth(1);
    // The right half of the bottom half: x 32..63, y 0..31.
    corner->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 0.5f});
    Camera* depthOnly = MakeCamera("depth only", kClearDepthOnly, ColorRGBAf{1, 0, 0, 1});
    depthOnly->SetDepth(2);
    (void)full;

    RenderFrame();

    const RGB blueBytes = ToBytes(0.25f, 0.5f, 0.75f);
    const RGB greenBytes = ToBytes(0.0f, 0.6f, 0.2f);
    struct Probe
    {
        int x, y;
        RGB expected;
    };
    const Probe probes[] = {
        {0, 0, blueBytes},   {31, 31, blueBytes}, {10, 50, blueBytes}, {63, 63, blueBytes}, {32, 32, blueBytes},
        {32, 0, greenBytes}, {63, 31, greenBytes}, {48, 16, greenBytes},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(Near(Pixel(probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
}

TEST_F(CameraPixelTest, AnUnlitSquareCoversWhereTheProjectionPutsIt)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) Cull Off } } }");
    MakeSquare("square", {0, 0, 5}, red);

    RenderFrame();

    // Field of view 60: at depth 5 the window spans ±5·tan 30° vertically and horizontally,
    // so the square's edges lie at 32 ± 32 / (5·tan 30°).
    const float halfWidth = 32.0f / (5.0f * std::tan(3.14159265f / 6.0f));
    const int inner = static_cast<int>(std::ceil(32.0f - halfWidth)) + 1;
    const int outer = static_cast<int>(std::floor(32.0f - halfWidth)) - 1;
    const RGB redBytes{255, 0, 0};
    const RGB black{0, 0, 0};
    EXPECT_TRUE(Near(Pixel(32, 32), redBytes));
    EXPECT_TRUE(Near(Pixel(inner, 32), redBytes));
    EXPECT_TRUE(Near(Pixel(63 - inner, 32), redBytes));
    EXPECT_TRUE(Near(Pixel(32, inner), redBytes));
    EXPECT_TRUE(Near(Pixel(32, 63 - inner), redBytes));
    EXPECT_TRUE(Near(Pixel(outer, 32), black));
    EXPECT_TRUE(Near(Pixel(63 - outer, 32), black));
    EXPECT_TRUE(Near(Pixel(32, outer), black));
    EXPECT_TRUE(Near(Pixel(32, 63 - outer), black));
}

TEST_F(CameraPixelTest, AVertexLitWhiteSquareTakesAmbientAndTheDirectionalLight)
{
    struct Case
    {
        ColorRGBAf ambient;
        ColorRGBAf light;
        // The light's turn about y away from the square's normal.
        float degrees;
    };
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f, 1}, {1.0f, 0.5f, 0.25f, 1}, 60.0f},
        {{0.1f, 0.0f, 0.3f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0.0f},
        // Channels beyond 1 saturate.
        {{0.8f, 0.8f, 0.8f, 1}, {1.0f, 0.9f, 0.2f, 1}, 30.0f},
        // Light from behind the surface adds nothing.
        {{0.4f, 0.2f, 0.6f, 1}, {1.0f, 1.0f, 1.0f, 1}, 120.0f},
    };
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* white = MakeMaterial("Shader \"Test/Lit\" { SubShader { Pass { Lighting On "
                                   "Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } } } }");
    MakeSquare("square", {0, 0, 5}, white);
    GameObject& lightObject = CreateGameObject("light", "Transform", nullptr);
    m_Objects.push_back(lightObject.GetInstanceID());
    std::string error;
    auto* light = static_cast<Light*>(AddComponent(lightObject, Light::kClassID, nullptr, &error));
    ASSERT_NE(light, nullptr) << error;
    light->SetType(kLightDirectional);
    light->SetRenderMode(kLightRenderModeForceVertex);
    light->SetIntensity(1.0f);

    for (const Case& c : cases)
    {
        m_Settings->SetAmbientLight(c.ambient);
        light->SetColor(c.light);
        const float radians = c.degrees * 3.14159265f / 180.0f;
        lightObject.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion({0, 1, 0}, radians));
        RenderFrame();
        // The light shines along its forward axis; the square faces -z.
        const float lambert = std::max(0.0f, std::cos(radians));
        const auto channel = [&](float a, float l) { return std::min(1.0f, 0.5f * a + lambert * l); };
        const RGB expected = ToBytes(channel(c.ambient.r, c.light.r), channel(c.ambient.g, c.light.g),
                                     channel(c.ambient.b, c.light.b));
        EXPECT_TRUE(Near(Pixel(32, 32), expected)) << "light turned " << c.degrees;
        EXPECT_TRUE(Near(Pixel(25, 38), expected)) << "light turned " << c.degrees;
    }
}

TEST_F(CameraPixelTest, APointLightAttenuatesAtTheVerticesOfATessellatedPlane)
{
    // The plane at depth 5 is cut at the window columns and rows below, so that each
    // inner vertex lies on a pixel centre, where the rasterizer gives the vertex's own
    // colour.
    const int cuts[] = {1, 12, 22, 32, 42, 52, 62};
    const float halfWindow = 5.0f * std::tan(3.14159265f / 6.0f);
    const auto worldOf = [halfWindow](int pixel) { return (pixel + 0.5f - 32.0f) / 32.0f * halfWindow; };
    TestBoxRenderer::onRender = [&](TestBoxRenderer&, int) {
        GfxDevice& d = GetGfxDevice();
        d.ImmediateBegin(kPrimitiveQuads);
        for (std::size_t row = 0; row + 1 < std::size(cuts); ++row)
            for (std::size_t column = 0; column + 1 < std::size(cuts); ++column)
            {
                const float x0 = worldOf(cuts[column]), x1 = worldOf(cuts[column + 1]);
                const float y0 = worldOf(cuts[row]), y1 = worldOf(cuts[row + 1]);
                const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
                for (const auto& corner : corners)
                {
                    d.ImmediateNormal(0, 0, -1);
                    d.ImmediateVertex(corner[0], corner[1], 0);
                }
            }
        d.ImmediateEnd();
    };
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* white = MakeMaterial("Shader \"Test/Lit\" { SubShader { Pass { Lighting On "
                                   "Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } } } }");
    TestBoxRenderer* plane = MakeSquare("plane", {0, 0, 5}, white);
    plane->localBounds = AABB{Vector3f::zero, Vector3f{3, 3, 0.1f}};
    const ColorRGBAf ambient{0.1f, 0.2f, 0.05f, 1};
    const ColorRGBAf color{1.0f, 0.8f, 0.6f, 1};
    const Vector3f lightPosition{0.5f, -0.25f, 4.0f};
    const float range = 6.0f;
    m_Settings->SetAmbientLight(ambient);
    GameObject& lightObject = CreateGameObject("light", "Transform", nullptr);
    m_Objects.push_back(lightObject.GetInstanceID());
    lightObject.QueryComponent<Transform>()->SetPosition(lightPosition);
    std::string error;
    auto* light = static_cast<Light*>(AddComponent(lightObject, Light::kClassID, nullptr, &error));
    ASSERT_NE(light, nullptr) << error;
    light->SetType(kLightPoint);
    light->SetRenderMode(kLightRenderModeForceVertex);
    light->SetIntensity(1.0f);
    light->SetAttenuate(true);
    light->SetColor(color);
    light->SetRange(range);

    RenderFrame();

    for (std::size_t row = 1; row + 1 < std::size(cuts); ++row)
        for (std::size_t column = 1; column + 1 < std::size(cuts); ++column)
        {
            const Vector3f vertex{worldOf(cuts[column]), worldOf(cuts[row]), 5.0f};
            const Vector3f toLight = lightPosition - vertex;
            const float d2 = SquaredLength(toLight);
            // The plane faces -z: n·l is the light's height over it divided by the distance.
            const float lambert = -toLight.z / std::sqrt(d2);
            const float attenuation = 1.0f / (1.0f + 25.0f * d2 / (range * range));
            const auto channel = [&](float a, float c) { return std::min(1.0f, 0.5f * a + lambert * attenuation * c); };
            const RGB expected =
                ToBytes(channel(ambient.r, color.r), channel(ambient.g, color.g), channel(ambient.b, color.b));
            EXPECT_TRUE(Near(Pixel(cuts[column], cuts[row]), expected)) << "vertex " << column << ", " << row;
        }
}

TEST_F(CameraPixelTest, ExponentialSquaredFogBlendsByViewDepth)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) } } }");
    MakeSquare("near", {-1.2f, 0, 4}, red);
    MakeSquare("far", {8, 0, 20}, red);
    m_Settings->SetFog(true);
    m_Settings->SetFogColor({0.0f, 0.25f, 1.0f, 1.0f});
    m_Settings->SetFogDensity(0.05f);

    RenderFrame();

    const auto fogged = [](float depth) {
        const float f = std::exp(-(0.05f * depth) * (0.05f * depth));
        return ToBytes(f * 1.0f + (1 - f) * 0.0f, (1 - f) * 0.25f, (1 - f) * 1.0f);
    };
    // The near square covers the window's centre, the far one lies right of it.
    EXPECT_TRUE(Near(Pixel(28, 32), fogged(4.0f)));
    EXPECT_TRUE(Near(Pixel(54, 32), fogged(20.0f)));

    m_Settings->SetFog(false);
    RenderFrame();
    EXPECT_TRUE(Near(Pixel(54, 32), RGB{255, 0, 0}));
}

TEST_F(CameraPixelTest, TranslucentSquaresBlendFartherFirst)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    const auto glass = [this](const char* color) {
        return MakeMaterial(std::string("Shader \"Test/Glass\" { SubShader { Tags { \"Queue\" = \"Transparent\" } "
                                        "Pass { ZWrite Off Blend SrcAlpha OneMinusSrcAlpha Color (") +
                            color + ") } } }");
    };
    // The nearer square's material is made first: sorting by material before distance
    // would draw it first.
    Material* red = glass("1, 0, 0, 0.5");
    Material* blue = glass("0, 0, 1, 0.5");
    MakeSquare("near", {0, 0, 5}, red);
    MakeSquare("far", {1.5f, 0, 8}, blue);

    RenderFrame();

    // Blue over black, then red over that: each step is a·source + (1 − a)·destination.
    const float blueOverBlack[3] = {0.0f, 0.0f, 0.5f};
    const RGB expected = ToBytes(0.5f * 1.0f + 0.5f * blueOverBlack[0], 0.5f * blueOverBlack[1],
                                 0.5f * blueOverBlack[2]);
    // The farther square covers x 36..49 at depth 8, the nearer one x 21..43 at depth 5.
    EXPECT_TRUE(Near(Pixel(39, 32), expected));
    EXPECT_TRUE(Near(Pixel(46, 32), ToBytes(blueOverBlack[0], blueOverBlack[1], blueOverBlack[2])));
    EXPECT_TRUE(Near(Pixel(25, 32), ToBytes(0.5f, 0.0f, 0.0f)));
}

TEST_F(CameraPixelTest, SixSidedSkyboxShowsTheFaceInTheViewDirection)
{
    // The built-in six-sided skybox shader, each face a flat-coloured texture; its tint of
    // 0.5, doubled, leaves the texture's colour as it is. Pass i draws face i: +Z, -Z, +X,
    // -X, +Y, -Y.
    std::ifstream file(BUILTIN_SKYBOX_SHADER);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(text.empty()) << BUILTIN_SKYBOX_SHADER;
    Material* sky = MakeMaterial(text);
    const char* faceTextures[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    const float faceColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    for (int face = 0; face < 6; ++face)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(texture->GetInstanceID());
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32));
        const std::uint8_t texel[4] = {static_cast<std::uint8_t>(faceColors[face][0] * 255),
                                       static_cast<std::uint8_t>(faceColors[face][1] * 255),
                                       static_cast<std::uint8_t>(faceColors[face][2] * 255), 255};
        for (int i = 0; i < 4; ++i)
            std::copy(texel, texel + 4, texture->GetRawImageData() + 4 * i);
        texture->UpdateImageData();
        sky->SetTexture(FastPropertyName(faceTextures[face]).GetIndex(), texture);
    }
    m_Settings->SetSkyboxMaterial(sky);
    Camera* camera = MakeCamera("camera", kClearSkybox, ColorRGBAf{0, 0, 0, 1});
    Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
    transform->SetPosition({5, -3, 2});

    // Turns about the y and x axes; the face expected is the one the camera's forward axis
    // points at.
    const Quaternionf turns[] = {
        AxisAngleToQuaternion({0, 1, 0}, 0.0f),          AxisAngleToQuaternion({0, 1, 0}, 3.14159265f),
        AxisAngleToQuaternion({0, 1, 0}, 1.5707963f),    AxisAngleToQuaternion({0, 1, 0}, -1.5707963f),
        AxisAngleToQuaternion({1, 0, 0}, 1.5707963f),    AxisAngleToQuaternion({1, 0, 0}, -1.5707963f),
    };
    std::vector<int> facesSeen;
    for (const Quaternionf& turn : turns)
    {
        transform->SetRotation(turn);
        const Vector3f forward = RotateVectorByQuat(turn, Vector3f{0, 0, 1});
        const float axes[3] = {forward.x, forward.y, forward.z};
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(axes[i]) > std::fabs(axes[axis]))
                axis = i;
        // Faces by axis: z 0/1, x 2/3, y 4/5; the first of each pair is the positive side.
        const int face = (axis == 2 ? 0 : axis == 0 ? 2 : 4) + (axes[axis] < 0 ? 1 : 0);
        facesSeen.push_back(face);
        RenderFrame();
        const float* c = faceColors[face];
        EXPECT_TRUE(Near(Pixel(32, 32), ToBytes(c[0], c[1], c[2]))) << "face " << face;
        EXPECT_TRUE(Near(Pixel(2, 61), ToBytes(c[0], c[1], c[2]))) << "corner of face " << face;
    }
    std::sort(facesSeen.begin(), facesSeen.end());
    EXPECT_EQ(facesSeen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(CameraPixelTest, AScriptClearFillsTheRectAsTheFlagsSayAndDrawsNothingElse)
{
    const ColorRGBAf blue{0.25f, 0.5f, 0.75f, 1.0f};
    Camera* camera = MakeCamera("camera", kClearSolidColor, blue);
    // The right half: x 32..63.
    camera->SetNormalizedViewportRect(Rectf{0.5f, 0.0f, 0.5f, 1.0f});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) Cull Off } } }");
    MakeSquare("square in view", {0, 0, 5}, red);
    UpdateChangedRenderers();
    camera->SetupCurrent();

    struct Case
    {
        int clearFlags;
        // The right half's colour after the clear, over a white right half.
        RGB expected;
    };
    const Case cases[] = {
        {kClearSolidColor, ToBytes(0.25f, 0.5f, 0.75f)},
        {kClearDepthOnly, {255, 255, 255}},
        {kClearNothing, {255, 255, 255}},
        // Without a skybox material the skybox flag clears in the solid colour.
        {kClearSkybox, ToBytes(0.25f, 0.5f, 0.75f)},
    };
    for (const Case& c : cases)
    {
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(0, 0, kSize, kSize);
        device.Clear(true, true, ColorRGBAf{1, 1, 1, 1}, 1.0f);
        camera->SetupCurrent();
        camera->SetClearFlags(c.clearFlags);
        camera->Clear();
        device.FinishRendering();
        EXPECT_TRUE(Near(Pixel(48, 32), c.expected)) << "clear flags " << c.clearFlags;
        EXPECT_TRUE(Near(Pixel(40, 20), c.expected)) << "clear flags " << c.clearFlags;
        EXPECT_TRUE(Near(Pixel(16, 32), RGB{255, 255, 255})) << "clear flags " << c.clearFlags;
    }
}

TEST_F(CameraPixelTest, TheBuiltinDepthShadersRunOnOpenGL)
{
    // Each is one opaque subshader of one pass; the depth-and-normals one needs programs.
    for (const char* path : {BUILTIN_DEPTH_SHADER, BUILTIN_DEPTH_NORMALS_SHADER})
    {
        SCOPED_TRACE(path);
        std::ifstream file(path);
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        ASSERT_FALSE(text.empty());
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text));
        EXPECT_EQ(shader->GetTag("RenderType", true, ""), "Opaque");
        EXPECT_TRUE(shader->SetPass(0, 0));
    }
}
} // namespace
