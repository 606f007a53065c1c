// The engine's Terrain component drawing a code-built terrain on Mesa's software rasterizer:
// the component enabled on a flat terrain with one splat layer, a patch of billboard grass
// and one box tree, one frame rendered by a camera whose culling reaches the component's
// static culling through the script runtime. The expected colours come from the built-in
// shaders' formulas and the scene's geometry, each channel within 2/255, pixels within a
// pixel of an edge left out:
//   ground = splat colour * min(1, ambient / 2)   (vertex lit, no lights)
//   tree   = the tree material's colour            (an unlit test shader)
//   sky    = the camera's clear colour, above the horizon and beyond the terrain.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/BoxOnFloor.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Named apart from the other script tests' helpers, which share unity batches.
namespace terrain_component_pixels
{
namespace
{
constexpr int kSize = kGLTestWindowSize;
constexpr float kViewTangent = 0.57735027f;  // tan(30 degrees): the camera's 60-degree view
const ColorRGBAf kSky{0.1f, 0.2f, 0.3f, 1};
const ColorRGBAf kAmbient{0.8f, 0.7f, 0.6f, 1};
const ColorRGBA32 kSplat{180, 120, 60, 255};
const ColorRGBA32 kGrassTexel{120, 230, 90, 255};
const ColorRGBAf kTreeColour{0.9f, 0.3f, 0.6f, 1};

// The terrain: 32 x 32 units, 4 high, flat at a quarter of its height, its corner at
// (-16, 0, 0); the camera at (0, 3, -2) looking down +z.
constexpr float kTerrainSide = 32.0f;
constexpr float kTerrainHeight = 4.0f;
constexpr float kGroundFraction = 0.25f;
const Vector3f kTerrainCorner{-16.0f, 0.0f, 0.0f};
const Vector3f kEye{0.0f, 3.0f, -2.0f};
// The box tree: 1.5 across and deep (half), 5 high, standing on the terrain's middle in x
// and a quarter in along z.
constexpr float kTreeHalf = 1.5f;
constexpr float kTreeHeight = 5.0f;
constexpr float kTreeU = 0.5f, kTreeV = 0.25f;
// The grass: cells 20 to 23 along x and 6 to 9 along z (one unit each), 0.5 to 0.6 high.
constexpr int kGrassX = 20, kGrassZ = 6, kGrassCells = 4;
constexpr float kGrassTallest = 0.6f;

// The built-in terrain shaders' files.
const char* const kTerrainShaderFiles[] = {
    "TerrainShaders/Splats/BaseMapVertexLit.shader",   "TerrainShaders/Splats/BaseMapLightmap.shader",
    "TerrainShaders/Splats/BaseMapRealtime.shader",    "TerrainShaders/Splats/FirstPassVertexLit.shader",
    "TerrainShaders/Splats/FirstPassLightmap.shader",  "TerrainShaders/Splats/FirstPassRealtime.shader",
    "TerrainShaders/Splats/AddPassVertexLit.shader",   "TerrainShaders/Splats/AddPassLightmap.shader",
    "TerrainShaders/Splats/AddPassRealtime.shader",    "TerrainShaders/Details/VertexLit.shader",
    "TerrainShaders/Details/WavingGrass.shader",       "TerrainShaders/Details/WavingGrassBillboard.shader",
    "TerrainShaders/Trees/BillboardTree.shader",       "TerrainShaders/Trees/SH-Tree Bark rendertex.shader",
    "TerrainShaders/Trees/SH-Tree Bark.shader",        "TerrainShaders/Trees/SH-Tree Leaves rendertex.shader",
    "TerrainShaders/Trees/SH-Tree Leaves.shader",      "TerrainShaders/Vegetation-TwoPassUnlit.shader",
};

using RGB = std::array<int, 3>;

RGB Bytes(const ColorRGBAf& c)
{
    return {static_cast<int>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f)),
            static_cast<int>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f)),
            static_cast<int>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f))};
}

