// Cameras drawing on each device (OpenGL on Mesa's software rasterizer, Direct3D 9 on the
// reference rasteriser): the pixels read back are
// compared with values worked out from the clear colours, the viewport rectangles, the
// projection of the scene's geometry and the skybox faces, also for the faces of cube
// maps and for depth textures. Colours within 2/255, edges within one pixel.
//
// The boxes are test renderers whose draw hook sends a square facing the camera through
// the device's immediate mode; the skybox is the built-in six-sided one with flat-coloured
// textures.

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/opengl/BuiltinShaderFile.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tests/Runtime/Camera/opengl/PixelTestLight.h"
#include "Tests/Runtime/Camera/opengl/RenderedFrame.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using CameraPixelTest = OnPixelDevices<CameraPixelScene>;

TEST_P(CameraPixelTest, ClearsFillTheirPixelRectsOnly)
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
    const TargetImage frame;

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
        EXPECT_TRUE(Near(frame.Pixel(probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
}

TEST_P(CameraPixelTest, AnUnlitSquareCoversWhereTheProjectionPutsIt)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) Cull Off } } }");
    MakeSquare("square", {0, 0, 5}, red);

    RenderFrame();
    const TargetImage frame;

    // Field of view 60: at depth 5 the window spans ±5·tan 30° vertically and horizontally,
    // so the square's edges lie at 32 ± 32 / (5·tan 30°).
    const float halfWidth = 32.0f / (5.0f * std::tan(3.14159265f / 6.0f));
    const int inner = static_cast<int>(std::ceil(32.0f - halfWidth)) + 1;
    const int outer = static_cast<int>(std::floor(32.0f - halfWidth)) - 1;
    const RGB redBytes{255, 0, 0};
    const RGB black{0, 0, 0};
    EXPECT_TRUE(Near(frame.Pixel(32, 32), redBytes));
    EXPECT_TRUE(Near(frame.Pixel(inner, 32), redBytes));
    EXPECT_TRUE(Near(frame.Pixel(63 - inner, 32), redBytes));
    EXPECT_TRUE(Near(frame.Pixel(32, inner), redBytes));
    EXPECT_TRUE(Near(frame.Pixel(32, 63 - inner), redBytes));
    EXPECT_TRUE(Near(frame.Pixel(outer, 32), black));
    EXPECT_TRUE(Near(frame.Pixel(63 - outer, 32), black));
    EXPECT_TRUE(Near(frame.Pixel(32, outer), black));
    EXPECT_TRUE(Near(frame.Pixel(32, 63 - outer), black));
}

TEST_P(CameraPixelTest, AVertexLitWhiteSquareTakesAmbientAndTheDirectionalLight)
{
    const std::vector<DirectionalLightCase> cases = {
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
    Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForceVertex);
    ASSERT_NE(light, nullptr);
    ExpectDirectionalLightCases(cases, *m_Settings, *light, [this] { RenderFrame(); }, {{32, 32}, {25, 38}});
}

