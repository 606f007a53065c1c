// Reads a mutated terrain data object with details and trees through the fast or the
// converting reader in either byte order, gives its detail and tree prototypes prefabs and
// textures of ours, and awakes it on the null device (directly or as a threaded load
// prepares it). Then it generates the detail mesh of every patch (a sample of them on large
// grids) in every render mode and in modes that do not exist, inside and outside the grid;
// renders the details for a camera over the terrain twice, edits a density block and renders
// again; draws the trees for the same camera with distances, cross-fade, mesh-tree maximum
// and lights taken from the input, queues their shadow casters, adds trees (a thousand at
// one spot when the input asks, so a leaf overflows) and injects them into the renderer,
// removes trees and reloads, invalidates the imposters and draws between each step, then
// cleans the renderer up; puts the trees on the ground; lays out and makes the tree
// imposters (nothing on the null device). Nothing may crash, leak or read outside its
// buffers; meshes keep their indices within their vertices and their vertices within the
// budget; stored trees stay in the unit square with indices among the prototypes; a render
// keeps no more mesh trees than the maximum, draws only trees of known prototypes and,
// once cleaned up, queues nothing.

#include "Fuzz/Runtime/Terrain/TerrainVegetationFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each input's work stays small: at most this many prototypes of each kind are kept, this
// many atlas textures, and patch meshes are generated for this many patches per mode.
constexpr std::size_t kMostPrototypes = 12;
constexpr std::size_t kMostAtlasTextures = 6;
constexpr int kMostGeneratedPatches = 48;
// Splat maps are not what this target is after: their resolutions past 64 become 64 and
// their lists are cut to the largest a terrain uses.
constexpr int kLargestSplatResolution = 64;

// Objects every input's prototypes are pointed at.
struct VegetationAssets
{
    std::int32_t rock = 0;          // a mesh detail: one mesh, one material
    std::int32_t twoMaterials = 0;  // refused as a detail: two materials
    std::int32_t grassTexture = 0;  // a billboard or grass quad texture
    std::int32_t oak = 0;           // a tree: two sub-meshes with the tagged bark material
    std::int32_t bare = 0;          // a tree prefab without a renderer
    std::int32_t unpainted = 0;     // a tree prefab whose material slot is empty
    std::int32_t sun = 0;           // a directional light for the tree and detail renders
};
VegetationAssets gAssets;

Shader* AddShader(ScriptMapper& mapper, const std::string& name, const std::string& properties,
                  const std::string& tags)
{
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    shader->SetScriptText("Shader \"" + name + "\" { Properties { " + properties + " } SubShader { Tags { " + tags +
                          " } Pass { } Pass { } } }");
    mapper.GetShaders().Add(shader, name);
    return shader;
}

Mesh* MakeMesh(int subMeshes)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    const Vector3f vertices[] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 2, 0.2f}, {0, 1, -0.4f}};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {0.5f, 1}, {0.5f, 0.5f}};
    mesh->SetVertices(vertices, 4);
    mesh->SetUV(uvs, 4);
    const std::uint32_t first[] = {0, 1, 2};
    const std::uint32_t second[] = {0, 1, 3, 1, 2, 3};
    if (subMeshes > 1)
        mesh->SetSubMeshCount(subMeshes);
    mesh->SetTriangles(first, 3, 0, false);
    if (subMeshes > 1)
        mesh->SetTriangles(second, 6, 1, false);
    return mesh;
}

std::int32_t MakePrefab(const char* name, Mesh* mesh, const std::vector<Material*>& materials, bool renderer)
{
    GameObject& prefab = renderer ? CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr)
                                  : CreateGameObject(name, "Transform", nullptr);
    prefab.Deactivate(0);
    if (renderer)
    {
        prefab.QueryComponent<MeshFilter>()->SetMesh(mesh);
        auto* meshRenderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
        meshRenderer->SetMaterialCount(static_cast<int>(materials.size()));
        for (std::size_t i = 0; i < materials.size(); ++i)
            meshRenderer->SetMaterial(static_cast<int>(i), PPtr<Material>(materials[i]));
    }
    return prefab.GetInstanceID();
}

