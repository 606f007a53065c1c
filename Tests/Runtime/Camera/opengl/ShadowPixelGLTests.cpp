// Directional shadows of the built-in diffuse shader on each device (Mesa's software
// rasterizer, the Direct3D 9 reference rasteriser; the framebuffer-object path is
// OpenGL's alone): a
// square casting onto a large square behind it, sampled where the shadow's outline,
// computed from the light's direction and the camera's projection, is farther than a
// margin. The caster may be a one-frame mesh draw queued on the camera, and a projector's
// receiver one too.

#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Tests/Runtime/Camera/opengl/BuiltinShaderFile.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <tuple>


namespace
{
constexpr float kGroundDistance = 10.0f;
constexpr float kCasterDistance = 6.0f;
// The light shines along (1, 0, 1): the caster's shadow moves 1 sideways per unit of depth.
constexpr float kLightSlope = 1.0f;
constexpr float kLightGrey = 0.5f;

class ShadowPixelScene : public CameraPixelScene
{
protected:
    static void TearDownTestSuite()
    {
        s_BuiltinFile.Remove();
        CameraPixelScene::TearDownTestSuite();
    }

    void SetUp() override
    {
        CameraPixelScene::SetUp();
        // The blur of soft screen-space shadows is a built-in shader.
        if (!s_BuiltinFile.IsWritten())
            s_BuiltinFile.Write({{60, "Shadow-ScreenBlur.shader", BUILTIN_SCREEN_BLUR_SHADER}});
        UseRenderBufferManager();
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
        QualitySetting& level = m_Quality->GetLevel(m_Quality->GetCurrentIndex());
        // Soft shadows allowed.
        level.shadows = 2;
        level.shadowCascades = 1;
        level.shadowDistance = 50.0f;
        level.shadowResolution = 2;
        level.pixelLightCount = 4;
        m_Settings->SetAmbientLight(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
        // Rectangles of the half sizes of their boxes, facing -z.
        TestBoxRenderer::onRender = [](TestBoxRenderer& box, int) {
            const float w = box.localBounds.m_Extent.x;
            const float h = box.localBounds.m_Extent.y;
            GfxDevice& d = GetGfxDevice();
            d.ImmediateBegin(kPrimitiveQuads);
            d.ImmediateNormal(0, 0, -1);
            d.ImmediateVertex(-w, -h, 0);
            d.ImmediateVertex(-w, h, 0);
            d.ImmediateVertex(w, h, 0);
            d.ImmediateVertex(w, -h, 0);
            d.ImmediateEnd();
        };
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        CameraPixelScene::TearDown();
    }

    Material* MakeDiffuse()
    {
        std::string text;
        std::string error;
        EXPECT_TRUE(ReadShaderFileText(BUILTIN_NORMAL_DIFFUSE_SHADER, text, error)) << error;
        Material* material = MakeMaterial(text);
        // A white main texture: the material's colour is the surface's.
        auto* white = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(white->GetInstanceID());
        EXPECT_TRUE(white->InitTexture(2, 2, kTexFormatRGBA32));
        std::fill(white->GetRawImageData(), white->GetRawImageData() + 16, std::uint8_t{255});
        white->UpdateImageData();
        m_WhiteTexture = white;
        material->SetTexture(FastPropertyName("_MainTex").index, white);
        return material;
    }

    // A directional light shining along `direction`.
    Light* MakeSun(float strength, int shadowType, const Vector3f& direction = Vector3f{kLightSlope, 0.0f, 1.0f})
    {
        GameObject& gameObject = CreateGameObject("sun", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetRotation(
            FromToRotation(Vector3f{0.0f, 0.0f, 1.0f}, direction / Magnitude(direction)));
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf{kLightGrey, kLightGrey, kLightGrey, 1.0f});
        light->SetRenderMode(kLightRenderModeForcePixel);
        light->SetShadowType(shadowType);
        light->SetShadowStrength(strength);
        gameObject.Activate(0);
        return light;
    }

    // A square of the half size facing -z, as a mesh for one-frame draws, with the texture
    // coordinates the diffuse shader's light pass reads: Direct3D 9 draws a vertex program
    // only from a declaration holding every input it reads (OpenGL would read a missing
    // attribute's current value).
    Mesh* MakeSquareMesh(float half)
    {
        auto* mesh = CreateAsset<Mesh>();
        const Vector3f vertices[] = {{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetVertices(vertices, 4));
        EXPECT_TRUE(mesh->SetNormals(normals, 4));
        EXPECT_TRUE(mesh->SetUV(uv, 4));
        EXPECT_TRUE(mesh->SetTriangles(indices, 6, 0, false));
        mesh->RecalculateBounds();
        return mesh;
    }

    // Queues the mesh at the place for the camera's next render, casting and receiving
    // shadows.
    static void DrawOnce(Camera& camera, Mesh& mesh, const Vector3f& position, Material* material)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        QueueDrawOnceRenderer(new DrawOnceRenderer(matrix, &mesh, PPtr<Material>(material), 0, true, true, 0), &camera);
    }

    // The pixel of a point on the ground (z = kGroundDistance, y = 0) at world x.
    static int GroundPixelX(float x)
    {
        const float cotangent = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const float ndc = x / kGroundDistance * cotangent;
        return static_cast<int>(std::floor((ndc + 1.0f) * 0.5f * kSize));
    }

    static inline BuiltinShaderFile s_BuiltinFile;
    QualitySettings* m_Quality = nullptr;
    Texture2D* m_WhiteTexture = nullptr;

    // With `drawnOnce`, the caster is a one-frame mesh draw queued on the camera before
    // each frame rather than a renderer.
    void ExpectShadowDarkensTheGroundByTheLightsStrength(std::initializer_list<int> cascadeCounts,
                                                         bool drawnOnce = false);
    void ExpectLocalShadows(const struct LocalShadowCase& c, bool shadowsExpected);
    void ExpectSoftShadowsBlurredByTheEightTaps();
};

// The shadow suite on each device.
using ShadowPixelTest = OnPixelDevices<ShadowPixelScene>;

void ShadowPixelScene::ExpectShadowDarkensTheGroundByTheLightsStrength(std::initializer_list<int> cascadeCounts,
                                                                      bool drawnOnce)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetFieldOfView(60.0f);
    Material* diffuse = MakeDiffuse();
    TestBoxRenderer* ground = MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, diffuse);
    ground->localBounds = AABB{Vector3f::zero, Vector3f{10.0f, 10.0f, 0.1f}};
    Mesh* casterMesh = drawnOnce ? MakeSquareMesh(1.5f) : nullptr;
    if (!drawnOnce)
        MakeSquare("caster", Vector3f{0.0f, 0.0f, kCasterDistance}, diffuse)->localBounds =
            AABB{Vector3f::zero, Vector3f{1.5f, 1.5f, 0.1f}};