bool Near(const RGB& a, const RGB& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

// A world point's place on the screen, in pixels (x right, y up).
Vector2f ScreenPoint(const Vector3f& p)
{
    const Vector3f v = p - kEye;
    const float half = kSize * 0.5f;
    return {half + v.x / v.z / kViewTangent * half, half + v.y / v.z / kViewTangent * half};
}

// The direction through a pixel's centre (z = 1).
Vector3f PixelRay(int x, int y)
{
    const float half = kSize * 0.5f;
    return {(x + 0.5f - half) / half * kViewTangent, (y + 0.5f - half) / half * kViewTangent, 1.0f};
}

// The screen rectangle of a world box, from its eight corners (min x, min y, max x, max y).
std::array<float, 4> ScreenBox(const Vector3f& low, const Vector3f& high)
{
    std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 8; ++i)
    {
        const Vector2f s = ScreenPoint({(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z});
        box = {std::min(box[0], s.x), std::min(box[1], s.y), std::max(box[2], s.x), std::max(box[3], s.y)};
    }
    return box;
}

// How far a point lies inside a rectangle (negative outside), in pixels.
float Inside(const std::array<float, 4>& box, float x, float y)
{
    return std::min({x - box[0], box[2] - x, y - box[1], box[3] - y});
}
} // namespace

class TerrainComponentPixelTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/TerrainScripts.dll"});
        UseSoftwareOffscreenGL();
        s_HasDevice = GLTestDevice::Create();
    }

    static void TearDownTestSuite()
    {
        // The test's shaders went with its objects, while the device was there; the shader
        // system stays as the earlier suites of this process left it.
        GLTestDevice::Destroy();
        gGraphicsCaps = GraphicsCaps();
        BindingScriptsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        ASSERT_TRUE(s_HasDevice);
        const int slots[] = {ManagerContext::kRenderManager, ManagerContext::kQualitySettings,
                             ManagerContext::kRenderSettings, ManagerContext::kScene, ManagerContext::kScriptMapper};
        const int classes[] = {RenderManager::kClassID, QualitySettings::kClassID, RenderSettings::kClassID,
                               Scene::kClassID, ScriptMapper::kClassID};
        for (std::size_t i = 0; i < std::size(slots); ++i)
        {
            Object* manager = CreateObjectOfClass(classes[i], 0, nullptr, ObjectCreationMode::Registered);
            if (classes[i] != Scene::kClassID)
                manager->Reset();
            SetManagerInContext(slots[i], manager);
            m_Managers.push_back(slots[i]);
        }
        GetRenderManager()->SetWindowRect(Rectf{0, 0, kSize, kSize});
        static_cast<RenderSettings*>(GetManagerFromContext(ManagerContext::kRenderSettings))->SetAmbientLight(kAmbient);
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
        device.SetViewport(0, 0, kSize, kSize);
        device.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
    }

    void TearDown() override
    {
        GetRenderManager()->SetCurrentCamera(nullptr);
        DestroyAllRootGameObjects();
        static_cast<Scene*>(GetManagerFromContext(ManagerContext::kScene))->ClearDrawOnceRenderers();
        for (int classID : {TerrainData::kClassID, MonoScript::kClassID, Material::kClassID, Mesh::kClassID,
                            Texture2D::kClassID, Shader::kClassID})
        {
            std::vector<Object*> objects;
            Object::FindAllDerivedObjectPointers(classID, &objects);
            for (Object* object : objects)
                DestroySingleObject(object);
        }
        for (auto slot = m_Managers.rbegin(); slot != m_Managers.rend(); ++slot)
        {
            DestroySingleObject(GetManagerFromContext(*slot));
            SetManagerInContext(*slot, nullptr);
        }
    }

    Shader* AddShader(const std::string& text)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        EXPECT_TRUE(shader->SetScriptText(text));
        auto* mapper = static_cast<ScriptMapper*>(GetManagerFromContext(ManagerContext::kScriptMapper));
        mapper->GetShaders().Add(shader, shader->GetDeclaredName());
        return shader;
    }

    static Texture2D* SolidTexture(const ColorRGBA32& colour)
    {
        auto* texture =
            static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
        for (int i = 0; i < 16; ++i)
        {
            std::uint8_t* out = texture->GetRawImageData() + 4 * i;
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = colour.a;
        }
        texture->SetFilterMode(0);
        texture->UpdateImageData();
        return texture;
    }

    // The box tree's prefab: a closed box on its foot, drawn in one flat colour by a test
    // shader whose billboard shader is its flat twin.
    GameObject& MakeBoxTree()
    {
        const std::string flat = " { Properties { _Color (\"Main\", Color) = (1,1,1,1) } SubShader { ";
        AddShader("Shader \"Test/Flat Tree Picture\"" + flat + "Pass { Lighting Off Cull Off Color [_Color] } } }");
        Shader* shader = AddShader("Shader \"Test/Flat Tree\"" + flat +
                                   "Tags { \"BillboardShader\" = \"Test/Flat Tree Picture\" } "
                                   "Pass { Lighting Off Cull Off Color [_Color] } } }");
        Material* material = Material::CreateWithShader(shader, 0);
        material->SetColor(FastPropertyName("_Color").GetIndex(), kTreeColour);

        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        std::vector<Vector3f> corners;
        std::vector<std::uint32_t> triangles;
        MakeBoxOnFloor(kTreeHalf, kTreeHeight, kTreeHalf, corners, triangles);
        EXPECT_TRUE(mesh->SetVertices(corners.data(), 8));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false));
        mesh->RecalculateBounds();

        GameObject& prefab = CreateGameObject("Box tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        // A prefab is not part of the scene: only the tree renderer draws its mesh.
        prefab.Deactivate(0);
        prefab.QueryComponent<MeshFilter>()->SetMesh(mesh);
        auto* renderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(material));
        return prefab;
    }

    // The flat terrain with its splat layer, grass patch and tree.
    TerrainData& MakeTerrainData()
    {
        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(33);
        heightmap.SetSize(Vector3f{kTerrainSide, kTerrainHeight, kTerrainSide});
        const std::vector<float> flat(33 * 33, kGroundFraction);
        heightmap.SetHeights(0, 0, 33, 33, flat.data(), false);
        data->Init(16, 32, 16);

        SplatPrototype splat;
        splat.texture = PPtr<Texture2D>(SolidTexture(kSplat));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetSplatPrototypes({splat});
        const std::vector<float> weights(16 * 16, 1.0f);
        splats.SetAlphamaps(0, 0, 16, 16, weights.data());

        DetailDatabase& details = data->GetDetailDatabase();
        details.SetWavingGrass(0.5f, 0.0f, 0.5f, ColorRGBAf{1, 1, 1, 1});
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>(SolidTexture(kGrassTexel));
        grass.renderMode = 0;
        grass.minWidth = grass.minHeight = 0.5f;
        grass.maxWidth = grass.maxHeight = kGrassTallest;
        details.SetDetailPrototypes({grass});
        const std::vector<int> density(kGrassCells * kGrassCells, 2);
        details.SetLayers(kGrassX, kGrassZ, kGrassCells, kGrassCells, 0, density.data());

        TreePrototype tree;
        tree.prefab = PPtr<GameObject>(&MakeBoxTree());
        tree.bendFactor = 0.0f;
        details.SetTreePrototypes({tree});
        TreeInstance instance;
        instance.position = Vector3f{kTreeU, kGroundFraction, kTreeV};
        details.GetTreeInstances() = {instance};
        data->GetTreeDatabase().RefreshTreeInstances();
        data->GetTreeDatabase().RefreshPrototypes();
        return *data;
    }

    // A game object with the engine's Terrain component, the data given to its field and
    // the component enabled.
    MonoBehaviour* MakeTerrainComponent(TerrainData& data)
    {
        auto* script =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        script->SetName("Terrain");
        script->SetScriptClassName("Terrain");
        script->SetAssemblyIdentifier("Quarn Engine Special");
        script->AwakeAfterLoad(AwakeMode::FromFile);
        GameObject& gameObject = CreateGameObject("terrain", "Transform", nullptr);
        gameObject.QueryComponent<Transform>()->SetPosition(kTerrainCorner);
        std::string error;
        auto* terrain = static_cast<MonoBehaviour*>(AddComponent(gameObject, MonoBehaviour::kClassID, script, &error));
        EXPECT_NE(terrain, nullptr) << error;
        if (terrain == nullptr)
            return nullptr;
        std::int32_t maxLod = 0;
        CallStaticExpectingSuccess(ScriptsImage(), "TerrainScripts", "Components", "Configure",
                                   {terrain->GetInstance(), GetScriptWrapper(&data), &maxLod});
        terrain->SetEnabled(false);
        terrain->SetEnabled(true);
        return terrain;
    }

    static bool s_HasDevice;
    std::vector<int> m_Managers;
};
bool TerrainComponentPixelTest::s_HasDevice = false;

