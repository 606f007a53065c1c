// The terrain's splat shaders drawn on both pixel devices (OpenGL on Mesa's software
// rasterizer, Direct3D 9 on the reference rasteriser, each through its own programs) with the materials
// a terrain's splat materials make from them, found by name. A square in front of the
// camera stands for a flat terrain: its texture coordinates span the terrain once, its
// normal faces the camera. The terrain's layers are flat-colour textures weighted by
// quadrants of the alphamaps, and every pixel of the square is compared (each channel within
// 2/255) with the colour its shader's formula gives:
//   blend       = sum over the layers of weight * layer colour (the weights as stored)
//   vertex-lit  = blend * min(1, ambient / 2 + light * max(0, n . l))
//   lightmapped = blend * lightmap
//   per-pixel   = blend * ((1 - f) * lightmap + f * ambient / 2) + blend * light * max(0, n . l) * f,
//                 f = saturate(5 - 5 d / D) at distance d from the eye, D the fade distance
// Six layers take two passes, the second added on top of the first. The base-map material
// draws the base map the terrain data computed, uploaded on both of its loading paths.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The shader files of the three lighting modes: base map, first pass, add pass.
const char* const kShaderFiles[3][3] = {
    {"BaseMapVertexLit.shader", "FirstPassVertexLit.shader", "AddPassVertexLit.shader"},
    {"BaseMapLightmap.shader", "FirstPassLightmap.shader", "AddPassLightmap.shader"},
    {"BaseMapRealtime.shader", "FirstPassRealtime.shader", "AddPassRealtime.shader"},
};

constexpr int kAlphamapSize = 16;
const ColorRGBA32 kLayerColours[6] = {{200, 60, 40, 255},  {50, 180, 70, 255},  {40, 90, 210, 255},
                                      {230, 220, 60, 255}, {150, 40, 190, 255}, {90, 220, 220, 255}};
const ColorRGBA32 kLightmapTexel{200, 180, 150, 255};
const ColorRGBAf kAmbient{0.8f, 0.7f, 0.6f, 1};
const ColorRGBAf kLight{0.7f, 0.6f, 0.5f, 1};
const Vector3f kToLight{0.3f, 0.4f, -1};
// The square's centre: 2 units in front of the eye.
const Vector3f kCentre{0, 0, 2};

// Each quadrant's weights per layer (quadrant 0 at low u and v, 1 at high u, 2 at high v).
// The first two quadrants use the first four layers alone.
constexpr float kQuadrantWeights[4][6] = {
    {1, 0, 0, 0, 0, 0},
    {0, 0.6f, 0, 0.4f, 0, 0},
    {0, 0, 0.5f, 0, 0.5f, 0},
    {0.25f, 0, 0, 0, 0, 0.75f},
};

ColorRGBAf Times(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, 1};
}

ColorRGBAf Scaled(const ColorRGBAf& a, float s)
{
    return {a.r * s, a.g * s, a.b * s, 1};
}

ColorRGBAf Plus(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b, 1};
}

ColorRGBAf Saturated(const ColorRGBAf& a)
{
    return {std::min(a.r, 1.0f), std::min(a.g, 1.0f), std::min(a.b, 1.0f), 1};
}

// The quadrant of the terrain's coordinates, or -1 within a texel and a half of an edge
// between quadrants or of the terrain, where filtering mixes texels.
int QuadrantAt(float u, float v)
{
    const float margin = 1.5f / kAlphamapSize;
    for (float c : {u, v})
        if (c < margin || c > 1 - margin || std::fabs(c - 0.5f) < margin)
            return -1;
    return (u < 0.5f ? 0 : 1) + (v < 0.5f ? 0 : 2);
}

class SplatShaderPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void SetUp() override
    {
        BuiltinShaderPixelTest::SetUp();
        m_Settings->SetAmbientLight(kAmbient);
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        for (int mode = 0; mode < 3; ++mode)
            for (int kind = 0; kind < 3; ++kind)
                m_Shaders[mode][kind] = LoadShader(kShaderFiles[mode][kind], SplatMaterials::GetShaderName(mode, kind));
    }

    void TearDown() override
    {
        m_Materials.reset();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        BuiltinShaderPixelTest::TearDown();
    }

    // The shader of the file, as the data writer reads it, listed under the name.
    Shader* LoadShader(const std::string& file, const std::string& name)
    {
        std::string text, error;
        EXPECT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/TerrainShaders/Splats/" + file, text, error))
            << error;
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text)) << file;
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    // A 30 x 30 terrain of the first `layers` colours, weighted by the quadrants (weights of
    // missing layers dropped), with a flat lightmap.
    TerrainData* MakeTerrain(int layers)
    {
        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(data->GetInstanceID());
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(30, 5, 30));
        data->Init(kAlphamapSize, 32, kAlphamapSize);
        std::vector<SplatPrototype> prototypes;
        for (int i = 0; i < layers; ++i)
        {
            SplatPrototype prototype;
            prototype.texture = MakeSolidTexture(kLayerColours[i]);
            prototype.tileSize = Vector2f(5.0f + i, 7.0f + i);
            prototypes.push_back(prototype);
        }
        data->GetSplatDatabase().SetSplatPrototypes(prototypes);
        std::vector<float> weights(static_cast<std::size_t>(kAlphamapSize * kAlphamapSize * layers));
        for (int y = 0; y < kAlphamapSize; ++y)
            for (int x = 0; x < kAlphamapSize; ++x)
            {
                const int quadrant = (x < kAlphamapSize / 2 ? 0 : 1) + (y < kAlphamapSize / 2 ? 0 : 2);
                for (int i = 0; i < layers; ++i)
                    weights[static_cast<std::size_t>((y * kAlphamapSize + x) * layers + i)] =
                        kQuadrantWeights[quadrant][i];
            }
        data->GetSplatDatabase().SetAlphamaps(0, 0, kAlphamapSize, kAlphamapSize, weights.data());
        data->SetLightmap(MakeSolidTexture(kLightmapTexel));
        // The weights as the alphamaps store them (bytes), one texel inside each quadrant.
        for (int quadrant = 0; quadrant < 4; ++quadrant)
        {
            const int x = quadrant % 2 == 0 ? 3 : 12, y = quadrant < 2 ? 3 : 12;
            std::vector<float> stored(static_cast<std::size_t>(layers));
            data->GetSplatDatabase().GetAlphamaps(x, y, 1, 1, stored.data());
            m_Blend[quadrant] = ColorRGBAf{0, 0, 0, 1};
            for (int i = 0; i < layers; ++i)
                m_Blend[quadrant] = Plus(m_Blend[quadrant], Scaled(TexelColor(kLayerColours[i]), stored[i]));
        }
        m_Materials = std::make_unique<SplatMaterials>(data->GetInstanceID());
        return data;
    }

    // The blend of the layers at the terrain's coordinates, or nothing near an edge.
    ExpectedColor BlendAt(float u, float v) const
    {
        const int quadrant = QuadrantAt(u, v);
        if (quadrant < 0)
            return std::nullopt;
        return m_Blend[quadrant];
    }

    // The square drawn with the pass materials of the mode (every pass the terrain needs).
    void MakeTerrainSquare(int mode, float fadeDistance, int expectedPasses)
    {
        int passes = 0;
        Material* const* materials = m_Materials->GetSplatMaterials(mode, fadeDistance, passes);
        ASSERT_EQ(passes, expectedPasses);
        for (int pass = 0; pass < passes; ++pass)
        {
            ASSERT_NE(materials[pass], nullptr);
            EXPECT_EQ(materials[pass]->GetShader(), m_Shaders[mode][pass == 0 ? 1 : 2]);
        }
        MakeSquare(materials[0], kCentre, Quaternionf::identity, 1.0f);
        TestBoxRenderer* square = FindSquareRenderer();
        ASSERT_NE(square, nullptr);
        square->SetMaterialCount(passes);
        for (int pass = 1; pass < passes; ++pass)
            square->SetMaterial(pass, PPtr<Material>(materials[pass]));
    }

    // The square drawn with the base-map material of the mode, compared with the terrain's
    // base map (its bytes on the CPU) times the lighting.
    testing::AssertionResult BaseMapSquareMatches(TerrainData& data, int mode, const ColorRGBAf& lighting)
    {
        Material* material = m_Materials->GetBaseMapMaterial(mode);
        if (material == nullptr || material->GetShader() != m_Shaders[mode][0])
            return testing::AssertionFailure() << "no base-map material on the mode's shader";
        const std::uint8_t* bytes = data.GetSplatDatabase().GetBaseMap()->GetImageLevelData(0, 0);
        MakeSquare(material, kCentre, Quaternionf::identity, 1.0f);
        return RenderedSquareMatches(
            ColorRGBAf{0, 0, 0, 1},
            [&](const SquareHit& hit) -> ExpectedColor {
                if (QuadrantAt(hit.u, hit.v) < 0)
                    return std::nullopt;
                const int x = std::clamp(static_cast<int>(hit.u * kAlphamapSize), 0, kAlphamapSize - 1);
                const int y = std::clamp(static_cast<int>(hit.v * kAlphamapSize), 0, kAlphamapSize - 1);
                const std::uint8_t* p = bytes + 4 * (y * kAlphamapSize + x);
                return Times(ColorRGBAf{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1}, lighting);
            },
            kTolerance);
    }

    TestBoxRenderer* FindSquareRenderer()
    {
        for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
            if (auto* gameObject = dynamic_instanceID_cast<GameObject>(*id))
                if (auto* box = gameObject->QueryComponent<TestBoxRenderer>())
                    return box;
        return nullptr;
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shaders[3][3] = {};
    std::unique_ptr<SplatMaterials> m_Materials;
    ColorRGBAf m_Blend[4];
};