    // The caster (x and y in -1.5..1.5) throws its shadow kLightSlope × 4 to the side: x in
    // 2.5..5.5 on the ground, beside the caster's own pixels (x / z within ±1/4). The ground
    // at x = 4 lies in the shadow, 1.5 units (about 8 pixels) from its outline, farther than
    // the blur of soft cascaded shadows reaches (4 texels and a shadow-map texel), and the
    // ground at x = -3 in the light.
    const int shadowX = GroundPixelX(4.0f);
    const int litX = GroundPixelX(-3.0f);
    const int y = kSize / 2;
    // The pixel pass adds the light: cos(angle) × grey, the ground facing -z.
    const float lambert = 1.0f / std::sqrt(1.0f + kLightSlope * kLightSlope);
    const float lit = lambert * kLightGrey;

    // Hard shadows, and soft ones (four taps) deep inside the shadow.
    for (int cascades : cascadeCounts)
    for (int shadowType : {1, 2})
    for (float strength : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << cascades << " cascades, shadow type " << shadowType << ", strength "
                                        << strength);
        m_Quality->GetLevel(m_Quality->GetCurrentIndex()).shadowCascades = cascades;
        Light* sun = MakeSun(strength, shadowType);
        if (drawnOnce)
            DrawOnce(*camera, *casterMesh, Vector3f{0.0f, 0.0f, kCasterDistance}, diffuse);
        RenderFrame();
        const TargetImage frame;
        EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());
        EXPECT_TRUE(Near(frame.Pixel(litX, y), ToBytes(lit, lit, lit)));
        const float shadowed = (1.0f - strength) * lit;
        EXPECT_TRUE(Near(frame.Pixel(shadowX, y), ToBytes(shadowed, shadowed, shadowed)));
        DestroyGameObjectHierarchyImmediate(*sun->GetGameObject());
    }
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