TEST_F(TerrainComponentPixelTest, OneFrameShowsGroundGrassTreeAndSky)
{
    for (const char* file : kTerrainShaderFiles)
    {
        std::string text, error;
        ASSERT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/" + file, text, error)) << error;
        EXPECT_TRUE(AddShader(text)->IsSupported()) << file;
    }
    TerrainData& data = MakeTerrainData();
    MonoBehaviour* terrain = MakeTerrainComponent(data);
    ASSERT_NE(terrain, nullptr);
    ASSERT_TRUE(terrain->GetEnabled());

    GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    cameraObject.QueryComponent<Transform>()->SetPosition(kEye);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(kSky);
    UpdateChangedRenderers();
    GetRenderManager()->SetCurrentCamera(&camera);
    camera.Cull(false);
    camera.Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
    GetGfxDevice().FinishRendering();

    const float ground = static_cast<float>(std::lround(kGroundFraction * 32766.0f)) / 32766.0f * kTerrainHeight;
    // The tree's front face and the space the grass can take, on the screen.
    const Vector3f foot = kTerrainCorner + Vector3f{kTreeU * kTerrainSide, ground, kTreeV * kTerrainSide};
    const std::array<float, 4> tree =
        ScreenBox(foot + Vector3f{-kTreeHalf, 0, -kTreeHalf}, foot + Vector3f{kTreeHalf, kTreeHeight, -kTreeHalf});
    const std::array<float, 4> grass =
        ScreenBox(kTerrainCorner + Vector3f{kGrassX - kGrassTallest, ground, static_cast<float>(kGrassZ)},
                  kTerrainCorner + Vector3f{kGrassX + kGrassCells + kGrassTallest, ground + kGrassTallest,
                                            static_cast<float>(kGrassZ + kGrassCells)});
    const ColorRGBAf groundColour{kSplat.r / 255.0f * std::min(1.0f, kAmbient.r / 2),
                                  kSplat.g / 255.0f * std::min(1.0f, kAmbient.g / 2),
                                  kSplat.b / 255.0f * std::min(1.0f, kAmbient.b / 2), 1};

    int counts[3] = {0, 0, 0}, grassPixels = 0, wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            std::uint8_t rgba[4] = {};
            ASSERT_TRUE(GetGfxDevice().ReadPixels(x, y, 1, 1, rgba));
            const RGB got{rgba[0], rgba[1], rgba[2]};
            const float cx = x + 0.5f, cy = y + 0.5f;
            if (Inside(grass, cx, cy) > -1.0f)
            {
                grassPixels += !Near(got, Bytes(groundColour)) && !Near(got, Bytes(kSky)) ? 1 : 0;
                continue;
            }
            const float inTree = Inside(tree, cx, cy);
            if (std::fabs(inTree) <= 1.0f)
                continue;
            int kind = 0;  // 0 tree, 1 ground, 2 sky
            if (inTree < 0)
            {
                // Where the pixel's ray meets the ground's plane, if it does, and whether
                // that is on the terrain, more than a pixel's worth from its far edge.
                const Vector3f ray = PixelRay(x, y);
                const auto meets = [&](const Vector3f& r, Vector3f& hit) {
                    if (r.y >= 0)
                        return false;
                    hit = kEye + r * ((ground - kEye.y) / r.y);
                    return hit.z < kTerrainCorner.z + kTerrainSide && std::fabs(hit.x) < kTerrainSide / 2;
                };
                Vector3f hit;
                const bool on = meets(ray, hit);
                bool edge = false;
                for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
                {
                    Vector3f next;
                    edge = edge || meets(PixelRay(x + dx, y + dy), next) != on;
                }
                if (edge)
                    continue;
                kind = on ? 1 : 2;
            }
            const ColorRGBAf& want = kind == 0 ? kTreeColour : kind == 1 ? groundColour : kSky;
            ++counts[kind];
            if (!Near(got, Bytes(want)) && ++wrong <= 4)
                first << " " << (kind == 0 ? "tree" : kind == 1 ? "ground" : "sky") << " at " << x << ", " << y
                      << ": (" << got[0] << ", " << got[1] << ", " << got[2] << ");";
        }
    EXPECT_EQ(wrong, 0) << first.str();
    // Each part takes a good share of the frame.
    EXPECT_GT(counts[0], 100);
    EXPECT_GT(counts[1], 400);
    EXPECT_GT(counts[2], 400);
    // The grass was drawn where it stands, in neither the ground's colour nor the sky's.
    EXPECT_GT(grassPixels, 4);
}
} // namespace terrain_component_pixels
