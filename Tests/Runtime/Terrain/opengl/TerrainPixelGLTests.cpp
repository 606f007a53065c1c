// Terrain patches drawn by cameras on both pixel devices, queued from the camera's
// terrain-culling hook: test shaders under the splat shader names colour each pixel by the
// world height of the surface, which at the finest level is the height where the pixel's
// ray meets the triangulated heights; at mixed levels the stitched edges leave no gap for
// the clear colour; and far patches show the base map. Each channel within 2/255, a pixel
// off at edges. Each pixel is expected from the ray through the point where its device
// samples it.

#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tools/DataWriter/Terrain/HeightFormula.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
const ColorRGBAf kMagenta{1.0f, 0.0f, 1.0f, 1.0f};
// The grey shader shows height / kGreyHeight.
constexpr float kGreyHeight = 20.0f;

// A first pass that writes the object-space height (the terrain stands at y = 0, so the
// world height) times 1/20 as grey, interpolated across each triangle; back faces culled.
const char* const kGreyPass = R"(Shader "%s" {
  SubShader {
    Tags { "SplatCount" = "4" }
    Pass {
      Program "" {
        SubProgram "opengl" {
          Bind "vertex", vertex
"!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM grey = { 0.05, 0.05, 0.05, 1 };
MUL result.color, vertex.position.yyyw, grey;
END
"
        }
        SubProgram "d3d9" {
          Bind "vertex", vertex
          Matrix 0, [glstate_matrix_mvp]
"vs_2_0
def c4, 0.05, 0.05, 0.05, 1
dcl_position v0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mul oD0, v0.yyyw, c4
"
        }
      }
      Program "" {
        SubProgram "opengl" {
"!!ARBfp1.0
MOV result.color, fragment.color;
END
"
        }
        SubProgram "d3d9" {
"ps_2_0
dcl v0
mov oC0, v0
"
        }
      }
    }
  }
})";

const char* const kWhitePass = R"(Shader "%s" {
  SubShader { Tags { "SplatCount" = "4" } Pass { Color (1, 1, 1, 1) } }
})";

const char* const kBaseMapPass = R"(Shader "%s" {
  Properties { _BaseMap ("Base", 2D) = "white" {} }
  SubShader { Pass { SetTexture [_BaseMap] { combine texture } } }
})";

class TerrainPixelTest;
TerrainPixelTest* gCurrentTest = nullptr;

class TerrainPixelTest : public OnPixelDevices<CameraPixelScene>
{
protected:
    void SetUp() override
    {
        CameraPixelScene::SetUp();
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        gCurrentTest = this;
        SetTerrainCullHook(&CullTerrains);
    }

    void TearDown() override
    {
        SetTerrainCullHook(nullptr);
        gCurrentTest = nullptr;
        m_Renderers.clear();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        CameraPixelScene::TearDown();
    }

    // What the script side does for each camera: the three steps on every terrain.
    static void CullTerrains(Camera& camera, std::uint32_t)
    {
        TerrainPixelTest& test = *gCurrentTest;
        for (auto& renderer : test.m_Renderers)
            renderer->RenderStep1(camera, 0, test.m_MaxLevel, test.m_PixelError, test.m_BaseMapDistance);
        for (auto& renderer : test.m_Renderers)
            renderer->RenderStep2();
        for (auto& renderer : test.m_Renderers)
            renderer->RenderStep3(camera, 0, 100.0f, false);
    }