TEST_P(ShadowPixelTest, ASquaresShadowDarkensTheGroundByTheLightsStrength)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1});
}

TEST_P(ShadowPixelTest, AOneFrameMeshDrawCastsTheSameShadow)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1, 2}, true);
}

// Two and four cascades are collected into a screen-sized texture first (and blurred for
// soft shadows); the ground's sampled points lie in the first cascades' slices.
TEST_P(ShadowPixelTest, CascadedShadowsCollectedOnScreenDarkenTheSameGround)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({2, 4});
}

// Spot and point shadows: the light at kLocalLight, a square caster of half size 1.5 in
// front of it and the ground (which does not cast) behind; the shadow is the caster's
// outline carried from the light onto the ground. Every pixel of the ground farther than
// the margin from that outline is compared with the lit or shadowed value the light's
// formula gives there; the caster's own pixels are left out.
struct LocalShadowCase
{
    const char* name;
    int lightType;
    float range;
    // Half the angle of the spot's cone (its projection covers the whole visible ground).
    float spotAngle;
    // The outline's margin in pixels: 2 plus the screen size of two shadow-map texels at
    // the ground (a 64 texel spot map over ±6 × tan(60°) units; 32 texel cube faces seen
    // at up to 10 units along their axis).
    float margin;
};

const Vector3f kLocalLight{4.0f, 0.0f, 4.0f};
const Vector3f kLocalCaster{1.5f, 0.0f, 7.0f};
constexpr float kLocalCasterHalf = 1.5f;

// The screen position (pixels) of a world point seen by the test camera (at the origin,
// looking along +z with a field of view of 60 degrees).
float ScreenX(float x, float z)
{
    return (x / z * 1.7320508f + 1.0f) * 0.5f * kSize;
}

