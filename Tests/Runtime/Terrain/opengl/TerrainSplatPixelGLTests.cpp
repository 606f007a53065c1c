// A terrain drawn by its patch renderer, queued from the camera's terrain-culling hook, with
// the built-in splat shaders (read as the data writer reads them) on both pixel devices,
// seen from straight above by an orthographic camera. The layers are flat-colour
// textures weighted by quadrants of the alphamaps; every pixel away from a quadrant border
// and from the terrain's outline is compared (each channel within 2/255) with the colour the
// shaders state:
//   splat passes = sum over the layers of weight * layer colour, times the vertex lighting,
//                  a sixth layer added on top by the second pass
//   base map     = the base map's texel times the vertex lighting
//   vertex light = min(1, ambient / 2 + light * max(0, n . l)) at each vertex, interpolated
// where n is the patch vertex's normal: the heights' Sobel differences with 5 as the up
// component. On a slope of a along x that is normalize(-8a, 5, 0) inside the grid and
// normalize(-4a, 5, 0) on its first and last columns, not the surface's own normalize(-a, 1, 0).

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The names stay apart from the other pixel tests', which share this program's unity batches.
namespace patch_splats
{
// The vertex-lit mode's shader files: base map, first pass, add pass.
const char* const kVertexLitFiles[3] = {"BaseMapVertexLit.shader", "FirstPassVertexLit.shader",
                                        "AddPassVertexLit.shader"};

constexpr int kAlphamap = 16;
constexpr int kResolution = 33;
constexpr float kWidth = 32.0f;
const ColorRGBA32 kColours[6] = {{200, 60, 40, 255},  {50, 180, 70, 255},  {40, 90, 210, 255},
                                 {230, 220, 60, 255}, {150, 40, 190, 255}, {90, 220, 220, 255}};
// Weights of the layers in each quadrant (0 at low x and z, 1 at high x, 2 at high z); the
// sixth layer reaches the last quadrant.
constexpr float kWeights[4][6] = {
    {1, 0, 0, 0, 0, 0},
    {0, 0.6f, 0, 0.4f, 0, 0},
    {0, 0, 0.5f, 0, 0.5f, 0},
    {0.25f, 0, 0, 0, 0, 0.75f},
};
const ColorRGBAf kAmbientLight{0.8f, 0.7f, 0.6f, 1};
const ColorRGBAf kSunColour{0.6f, 0.5f, 0.4f, 1};
// From the ground towards the light: low over -x, which the slopes face, and a little
// towards +z.
const Vector3f kTowardsSun{-1.0f, 0.6f, 0.3f};

Vector3f Unit(const Vector3f& v)
{
    return v * (1.0f / std::sqrt(Dot(v, v)));
}

// The quadrant under terrain coordinates (u, v), or -1 within a texel and a half of a
// border between quadrants, where the alphamap's texels are filtered together, and, unless
// the alphamaps clamp, of the terrain's edges, where a repeating alphamap's texels are
// filtered with those of the opposite edge.
int QuadrantUnder(float u, float v, bool clamped)
{
    const float margin = 1.5f / kAlphamap;
    for (const float c : {u, v})
        if (std::fabs(c - 0.5f) < margin || (!clamped && (c < margin || c > 1.0f - margin)))
            return -1;
    return (u < 0.5f ? 0 : 1) + (v < 0.5f ? 0 : 2);
}

class TerrainSplatPixelTest;
TerrainSplatPixelTest* gSplatPixelTest = nullptr;

class TerrainSplatPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void SetUp() override
    {
        BuiltinShaderPixelTest::SetUp();
        m_Settings->SetAmbientLight(kAmbientLight);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        for (int kind = 0; kind < 3; ++kind)
        {
            std::string text, error;
            const std::string path =
                std::string(BUILTIN_SHADER_FOLDER) + "/TerrainShaders/Splats/" + kVertexLitFiles[kind];
            ASSERT_TRUE(ReadShaderFileText(path, text, error)) << error;
            auto* shader =
                static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            m_Assets.push_back(shader->GetInstanceID());
            ASSERT_TRUE(shader->SetScriptText(text)) << path;
            m_Mapper->GetShaders().Add(shader, SplatMaterials::GetShaderName(0, kind));
        }
        gSplatPixelTest = this;
        SetTerrainCullHook(&CullTerrain);
    }

    void TearDown() override
    {
        SetTerrainCullHook(nullptr);
        gSplatPixelTest = nullptr;
        m_Renderer.reset();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        BuiltinShaderPixelTest::TearDown();
    }