    // Registers the shader text, with the name put in, under the splat shader's name.
    void AddShader(int kind, const char* text)
    {
        const char* name = SplatMaterials::GetShaderName(0, kind);
        std::string source(text);
        source.replace(source.find("%s"), 2, name);
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(source)) << source;
        m_Mapper->GetShaders().Add(shader, name);
    }

    TerrainData* MakeTerrain(int resolution, const Vector3f& size, const HeightFormula& formula)
    {
        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(data->GetInstanceID());
        FillHeights(*data, resolution, size, formula);
        return data;
    }

    TerrainRenderer& MakeRenderer(TerrainData* data, const Vector3f& position)
    {
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(data->GetInstanceID(), position));
        return *m_Renderers.back();
    }

    Camera* MakeViewCamera(const Vector3f& position, float pitchDegrees)
    {
        Camera* camera = MakeCamera("terrain camera", kClearSolidColor, kMagenta);
        Transform* transform = camera->GetGameObject()->QueryComponent<Transform>();
        transform->SetPosition(position);
        transform->SetRotation(AxisAngleToQuaternion({1, 0, 0}, pitchDegrees * 3.14159265f / 180.0f));
        return camera;
    }

    // The world point where the ray first meets the surface of the terrain standing at the
    // position, its height at normalized (u, v) given by the function (the triangulated
    // samples by default); none when it misses.
    static std::optional<Vector3f> HitSurface(const Ray& ray, const Heightmap& heightmap, const Vector3f& position,
                                              const std::function<float(float, float)>& height = nullptr)
    {
        const Vector3f size = heightmap.GetSize();
        // The footprint is convex: a ray past one of its sides (by more than rounding could
        // undo) and moving away from it never comes over it again, and so meets nothing.
        const float du = ray.m_Direction.x / size.x, dv = ray.m_Direction.z / size.z;
        constexpr float kPast = 1e-3f;
        bool leaving = false;
        // How far the ray's point at t lies above the surface. The march also asks whether
        // the point lies over the footprint (`inside`); outside it the march only moves on,
        // so the height there is not looked up.
        auto above = [&](float t, bool* inside) {
            const Vector3f p = ray.m_Origin + ray.m_Direction * t - position;
            const float u = p.x / size.x, v = p.z / size.z;
            if (inside != nullptr)
            {
                *inside = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
                leaving = (u < -kPast && du <= 0.0f) || (u > 1.0f + kPast && du >= 0.0f) ||
                          (v < -kPast && dv <= 0.0f) || (v > 1.0f + kPast && dv >= 0.0f);
                if (!*inside)
                    return 0.0f;
            }
            return p.y - (height ? height(u, v) : heightmap.GetInterpolatedHeight(u, v));
        };
        const float step = 0.05f;
        float previous = 0.0f;
        bool previousInside = false;
        for (float t = step; t < 300.0f; t += step)
        {
            bool inside = false;
            if (above(t, &inside) > 0.0f || !inside)
            {
                if (leaving)
                    return std::nullopt;
                previous = t;
                previousInside = inside;
                continue;
            }
            // Entering the footprint below the surface passes through the terrain's open side.
            if (!previousInside)
                return std::nullopt;
            float low = previous, high = t;
            for (int i = 0; i < 40; ++i)
            {
                const float middle = 0.5f * (low + high);
                (above(middle, nullptr) > 0.0f ? low : high) = middle;
            }
            return ray.m_Origin + ray.m_Direction * high;
        }
        return std::nullopt;
    }

    ScriptMapper* m_Mapper = nullptr;
    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
    int m_MaxLevel = 0;
    float m_PixelError = 0.001f;
    float m_BaseMapDistance = 1000.0f;
};

// The height at normalized (u, v) of the surface the drawn patches describe: the drawn
// patch's samples, every 2^level-th, split along each cell's diagonal like the full grid.
float DrawnHeight(const TerrainRenderer& renderer, const Heightmap& heightmap, float u, float v)
{
    const int cells = heightmap.GetWidth() - 1;
    const float sx = std::clamp(u, 0.0f, 1.0f) * cells, sz = std::clamp(v, 0.0f, 1.0f) * cells;
    for (int level = 0; level <= renderer.GetLevels(); ++level)
    {
        const int step = 1 << level;
        const int patchSamples = 16 * step;
        const int px = std::min(static_cast<int>(sx) / patchSamples, (cells - 1) / patchSamples);
        const int pz = std::min(static_cast<int>(sz) / patchSamples, (cells - 1) / patchSamples);
        if (renderer.GetPatch(px, pz, level)->state != TerrainRenderer::kDrawn)
            continue;
        const int ix = std::min(static_cast<int>(sx / step), cells / step - 1);
        const int iz = std::min(static_cast<int>(sz / step), cells / step - 1);
        const float tx = sx / step - ix, tz = sz / step - iz;
        const float h00 = heightmap.GetHeight(ix * step, iz * step);
        const float h11 = heightmap.GetHeight((ix + 1) * step, (iz + 1) * step);
        if (tz < tx)
        {
            const float h10 = heightmap.GetHeight((ix + 1) * step, iz * step);
            return h00 + tx * (h10 - h00) + tz * (h11 - h10);
        }
        const float h01 = heightmap.GetHeight(ix * step, (iz + 1) * step);
        return h00 + tz * (h01 - h00) + tx * (h11 - h01);
    }
    return 0.0f;
}

