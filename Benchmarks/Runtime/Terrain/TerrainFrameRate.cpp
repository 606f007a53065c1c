// The whole terrain drawing in a window, the figure of Tools/bench/terrain-vs-godot.sh: the
// terrain of TerrainFlightScene.h (513 x 513 heights over 1024 x 200 x 1024, four splat
// layers), 10 000 trees of two prototypes (a pine and a birch, bark and leaves sub-meshes
// with the built-in soft-occlusion tree shaders) scattered over all of it, and waving grass
// quads (render mode 2, two to a detail cell) over the quarter x < 512, z < 512, lit by
// ambient light and a sun, on the OpenGL device in an 800 x 600 window (vsync off). The
// camera's terrain-culling hook does what the script side's terrain component does with
// its default settings: the three patch steps, the details within 80 units, the trees
// (billboards past 50 units, a cross-fade of 5, at most 50 mesh trees, every tree within
// 5 000 units). The camera flies the patch benchmarks' loop once, in 20 s of wall time (or
// one step a frame over --frames frames); every frame is timed, the first ones too. It
// prints:
//   frames_per_second, frames          over the flight
//   patches_ms, details_ms, trees_ms, imposters_ms
//                                      the terrain's own work a frame (the three patch
//                                      steps, the detail render, the tree render less the
//                                      imposter pictures, the imposter pictures), averaged
//   drawing_ms                         the rest of a frame: the render loop's culling and
//                                      drawing, presenting
//   detail_meshes_per_second           detail patch meshes generated during the flight
//
//   TerrainFrameRate [--seconds S | --frames N] [--mesh-trees]
//       --mesh-trees  every tree a mesh (billboard distance = tree distance, no limit)
//   TerrainFrameRate --write-godot FOLDER
//       writes, on the null device, what Godot's side of the comparison draws:
//       heights.bin, colours.bin   as TerrainFlightScene.h writes them
//       flight.bin                 kFlightSamples poses of the loop, six floats each: the
//                                  camera's position and the point one unit ahead of it
//       trees.bin                  per tree six floats: the world position, the width and
//                                  height scales and the prototype
//       tree_meshes.json           per prototype its sub-meshes: positions, normals,
//                                  triangles and the material's colour
//       grass.bin                  per detail patch with grass: its bounds (six floats:
//                                  minimum, maximum), the quad count (int), then per quad
//                                  nine floats (the bottom middle, the width and the
//                                  height axes) and the RGBA colour bytes of its top
//       grass_texture.bin          the grass texture, kGrassTexture square, RGBA bytes

#include "Benchmarks/Runtime/Terrain/TerrainFlightScene.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace terrainscene;
using Clock = std::chrono::steady_clock;

constexpr int kTrees = 10000;
constexpr int kDetailResolution = 512;
constexpr int kGrassDensity = 2;
constexpr int kGrassTexture = 32;
constexpr int kFlightSamples = 2400;
// The terrain component's defaults.
constexpr float kDetailDistance = 80.0f;
constexpr float kBillboardDistance = 50.0f;
constexpr float kTreeDistance = 5000.0f;
constexpr float kCrossFadeLength = 5.0f;
constexpr int kMaximumMeshTrees = 50;

struct TreeShape
{
    const char* name;
    float trunkRadius, trunkHeight;
    // The crown: a cone from its base up to its top, or a double cone widest at its middle.
    float crownRadius, crownBase, crownMiddle, crownTop;
    ColorRGBAf bark, leaves;
};
const TreeShape kTreeShapes[2] = {
    {"Pine", 0.3f, 3.0f, 2.0f, 2.0f, 2.0f, 10.0f, {0.45f, 0.3f, 0.2f, 1}, {0.15f, 0.4f, 0.2f, 1}},
    {"Birch", 0.25f, 5.0f, 2.2f, 4.0f, 8.0f, 12.0f, {0.85f, 0.85f, 0.8f, 1}, {0.45f, 0.65f, 0.25f, 1}},
};