    // The script side's work for a camera, in the vertex-lit mode.
    static void CullTerrain(Camera& camera, std::uint32_t)
    {
        TerrainSplatPixelTest& test = *gSplatPixelTest;
        if (!test.m_Renderer)
            return;
        test.m_Renderer->RenderStep1(camera, 0, test.m_MaxLevel, test.m_PixelError, test.m_BaseMapDistance);
        test.m_Renderer->RenderStep2();
        test.m_Renderer->RenderStep3(camera, 0, 100.0f, false);
    }

    // A 32 x 32 terrain of 33 x 33 samples, its heights rising by `rise` (a fraction of its
    // height of 16) from x = 0 to x = 32, with the first `layers` colours weighted by the
    // quadrants, and its renderer standing with the terrain's middle at the origin.
    void MakeTerrain(int layers, float rise)
    {
        m_Data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Data->GetInstanceID());
        HeightFormula slope;
        slope.terms = {{HeightTerm::kPlane, 0.1f, rise, 0.0f, 1.0f}};
        FillHeights(*m_Data, kResolution, Vector3f(kWidth, 16.0f, kWidth), slope);
        m_Slope = rise * 16.0f / kWidth;
        m_Data->Init(kAlphamap, 32, kAlphamap);
        std::vector<SplatPrototype> prototypes;
        for (int i = 0; i < layers; ++i)
        {
            SplatPrototype prototype;
            prototype.texture = MakeSolidTexture(kColours[i]);
            prototype.tileSize = Vector2f(5.0f + i, 7.0f + i);
            prototypes.push_back(prototype);
        }
        SplatDatabase& splats = m_Data->GetSplatDatabase();
        splats.SetSplatPrototypes(prototypes);
        std::vector<float> weights(static_cast<std::size_t>(kAlphamap * kAlphamap * layers));
        for (int y = 0; y < kAlphamap; ++y)
            for (int x = 0; x < kAlphamap; ++x)
                for (int i = 0; i < layers; ++i)
                    weights[static_cast<std::size_t>((y * kAlphamap + x) * layers + i)] =
                        kWeights[(x < kAlphamap / 2 ? 0 : 1) + (y < kAlphamap / 2 ? 0 : 2)][i];
        splats.SetAlphamaps(0, 0, kAlphamap, kAlphamap, weights.data());
        splats.RecalculateBaseMapIfDirty();