TEST_P(CameraPixelTest, APointLightAttenuatesAtTheVerticesOfATessellatedPlane)
{
    // The plane at depth 5 is cut at the window columns and rows below, so that each
    // inner vertex lies on the device's pixel centre, where the rasterizer gives the
    // vertex's own colour.
    const int cuts[] = {1, 12, 22, 32, 42, 52, 62};
    const float halfWindow = 5.0f * std::tan(3.14159265f / 6.0f);
    // The device's pixel centre of a column or row, in window coordinates.
    const auto worldOfColumn = [halfWindow](int pixel) { return (PixelCentreOf(pixel, 0).x - 32.0f) / 32.0f * halfWindow; };
    const auto worldOfRow = [halfWindow](int pixel) { return (PixelCentreOf(0, pixel).y - 32.0f) / 32.0f * halfWindow; };
    TestBoxRenderer::onRender = [&](TestBoxRenderer&, int) {
        GfxDevice& d = GetGfxDevice();
        d.ImmediateBegin(kPrimitiveQuads);
        for (std::size_t row = 0; row + 1 < std::size(cuts); ++row)
            for (std::size_t column = 0; column + 1 < std::size(cuts); ++column)
            {
                const float x0 = worldOfColumn(cuts[column]), x1 = worldOfColumn(cuts[column + 1]);
                const float y0 = worldOfRow(cuts[row]), y1 = worldOfRow(cuts[row + 1]);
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
    const TargetImage frame;

    for (std::size_t row = 1; row + 1 < std::size(cuts); ++row)
        for (std::size_t column = 1; column + 1 < std::size(cuts); ++column)
        {
            const Vector3f vertex{worldOfColumn(cuts[column]), worldOfRow(cuts[row]), 5.0f};
            const Vector3f toLight = lightPosition - vertex;
            const float d2 = SquaredLength(toLight);
            // The plane faces -z: n·l is the light's height over it divided by the distance.
            const float lambert = -toLight.z / std::sqrt(d2);
            const float attenuation = 1.0f / (1.0f + 25.0f * d2 / (range * range));
            const auto channel = [&](float a, float c) { return std::min(1.0f, 0.5f * a + lambert * attenuation * c); };
            const RGB expected =
                ToBytes(channel(ambient.r, color.r), channel(ambient.g, color.g), channel(ambient.b, color.b));
            EXPECT_TRUE(Near(frame.Pixel(cuts[column], cuts[row]), expected)) << "vertex " << column << ", " << row;
        }
}

TEST_P(CameraPixelTest, ExponentialSquaredFogBlendsByViewDepth)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    Material* red = MakeMaterial("Shader \"Test/Red\" { SubShader { Pass { Color (1, 0, 0, 1) } } }");
    MakeSquare("near", {-1.2f, 0, 4}, red);
    MakeSquare("far", {8, 0, 20}, red);
    m_Settings->SetFog(true);
    m_Settings->SetFogColor({0.0f, 0.25f, 1.0f, 1.0f});
    m_Settings->SetFogDensity(0.05f);

    RenderFrame();
    const TargetImage frame;

    const auto fogged = [](float depth) {
        const float f = std::exp(-(0.05f * depth) * (0.05f * depth));
        return ToBytes(f * 1.0f + (1 - f) * 0.0f, (1 - f) * 0.25f, (1 - f) * 1.0f);
    };
    // The near square covers the window's centre, the far one lies right of it.
    EXPECT_TRUE(Near(frame.Pixel(28, 32), fogged(4.0f)));
    EXPECT_TRUE(Near(frame.Pixel(54, 32), fogged(20.0f)));

    m_Settings->SetFog(false);
    RenderFrame();
    const TargetImage unfogged;
    EXPECT_TRUE(Near(unfogged.Pixel(54, 32), RGB{255, 0, 0}));
}

TEST_P(CameraPixelTest, TranslucentSquaresBlendFartherFirst)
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
    const TargetImage frame;

    // Blue over black, then red over that: each step is a·source + (1 − a)·destination.
    const float blueOverBlack[3] = {0.0f, 0.0f, 0.5f};
    const RGB expected = ToBytes(0.5f * 1.0f + 0.5f * blueOverBlack[0], 0.5f * blueOverBlack[1],
                                 0.5f * blueOverBlack[2]);
    // The farther square covers x 36..49 at depth 8, the nearer one x 21..43 at depth 5.
    EXPECT_TRUE(Near(frame.Pixel(39, 32), expected));
    EXPECT_TRUE(Near(frame.Pixel(46, 32), ToBytes(blueOverBlack[0], blueOverBlack[1], blueOverBlack[2])));
    EXPECT_TRUE(Near(frame.Pixel(25, 32), ToBytes(0.5f, 0.0f, 0.0f)));
}

TEST_P(CameraPixelTest, SixSidedSkyboxShowsTheFaceInTheViewDirection)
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
    m_Settings->SetSkybox(sky);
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
        const TargetImage frame;
        const float* c = faceColors[face];
        EXPECT_TRUE(Near(frame.Pixel(32, 32), ToBytes(c[0], c[1], c[2]))) << "face " << face;
        EXPECT_TRUE(Near(frame.Pixel(2, 61), ToBytes(c[0], c[1], c[2]))) << "corner of face " << face;
    }
    std::sort(facesSeen.begin(), facesSeen.end());
    EXPECT_EQ(facesSeen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_P(CameraPixelTest, AScriptClearFillsTheRectAsTheFlagsSayAndDrawsNothingElse)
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
        const TargetImage frame;
        EXPECT_TRUE(Near(frame.Pixel(48, 32), c.expected)) << "clear flags " << c.clearFlags;
        EXPECT_TRUE(Near(frame.Pixel(40, 20), c.expected)) << "clear flags " << c.clearFlags;
        EXPECT_TRUE(Near(frame.Pixel(16, 32), RGB{255, 255, 255})) << "clear flags " << c.clearFlags;
    }
}