// A tree mesh: the trunk (sub-mesh 0, a hexagonal prism) and the crown (sub-mesh 1, eight
// sides), every face with its own flat normal.
struct TreeMeshData
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::array<std::vector<std::uint32_t>, 2> triangles;

    void AddTriangle(int subMesh, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f normal = NormalizeSafe(CrossProduct(b - a, c - a));
        for (const Vector3f& v : {a, b, c})
        {
            triangles[static_cast<std::size_t>(subMesh)].push_back(static_cast<std::uint32_t>(vertices.size()));
            vertices.push_back(v);
            normals.push_back(normal);
        }
    }
};

Vector3f Around(float radius, int step, int steps, float y)
{
    const float angle = 6.2831853f * static_cast<float>(step) / static_cast<float>(steps);
    return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

TreeMeshData MakeTreeMeshData(const TreeShape& shape)
{
    TreeMeshData data;
    // Faces wind so that their normals point outwards.
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f a = Around(shape.trunkRadius, i, 6, 0.0f), b = Around(shape.trunkRadius, i + 1, 6, 0.0f);
        const Vector3f c = Around(shape.trunkRadius, i + 1, 6, shape.trunkHeight);
        const Vector3f d = Around(shape.trunkRadius, i, 6, shape.trunkHeight);
        data.AddTriangle(0, a, d, c);
        data.AddTriangle(0, a, c, b);
    }
    const Vector3f top{0.0f, shape.crownTop, 0.0f}, bottom{0.0f, shape.crownBase, 0.0f};
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f a = Around(shape.crownRadius, i, 8, shape.crownMiddle);
        const Vector3f b = Around(shape.crownRadius, i + 1, 8, shape.crownMiddle);
        data.AddTriangle(1, a, top, b);
        data.AddTriangle(1, a, b, bottom);
    }
    return data;
}

Mesh* MakeTreeMesh(const TreeMeshData& data)
{
    auto* mesh = Create<Mesh>();
    const int count = static_cast<int>(data.vertices.size());
    mesh->SetVertices(data.vertices.data(), count);
    mesh->SetNormals(data.normals.data(), count);
    const std::vector<Vector2f> uvs(data.vertices.size(), Vector2f{0.5f, 0.5f});
    mesh->SetUV(uvs.data(), count);
    mesh->SetSubMeshCount(2);
    for (int subMesh = 0; subMesh < 2; ++subMesh)
    {
        const std::vector<std::uint32_t>& triangles = data.triangles[static_cast<std::size_t>(subMesh)];
        mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), subMesh, false);
    }
    mesh->RecalculateBounds();
    return mesh;
}

Material* TreeMaterial(const char* shaderName, const ColorRGBAf& colour)
{
    Material* material = Material::CreateWithShader(GetScriptMapper()->FindShader(shaderName), 0);
    material->SetColor(FastPropertyName("_Color").GetIndex(), colour);
    return material;
}

// A prefab (inactive: only the tree renderer draws it) with the tree mesh and its bark and
// leaves materials.
GameObject& MakeTreePrefab(const TreeShape& shape, Mesh* mesh)
{
    GameObject& prefab = CreateGameObject(shape.name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    prefab.Deactivate(0);
    prefab.QueryComponent<MeshFilter>()->SetMesh(mesh);
    auto* renderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, PPtr<Material>(TreeMaterial("Nature/Soft Occlusion Bark", shape.bark)));
    renderer->SetMaterial(1, PPtr<Material>(TreeMaterial("Nature/Soft Occlusion Leaves", shape.leaves)));
    return prefab;
}

