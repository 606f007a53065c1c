// Directional shadows of the built-in diffuse shader on Mesa's software rasterizer: a
// square casting onto a large square behind it, sampled where the shadow's outline,
// computed from the light's direction and the camera's projection, is farther than a
// margin.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>


namespace
{
constexpr float kGroundDistance = 10.0f;
constexpr float kCasterDistance = 6.0f;
// The light shines along (0.5, 0, 1): the caster's shadow moves 0.5 sideways per unit of
// depth.
constexpr float kLightSlope = 0.5f;
constexpr float kLightGrey = 0.5f;

class ShadowPixelTest : public CameraPixelTest
{
protected:
    void SetUp() override
    {
        CameraPixelTest::SetUp();
        InitializeRenderBufferManager();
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
        // Squares of the half size of their boxes, facing -z.
        TestBoxRenderer::onRender = [](TestBoxRenderer& box, int) {
            const float h = box.localBounds.m_Extent.x;
            GfxDevice& d = GetGfxDevice();
            d.ImmediateBegin(kPrimitiveQuads);
            d.ImmediateNormal(0, 0, -1);
            d.ImmediateVertex(-h, -h, 0);
            d.ImmediateVertex(-h, h, 0);
            d.ImmediateVertex(h, h, 0);
            d.ImmediateVertex(h, -h, 0);
            d.ImmediateEnd();
        };
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, -1, 0);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        CleanupRenderBufferManager();
        CameraPixelTest::TearDown();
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
        material->SetTexture(FastPropertyName("_MainTex").index, white);
        return material;
    }

    Light* MakeSun(float strength, int shadowType)
    {
        GameObject& gameObject = CreateGameObject("sun", "Transform", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetRotation(
            AxisAngleToQuaternion(Vector3f{0.0f, 1.0f, 0.0f}, std::atan(kLightSlope)));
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

    // The pixel of a point on the ground (z = kGroundDistance, y = 0) at world x.
    static int GroundPixelX(float x)
    {
        const float cotangent = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        const float ndc = x / kGroundDistance * cotangent;
        return static_cast<int>(std::floor((ndc + 1.0f) * 0.5f * kSize));
    }

    QualitySettings* m_Quality = nullptr;

    void ExpectShadowDarkensTheGroundByTheLightsStrength(std::initializer_list<int> cascadeCounts);
};

void ShadowPixelTest::ExpectShadowDarkensTheGroundByTheLightsStrength(std::initializer_list<int> cascadeCounts)
{
    Camera* camera = MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    camera->SetFieldOfView(60.0f);
    Material* diffuse = MakeDiffuse();
    TestBoxRenderer* ground = MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, diffuse);
    ground->localBounds = AABB{Vector3f::zero, Vector3f{10.0f, 10.0f, 0.1f}};
    MakeSquare("caster", Vector3f{0.0f, 0.0f, kCasterDistance}, diffuse);

    // The caster (x in -1..1) throws its shadow kLightSlope × 4 to the side: x in 1..3 on
    // the ground. The caster itself covers x / z within ±1/6 on screen; the ground at x = 2
    // (x / z = 0.2) lies in the shadow, 1 unit (about 14 pixels) from its outline, and
    // the ground at x = -3 in the light.
    const int shadowX = GroundPixelX(2.0f);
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
        RenderFrame();
        EXPECT_TRUE(Near(Pixel(litX, y), ToBytes(lit, lit, lit)));
        const float shadowed = (1.0f - strength) * lit;
        EXPECT_TRUE(Near(Pixel(shadowX, y), ToBytes(shadowed, shadowed, shadowed)));
        DestroyGameObjectHierarchyImmediate(*sun->GetGameObject());
    }
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0);
}

TEST_F(ShadowPixelTest, ASquaresShadowDarkensTheGroundByTheLightsStrength)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1});
}

// Two and four cascades are collected into a screen-sized texture first (and blurred for
// soft shadows); the ground's sampled points lie in the first cascades' slices.
TEST_F(ShadowPixelTest, CascadedShadowsCollectedOnScreenDarkenTheSameGround)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({2, 4});
}

// The same through framebuffer objects, which the driver workarounds switch off.
class FramebufferShadowPixelTest : public ShadowPixelTest
{
protected:
    static void SetUpTestSuite()
    {
        setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes", 1);
        GLTestDevice::Create();
    }
    static void TearDownTestSuite()
    {
        CameraPixelTest::TearDownTestSuite();
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    }
};

TEST_F(FramebufferShadowPixelTest, ASquaresShadowDarkensTheGroundByTheLightsStrength)
{
    ExpectShadowDarkensTheGroundByTheLightsStrength({1, 2});
}
} // namespace