TEST_P(CameraPixelTest, TheBuiltinDepthShadersSetTheirPass)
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
INSTANTIATE_PIXEL_DEVICE_SUITE(CameraPixelTest);
} // namespace

namespace
{
// Where the squares land in a face read back bottom row first: a face's y axis runs
// down, so the square above +Z sits in the lower half of that face.
struct FaceProbe
{
    int x, y;
    bool square;
    bool marker;
};
constexpr int kCentre = 16;
// At distance 5 a unit half size covers 0.2 of the half face: 3.2 pixels each way.
constexpr FaceProbe kProbes[] = {
    {kCentre, kCentre, true, false},
    {1, 1, false, false},
    {30, 30, false, false},
    {kCentre, 8, false, true},
};

// Cameras drawing into render textures: the faces of cube maps and depth textures. The
// suite makes its own device with the driver workarounds disabled, so that its render
// textures are framebuffer objects (PixelBufferCubePixelTest below draws the cube faces
// through the default pixel buffers). The depth-texture passes find
// their shaders in the built-in resource file, as the player does: the suite writes one
// holding the two built-in depth shaders and reads it through a persistent manager of its
// own.
class OffscreenPixelTest : public CameraPixelTest
{
protected:
    static constexpr int kFaceSize = 32;

    // The suite's device is made at its first test's set-up.
    static void SetUpTestSuite() { setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes", 1); }

    static void TearDownTestSuite()
    {
        s_BuiltinFile.Remove();
        CameraPixelScene::TearDownTestSuite();
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    }

    void SetUp() override
    {
        CameraPixelTest::SetUp();
        if (!s_BuiltinFile.IsWritten())
            s_BuiltinFile.Write({{61, "Camera-DepthTexture.shader", BUILTIN_DEPTH_SHADER},
                                 {62, "Camera-DepthNormalTexture.shader", BUILTIN_DEPTH_NORMALS_SHADER}});
        UseRenderBufferManager();
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        CameraPixelTest::TearDown();
    }

    // A flat-coloured square facing the origin from five units along the axis, and one
    // more above the +Z square, so that the faces' up direction shows.
    void MakeAxisSquares()
    {
        const float pi = 3.14159265f;
        const Quaternionf noTurn = AxisAngleToQuaternion({0, 1, 0}, 0.0f);
        const Quaternionf aboutY = AxisAngleToQuaternion({0, 1, 0}, pi / 2);
        const Quaternionf aboutX = AxisAngleToQuaternion({1, 0, 0}, pi / 2);
        const struct
        {
            Vector3f position;
            Quaternionf turn;
        } squares[kFaceCount] = {{{5, 0, 0}, aboutY},  {{-5, 0, 0}, aboutY}, {{0, 5, 0}, aboutX},
                                 {{0, -5, 0}, aboutX}, {{0, 0, 5}, noTurn},  {{0, 0, -5}, noTurn}};
        for (int face = 0; face < kFaceCount; ++face)
        {
            TestBoxRenderer* square = MakeSquare("square", squares[face].position, Flat(kFaceColors[face]));
            square->GetGameObject()->QueryComponent<Transform>()->SetRotation(squares[face].turn);
        }
        MakeSquare("above +Z", {0, 2.5f, 5}, Flat(kMarkerColor));
    }

    Material* Flat(const RGB& color)
    {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "Shader \"Test/Flat\" { SubShader { Pass { Color (%g, %g, %g, 1) Cull Off } } }",
                      color[0] / 255.0, color[1] / 255.0, color[2] / 255.0);
        return MakeMaterial(text);
    }

    // Culls and draws the camera's depth texture, leaving it active for reading.
    RenderTexture* RenderDepth(Camera& camera)
    {
        UpdateChangedRenderers();
        m_Manager->SetCurrentCamera(&camera);
        camera.Cull(false);
        camera.RenderDepthTexture();
        RenderTexture* texture = camera.GetDepthTexture();
        if (texture != nullptr)
            RenderTexture::SetActive(texture, -1, 0);
        return texture;
    }