// The grass texture: five blades, opaque inside them, transparent between.
std::vector<std::uint8_t> GrassTexels()
{
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kGrassTexture * kGrassTexture * 4));
    for (int y = 0; y < kGrassTexture; ++y)
        for (int x = 0; x < kGrassTexture; ++x)
        {
            // Each blade narrows from its root to its tip.
            const float blade = std::fabs(static_cast<float>(x % 7) - 3.0f);
            const bool inside = blade <= 3.0f * (1.0f - static_cast<float>(y) / kGrassTexture);
            std::uint8_t* texel = texels.data() + (y * kGrassTexture + x) * 4;
            texel[0] = 90;
            texel[1] = static_cast<std::uint8_t>(150 + 3 * y);
            texel[2] = 60;
            texel[3] = inside ? 255 : 0;
        }
    return texels;
}

void AddVegetation(TerrainData& data)
{
    DetailDatabase& details = data.GetDetailDatabase();
    std::vector<TreePrototype> treePrototypes;
    for (const TreeShape& shape : kTreeShapes)
    {
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&MakeTreePrefab(shape, MakeTreeMesh(MakeTreeMeshData(shape))));
        prototype.bendFactor = 0.5f;
        treePrototypes.push_back(prototype);
    }
    details.SetTreePrototypes(treePrototypes);
    std::mt19937 random(65);
    std::uniform_real_distribution<float> place(0.01f, 0.99f), scale(0.8f, 1.2f);
    std::vector<TreeInstance>& trees = details.GetTreeInstances();
    for (int i = 0; i < kTrees; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f{place(random), 0.0f, place(random)};
        tree.widthScale = scale(random);
        tree.heightScale = scale(random);
        tree.index = i % 2;
        trees.push_back(tree);
    }
    TreeDatabase& treeDatabase = data.GetTreeDatabase();
    treeDatabase.RecalculateTreePositions();
    treeDatabase.RefreshTreeInstances();
    treeDatabase.RefreshPrototypes();

    auto* texture = Create<Texture2D>();
    texture->Resize(kGrassTexture, kGrassTexture, kTexFormatARGB32, true);
    const std::vector<std::uint8_t> texels = GrassTexels();
    for (int y = 0; y < kGrassTexture; ++y)
        for (int x = 0; x < kGrassTexture; ++x)
        {
            const std::uint8_t* texel = texels.data() + (y * kGrassTexture + x) * 4;
            texture->SetPixel(0, x, y, ColorRGBA32{texel[0], texel[1], texel[2], texel[3]}.ToColorRGBAf());
        }
    texture->UpdateImageData();
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(texture);
    grass.renderMode = kDetailMeshGrass;
    grass.minWidth = 1.0f;
    grass.maxWidth = 2.0f;
    grass.minHeight = 0.5f;
    grass.maxHeight = 1.0f;
    details.SetDetailResolution(kDetailResolution);
    details.SetDetailPrototypes({grass});
    const int quarter = details.GetResolution() / 2;
    const std::vector<int> densities(static_cast<std::size_t>(quarter * quarter), kGrassDensity);
    details.SetLayers(0, 0, quarter, quarter, 0, densities.data());
    details.ResetDirtyDetails();
}

// What the terrain component does for each camera, each part timed; the imposter pictures
// are brought up to date before the tree render, which then finds them current.
struct TerrainParts
{
    TerrainRenderer* patches = nullptr;
    DetailRenderer* details = nullptr;
    TreeRenderer* trees = nullptr;
    Light* sun = nullptr;
    float billboardDistance = kBillboardDistance;
    int maximumMeshTrees = kMaximumMeshTrees;
    std::array<double, 4> seconds = {};
    long generatedMeshes = 0;
    std::array<std::set<int>, DetailRenderer::kRenderModeCount> cachedKeys;
};
TerrainParts gParts;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Detail meshes the render generated: the cached entries with a mesh that the previous
// render had not (each render evicts what it did not ask for).
void CountGeneratedMeshes()
{
    for (int mode = 0; mode < DetailRenderer::kRenderModeCount; ++mode)
    {
        std::set<int> keys;
        for (const auto& [key, entry] : gParts.details->GetCache(mode))
            if (entry.mesh != nullptr)
            {
                keys.insert(key);
                gParts.generatedMeshes += gParts.cachedKeys[static_cast<std::size_t>(mode)].count(key) == 0 ? 1 : 0;
            }
        gParts.cachedKeys[static_cast<std::size_t>(mode)] = std::move(keys);
    }
}