        // Per quadrant, the weights as the alphamaps store them: the splat passes' blend,
        // and the base map's bytes, each channel the sum of (channel x weight byte) >> 8.
        for (int quadrant = 0; quadrant < 4; ++quadrant)
        {
            const int x = quadrant % 2 == 0 ? 3 : 12, y = quadrant < 2 ? 3 : 12;
            std::vector<float> stored(static_cast<std::size_t>(layers));
            splats.GetAlphamaps(x, y, 1, 1, stored.data());
            ColorRGBAf blend{0, 0, 0, 1};
            int bytes[3] = {0, 0, 0};
            for (int i = 0; i < layers; ++i)
            {
                const ColorRGBAf layer = TexelColor(kColours[i]);
                blend.r += layer.r * stored[i];
                blend.g += layer.g * stored[i];
                blend.b += layer.b * stored[i];
                const int weight = static_cast<int>(std::lround(stored[i] * 255.0f));
                bytes[0] += kColours[i].r * weight >> 8;
                bytes[1] += kColours[i].g * weight >> 8;
                bytes[2] += kColours[i].b * weight >> 8;
            }
            m_Blend[quadrant] = blend;
            m_BaseMapTexel[quadrant] = ColorRGBAf{std::min(bytes[0], 255) / 255.0f, std::min(bytes[1], 255) / 255.0f,
                                                  std::min(bytes[2], 255) / 255.0f, 1};
        }
        m_Renderer = std::make_unique<TerrainRenderer>(m_Data->GetInstanceID(),
                                                       Vector3f(-kWidth / 2, 0.0f, -kWidth / 2));
    }

    // An orthographic camera high above the terrain's middle, looking straight down (+x to
    // the right of the image, +z up it), showing a little more than the terrain.
    void MakeTopDownCamera()
    {
        m_Camera = MakeCamera("terrain camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        Transform* transform = m_Camera->GetGameObject()->QueryComponent<Transform>();
        transform->SetPosition(Vector3f(0.0f, 60.0f, 0.0f));
        transform->SetRotation(AxisAngleToQuaternion({1, 0, 0}, 3.14159265f / 2.0f));
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(kWidth / 2 + 1.0f);
    }

    // The normal the vertices of a sample column get: the heights' Sobel differences with 5
    // up, the differences halved on the border columns, whose outer neighbours are clamped.
    Vector3f VertexNormal(int column) const
    {
        const bool border = column == 0 || column == kResolution - 1;
        return Unit(Vector3f(-(border ? 4.0f : 8.0f) * m_Slope, 5.0f, 0.0f));
    }

    // The lighting of a vertex of the sample column; the surface's own normal in place of
    // the vertices' when asked.
    ColorRGBAf VertexLighting(int column, bool sun, bool surfaceNormal = false) const
    {
        ColorRGBAf lighting{kAmbientLight.r * 0.5f, kAmbientLight.g * 0.5f, kAmbientLight.b * 0.5f, 1};
        if (sun)
        {
            const Vector3f normal = surfaceNormal ? Unit(Vector3f(-m_Slope, 1.0f, 0.0f)) : VertexNormal(column);
            const float lambert = std::max(0.0f, Dot(normal, Unit(kTowardsSun)));
            lighting.r += kSunColour.r * lambert;
            lighting.g += kSunColour.g * lambert;
            lighting.b += kSunColour.b * lambert;
        }
        return {std::min(lighting.r, 1.0f), std::min(lighting.g, 1.0f), std::min(lighting.b, 1.0f), 1};
    }

    // The vertex lighting at terrain coordinate u, interpolated between the columns of the
    // drawn patch's vertices (every step-th sample).
    ColorRGBAf LightingAt(float u, bool sun, int step, bool surfaceNormal = false) const
    {
        const float sample = u * (kResolution - 1);
        const int left = std::clamp(static_cast<int>(sample / step) * step, 0, kResolution - 1 - step);
        const float t = (sample - left) / step;
        const ColorRGBAf a = VertexLighting(left, sun, surfaceNormal);
        const ColorRGBAf b = VertexLighting(left + step, sun, surfaceNormal);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
    }

    // Compares every pixel of the last frame over the terrain, away from its outline and
    // from quadrant borders, with the colour the function gives for the quadrant and the
    // terrain coordinates; `wrongCount` receives how many differ.
    testing::AssertionResult TerrainPixelsMatch(const std::function<ColorRGBAf(int quadrant, float u, float v)>& expected,
                                                int* wrongCount = nullptr)
    {
        // A pixel is 34 / 64 world units: leave a pixel and a half along the outline.
        const float outline = 1.5f * (kWidth + 2.0f) / kSize / kWidth;
        const TargetImage frame;
        int compared = 0, wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const PixelCentrePoint centre = PixelCentreOf(x, y);
                const Ray ray = m_Camera->ScreenPointToRay(Vector2f(centre.x, centre.y));
                const float u = (ray.m_Origin.x + kWidth / 2) / kWidth;
                const float v = (ray.m_Origin.z + kWidth / 2) / kWidth;
                if (u < outline || v < outline || u > 1 - outline || v > 1 - outline)
                    continue;
                const int quadrant = QuadrantUnder(u, v, m_ClampedAlphamaps);
                if (quadrant < 0)
                    continue;
                const ColorRGBAf colour = expected(quadrant, u, v);
                const RGB want = ToBytes(std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f),
                                         std::clamp(colour.b, 0.0f, 1.0f));
                ++compared;
                const testing::AssertionResult near = Near(frame.Pixel(x, y), want);
                if (!near && ++wrong <= 4)
                    first << " at " << x << ", " << y << " (u " << u << ", v " << v << "): " << near.message() << ";";
            }
        if (wrongCount != nullptr)
            *wrongCount = wrong;
        // The terrain fills most of the view; the margins leave about a third of it.
        if (compared < kSize * kSize / 4)
            return testing::AssertionFailure() << "only " << compared << " pixels compared";
        if (wrong == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << wrong << " of " << compared << " pixels differ;" << first.str();
    }

    // The step between the drawn patches' vertices, when one level is drawn everywhere.
    int DrawnStep() const
    {
        for (int level = 0; level <= m_Renderer->GetLevels(); ++level)
        {
            const int side = 1 << (m_Renderer->GetLevels() - level);
            bool all = true, any = false;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const bool drawn = m_Renderer->GetPatch(x, y, level)->state == TerrainRenderer::kDrawn;
                    all = all && drawn;
                    any = any || drawn;
                }
            if (all)
                return 1 << level;
            if (any)
                return 0;
        }
        return 0;
    }

    ScriptMapper* m_Mapper = nullptr;
    TerrainData* m_Data = nullptr;
    std::unique_ptr<TerrainRenderer> m_Renderer;
    Camera* m_Camera = nullptr;
    bool m_ClampedAlphamaps = false;
    int m_MaxLevel = 0;
    float m_PixelError = 1.0f;
    float m_BaseMapDistance = 1000.0f;
    // World height gained per world unit along x.
    float m_Slope = 0.0f;
    ColorRGBAf m_Blend[4];
    ColorRGBAf m_BaseMapTexel[4];
};
} // namespace patch_splats
} // namespace

using patch_splats::TerrainSplatPixelTest;