    // The window depth (0 near, 1 far) of a point straight ahead at this distance.
    static float WindowDepth(const Camera& camera, float distance)
    {
        Vector3f ndc;
        camera.GetProjectionMatrix().PerspectiveMultiplyPoint3(Vector3f{0, 0, -distance}, ndc);
        return (ndc.z + 1.0f) * 0.5f;
    }

    // Renders the axis squares into the faces of a cube-map render texture, all six and
    // then +Y alone, and reads each face back.
    void ExpectRenderTextureFacesShowTheSquareOnTheirAxis()
    {
        ASSERT_TRUE(gGraphicsCaps.hasRenderToCubemap);
        MakeAxisSquares();
        Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        RenderTexture* cube = MakeCubeRenderTexture();
        UpdateChangedRenderers();

        ASSERT_TRUE(camera->RenderToCubemapRT(cube, 63));
        // The target and projection are the camera's own again.
        EXPECT_EQ(camera->GetTargetTexture(), nullptr);
        EXPECT_NEAR(camera->GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(3.14159265f / 6.0f), 1e-4f);

        // A second render of face +Y alone, in another background, leaves the others alone.
        camera->SetBackgroundColor(ColorRGBAf{0, 0, 0.5f, 1});
        ASSERT_TRUE(camera->RenderToCubemapRT(cube, 1 << 2));
        for (int face = 0; face < kFaceCount; ++face)
        {
            RenderTexture::SetActive(cube, face, 0);
            const RGB background = face == 2 ? ToBytes(0, 0, 0.5f) : RGB{0, 0, 0};
            for (const FaceProbe& probe : kProbes)
            {
                const RGB expected = probe.square ? kFaceColors[face]
                                     : probe.marker && face == 4 ? kMarkerColor
                                                                 : background;
                // A face's first row holds its top (t = 0) on both devices, read back as the
                // bottom row.
                EXPECT_TRUE(Near(Pixel(probe.x, probe.y), expected))
                    << "face " << face << " at " << probe.x << ", " << probe.y;
            }
        }
    }

    // Six walls of half size 1 one unit away, each of the colour of the face it faces,
    // close the camera in a box whose edges are the edges of the cube's faces: every
    // pixel of a face but those along its edges shows its own wall's colour.
    void ExpectSixWallsFillTheirFaces()
    {
        ASSERT_TRUE(gGraphicsCaps.hasRenderToCubemap);
        const float pi = 3.14159265f;
        const Quaternionf aboutY = AxisAngleToQuaternion({0, 1, 0}, pi / 2);
        const Quaternionf aboutX = AxisAngleToQuaternion({1, 0, 0}, pi / 2);
        const Quaternionf noTurn = AxisAngleToQuaternion({0, 1, 0}, 0.0f);
        const struct
        {
            Vector3f position;
            Quaternionf turn;
        } walls[kFaceCount] = {{{1, 0, 0}, aboutY},  {{-1, 0, 0}, aboutY}, {{0, 1, 0}, aboutX},
                               {{0, -1, 0}, aboutX}, {{0, 0, 1}, noTurn},  {{0, 0, -1}, noTurn}};
        for (int face = 0; face < kFaceCount; ++face)
        {
            TestBoxRenderer* wall = MakeSquare("wall", walls[face].position, Flat(kFaceColors[face]));
            wall->GetGameObject()->QueryComponent<Transform>()->SetRotation(walls[face].turn);
        }
        Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        RenderTexture* cube = MakeCubeRenderTexture();
        UpdateChangedRenderers();
        ASSERT_TRUE(camera->RenderToCubemapRT(cube, 63));
        const int inset = 3;
        const int probes[][2] = {{kCentre, kCentre},
                                 {inset, inset},
                                 {kFaceSize - 1 - inset, inset},
                                 {inset, kFaceSize - 1 - inset},
                                 {kFaceSize - 1 - inset, kFaceSize - 1 - inset}};
        for (int face = 0; face < kFaceCount; ++face)
        {
            RenderTexture::SetActive(cube, face, 0);
            for (const auto& probe : probes)
                EXPECT_TRUE(Near(Pixel(probe[0], probe[1]), kFaceColors[face]))
                    << "face " << face << " at " << probe[0] << ", " << probe[1];
        }
    }