void CullTerrain(Camera& camera, std::uint32_t)
{
    Light* const lights[1] = {gParts.sun};
    auto start = Clock::now();
    gParts.patches->RenderStep1(camera, 0, 0, kPixelError, kBaseMapDistance);
    gParts.patches->RenderStep2();
    gParts.patches->RenderStep3(camera, 0, kBaseMapDistance, false);
    gParts.seconds[0] += SecondsSince(start);
    start = Clock::now();
    gParts.details->Render(camera, lights, 1, kDetailDistance, false, 0);
    gParts.seconds[1] += SecondsSince(start);
    CountGeneratedMeshes();
    start = Clock::now();
    if (TreeImposter* imposter = gParts.trees->GetImposter(); imposter != nullptr && imposter->IsEnabled())
        imposter->UpdateImposters(camera, {gParts.sun});
    gParts.seconds[3] += SecondsSince(start);
    start = Clock::now();
    gParts.trees->Render(camera, lights, 1, gParts.billboardDistance, kTreeDistance, kCrossFadeLength,
                         gParts.maximumMeshTrees, false, 0);
    gParts.seconds[2] += SecondsSince(start);
}

// On the null device the shaders are registered unsupported: the prototypes still find
// them by name.
bool LoadVegetationShaders(bool required)
{
    const char* const files[][2] = {
        {"TerrainShaders/Trees/BillboardTree.shader", "Hidden/TerrainEngine/BillboardTree"},
        {"TerrainShaders/Trees/SH-Tree Bark.shader", "Nature/Soft Occlusion Bark"},
        {"TerrainShaders/Trees/SH-Tree Leaves.shader", "Nature/Soft Occlusion Leaves"},
        {"TerrainShaders/Trees/SH-Tree Bark rendertex.shader", "Hidden/TerrainEngine/Soft Occlusion Bark rendertex"},
        {"TerrainShaders/Trees/SH-Tree Leaves rendertex.shader", "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex"},
        {"TerrainShaders/Details/WavingGrassBillboard.shader", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass"},
        {"TerrainShaders/Details/VertexLit.shader", "Hidden/TerrainEngine/Details/Vertexlit"},
        {"TerrainShaders/Details/WavingGrass.shader", "Hidden/TerrainEngine/Details/WavingDoublePass"},
    };
    for (const auto& file : files)
        if (!LoadBuiltinShader(file[0], file[1], required))
            return false;
    return true;
}

std::vector<Pose> FlightSamples(const Heightmap& heightmap)
{
    std::vector<Pose> poses;
    for (int i = 0; i < kFlightSamples; ++i)
        poses.push_back(FlightPoseAtAngle(heightmap, 6.2831853f * static_cast<float>(i) / kFlightSamples));
    return poses;
}

void AppendFloats(std::vector<std::uint8_t>& out, std::initializer_list<float> values)
{
    for (float value : values)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(float));
    }
}