void ShadowPixelScene::ExpectLocalShadows(const LocalShadowCase& c, bool shadowsExpected)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetFieldOfView(60.0f);
    Material* diffuse = MakeDiffuse();
    TestBoxRenderer* ground = MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, diffuse);
    ground->localBounds = AABB{Vector3f::zero, Vector3f{10.0f, 10.0f, 0.1f}};
    ground->m_CastShadows = false;
    MakeSquare("caster", kLocalCaster, diffuse)->localBounds =
        AABB{Vector3f::zero, Vector3f{kLocalCasterHalf, kLocalCasterHalf, 0.1f}};

    // The shadow on the ground: the caster's corners carried from the light.
    const float scale = (kGroundDistance - kLocalLight.z) / (kLocalCaster.z - kLocalLight.z);
    const float shadowLeft = kLocalLight.x + (kLocalCaster.x - kLocalCasterHalf - kLocalLight.x) * scale;
    const float shadowRight = kLocalLight.x + (kLocalCaster.x + kLocalCasterHalf - kLocalLight.x) * scale;
    const float shadowHalfHeight = kLocalCasterHalf * scale;
    const float shadowX[2] = {ScreenX(shadowLeft, kGroundDistance), ScreenX(shadowRight, kGroundDistance)};
    const float shadowY[2] = {ScreenX(-shadowHalfHeight, kGroundDistance), ScreenX(shadowHalfHeight, kGroundDistance)};
    const float casterX[2] = {ScreenX(kLocalCaster.x - kLocalCasterHalf, kLocalCaster.z),
                              ScreenX(kLocalCaster.x + kLocalCasterHalf, kLocalCaster.z)};
    const float casterY[2] = {ScreenX(-kLocalCasterHalf, kLocalCaster.z), ScreenX(kLocalCasterHalf, kLocalCaster.z)};
    // Signed distance (pixels) of a point from a rectangle's outline, negative inside.
    const auto outside = [](float x, float y, const float xs[2], const float ys[2]) {
        return std::max(std::max(xs[0] - x, x - xs[1]), std::max(ys[0] - y, y - ys[1]));
    };

    for (int shadowType : {1, 2})
    for (float strength : {1.0f, 0.5f})
    {
        SCOPED_TRACE(testing::Message() << c.name << ", shadow type " << shadowType << ", strength " << strength);
        GameObject& gameObject = CreateGameObject("lamp", "Transform", nullptr);
        gameObject.QueryComponent<Transform>()->SetPosition(kLocalLight);
        std::string error;
        auto* light = static_cast<Light*>(AddComponent(gameObject, Light::kClassID, nullptr, &error));
        ASSERT_NE(light, nullptr) << error;
        light->SetType(c.lightType);
        light->SetRange(c.range);
        if (c.lightType == kLightSpot)
            light->SetSpotAngle(2.0f * c.spotAngle);
        light->SetColor(ColorRGBAf{kLightGrey, kLightGrey, kLightGrey, 1.0f});
        light->SetRenderMode(kLightRenderModeForcePixel);
        light->SetShadowType(shadowType);
        light->SetShadowStrength(strength);
        if (c.lightType == kLightSpot)
        {
            light->SetCookie(m_WhiteTexture);
            light->SetAttenuate(false);
        }
        gameObject.Activate(0);
        RenderFrame();
        const TargetImage frame;

        int inside = 0;
        int lit = 0;
        for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
        {
            const float x = px + 0.5f;
            const float y = py + 0.5f;
            const float distance = outside(x, y, shadowX, shadowY);
            if (std::fabs(distance) < c.margin || outside(x, y, casterX, casterY) < c.margin)
                continue;
            // The ground point of the pixel and the light's diffuse term there.
            const Vector3f point{(2.0f * x / kSize - 1.0f) / 1.7320508f * kGroundDistance,
                                 (2.0f * y / kSize - 1.0f) / 1.7320508f * kGroundDistance, kGroundDistance};
            const Vector3f toLight = kLocalLight - point;
            const float lightDistance = Magnitude(toLight);
            // The spot light does not fade with distance (its falloff ramp is 1 past the light).
            const float attenuation =
                c.lightType == kLightPoint
                    ? 1.0f / (1.0f + 25.0f * lightDistance * lightDistance / (c.range * c.range))
                    : 1.0f;
            // The ground faces -z: n . l = -(l.z).
            const float diffuseTerm = -toLight.z / lightDistance * kLightGrey * attenuation;
            const bool shadowed = shadowsExpected && distance < 0.0f;
            const float value = shadowed ? (1.0f - strength) * diffuseTerm : diffuseTerm;
            ++(distance < 0.0f ? inside : lit);
            EXPECT_TRUE(Near(frame.Pixel(px, py), ToBytes(value, value, value))) << "at " << px << ", " << py;
        }
        EXPECT_GT(inside, 20);
        EXPECT_GT(lit, 20);
        DestroyGameObjectHierarchyImmediate(gameObject);
    }
}

// The spot's range puts the caster (3 units ahead of the light) beyond the map's near plane
// (0.04 × range).
const LocalShadowCase kSpotShadow{"spot light", kLightSpot, 50.0f, 60.0f, 6.0f};
// The point light's range makes its attenuation nearly flat, so that what the vertices
// give matches the per-pixel formula.
const LocalShadowCase kPointShadow{"point light", kLightPoint, 1000.0f, 0.0f, 9.0f};

