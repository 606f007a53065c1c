// Reads a mutated terrain data object and terrain collider through the fast or the
// converting reader in either byte order, awakes the data on the null device (directly or
// as a threaded load prepares it), queries heights and normals inside, outside and at
// non-finite points, builds the collider with its tree capsules over a physics scene, casts
// rays down and slanted, changes a block of heights and casts again, then destroys both in
// either order. Nothing may crash, leak, read outside its buffers, or answer a NaN height or
// a normal that is not a finite unit vector.

#include "Fuzz/Runtime/Terrain/TerrainFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kLargestResolution = 256;
constexpr std::size_t kMostSplats = SplatDatabase::kMaximumSplats + 4;

// The tree prefabs every tree prototype is given in turn: one with an upright capsule, one
// without a collider.
std::int32_t gPinePrefab = 0;
std::int32_t gBushPrefab = 0;

const TypeTree& ColliderTree()
{
    static TypeTree tree;
    if (tree.children.empty())
    {
        FuzzObjectHandle handle(TerrainCollider::kClassID);
        BuildTypeTree(*handle.object, tree, kTerrainFuzzColliderTransferFlags);
    }
    return tree;
}

void MakePrefabs()
{
    GameObject& pine = CreateGameObject("Pine", "Transform", nullptr);
    pine.Deactivate(0);
    auto* capsule = MakeSceneFuzzObject<CapsuleCollider>();
    capsule->SetRadius(0.5f);
    capsule->SetHeight(4.0f);
    capsule->SetCenter(Vector3f{0.0f, 2.0f, 0.0f});
    pine.AddComponentInternal(capsule);
    gPinePrefab = pine.GetInstanceID();
    GameObject& bush = CreateGameObject("Bush", "Transform", nullptr);
    bush.Deactivate(0);
    gBushPrefab = bush.GetInstanceID();
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Heights are never NaN (and finite while the height scale leaves room for the largest
// sample); normals are finite unit vectors.
void QueryHeightmap(const Heightmap& heightmap)
{
    const bool heightsFit = std::fabs(heightmap.GetScale().y) < FLT_MAX / (4.0f * Heightmap::kMaximumSample);
    const float points[] = {-0.5f, 0.0f, 0.013f, 0.25f, 0.5f, 0.77f, 1.0f, 1.5f, NAN, INFINITY, -INFINITY};
    for (float x : points)
        for (float z : points)
        {
            const float height = heightmap.GetInterpolatedHeight(x, z);
            FUZZ_CHECK(!std::isnan(height));
            if (heightsFit)
                FUZZ_CHECK(std::isfinite(height));
            const Vector3f normal = heightmap.GetInterpolatedNormal(x, z);
            FUZZ_CHECK(Finite(normal));
            FUZZ_CHECK(std::fabs(SquaredLength(normal) - 1.0f) < 1e-3f);
            FUZZ_CHECK(!std::isnan(heightmap.GetSteepness(x, z)));
        }
    float block[4];
    (void)heightmap.GetHeights(heightmap.GetWidth() - 2, heightmap.GetLength() - 2, 2, 2, block);
    (void)heightmap.GetHeights(-1, 0, 2, 2, block);
}

void CastRays(PhysicsManager& manager, const Vector3f& position, const Vector3f& size)
{
    RaycastHit hit;
    const Vector3f extent{std::isfinite(size.x) ? size.x : 0.0f, 0.0f, std::isfinite(size.z) ? size.z : 0.0f};
    for (float u : {-0.1f, 0.0f, 0.31f, 0.5f, 0.999f, 1.2f})
        for (float v : {0.0f, 0.47f, 1.0f})
        {
            const Vector3f at = position + Vector3f{u * extent.x, 0.0f, v * extent.z};
            if (!Finite(at))
                continue;
            const Ray down{at + Vector3f{0.0f, 1000.0f, 0.0f}, Vector3f{0.0f, -1.0f, 0.0f}};
            if (manager.Raycast(down, 3000.0f, hit, 0xFFFFFFFFu))
                FUZZ_CHECK(Finite(hit.point) && Finite(hit.normal) && std::isfinite(hit.distance));
            const Ray slanted{at + Vector3f{-20.0f, 40.0f, -10.0f}, NormalizeVector3(Vector3f{1.0f, -1.5f, 0.5f})};
            if (manager.Raycast(slanted, 3000.0f, hit, 0xFFFFFFFFu))
                FUZZ_CHECK(Finite(hit.point) && Finite(hit.normal) && std::isfinite(hit.distance));
            (void)manager.RaycastAll(down, 3000.0f, 0xFFFFFFFFu);
        }
    // Level rays through where trunks may stand.
    const Ray across{position + Vector3f{-10.0f, 2.0f, 0.31f * extent.z}, Vector3f{1.0f, 0.0f, 0.0f}};
    if (Finite(across.m_Origin))
        (void)manager.RaycastAll(across, 5000.0f, 0xFFFFFFFFu);
}
// Shaders under the splat names with every splat property, so that the patches' materials
// are made and their draws queued.
void RegisterSplatShaders()
{
    auto* mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    for (int mode = 0; mode < 3; ++mode)
        for (int kind = 0; kind < 3; ++kind)
        {
            const std::string name = SplatMaterials::GetShaderName(mode, kind);
            auto* shader = static_cast<Shader*>(
                CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            shader->SetScriptText("Shader \"" + name +
                                  "\" { Properties { _Control (\"Control\", 2D) = \"red\" {} "
                                  "_Splat0 (\"0\", 2D) = \"white\" {} _Splat1 (\"1\", 2D) = \"white\" {} "
                                  "_Splat2 (\"2\", 2D) = \"white\" {} _Splat3 (\"3\", 2D) = \"white\" {} "
                                  "_BaseMap (\"Base\", 2D) = \"white\" {} _LightMap (\"Lightmap\", 2D) = \"black\" {} "
                                  "_RealtimeFade (\"Fade\", Color) = (0,0,0,0) } SubShader { Tags { \"Queue\" = "
                                  "\"Geometry-100\"" +
                                  std::string(kind == 0 ? "" : " \"SplatCount\" = \"4\"") + " } Pass { } } }");
            mapper->GetShaders().Add(shader, name);
        }
}

// The patch renderer's three steps for the camera, as the script runs them each frame; the
// camera's draws of the previous frame go first, as after its render.
void RenderPatches(TerrainRenderer& renderer, Camera& camera, std::uint8_t flags)
{
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
    const int lightingMode = flags % 3;
    const int maxLevel = (flags >> 2) % 4;
    renderer.RenderStep1(camera, lightingMode, maxLevel, 1.0f + (flags >> 4), (flags & 0x40) ? 0.0f : 1000.0f);
    renderer.RenderStep2();
    renderer.RenderStep3(camera, 0, 100.0f, (flags & 0x80) != 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSceneFuzzing(&RegisterBulletPhysicsKit);
    StartNullGfxDevice();
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    time->SetFixedDeltaTime(0.02f);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    auto* renderManager = static_cast<RenderManager*>(
        CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderManager, renderManager);
    renderManager->SetWindowRect(Rectf{0.0f, 0.0f, 320.0f, 240.0f});
    RegisterSplatShaders();
    MakePrefabs();
    (void)ColliderTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t flags = 0;
    const std::uint8_t* terrainBytes = nullptr;
    const std::uint8_t* colliderBytes = nullptr;
    std::size_t terrainSize = 0, colliderSize = 0;
    float position[3];
    if (!SplitTerrainFuzzInput(data, size, flags, terrainBytes, terrainSize, position, colliderBytes, colliderSize))
        return 0;
    const bool bigEndian = (flags & kTerrainFuzzBigEndian) != 0;
    const bool safe = (flags & kTerrainFuzzSafeReader) != 0;
    SetWorldPlaying((flags & kTerrainFuzzNotPlaying) == 0);

    auto* manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(AwakeMode::None);

    // Copies of exactly each object's bytes, so reads past them are caught.
    auto* terrain = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    const std::int32_t terrainID = terrain->GetInstanceID();
    ReadFuzzedObject(std::vector<std::uint8_t>(terrainBytes, terrainBytes + terrainSize), TerrainData::kClassID,
                     bigEndian, safe, *terrain);
    // Each input's texture work stays small: resolutions past 256 become 256 and splat
    // lists past 132 layers are cut (the limits' own paths still run). Thirty-two alphamaps
    // and a base map of 2048 texels a side take a minute under the sanitizers.
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetResolutionsUnchecked(std::min(splats.GetAlphamapResolution(), kLargestResolution),
                                   std::min(splats.GetBaseMapResolution(), kLargestResolution));
    if (splats.GetSplatPrototypes().size() > kMostSplats)
        splats.GetSplatPrototypes().resize(kMostSplats);
    std::vector<TreePrototype>& prototypes = terrain->GetDetailDatabase().GetTreePrototypes();
    for (std::size_t i = 0; i < prototypes.size(); ++i)
        prototypes[i].prefab.SetInstanceID(i % 2 == 0 ? gPinePrefab : gBushPrefab);
    if (flags & kTerrainFuzzLoadingThread)
    {
        terrain->AwakeOnLoadThread();
        terrain->AwakeAfterLoad(AwakeMode::FromFile | AwakeMode::OnLoadThread);
    }
    else
        terrain->AwakeAfterLoad(AwakeMode::FromFile);
    Heightmap& heightmap = terrain->GetHeightmap();
    QueryHeightmap(heightmap);

    GameObject& gameObject = CreateGameObject("Terrain", "Transform", nullptr);
    const std::int32_t gameObjectID = gameObject.GetInstanceID();
    const Vector3f at{position[0], position[1], position[2]};
    if (Finite(at))
        gameObject.QueryComponent<Transform>()->SetPosition(at);
    auto* collider = MakeSceneFuzzObject<TerrainCollider>();
    ReadFuzzedObject(std::vector<std::uint8_t>(colliderBytes, colliderBytes + colliderSize), ColliderTree(),
                     kTerrainFuzzColliderTransferFlags, bigEndian, safe, *collider);
    gameObject.AddComponentInternal(collider);
    gameObject.Activate(0);
    collider->AwakeAfterLoad(AwakeMode::FromFile);
    collider->SetTerrainData(terrain);
    if (flags & kTerrainFuzzUser)
        terrain->AddUser(&gameObject);

    const Vector3f placed = gameObject.QueryComponent<Transform>()->GetPosition();
    CastRays(*manager, placed, heightmap.GetSize());
    // A camera above the terrain's near edge looking across it: two frames, the second with
    // the camera still, so the patches' meshes are made and then kept.
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    const std::int32_t cameraID = cameraObject.GetInstanceID();
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    const Vector3f extent = heightmap.GetSize();
    const Vector3f eye = placed + Vector3f{std::isfinite(extent.x) ? 0.5f * extent.x : 0.0f,
                                           std::isfinite(extent.y) ? extent.y + 10.0f : 10.0f, -5.0f};
    if (Finite(eye))
        cameraObject.QueryComponent<Transform>()->SetPosition(eye);
    auto renderer = std::make_unique<TerrainRenderer>(terrainID, placed);
    RenderPatches(*renderer, camera, flags);
    RenderPatches(*renderer, camera, flags);

    // A block of new heights, partly outside the grid when the grid is small: refused
    // whole then, else the listed colliders are made anew over the new samples.
    const float block[9] = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f, -1.0f, 0.75f, 0.125f, 0.5f};
    (void)heightmap.SetHeights(heightmap.GetWidth() / 2, heightmap.GetLength() / 2, 3, 3, block,
                               (flags & kTerrainFuzzLoadingThread) != 0);
    std::vector<int> recomputed;
    heightmap.ComputeDelayedLod(recomputed);
    QueryHeightmap(heightmap);
    CastRays(*manager, placed, heightmap.GetSize());
    // The changed (or pending) patches are filled again.
    RenderPatches(*renderer, camera, flags);
    DeleteDrawOnceRenderers(camera.GetDrawOnceRenderers(), 0);
    renderer.reset();
    if (auto* object = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(cameraID)))
        DestroyGameObjectHierarchyImmediate(*object);
    for (int step = 0; step < 3; ++step)
    {
        manager->FixedUpdate();
        manager->Update();
    }

    if (flags & kTerrainFuzzDataFirst)
    {
        DestroySingleObject(terrain);
        CastRays(*manager, placed, Vector3f{64.0f, 0.0f, 64.0f});
    }
    if (auto* object = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(gameObjectID)))
        DestroyGameObjectHierarchyImmediate(*object);
    if (Object* object = FindLoadedObjectByInstanceID(terrainID))
        DestroySingleObject(object);
    DestroySingleObject(manager);
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    return 0;
}