    RenderTexture* MakeCubeRenderTexture()
    {
        auto* cube = static_cast<RenderTexture*>(
            CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(cube->GetInstanceID());
        cube->SetWidth(kFaceSize);
        cube->SetHeight(kFaceSize);
        cube->SetIsPowerOfTwo(true);
        cube->SetIsCubemap(true);
        return cube;
    }

    static constexpr int kFaceCount = 6;
    // +X, -X, +Y, -Y, +Z, -Z.
    static constexpr RGB kFaceColors[kFaceCount] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    static constexpr RGB kMarkerColor{255, 255, 255};
    static inline BuiltinShaderFile s_BuiltinFile;
};


TEST_P(OffscreenPixelTest, RenderTextureFacesShowTheSquareOnTheirAxis)
{
    ExpectRenderTextureFacesShowTheSquareOnTheirAxis();
}

TEST_P(OffscreenPixelTest, SixWallsFillTheFacesOfACubeRenderTexture)
{
    ExpectSixWallsFillTheirFaces();
}

TEST_P(OffscreenPixelTest, CubemapFacesReadBackTheSquareOnTheirAxis)
{
    MakeAxisSquares();
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    auto* cubemap =
        static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(cubemap->GetInstanceID());
    ASSERT_TRUE(cubemap->InitTexture(kFaceSize, kFaceSize, kTexFormatARGB32, 0));
    const ColorRGBAf grey{0.5f, 0.5f, 0.5f, 1};
    for (int face = 0; face < kFaceCount; ++face)
        for (const FaceProbe& probe : kProbes)
            cubemap->SetPixel(face, probe.x, probe.y, grey);
    UpdateChangedRenderers();

    // Face -Z is left out: it keeps the pixels it had.
    ASSERT_TRUE(camera->RenderToCubemapTexture(cubemap, 63 & ~(1 << 5)));
    for (int face = 0; face < kFaceCount; ++face)
        for (const FaceProbe& probe : kProbes)
        {
            const ColorRGBAf pixel = cubemap->GetPixel(face, probe.x, probe.y);
            const RGB expected = face == 5                  ? ToBytes(0.5f, 0.5f, 0.5f)
                                 : probe.square             ? kFaceColors[face]
                                 : probe.marker && face == 4 ? kMarkerColor
                                                             : RGB{0, 0, 0};
            EXPECT_TRUE(Near(ToBytes(pixel.r, pixel.g, pixel.b), expected))
                << "face " << face << " at " << probe.x << ", " << probe.y;
        }
}

TEST_P(OffscreenPixelTest, CubeRendersRefuseTargetsTheyCannotFill)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    auto* flat = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(flat->GetInstanceID());
    auto* alpha =
        static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(alpha->GetInstanceID());
    ASSERT_TRUE(alpha->InitTexture(kFaceSize, kFaceSize, kTexFormatAlpha8, 0));

    ReportRecorder reports;
    EXPECT_FALSE(camera->RenderToCubemapRT(flat, 63));
    EXPECT_FALSE(camera->RenderToCubemapTexture(nullptr, 63));
    EXPECT_FALSE(camera->RenderToCubemapTexture(alpha, 63));
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"Render texture must be a cubemap", "Cubemap is null",
                                                            "Unsupported cubemap format - needs to be ARGB32 or RGB24"}));
}

// Opaque squares, the near one on the left and the far one on the right, and a square
// without a render type in the middle that the depth passes leave out.
constexpr const char* kOpaqueRed =
    "Shader \"Test/OpaqueRed\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { Color (1, 0, 0, 1) } } }";
constexpr const char* kUntaggedRed = "Shader \"Test/UntaggedRed\" { SubShader { Pass { Color (1, 0, 0, 1) } } }";
constexpr float kNear = 5.0f;
constexpr float kFar = 20.0f;
// Pixel columns of the near square, the far square and the untagged one.
constexpr int kNearColumn = 14;
constexpr int kFarColumn = 50;
constexpr int kUntaggedColumn = 32;