float Lambert(const SquareHit& hit)
{
    return std::max(0.0f, Dot(hit.normal, hit.toLight));
}

// The part of the real-time lighting kept at the hit's distance from the eye.
float RealtimeFade(const SquareHit& hit, float fadeDistance)
{
    const float d = std::sqrt(Dot(hit.point, hit.point));
    return std::clamp(5.0f - 5.0f * d / fadeDistance, 0.0f, 1.0f);
}
} // namespace

// Every variant of every program (each light's and shadow's keywords) compiles: a variant
// that did not would be dropped with a logged error.
TEST_P(SplatShaderPixelTest, EveryShaderRunsOnTheDeviceAndPassShadersBlendFourLayers)
{
    {
        CapturedOutput output;
        for (int mode = 0; mode < 3; ++mode)
            for (int kind = 0; kind < 3; ++kind)
                LoadShader(kShaderFiles[mode][kind], std::string("Test/") + kShaderFiles[mode][kind]);
        const std::string log = output.Text();
        EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    }
    for (int mode = 0; mode < 3; ++mode)
        for (int kind = 0; kind < 3; ++kind)
        {
            SCOPED_TRACE(kShaderFiles[mode][kind]);
            Shader* shader = m_Shaders[mode][kind];
            EXPECT_TRUE(shader->IsSupported());
            EXPECT_EQ(shader->GetTag("SplatCount", false, ""), kind == 0 ? "" : "4");
            EXPECT_EQ(shader->GetDeclaredName(), SplatMaterials::GetShaderName(mode, kind));
        }
}

TEST_P(SplatShaderPixelTest, VertexLitLayersUnderAmbientAndADirectionalLight)
{
    const struct
    {
        int layers;
        bool light;
    } rows[] = {{4, false}, {4, true}, {6, false}, {6, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.layers) + (row.light ? " layers, lit" : " layers, ambient"));
        MakeTerrain(row.layers);
        MakeTerrainSquare(0, 100.0f, row.layers > 4 ? 2 : 1);
        if (row.light)
        {
            ASSERT_NE(MakeDirectionalLight(kToLight, kLight), nullptr);
        }
        const bool light = row.light;
        EXPECT_TRUE(RenderedSquareMatches(
            ColorRGBAf{0, 0, 0, 1},
            [&](const SquareHit& hit) -> ExpectedColor {
                const ExpectedColor blend = BlendAt(hit.u, hit.v);
                if (!blend)
                    return std::nullopt;
                ColorRGBAf lighting = Scaled(kAmbient, 0.5f);
                if (light)
                    lighting = Plus(lighting, Scaled(kLight, Lambert(hit)));
                return Times(*blend, Saturated(lighting));
            },
            kTolerance));
        DestroyScene();
    }
}