void MakeVegetationAssets()
{
    auto* mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    const std::string detailProperties = "_MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5";
    for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                             "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
        AddShader(*mapper, name, detailProperties, "\"Queue\" = \"Geometry+200\"");
    AddShader(*mapper, "Hidden/TerrainEngine/BillboardTree", "_MainTex (\"Base\", 2D) = \"white\" {}", "");
    AddShader(*mapper, "Hidden/Fuzz Bark rendertex",
              "_Color (\"Main\", Color) = (1,1,1,1) _HalfOverCutoff (\"Half\", Float) = 1", "");
    Shader* bark = AddShader(*mapper, "Fuzz Bark",
                             "_Color (\"Main\", Color) = (1,1,1,1) _Cutoff (\"Cutoff\", Float) = 0.4",
                             "\"BillboardShader\" = \"Hidden/Fuzz Bark rendertex\"");
    Shader* plain = AddShader(*mapper, "Fuzz Plain", "", "");

    Material* rockMaterial = Material::CreateWithShader(plain, 0);
    gAssets.rock = MakePrefab("Rock", MakeMesh(1), {rockMaterial}, true);
    gAssets.twoMaterials =
        MakePrefab("Pair", MakeMesh(1), {rockMaterial, Material::CreateWithShader(plain, 0)}, true);
    auto* texture = static_cast<Texture2D*>(
        CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    texture->InitTexture(8, 4, kTexFormatARGB32);
    texture->UpdateImageData();
    gAssets.grassTexture = texture->GetInstanceID();
    Material* barkMaterial = Material::CreateWithShader(bark, 0);
    gAssets.oak = MakePrefab("Oak", MakeMesh(2), {barkMaterial, Material::CreateWithShader(plain, 0)}, true);
    gAssets.bare = MakePrefab("Bare", nullptr, {}, false);
    gAssets.unpainted = MakePrefab("Unpainted", MakeMesh(1), {nullptr}, true);
    GameObject& sun = CreateGameObject("Sun", "Transform", "Light", nullptr);
    auto* light = sun.QueryComponent<Light>();
    light->SetType(kLightDirectional);
    sun.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 0.9f));
    gAssets.sun = light->GetInstanceID();
}

// Our prefabs and texture in place of whatever the stored pointers named, so that every
// prototype path runs; lists cut to keep each input small.
void PointPrototypesAtAssets(DetailDatabase& details)
{
    std::vector<DetailPrototype>& detailPrototypes = details.GetDetailPrototypes();
    if (detailPrototypes.size() > kMostPrototypes)
        detailPrototypes.resize(kMostPrototypes);
    const std::int32_t detailPrefabs[] = {gAssets.twoMaterials, gAssets.rock, 0};
    for (std::size_t i = 0; i < detailPrototypes.size(); ++i)
    {
        detailPrototypes[i].prototype.SetInstanceID(detailPrefabs[i % 3]);
        detailPrototypes[i].prototypeTexture.SetInstanceID(i % 4 == 3 ? 0 : gAssets.grassTexture);
    }
    std::vector<TreePrototype>& treePrototypes = details.GetTreePrototypes();
    if (treePrototypes.size() > kMostPrototypes)
        treePrototypes.resize(kMostPrototypes);
    const std::int32_t treePrefabs[] = {gAssets.oak, gAssets.bare, gAssets.unpainted, 0};
    for (std::size_t i = 0; i < treePrototypes.size(); ++i)
        treePrototypes[i].prefab.SetInstanceID(treePrefabs[i % 4]);
    std::vector<PPtr<Texture2D>>& atlas = details.GetPreloadTextureAtlasData();
    if (atlas.size() > kMostAtlasTextures)
        atlas.resize(kMostAtlasTextures);
    for (PPtr<Texture2D>& texture : atlas)
        texture.SetInstanceID(gAssets.grassTexture);
}

void CheckMesh(const Mesh& mesh)
{
    const int vertices = mesh.GetVertexCount();
    FUZZ_CHECK(vertices <= DetailDatabase::kMaximumMeshVertices);
    std::vector<std::uint32_t> triangles;
    mesh.GetTriangles(triangles);
    FUZZ_CHECK(triangles.size() % 3 == 0);
    for (std::uint32_t index : triangles)
        FUZZ_CHECK(index < static_cast<std::uint32_t>(vertices));
}