TEST_P(ShadowPixelTest, ASpotLightsShadowIsTheCastersOutlineSeenFromTheLight)
{
    ExpectLocalShadows(kSpotShadow, true);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

// OpenGL's pixel buffers, bound as cube maps, and Direct3D 9 render into cube faces: the
// shadow is the caster's outline, as through framebuffer objects below.
TEST_P(ShadowPixelTest, APointLightsShadowIsTheCastersOutlineSeenFromTheLight)
{
    ASSERT_TRUE(IsD3D9PixelDevice() || !gGraphicsCaps.hasFramebufferObject);
    ExpectLocalShadows(kPointShadow, true);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

// Soft screen-space shadows average eight taps of the collected texture, 4 texels × the
// offsets of the blur's table. The light shines along (0, 2, 1); a wide caster one unit in
// front of the ground and below the sampled row shadows the ground's whole width there, so
// that in that row the collected texture is 0 on the ground and 1 (nothing drawn) beside
// it, and the ground's pixels near its left and right edges get the share of taps that land
// beyond the edge. A tap is certain when it lies at least half a texel from the edge (the
// texture is filtered bilinearly): the ground pixel whose centre is 2.5 texels right of the
// left edge has 2 of the 8 taps (x offsets -3.83 and -3.20) outside, the one 1.5 texels left
// of the right edge 3 (2.40, 3.76, 3.82), and one in the middle none. The row's taps (y
// offsets within ±3.82) stay clear of the caster's pixels and of the shadow's far edge by
// more than a shadow-map texel (about 1.7 pixels).
void ShadowPixelScene::ExpectSoftShadowsBlurredByTheEightTaps()
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetFieldOfView(60.0f);
    Material* diffuse = MakeDiffuse();
    // The ground's left and right edges at x = ±1.2 fall between pixel centres.
    constexpr float half = 1.2f;
    MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, diffuse)->localBounds =
        AABB{Vector3f::zero, Vector3f{half, 2.0f, 0.1f}};
    // y from -4 to -0.5, shadowing the ground from y = -2 to 1.5.
    MakeSquare("caster", Vector3f{0.0f, -2.25f, kGroundDistance - 1.0f}, diffuse)->localBounds =
        AABB{Vector3f::zero, Vector3f{3.0f, 1.75f, 0.1f}};
    m_Quality->GetLevel(m_Quality->GetCurrentIndex()).shadowCascades = 2;
    Light* sun = MakeSun(1.0f, 2, Vector3f{0.0f, 2.0f, 1.0f});
    RenderFrame();
    const TargetImage frame;

    // The ground covers the pixel columns whose sample points lie within its edges, in the
    // picture and in the collected texture alike.
    const float left = ScreenX(-half, kGroundDistance);
    const float right = ScreenX(half, kGroundDistance);
    const float sampleX = PixelCentreOf(0, 0).x;
    const int firstColumn = static_cast<int>(std::ceil(left - sampleX));
    const int endColumn = static_cast<int>(std::ceil(right - sampleX));
    const float lambert = 1.0f / std::sqrt(5.0f) * kLightGrey;
    const int y = 33;
    struct Sample
    {
        int column;
        float litShare;
    };
    const Sample samples[] = {{firstColumn + 2, 2.0f / 8.0f}, {endColumn - 2, 3.0f / 8.0f}, {kSize / 2, 0.0f}};
    for (const Sample& sample : samples)
    {
        const float value = sample.litShare * lambert;
        EXPECT_TRUE(Near(frame.Pixel(sample.column, y), ToBytes(value, value, value))) << "column " << sample.column;
    }
    // Hard shadows are not blurred: the same pixels are wholly shadowed.
    sun->SetShadowType(1);
    RenderFrame();
    const TargetImage hard;
    for (const Sample& sample : samples)
        EXPECT_TRUE(Near(hard.Pixel(sample.column, y), ToBytes(0, 0, 0))) << "column " << sample.column;
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

TEST_P(ShadowPixelTest, SoftCascadedShadowsAreBlurredByTheEightTaps)
{
    ExpectSoftShadowsBlurredByTheEightTaps();
}

// The same through framebuffer objects, which the driver workarounds switch off.
class FramebufferShadowPixelTest : public ShadowPixelScene
{
protected:
    // The suite's device is made at its first test's set-up.
    static void SetUpTestSuite() { setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes", 1); }
    static void TearDownTestSuite()
    {
        ShadowPixelScene::TearDownTestSuite();
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    }
};

TEST_F(FramebufferShadowPixelTest, ASquaresShadowDarkensTheGroundByTheLightsStrength)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1, 2});
}

TEST_F(FramebufferShadowPixelTest, AOneFrameMeshDrawCastsTheSameShadow)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1, 2}, true);
}

TEST_F(FramebufferShadowPixelTest, ASpotLightsShadowIsTheCastersOutlineSeenFromTheLight)
{
    ExpectLocalShadows(kSpotShadow, true);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

TEST_F(FramebufferShadowPixelTest, SoftCascadedShadowsAreBlurredByTheEightTaps)
{
    ExpectSoftShadowsBlurredByTheEightTaps();
}

// Framebuffer objects render into cube faces: the point light's shadow crosses from the
// cube's +z face into its -x face (where the ground's direction from the light turns past
// 45 degrees, at x = -2) without a seam.
TEST_F(FramebufferShadowPixelTest, APointLightsShadowIsTheCastersOutlineSeenFromTheLight)
{
    ExpectLocalShadows(kPointShadow, true);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}
INSTANTIATE_PIXEL_DEVICE_SUITE(ShadowPixelTest);
} // namespace