// Where the device samples pixel (x, y), in the camera's screen coordinates.
Vector2f SamplePoint(int x, int y)
{
    const PixelCentrePoint centre = PixelCentreOf(x, y);
    return {centre.x, centre.y};
}

HeightFormula Hills()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.1f, 0.2f, 0.1f, 1.0f},
                     {HeightTerm::kHill, 0.35f, 0.4f, 0.6f, 0.25f},
                     {HeightTerm::kSineX, 0.05f, 2.0f, 0.1f, 1.0f}};
    return formula;
}
} // namespace

TEST_P(TerrainPixelTest, AtTheFinestLevelEachPixelShowsTheHeightWhereItsRayMeetsTheSurface)
{
    AddShader(SplatMaterials::kFirstPassShader, kGreyPass);
    AddShader(SplatMaterials::kAddPassShader, kGreyPass);
    const Vector3f position(-16.0f, 0.0f, 0.0f);
    TerrainData* data = MakeTerrain(33, Vector3f(32.0f, kGreyHeight, 32.0f), Hills());
    MakeRenderer(data, position);
    Camera* camera = MakeViewCamera(Vector3f(0.0f, 22.0f, -6.0f), 40.0f);
    RenderFrame();
    const TargetImage frame;
    ASSERT_EQ(m_Renderers[0]->GetPatch(0, 0, 0)->state, TerrainRenderer::kDrawn);

    const Heightmap& heightmap = data->GetHeightmap();
    // Expected grey of every pixel centre; -1 where the ray misses the terrain.
    std::vector<int> expected(static_cast<std::size_t>(kSize * kSize), -1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (const auto hit = HitSurface(camera->ScreenPointToRay(SamplePoint(x, y)), heightmap, position))
                expected[static_cast<std::size_t>(y * kSize + x)] =
                    static_cast<int>(std::lround(hit->y / kGreyHeight * 255.0f));
    int compared = 0, mismatched = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int wanted = expected[static_cast<std::size_t>(y * kSize + x)];
            if (wanted < 0)
                continue;
            ++compared;
            const RGB actual = frame.Pixel(x, y);
            // The pixel or one of its neighbours (at silhouettes) gives the grey.
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
                        continue;
                    const int near = expected[static_cast<std::size_t>(ny * kSize + nx)];
                    if (near < 0)
                        continue;
                    matched = Near(actual, RGB{near, near, near});
                }
            if (!matched && ++mismatched <= 10)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << actual[0] << " instead of " << wanted;
        }
    EXPECT_EQ(mismatched, 0);
    // Most of the view is terrain.
    EXPECT_GT(compared, kSize * kSize / 2);
}

TEST_P(TerrainPixelTest, AtMixedLevelsTheStitchedEdgesLeaveNoGapForTheClearColour)
{
    AddShader(SplatMaterials::kFirstPassShader, kWhitePass);
    AddShader(SplatMaterials::kAddPassShader, kWhitePass);
    // Waves of four samples: a patch one level coarser misses every odd sample, so an edge
    // left unstitched opens cracks a few pixels wide at this pixel error.
    HeightFormula rough = Hills();
    rough.terms.push_back({HeightTerm::kSineX, 0.1f, 32.0f, 0.0f, 1.0f});
    rough.terms.push_back({HeightTerm::kSineZ, 0.1f, 32.0f, 0.0f, 1.0f});
    const Vector3f position(-32.0f, 0.0f, 0.0f);
    TerrainData* data = MakeTerrain(129, Vector3f(64.0f, 30.0f, 64.0f), rough);
    TerrainRenderer& renderer = MakeRenderer(data, position);
    m_PixelError = 8.0f;
    Camera* camera = MakeViewCamera(Vector3f(0.0f, 30.0f, -10.0f), 40.0f);
    RenderFrame();
    const TargetImage frame;

    // The frame mixes levels, with stitched edges.
    std::set<int> levels;
    int stitched = 0;
    for (int level = 0; level <= renderer.GetLevels(); ++level)
    {
        const int side = 1 << (renderer.GetLevels() - level);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (renderer.GetPatch(x, y, level)->state == TerrainRenderer::kDrawn)
                {
                    levels.insert(level);
                    stitched += renderer.ComputeEdgeMask(x, y, level) != 15;
                }
    }
    EXPECT_GE(levels.size(), 2u);
    EXPECT_GT(stitched, 0);

    // Every pixel whose ray, and its neighbours' rays, meet the drawn patches' surface shows
    // the terrain. Where a coarser patch meets a finer one that surface steps; the
    // triangles stitching the finer side must close the step.
    const Heightmap& heightmap = data->GetHeightmap();
    const auto drawn = [&](float u, float v) { return DrawnHeight(renderer, heightmap, u, v); };
    std::vector<bool> inside(static_cast<std::size_t>(kSize * kSize), false);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            inside[static_cast<std::size_t>(y * kSize + x)] =
                HitSurface(camera->ScreenPointToRay(SamplePoint(x, y)), heightmap, position, drawn)
                    .has_value();
    int checked = 0, cracks = 0;
    for (int y = 1; y + 1 < kSize; ++y)
        for (int x = 1; x + 1 < kSize; ++x)
        {
            bool surrounded = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    surrounded = surrounded && inside[static_cast<std::size_t>((y + dy) * kSize + x + dx)];
            if (!surrounded)
                continue;
            ++checked;
            if (Near(frame.Pixel(x, y), RGB{255, 0, 255}) && ++cracks <= 10)
                ADD_FAILURE() << "clear colour at " << x << ", " << y;
        }
    EXPECT_EQ(cracks, 0);
    EXPECT_GT(checked, kSize * kSize / 2);
}