TEST_P(OffscreenPixelTest, DepthAndNormalsHoldEachSquaresViewNormalAndWindowDepth)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetDepthTextureMode(2);
    Material* opaque = MakeMaterial(kOpaqueRed);
    // Field of view 60 over 64 pixels: a column c lies at x = (c - 32) / 32 · d · tan 30°.
    const float tan30 = std::tan(3.14159265f / 6.0f);
    auto across = [&](int column, float distance) { return (column + 0.5f - 32.0f) / 32.0f * distance * tan30; };
    MakeSquare("near", {across(kNearColumn, kNear), 0, kNear}, opaque);
    MakeSquare("far", {across(kFarColumn, kFar), 0, kFar}, opaque);
    MakeSquare("untagged", {across(kUntaggedColumn, 10), 0, 10}, MakeMaterial(kUntaggedRed));

    RenderTexture* depth = RenderDepth(*camera);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetColorFormat(), kRTFormatARGB32);
    EXPECT_EQ(depth->GetWidth(), kSize);

    // The cleared texel's blue and alpha, both 1, read back as 1 + 1/255.
    const float cleared = 1.0f + 1.0f / 255.0f;
    struct Probe
    {
        int column;
        int row;
        float windowDepth;
    };
    const Probe probes[] = {{kNearColumn, 32, WindowDepth(*camera, kNear)},
                            {kFarColumn, 32, WindowDepth(*camera, kFar)},
                            {kUntaggedColumn, 32, cleared},
                            {kNearColumn, 60, cleared}};
    for (const Probe& probe : probes)
    {
        const int row = probe.row;
        const std::array<int, 4> rgba = ReadPixelRGBA(probe.column, row);
        // Every square faces the camera: its view normal is (0, 0, 1), stored as 0.5, 0.5.
        EXPECT_NEAR(rgba[0], 128, 2) << "column " << probe.column << " row " << row;
        EXPECT_NEAR(rgba[1], 128, 2) << "column " << probe.column << " row " << row;
        const float stored = rgba[2] / 255.0f + rgba[3] / (255.0f * 255.0f);
        EXPECT_NEAR(stored, probe.windowDepth, 2.0f / (255.0f * 255.0f)) << "column " << probe.column << " row " << row;
    }
    camera->ReleaseDepthTexture();
}

TEST_P(OffscreenPixelTest, DepthModeFillsADepthTextureWithTheWindowDepths)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetDepthTextureMode(1);
    Material* opaque = MakeMaterial(kOpaqueRed);
    MakeSquare("near", {0, 0, kNear}, opaque);

    RenderTexture* depth = RenderDepth(*camera);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetColorFormat(), kRTFormatDepth);
    for (const auto& [row, expected] : {std::pair{32, WindowDepth(*camera, kNear)}, std::pair{62, 1.0f}})
    {
        // A 16-bit depth buffer on OpenGL, a 32-bit float colour on Direct3D 9.
        EXPECT_NEAR(ReadStoredDepth(32, row), expected, 2.0f / 65535.0f) << "row " << row;
    }
    camera->ReleaseDepthTexture();
}

TEST_P(OffscreenPixelTest, OtherModesDrawNoDepthTexture)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    for (int mode : {0, 3, -1})
    {
        camera->SetDepthTextureMode(mode);
        EXPECT_EQ(RenderDepth(*camera), nullptr) << "mode " << mode;
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(OffscreenPixelTest);

// The same cube renders with the default settings: the driver workarounds leave render
// textures to pixel buffers, each bound as its cube-map texture while a face is drawn
// into it.
class PixelBufferCubePixelTest : public OffscreenPixelTest
{
protected:
    static void SetUpTestSuite() { unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS"); }

    void SetUp() override
    {
        OffscreenPixelTest::SetUp();
        ASSERT_FALSE(gGraphicsCaps.hasFramebufferObject);
        ASSERT_TRUE(gGraphicsCaps.hasBindTexImage);
    }
};

TEST_P(PixelBufferCubePixelTest, RenderTextureFacesShowTheSquareOnTheirAxis)
{
    ExpectRenderTextureFacesShowTheSquareOnTheirAxis();
}

TEST_P(PixelBufferCubePixelTest, SixWallsFillTheFacesOfACubeRenderTexture)
{
    ExpectSixWallsFillTheirFaces();
}
INSTANTIATE_OPENGL_PIXEL_SUITE(PixelBufferCubePixelTest);
} // namespace