namespace
{
// The receiver is a renderer, or a one-frame mesh draw queued on the camera before each
// frame: a square ground 10 units behind the camera, lit by half the ambient, and the
// demo's decal shader adding a green tint where the ground lies inside a projector's
// frustum (texture coordinates 0 to 1 through _Projector, distances 0 to 1 through
// _ProjectorClip).
class ProjectorPixelTest : public ShadowPixelScene, public testing::WithParamInterface<std::tuple<PixelDevice, bool>>
{
protected:
    PixelDevice DeviceKind() const override { return std::get<0>(GetParam()); }

    // Each projector looks along +z from this far in front of the ground.
    static constexpr float kProjectorHeight = 4.0f;
    static constexpr float kAmbient = 0.2f;
    static constexpr ColorRGBAf kTint{0.0f, 0.5f, 0.0f, 0.0f};

    void SetUp() override
    {
        ShadowPixelScene::SetUp();
        m_DrawnOnce = std::get<1>(GetParam());
        m_Camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        m_Settings->SetAmbientLight(ColorRGBAf{kAmbient, kAmbient, kAmbient, 1.0f});
        m_Ground = MakeMaterial("Shader \"Test/Ambient\" { SubShader { Pass { Material { Diffuse (1,1,1,1) "
                                "Ambient (1,1,1,1) } Lighting On } } }");
        if (m_DrawnOnce)
            m_GroundMesh = MakeSquareMesh(10.0f);
        else
            MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, m_Ground)->localBounds =
                AABB{Vector3f::zero, Vector3f{10.0f, 10.0f, 0.1f}};
        std::ifstream splat(DEMO_SPLAT_SHADER);
        m_Tint = MakeMaterial(std::string{std::istreambuf_iterator<char>(splat), {}});
        m_Tint->SetColor(FastPropertyName("_TintColor").index, kTint);
    }

    // An enabled projector of the tint, kProjectorHeight in front of the ground.
    Projector* AddProjector(GameObject& gameObject, bool orthographic, float size, float aspect, float fieldOfView,
                            float farPlane)
    {
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, kGroundDistance - kProjectorHeight});
        std::string error;
        auto* projector = static_cast<Projector*>(AddComponent(gameObject, Projector::kClassID, nullptr, &error));
        EXPECT_NE(projector, nullptr) << error;
        if (projector == nullptr)
            return nullptr;
        projector->SetOrthographic(orthographic);
        projector->SetOrthographicSize(size);
        projector->SetAspectRatio(aspect);
        projector->SetFieldOfView(fieldOfView);
        projector->SetFarClipPlane(farPlane);
        projector->SetMaterialInstanceID(m_Tint->GetInstanceID());
        projector->SetEnabled(false);
        projector->SetEnabled(true);
        return projector;
    }

    // One frame, the one-frame ground queued first.
    void RenderGround()
    {
        if (m_DrawnOnce)
            DrawOnce(*m_Camera, *m_GroundMesh, Vector3f{0.0f, 0.0f, kGroundDistance}, m_Ground);
        RenderFrame();
    }

    // The ground's fixed-function colour is half the ambient; the projection adds the tint.
    static RGB Ground(bool tinted)
    {
        const float base = 0.5f * kAmbient;
        return ToBytes(base, base + (tinted ? kTint.g : 0.0f), base);
    }

    bool m_DrawnOnce = false;
    Camera* m_Camera = nullptr;
    Material* m_Ground = nullptr;
    Mesh* m_GroundMesh = nullptr;
    Material* m_Tint = nullptr;
};