TEST_P(TerrainPixelTest, AtBaseMapDistanceZeroEveryPatchShowsTheBaseMap)
{
    AddShader(SplatMaterials::kFirstPassShader, kWhitePass);
    AddShader(SplatMaterials::kAddPassShader, kWhitePass);
    AddShader(SplatMaterials::kBaseMapShader, kBaseMapPass);
    HeightFormula level;
    level.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
    const Vector3f position(-32.0f, 0.0f, -32.0f);
    TerrainData* data = MakeTerrain(33, Vector3f(64.0f, 10.0f, 64.0f), level);
    data->Init(16, 32, 16);

    // Four layers of flat colours, each weighting one quadrant of the terrain fully.
    const ColorRGBA32 colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    std::vector<SplatPrototype> prototypes;
    for (const ColorRGBA32& colour : colours)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(texture->GetInstanceID());
        ASSERT_TRUE(texture->Resize(4, 4, kTexFormatARGB32, true));
        ImageReference image;
        ASSERT_TRUE(texture->GetImageReference(&image, 0, 0));
        image.ClearImage(colour, 3);
        texture->UpdateImageData();
        SplatPrototype prototype;
        prototype.texture = texture;
        prototypes.push_back(prototype);
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetSplatPrototypes(prototypes);
    std::vector<float> weights(16 * 16 * 4, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            weights[static_cast<std::size_t>((y * 16 + x) * 4 + (x >= 8) + 2 * (y >= 8))] = 1.0f;
    splats.SetAlphamaps(0, 0, 16, 16, weights.data());
    splats.RecalculateBaseMapIfDirty();

    MakeRenderer(data, position);
    m_BaseMapDistance = 0.0f;
    Camera* camera = MakeViewCamera(Vector3f(0.0f, 50.0f, 0.0f), 90.0f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(32.0f);
    RenderFrame();
    const TargetImage frame;
    EXPECT_FALSE(m_Renderers[0]->GetPatch(0, 0, 1)->splat);

    int checked = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Ray ray = camera->ScreenPointToRay(SamplePoint(x, y));
            const float u = (ray.m_Origin.x - position.x) / 64.0f;
            const float v = (ray.m_Origin.z - position.z) / 64.0f;
            // Away from the quadrant borders, where the base map's texels blend.
            if (std::fabs(u - 0.5f) < 0.08f || std::fabs(v - 0.5f) < 0.08f || u < 0.04f || v < 0.04f ||
                u > 0.96f || v > 0.96f)
                continue;
            const ColorRGBA32& colour = colours[(u >= 0.5f) + 2 * (v >= 0.5f)];
            // Each channel is (channel x weight) >> 8 with the full weight 255.
            const RGB wanted{colour.r * 255 >> 8, colour.g * 255 >> 8, colour.b * 255 >> 8};
            EXPECT_TRUE(Near(frame.Pixel(x, y), wanted)) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, kSize * kSize / 2);
}
INSTANTIATE_PIXEL_DEVICE_SUITE(TerrainPixelTest);