namespace
{
// Adds the tint where the receiver's vertices fall inside the projector's frustum: texture
// coordinates 0 to 1 through _Projector, distances 0 to 1 through _ProjectorClip.
const char* const kProjectedTintShader = R"(Shader "Test/ProjectedTint" {
  SubShader {
    Pass {
      Blend One One
      ZWrite Off
      Fog { Mode Off }
      Program "" {
        SubProgram "opengl" {
          Bind "vertex", vertex
          Matrix 0, [_Projector]
          Matrix 4, [_ProjectorClip]
"!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM projector[4] = { program.local[0..3] };
PARAM clip[4] = { program.local[4..7] };
DP4 result.texcoord[0].x, projector[0], vertex.position;
DP4 result.texcoord[0].y, projector[1], vertex.position;
DP4 result.texcoord[0].z, projector[2], vertex.position;
DP4 result.texcoord[0].w, projector[3], vertex.position;
DP4 result.texcoord[1].x, clip[0], vertex.position;
END
"
        }
      }
      Program "" {
        SubProgram "opengl" {
          Local 0, [_TintColor]
"!!ARBfp1.0
TEMP uv, low, high, inside;
RCP uv.w, fragment.texcoord[0].w;
MUL uv.xy, fragment.texcoord[0], uv.w;
MOV uv.z, fragment.texcoord[1].x;
SGE low, uv, 0;
SGE high, 1, uv;
MUL inside, low, high;
MUL inside.x, inside.x, inside.y;
MUL inside.x, inside.x, inside.z;
MUL result.color, program.local[0], inside.x;
END
"
        }
      }
    }
  }
})";

TEST_F(ShadowPixelTest, ProjectorsTintExactlyTheirRectangleOnTheReceiver)
{
    MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    m_Settings->SetAmbientLight(ColorRGBAf{0.2f, 0.2f, 0.2f, 1.0f});
    Material* ground = MakeMaterial(
        "Shader \"Test/Ambient\" { SubShader { Pass { Material { Diffuse (1,1,1,1) Ambient (1,1,1,1) } Lighting On } } }");
    MakeSquare("ground", Vector3f{0.0f, 0.0f, kGroundDistance}, ground)->localBounds =
        AABB{Vector3f::zero, Vector3f{10.0f, 10.0f, 0.1f}};
    Material* tint = MakeMaterial(kProjectedTintShader);
    const ColorRGBAf tintColor{0.0f, 0.5f, 0.0f, 0.0f};
    tint->SetColor(FastPropertyName("_TintColor").index, tintColor);
    // The ground's fixed-function colour is half the ambient; the projection adds the tint.
    const float base = 0.5f * 0.2f;
    const RGB plain = ToBytes(base, base, base);
    const RGB tinted = ToBytes(base, base + tintColor.g, base);
    const int centre = kSize / 2;

    // Each projector looks along +z from h = 4 units in front of the ground.
    constexpr float h = 4.0f;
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
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 0.0f, kGroundDistance - h});
        std::string error;
        auto* projector = static_cast<Projector*>(AddComponent(gameObject, Projector::kClassID, nullptr, &error));
        ASSERT_NE(projector, nullptr) << error;
        projector->SetOrthographic(c.orthographic);
        projector->SetOrthographicSize(c.size);
        projector->SetAspectRatio(c.aspect);
        projector->SetFieldOfView(c.fieldOfView);
        projector->SetFarClipPlane(c.farPlane);
        projector->SetMaterialInstanceID(tint->GetInstanceID());
        projector->SetEnabled(false);
        projector->SetEnabled(true);

        RenderFrame();

        // Samples half a unit (about 3 pixels) inside and outside each edge.
        if (c.halfWidth > 0.0f)
        {
            EXPECT_TRUE(Near(Pixel(GroundPixelX(0.0f), centre), tinted));
            EXPECT_TRUE(Near(Pixel(GroundPixelX(c.halfWidth - 0.5f), centre), tinted));
            EXPECT_TRUE(Near(Pixel(GroundPixelX(-c.halfWidth + 0.5f), centre), tinted));
            EXPECT_TRUE(Near(Pixel(centre, GroundPixelX(c.halfHeight - 0.5f)), tinted));
        }
        else
            EXPECT_TRUE(Near(Pixel(GroundPixelX(0.0f), centre), plain));
        EXPECT_TRUE(Near(Pixel(GroundPixelX(c.halfWidth + 0.5f), centre), plain));
        EXPECT_TRUE(Near(Pixel(GroundPixelX(-c.halfWidth - 0.5f), centre), plain));
        EXPECT_TRUE(Near(Pixel(centre, GroundPixelX(c.halfHeight + 0.5f)), plain));
        EXPECT_TRUE(Near(Pixel(centre, GroundPixelX(-c.halfHeight - 0.5f)), plain));
        DestroyGameObjectHierarchyImmediate(gameObject);
    }
}
} // namespace