TEST_P(ProjectorPixelTest, ProjectorsTintExactlyTheirRectangleOnTheReceiver)
{
    const RGB plain = Ground(false);
    const RGB tinted = Ground(true);
    const int centre = kSize / 2;
    constexpr float h = kProjectorHeight;
    struct Case
    {
        const char* name;
        bool orthographic;
        float size, aspect, fieldOfView, farPlane;
        // Half width and half height of the tinted rectangle on the ground (0: none).
        float halfWidth, halfHeight;
    };
    const float perspectiveHalf = h * std::tan(30.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {"orthographic: ±size × aspect by ±size", true, 1.0f, 2.0f, 60.0f, 100.0f, 2.0f, 1.0f},
        {"perspective: h tan(fov / 2) × aspect by h tan(fov / 2)", false, 1.0f, 1.5f, 60.0f, 100.0f,
         perspectiveHalf * 1.5f, perspectiveHalf},
        {"the receiver beyond the far plane", true, 1.0f, 2.0f, 60.0f, h - 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& gameObject = CreateGameObject("projector", "Transform", nullptr);
        ASSERT_NE(AddProjector(gameObject, c.orthographic, c.size, c.aspect, c.fieldOfView, c.farPlane), nullptr);
        RenderGround();
        const TargetImage frame;

        // Samples half a unit (about 3 pixels) inside and outside each edge.
        if (c.halfWidth > 0.0f)
        {
            EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(0.0f), centre), tinted));
            EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(c.halfWidth - 0.5f), centre), tinted));
            EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(-c.halfWidth + 0.5f), centre), tinted));
            EXPECT_TRUE(Near(frame.Pixel(centre, GroundPixelX(c.halfHeight - 0.5f)), tinted));
        }
        else
            EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(0.0f), centre), plain));
        EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(c.halfWidth + 0.5f), centre), plain));
        EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(-c.halfWidth - 0.5f), centre), plain));
        EXPECT_TRUE(Near(frame.Pixel(centre, GroundPixelX(c.halfHeight + 0.5f)), plain));
        EXPECT_TRUE(Near(frame.Pixel(centre, GroundPixelX(-c.halfHeight - 0.5f)), plain));
        DestroyGameObjectHierarchyImmediate(gameObject);
    }
}

// Content built before "2.1a1" projects onto renderers only: a one-frame ground stays
// plain under the projector there, and is tinted from "2.1a1" on.
TEST_P(ProjectorPixelTest, ContentOlderThan21a1ProjectsOntoNoOneFrameDraw)
{
    auto* build = static_cast<BuildSettings*>(
        CreateObjectOfClass(BuildSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kBuildSettings, build);
    GameObject& gameObject = CreateGameObject("projector", "Transform", nullptr);
    ASSERT_NE(AddProjector(gameObject, true, 1.0f, 2.0f, 60.0f, 100.0f), nullptr);
    const int centre = kSize / 2;
    struct Case
    {
        const char* version;
        bool legacy;
    };
    for (const Case& c : {Case{"2.0.2f1", true}, Case{"2.1a1", false}, Case{"1.6.0", true}})
    {
        SCOPED_TRACE(c.version);
        build->m_Version = c.version;
        build->AwakeAfterLoad(AwakeMode::FromFile);
        RenderGround();
        const TargetImage frame;
        const bool tinted = !(m_DrawnOnce && c.legacy);
        // Inside the projector's 2 x 1 rectangle, and outside it.
        EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(0.0f), centre), Ground(tinted)));
        EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(1.5f), centre), Ground(tinted)));
        EXPECT_TRUE(Near(frame.Pixel(GroundPixelX(2.5f), centre), Ground(false)));
        EXPECT_TRUE(m_Camera->GetDrawOnceRenderers().empty());
    }
    DestroyGameObjectHierarchyImmediate(gameObject);
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(build);
}

std::string ReceiverName(const testing::TestParamInfo<std::tuple<PixelDevice, bool>>& info)
{
    return std::get<1>(info.param) ? "DrawnOnce" : "Renderer";
}
INSTANTIATE_TEST_SUITE_P(OpenGL, ProjectorPixelTest,
                         testing::Combine(testing::Values(PixelDevice::kOpenGL), testing::Bool()), ReceiverName);
INSTANTIATE_TEST_SUITE_P(D3D9, ProjectorPixelTest,
                         testing::Combine(testing::Values(PixelDevice::kD3D9Reference), testing::Bool()), ReceiverName);
} // namespace