// Near patches draw the splat passes: four layers in one pass, six in two with the second
// adding its layers on top; on flat ground under ambient light alone, and on a slope under
// a directional light, whose vertex normals are the heights' Sobel normals with 5 up.
TEST_P(TerrainSplatPixelTest, SplatQuadrantsUnderAmbientAndUnderADirectionalLightOnASlope)
{
    using namespace patch_splats;
    const struct
    {
        int layers;
        float rise;
        bool sun;
    } rows[] = {{4, 0.0f, false}, {6, 0.0f, false}, {4, 0.8f, true}, {6, 0.8f, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.layers) + (row.sun ? " layers on a slope, lit" : " layers, ambient"));
        MakeTerrain(row.layers, row.rise);
        // The whole terrain as one patch, every second sample a vertex.
        m_MaxLevel = m_Renderer->GetLevels();
        MakeTopDownCamera();
        if (row.sun)
        {
            ASSERT_NE(MakeDirectionalLight(kTowardsSun, kSunColour), nullptr);
        }
        const bool sun = row.sun;
        RenderFrame();
        EXPECT_TRUE(TerrainPixelsMatch([&](int quadrant, float u, float) {
            const ColorRGBAf lighting = LightingAt(u, sun, 2);
            const ColorRGBAf& blend = m_Blend[quadrant];
            return ColorRGBAf{blend.r * lighting.r, blend.g * lighting.g, blend.b * lighting.b, 1};
        }));
        const TerrainRenderer::Patch* root = m_Renderer->GetPatch(0, 0, m_Renderer->GetLevels());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->state, TerrainRenderer::kDrawn);
        EXPECT_TRUE(root->splat);
        EXPECT_EQ(DrawnStep(), 2);
        m_Renderer.reset();
        DestroyScene();
    }
}

// At the finest level, one vertex a sample, the slope is lit by the vertices' normals too,
// the first and last columns' halved differences included (the alphamaps clamp here, so
// that the columns along the edges show their own quadrant's layers); the surface's own
// normal, which would light it visibly less, does not match.
TEST_P(TerrainSplatPixelTest, AtTheFinestLevelTheSlopeIsLitByTheVertexNormalsNotTheSurfaceNormal)
{
    using namespace patch_splats;
    MakeTerrain(4, 0.8f);
    Texture2D* alphamap = m_Data->GetSplatDatabase().GetAlphamapTexture(0);
    ASSERT_NE(alphamap, nullptr);
    alphamap->SetWrapMode(kTexWrapClamp);
    m_ClampedAlphamaps = true;
    // The rounded heights of the slope leave every patch an error above this pixel error.
    m_PixelError = 1e-6f;
    MakeTopDownCamera();
    ASSERT_NE(MakeDirectionalLight(kTowardsSun, kSunColour), nullptr);
    RenderFrame();
    ASSERT_EQ(DrawnStep(), 1);
    const auto lit = [&](bool surfaceNormal) {
        return [this, surfaceNormal](int quadrant, float u, float) {
            const ColorRGBAf lighting = LightingAt(u, true, 1, surfaceNormal);
            const ColorRGBAf& blend = m_Blend[quadrant];
            return ColorRGBAf{blend.r * lighting.r, blend.g * lighting.g, blend.b * lighting.b, 1};
        };
    };
    EXPECT_TRUE(TerrainPixelsMatch(lit(false)));
    int wrong = 0;
    EXPECT_FALSE(TerrainPixelsMatch(lit(true), &wrong));
    EXPECT_GT(wrong, kSize * kSize / 4);
}

// At base-map distance 0 every patch is far: one draw with the base-map material, whose
// texels are the blend the terrain data computed in bytes.
TEST_P(TerrainSplatPixelTest, AtBaseMapDistanceZeroThePatchesShowTheBaseMap)
{
    using namespace patch_splats;
    for (const bool sun : {false, true})
    {
        SCOPED_TRACE(sun ? "slope, lit" : "flat, ambient");
        MakeTerrain(6, sun ? 0.8f : 0.0f);
        m_MaxLevel = m_Renderer->GetLevels();
        m_BaseMapDistance = 0.0f;
        MakeTopDownCamera();
        if (sun)
        {
            ASSERT_NE(MakeDirectionalLight(kTowardsSun, kSunColour), nullptr);
        }
        RenderFrame();
        EXPECT_TRUE(TerrainPixelsMatch([&](int quadrant, float u, float) {
            const ColorRGBAf lighting = LightingAt(u, sun, 2);
            const ColorRGBAf& texel = m_BaseMapTexel[quadrant];
            return ColorRGBAf{texel.r * lighting.r, texel.g * lighting.g, texel.b * lighting.b, 1};
        }));
        EXPECT_FALSE(m_Renderer->GetPatch(0, 0, m_Renderer->GetLevels())->splat);
        m_Renderer.reset();
        DestroyScene();
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(TerrainSplatPixelTest);