// The patches whose meshes are generated: all of them on small grids, else the corners,
// the diagonals and the middle row, within the limit; two outside the grid as well.
std::vector<std::pair<int, int>> PatchesToGenerate(int count)
{
    std::vector<std::pair<int, int>> patches{{-1, 0}, {count, count > 0 ? count - 1 : 0}};
    if (count <= 0)
        return patches;
    if (count * count <= kMostGeneratedPatches)
    {
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < count; ++x)
                patches.push_back({x, y});
        return patches;
    }
    const int step = std::max(1, count / 12);
    for (int i = 0; i < count && static_cast<int>(patches.size()) < kMostGeneratedPatches; i += step)
    {
        patches.push_back({i, i});
        patches.push_back({count - 1 - i, i});
        patches.push_back({i, count / 2});
    }
    patches.push_back({count - 1, count - 1});
    return patches;
}

void GenerateEveryMode(DetailDatabase& details, const Vector3f& size, bool lightmap)
{
    // The prototypes' instance meshes are built on demand, as the renderer asks for them.
    details.UpdateDetailPrototypesIfDirty();
    for (const auto& [px, py] : PatchesToGenerate(details.GetPatchCount()))
        for (int mode = -1; mode <= DetailRenderer::kRenderModeCount; ++mode)
        {
            Mesh* mesh = details.GenerateMesh(px, py, size, lightmap, mode);
            const bool inside = px >= 0 && py >= 0 && px < details.GetPatchCount() && py < details.GetPatchCount();
            if (!inside || mode < 0 || mode >= DetailRenderer::kRenderModeCount)
                FUZZ_CHECK(mesh == nullptr);
            if (mesh == nullptr)
                continue;
            CheckMesh(*mesh);
            DestroySingleObject(mesh);
        }
}

float Finite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

void CheckStoredTrees(const TerrainData& terrain)
{
    const std::size_t prototypes = terrain.GetDetailDatabase().GetTreePrototypes().size();
    for (const TreeInstance& tree : terrain.GetDetailDatabase().GetTreeInstances())
    {
        for (float value : {tree.position.x, tree.position.y, tree.position.z})
            FUZZ_CHECK(value >= 0.0f && value <= 1.0f);
        FUZZ_CHECK(tree.index >= 0 && static_cast<std::size_t>(tree.index) < std::max<std::size_t>(prototypes, 1));
    }
}

void CheckImposterLayout(const TreeDatabase& trees)
{
    std::vector<float> aspects;
    for (const TreeRenderPrototype& prototype : trees.GetPrototypes())
        aspects.push_back(prototype.treeAspectRatio);
    const TreeImposter::Layout layout = TreeImposter::ComputeLayout(aspects);
    const int width = layout.textureWidth;
    FUZZ_CHECK(width >= 1 && width <= TreeImposter::kMaxTextureWidth && (width & (width - 1)) == 0);
    FUZZ_CHECK(layout.cells.size() == aspects.size());
    for (const Rectf& cell : layout.cells)
    {
        FUZZ_CHECK(std::isfinite(cell.x) && std::isfinite(cell.width));
        FUZZ_CHECK(cell.x >= 0.0f && cell.width >= 0.0f && cell.x + cell.width <= 1.0001f);
    }
    // The null device has neither render textures nor vertex programs: nothing is made.
    TreeImposter imposter(trees);
    FUZZ_CHECK(!imposter.IsEnabled() && imposter.GetTexture() == nullptr && imposter.GetCamera() == nullptr);
}

// How the input's values drive the tree renderer: the detail distance is the billboard
// distance and four times it the tree distance, the radius scales the cross-fade and the
// shadow distance, the prototype byte is the mesh-tree maximum (negative: no limit).
struct TreeRenderChoice
{
    float billboardDistance;
    float treeDistance;
    float crossFadeLength;
    float shadowDistance;
    int maximumMeshTrees;
    int lightCount;
};

TreeRenderChoice ChooseTreeRender(const TerrainVegetationFuzzInput& input)
{
    const int lightCount = (input.flags & kVegetationFuzzSunLight) != 0 ? 3 : 0;
    return {input.detailDistance, input.detailDistance * 4.0f, input.radius * 20.0f, input.radius * 100.0f,
            input.prototype, lightCount};
}