TEST_P(SplatShaderPixelTest, LightmappedLayersTakeTheLightmapAlone)
{
    MakeTerrain(6);
    MakeTerrainSquare(1, 100.0f, 2);
    ASSERT_NE(MakeDirectionalLight(kToLight, kLight), nullptr);
    EXPECT_TRUE(RenderedSquareMatches(
        ColorRGBAf{0, 0, 0, 1},
        [&](const SquareHit& hit) -> ExpectedColor {
            const ExpectedColor blend = BlendAt(hit.u, hit.v);
            if (!blend)
                return std::nullopt;
            return Times(*blend, TexelColor(kLightmapTexel));
        },
        kTolerance));
}

// Near the eye the pixel light and ambient light the layers; past the fade distance the
// lightmap does; between 0.8 and 1 times the fade distance one fades into the other (the
// square's distances from the eye, 2 to 2.45, cross that band for a distance of 2.6).
TEST_P(SplatShaderPixelTest, PerPixelLightingFadesIntoTheLightmapWithDistance)
{
    for (const float fadeDistance : {100.0f, 2.6f, 1.0f})
    {
        SCOPED_TRACE(fadeDistance);
        MakeTerrain(6);
        MakeTerrainSquare(2, fadeDistance, 2);
        ASSERT_NE(MakeDirectionalLight(kToLight, kLight), nullptr);
        EXPECT_TRUE(RenderedSquareMatches(
            ColorRGBAf{0, 0, 0, 1},
            [&](const SquareHit& hit) -> ExpectedColor {
                const ExpectedColor blend = BlendAt(hit.u, hit.v);
                if (!blend)
                    return std::nullopt;
                const float f = RealtimeFade(hit, fadeDistance);
                const ColorRGBAf baked = TexelColor(kLightmapTexel);
                const ColorRGBAf base =
                    Plus(Scaled(baked, 1 - f), Scaled(Scaled(kAmbient, 0.5f), f));
                const ColorRGBAf lit = Scaled(kLight, Lambert(hit) * f);
                return Plus(Times(*blend, base), Times(*blend, lit));
            },
            kTolerance));
        DestroyScene();
    }
}

// The base map is blended again when a file's terrain awakes, on the main thread or on
// the loading thread, and what the device draws is that blend: the weights set after the
// layers (which drew one layer everywhere) show in the drawn base map.
TEST_P(SplatShaderPixelTest, TheBaseMapMaterialDrawsTheBaseMapUploadedOnBothLoadingPaths)
{
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "loading thread" : "main thread");
        TerrainData* data = MakeTerrain(6);
        if (threaded)
        {
            data->AwakeOnLoadThread();
            data->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
        }
        else
        {
            data->AwakeAfterLoad(AwakeMode::FromFile);
        }
        Texture2D* baseMap = data->GetSplatDatabase().GetBaseMap();
        ASSERT_NE(baseMap, nullptr);
        ASSERT_EQ(baseMap->GetDataWidth(), kAlphamapSize);
        // The blend differs from the first layer alone, which the base map held before.
        const std::uint8_t* texel = baseMap->GetImageLevelData(0, 0) + 4 * (3 * kAlphamapSize + 12);
        EXPECT_TRUE(texel[0] != kLayerColours[0].r || texel[1] != kLayerColours[0].g);
        EXPECT_TRUE(BaseMapSquareMatches(*data, 0, Saturated(Scaled(kAmbient, 0.5f))));
        DestroyScene();
        m_Materials.reset();
    }
}

TEST_P(SplatShaderPixelTest, TheLightmappedBaseMapTakesTheLightmap)
{
    for (const int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        TerrainData* data = MakeTerrain(6);
        data->GetSplatDatabase().RecalculateBaseMapIfDirty();
        EXPECT_TRUE(BaseMapSquareMatches(*data, mode, TexelColor(kLightmapTexel)));
        DestroyScene();
        m_Materials.reset();
    }
}
INSTANTIATE_PIXEL_DEVICE_SUITE(SplatShaderPixelTest);