bool WriteTrees(const std::string& folder, TerrainData& data)
{
    std::vector<std::uint8_t> bytes;
    const Vector3f size = data.GetHeightmap().GetSize();
    for (const TreeInstance& tree : data.GetTreeDatabase().GetInstances())
        AppendFloats(bytes, {tree.position.x * size.x, tree.position.y * size.y, tree.position.z * size.z,
                             tree.widthScale, tree.heightScale, static_cast<float>(tree.index)});
    std::string json = "[";
    for (const TreeShape& shape : kTreeShapes)
    {
        const TreeMeshData mesh = MakeTreeMeshData(shape);
        json += std::string(json.size() > 1 ? "," : "") + "[";
        for (int subMesh = 0; subMesh < 2; ++subMesh)
        {
            const ColorRGBAf& colour = subMesh == 0 ? shape.bark : shape.leaves;
            std::string positions, normals, triangles;
            // Each sub-mesh lists its own vertices: its triangles index them from 0.
            for (std::uint32_t index : mesh.triangles[static_cast<std::size_t>(subMesh)])
            {
                const Vector3f& v = mesh.vertices[index];
                const Vector3f& n = mesh.normals[index];
                char text[160];
                std::snprintf(text, sizeof(text), "%s%g,%g,%g", positions.empty() ? "" : ",", v.x, v.y, v.z);
                positions += text;
                std::snprintf(text, sizeof(text), "%s%g,%g,%g", normals.empty() ? "" : ",", n.x, n.y, n.z);
                normals += text;
            }
            char text[160];
            std::snprintf(text, sizeof(text), "%s{\"colour\":[%g,%g,%g],", subMesh > 0 ? "," : "", colour.r, colour.g,
                          colour.b);
            json += text;
            json += "\"positions\":[" + positions + "],\"normals\":[" + normals + "]}";
        }
        json += "]";
    }
    json += "]";
    return WriteFile(folder + "/trees.bin", bytes.data(), bytes.size()) &&
           WriteFile(folder + "/tree_meshes.json", json.data(), json.size());
}

// Every patch's grass quads, as the detail renderer's meshes hold them: four vertices a
// quad, the first at the bottom left, the second above it, the fourth at the bottom right.
bool WriteGrass(const std::string& folder, TerrainData& data)
{
    DetailDatabase& details = data.GetDetailDatabase();
    details.UpdateDetailPrototypesIfDirty();
    const Vector3f size = data.GetHeightmap().GetSize();
    std::vector<std::uint8_t> bytes;
    for (int py = 0; py < details.GetPatchCount(); ++py)
        for (int px = 0; px < details.GetPatchCount(); ++px)
        {
            Mesh* mesh = details.GenerateMesh(px, py, size, false, kDetailMeshGrass);
            if (mesh == nullptr)
                continue;
            const int quads = mesh->GetVertexCount() / 4;
            if (quads > 0)
            {
                const AABB& bounds = mesh->m_LocalAABB;
                const Vector3f low = bounds.m_Center - bounds.m_Extent, high = bounds.m_Center + bounds.m_Extent;
                AppendFloats(bytes, {low.x, low.y, low.z, high.x, high.y, high.z});
                const std::int32_t count = quads;
                const auto* countBytes = reinterpret_cast<const std::uint8_t*>(&count);
                bytes.insert(bytes.end(), countBytes, countBytes + sizeof(count));
                for (int q = 0; q < quads; ++q)
                {
                    const Vector3f* v = mesh->m_Vertices.data() + 4 * q;
                    const Vector3f middle = (v[0] + v[3]) * 0.5f, across = v[3] - v[0], up = v[1] - v[0];
                    AppendFloats(bytes, {middle.x, middle.y, middle.z, across.x, across.y, across.z, up.x, up.y, up.z});
                    const ColorRGBA32& top = mesh->m_Colors[static_cast<std::size_t>(4 * q + 1)];
                    bytes.insert(bytes.end(), {top.r, top.g, top.b, top.a});
                }
            }
            DestroySingleObject(mesh);
        }
    const std::vector<std::uint8_t> texels = GrassTexels();
    return WriteFile(folder + "/grass.bin", bytes.data(), bytes.size()) &&
           WriteFile(folder + "/grass_texture.bin", texels.data(), texels.size());
}

bool WriteGodotData(const std::string& folder, TerrainData& data)
{
    return WriteHeightsAndColours(folder, data) && WriteFlight(folder, FlightSamples(data.GetHeightmap())) &&
           WriteTrees(folder, data) && WriteGrass(folder, data);
}

void Usage()
{
    std::fprintf(stderr, "usage: TerrainFrameRate [--seconds S | --frames N] [--mesh-trees] [--write-godot FOLDER]\n");
}
} // namespace