// One render of the trees; its mesh trees are within the maximum and of known prototypes.
void RenderTrees(TreeRenderer& renderer, Camera& camera, const TreeDatabase& trees, const TreeRenderChoice& choice,
                 bool lightmap)
{
    Light* sun = dynamic_instanceID_cast<Light>(gAssets.sun);
    // The sun twice with a gap: null lights are skipped.
    Light* const lights[3] = {sun, nullptr, sun};
    renderer.Render(camera, lights, choice.lightCount, choice.billboardDistance, choice.treeDistance,
                    choice.crossFadeLength, choice.maximumMeshTrees, lightmap, 0);
    const std::vector<TreeInstance>& meshTrees = renderer.GetMeshTrees();
    FUZZ_CHECK(meshTrees.size() <= static_cast<std::size_t>(static_cast<unsigned>(choice.maximumMeshTrees)));
    for (const TreeInstance& tree : meshTrees)
        FUZZ_CHECK(tree.index >= 0 && static_cast<std::size_t>(tree.index) < trees.GetPrototypes().size());
    for (const Mesh* mesh : renderer.GetCombinedBillboardMeshes())
        FUZZ_CHECK(mesh->GetVertexCount() <= 65536);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
}

// Adds a tree to the database and hands the stored copy to the renderer, as the scripts'
// tree insertion does; false when the database refused it.
bool AddAndInjectTree(TreeDatabase& trees, const DetailDatabase& details, TreeRenderer& renderer,
                      const TreeInstance& tree)
{
    const std::size_t before = details.GetTreeInstances().size();
    trees.AddTree(tree);
    if (details.GetTreeInstances().size() == before)
        return false;
    renderer.InjectTree(details.GetTreeInstances().back());
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSceneFuzzing();
    StartNullGfxDevice();
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kTimeManager, time);
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, quality);
    auto* renderManager = static_cast<RenderManager*>(
        CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderManager, renderManager);
    renderManager->SetWindowRect(Rectf{0.0f, 0.0f, 320.0f, 240.0f});
    MakeVegetationAssets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TerrainVegetationFuzzInput input;
    if (!SplitTerrainVegetationFuzzInput(data, size, input))
        return 0;
    const bool lightmap = (input.flags & kVegetationFuzzLightmap) != 0;
    SetWorldPlaying((input.flags & kVegetationFuzzNotPlaying) == 0);
    if (auto* quality = static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings)))
        quality->SetSoftVegetation((input.flags & kVegetationFuzzSoftVegetation) != 0);
    if (auto* time = static_cast<TimeManager*>(GetManagerFromContext(ManagerContext::kTimeManager)))
        time->Update();

    // A copy of exactly the object's bytes, so reads past them are caught.
    auto* terrain = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    const std::int32_t terrainID = terrain->GetInstanceID();
    ReadFuzzedObject(std::vector<std::uint8_t>(input.terrain, input.terrain + input.terrainSize),
                     TerrainData::kClassID, (input.flags & kVegetationFuzzBigEndian) != 0,
                     (input.flags & kVegetationFuzzSafeReader) != 0, *terrain);
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetResolutionsUnchecked(std::min(splats.GetAlphamapResolution(), kLargestSplatResolution),
                                   std::min(splats.GetBaseMapResolution(), kLargestSplatResolution));
    if (splats.GetSplatPrototypes().size() > SplatDatabase::kMaximumSplats)
        splats.GetSplatPrototypes().resize(SplatDatabase::kMaximumSplats);
    DetailDatabase& details = terrain->GetDetailDatabase();
    PointPrototypesAtAssets(details);
    if (input.flags & kVegetationFuzzLoadingThread)
    {
        terrain->AwakeOnLoadThread();
        terrain->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    }
    else
        terrain->AwakeAfterLoad(AwakeMode::FromFile);

    const Vector3f terrainSize = terrain->GetHeightmap().GetSize();
    GenerateEveryMode(details, terrainSize, lightmap);

    // A camera over the terrain at the input's point, looking down across it.
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    const std::int32_t cameraID = cameraObject.GetInstanceID();
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    const Vector3f eye{Finite(input.cameraX * terrainSize.x, 0.0f), Finite(terrainSize.y + 2.0f, 2.0f),
                       Finite(input.cameraZ * terrainSize.z, 0.0f)};
    Transform* cameraTransform = cameraObject.QueryComponent<Transform>();
    cameraTransform->SetPosition(eye);
    cameraTransform->SetRotation(AxisAngleToQuaternion(Vector3f{1.0f, 0.0f, 0.0f}, 0.6f));
    camera.ResetWorldToCameraMatrix();
    const Vector3f position{-3.0f, 0.5f, 7.0f};
    auto renderer = std::make_unique<DetailRenderer>(terrainID, position);
    renderer->Render(camera, nullptr, 0, input.detailDistance, lightmap, 0);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
    renderer->Render(camera, nullptr, 0, input.detailDistance, !lightmap, 0);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);

    // A density block around the camera's cell: its patches turn dirty and are rebuilt.
    const int resolution = details.GetResolution();
    const int cellX = static_cast<int>(std::clamp(Finite(input.cameraX, 0.5f), -1.0f, 2.0f) * resolution) - 2;
    const int cellY = static_cast<int>(std::clamp(Finite(input.cameraZ, 0.5f), -1.0f, 2.0f) * resolution) - 2;
    const int layer = std::max(0, static_cast<int>(input.prototype) % 4);
    const int densities[16] = {0, 1, 3, 300, -5, 2, 8, 16, 1, 1, 0, 255, 4, 7, 9, 1};
    details.SetLayers(cellX, cellY, 4, 4, layer, densities);
    renderer->ReloadDirtyDetails();
    details.ResetDirtyDetails();
    renderer->Render(camera, nullptr, 0, input.detailDistance, lightmap, 0);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
    renderer->ReloadAllDetails();
    renderer.reset();

    // Trees: drawn for the camera, then one added where the input says (any index, any
    // scale) with, when asked, a crowd at the same spot, removed around it, and drawn again
    // between the steps.
    TreeDatabase& trees = terrain->GetTreeDatabase();
    const TreeRenderChoice choice = ChooseTreeRender(input);
    auto treeRenderer = std::make_unique<TreeRenderer>(terrainID, position);
    RenderTrees(*treeRenderer, camera, trees, choice, lightmap);
    treeRenderer->RenderShadowCasters(camera, choice.shadowDistance, choice.maximumMeshTrees, 0);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
    TreeInstance tree;
    tree.position = Vector3f{input.treeX, 0.0f, input.treeZ};
    tree.widthScale = input.radius;
    tree.heightScale = input.detailDistance;
    tree.index = input.prototype;
    const int crowd = (input.flags & kVegetationFuzzTreeCrowd) != 0 ? TreeRenderer::kMaximumLeafSize + 1 : 1;
    for (int i = 0; i < crowd && AddAndInjectTree(trees, details, *treeRenderer, tree); ++i)
    {
    }
    CheckStoredTrees(*terrain);
    RenderTrees(*treeRenderer, camera, trees, choice, !lightmap);
    const std::size_t before = details.GetTreeInstances().size();
    const int removed = trees.RemoveTrees(input.treeX, input.treeZ, input.radius, input.prototype % 2 == 0 ? -1 : input.prototype);
    FUZZ_CHECK(removed >= 0 && static_cast<std::size_t>(removed) <= before);
    FUZZ_CHECK(details.GetTreeInstances().size() == before - static_cast<std::size_t>(removed));
    CheckStoredTrees(*terrain);
    treeRenderer->RemoveTrees(tree.position, input.radius, input.prototype);
    RenderTrees(*treeRenderer, camera, trees, choice, lightmap);
    treeRenderer->InvalidateImposters();
    RenderTrees(*treeRenderer, camera, trees, choice, lightmap);
    treeRenderer->Cleanup();
    FUZZ_CHECK(treeRenderer->GetRoot() == nullptr && treeRenderer->GetMeshTrees().empty());
    // Cleaned up, it draws nothing; a second clean-up is harmless.
    treeRenderer->Render(camera, nullptr, 0, choice.billboardDistance, choice.treeDistance, choice.crossFadeLength,
                         choice.maximumMeshTrees, lightmap, 0);
    FUZZ_CHECK(camera.GetDrawOnceRenderers().empty());
    treeRenderer->Cleanup();
    treeRenderer.reset();
    if (auto* object = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(cameraID)))
        DestroyGameObjectHierarchyImmediate(*object);

    trees.RecalculateTreePositions();
    trees.RefreshTreeInstances();
    trees.RefreshPrototypes();
    CheckImposterLayout(trees);

    if (Object* object = FindLoadedObjectByInstanceID(terrainID))
        DestroySingleObject(object);
    return 0;
}