int main(int argc, char** argv)
{
    double flightSeconds = 20.0;
    int frames = 0;
    bool meshTrees = false;
    std::string godotFolder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            flightSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
        {
            frames = std::atoi(argv[++i]);
            if (frames <= 0)
            {
                Usage();
                return 2;
            }
        }
        else if (std::strcmp(argv[i], "--mesh-trees") == 0)
            meshTrees = true;
        else if (std::strcmp(argv[i], "--write-godot") == 0 && i + 1 < argc)
            godotFolder = argv[++i];
        else
        {
            Usage();
            return 2;
        }
    }
    if (!(flightSeconds > 0.0))
    {
        Usage();
        return 2;
    }

    StartEngine();
    if (!CreateDevice(godotFolder.empty(), "terrain"))
    {
        std::fprintf(stderr, "no graphics device\n");
        return 1;
    }
    RenderManager* manager = MakeManagers();
    // The tree prototypes take their materials' shaders (and their billboard shaders) as
    // they are made.
    if (!LoadVegetationShaders(godotFolder.empty()))
        return 1;
    TerrainData* data = MakeTerrain();
    AddVegetation(*data);
    if (!godotFolder.empty())
    {
        if (!WriteGodotData(godotFolder, *data))
        {
            std::fprintf(stderr, "cannot write the files in %s\n", godotFolder.c_str());
            return 1;
        }
        return 0;
    }
    // The splat shaders need fragment programs, which the null device has not.
    if (!LoadSplatShaders())
        return 1;
    Light* sun = nullptr;
    Camera* camera = MakeCameraAndSun(sun);
    if (camera == nullptr)
        return 1;

    const std::int32_t id = data->GetInstanceID();
    auto patches = std::make_unique<TerrainRenderer>(id, Vector3f::zero);
    auto details = std::make_unique<DetailRenderer>(id, Vector3f::zero);
    auto trees = std::make_unique<TreeRenderer>(id, Vector3f::zero);
    gParts.patches = patches.get();
    gParts.details = details.get();
    gParts.trees = trees.get();
    gParts.sun = sun;
    if (meshTrees)
    {
        gParts.billboardDistance = kTreeDistance;
        gParts.maximumMeshTrees = -1;
    }
    SetTerrainCullHook(&CullTerrain);

    GfxDevice& gfx = GetGfxDevice();
    const Heightmap& heightmap = data->GetHeightmap();
    const auto start = Clock::now();
    int frame = 0;
    for (;; ++frame)
    {
        double fraction = 0.0;
        if (frames > 0)
            fraction = static_cast<double>(frame) / frames;
        else
            fraction = SecondsSince(start) / flightSeconds;
        if (fraction >= 1.0)
            break;
        PlaceCamera(*camera, FlightPoseAtAngle(heightmap, static_cast<float>(6.283185307179586 * fraction)));
        UpdateChangedRenderers();
        gfx.BeginFrame();
        manager->RenderOnscreenCameras();
        gfx.EndFrame();
        gfx.PresentFrame();
        while (DispatchNextSdlEvent())
        {
        }
    }
    gfx.FinishRendering();
    const double seconds = SecondsSince(start);
    const double perFrame = 1000.0 / std::max(frame, 1);
    double parts = 0.0;
    std::printf("frames_per_second %.2f\nframes %d\n", frame / seconds, frame);
    const char* const names[4] = {"patches_ms", "details_ms", "trees_ms", "imposters_ms"};
    for (int i = 0; i < 4; ++i)
    {
        std::printf("%s %.3f\n", names[i], gParts.seconds[static_cast<std::size_t>(i)] * perFrame);
        parts += gParts.seconds[static_cast<std::size_t>(i)];
    }
    std::printf("drawing_ms %.3f\ndetail_meshes_per_second %.1f\n", (seconds - parts) * perFrame,
                static_cast<double>(gParts.generatedMeshes) / seconds);
    std::fflush(stdout);

    SetTerrainCullHook(nullptr);
    trees.reset();
    details.reset();
    patches.reset();
    // The process ends here: the device, window and objects go with it.
    std::_Exit(0);
}
