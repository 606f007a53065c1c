/*
 * Draws a terrain's grass and detail meshes around a camera, patch by patch. Render works out
 * which patches the detail distance reaches, fetches their meshes through GetPatchMesh, marks the
 * visible ones and queues a one-shot renderer for each. Meshes are cached per render mode and
 * stamped with a counter that Render advances; the stamp decides both what is drawn and what is
 * evicted at the end. The renderer owns the cached meshes and its materials, and looks the terrain
 * data up by instance ID on each use, so it copes with the data being gone.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDetailMaterialHideFlags = 13;

// Material index = render mode: billboard grass, vertex-lit meshes, waving grass meshes.
constexpr const char* kDetailShaderNames[DetailRenderer::kRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

// The names are built on the first call, not during static initialisation. The array order must
// match DetailNameIndex below, since the enum value is used directly as the index.
const FastPropertyName& DetailName(int which)
{
    static const FastPropertyName names[] = {
        FastPropertyName("_Cutoff"),          FastPropertyName("_MainTex"),
        FastPropertyName("_maxDistanceSqr"),  FastPropertyName("_CameraPosition"),
        FastPropertyName("_WaveAndDistance"), FastPropertyName("_WavingTint"),
        FastPropertyName("_CameraRight"),     FastPropertyName("_CameraUp"),
    };
    return names[which];
}
enum DetailNameIndex
{
    kCutoffName,
    kMainTexName,
    kMaxDistanceSqrName,
    kCameraPositionName,
    kWaveAndDistanceName,
    kWavingTintName,
    kCameraRightName,
    kCameraUpName,
};
} // namespace

// Creates two materials per render mode: slots 0 to 2 for soft vegetation and slots 3 to 5 for the
// cutoff variant. Both sets use the same shader, so mode 1 has its materials in slots 1 and 4.
DetailRenderer::DetailRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position)
    : m_TerrainData(terrainDataInstanceID), m_Position(position)
{
    ScriptMapper* mapper = GetScriptMapper();
    for (int mode = 0; mode < kRenderModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kDetailShaderNames[mode]) : nullptr;
        m_Materials[static_cast<std::size_t>(mode)] = Material::CreateWithShader(shader, kDetailMaterialHideFlags);
        m_Materials[static_cast<std::size_t>(mode + kRenderModeCount)] =
            Material::CreateWithShader(shader, kDetailMaterialHideFlags);
    }
    // Only the second set receives the cutoff; the first keeps whatever value its shader gives it.
    for (int index = kRenderModeCount; index < 2 * kRenderModeCount; ++index)
        if (Material* material = m_Materials[static_cast<std::size_t>(index)])
            material->SetFloat(DetailName(kCutoffName).GetIndex(), kCutoff);
}

DetailRenderer::~DetailRenderer()
{
    for (Material* material : m_Materials)
        if (material != nullptr)
            DestroySingleObject(material);
    ReloadAllDetails();
}

TerrainData* DetailRenderer::ResolveTerrainData() const
{
    return dynamic_instanceID_cast<TerrainData>(m_TerrainData);
}

// Destroys the meshes before dropping the entries, because an entry holds a plain pointer and
// erasing it would not free the mesh.
void DetailRenderer::ClearCache(PatchCache& cache)
{
    for (auto& [key, entry] : cache)
        if (entry.mesh != nullptr)
            DestroySingleObject(entry.mesh);
    cache.clear();
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchCache& cache : m_Caches)
        ClearCache(cache);
}

// Drops just the cached patches whose densities changed; the next Render that reaches them builds
// them again. The dirty flags are read here but not cleared.
void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& database = data->GetDetailDatabase();
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            if (!database.IsPatchDirty(it->second.px, it->second.py))
            {
                ++it;
                continue;
            }
            if (it->second.mesh != nullptr)
                DestroySingleObject(it->second.mesh);
            // Erasing returns the next iterator, which is why the loop header does not advance it.
            it = cache.erase(it);
        }
}

// Returns the cached entry for a patch, generating its mesh on first request. Render must have set
// m_TerrainSize and the frame counter beforehand, as both are used here.
DetailRenderer::PatchMeshEntry& DetailRenderer::GetPatchMesh(int px, int py, bool useLightmap, int renderMode)
{
    TerrainData* data = ResolveTerrainData();
    const int patchCount = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    // The key numbers patches row by row: in a grid 16 wide, patch (3, 2) gets 3 + 2 * 16 = 35.
    // The lightmap flag is not part of it, so Render empties the caches when that flag changes.
    PatchMeshEntry& entry = m_Caches[static_cast<std::size_t>(renderMode)][px + py * patchCount];
    entry.lastUsed = m_FrameCounter;
    if (entry.built)
        return entry;
    // Set even when no mesh results, so a patch with nothing to draw in this mode is not generated
    // again on each render while its entry lives.
    entry.built = true;
    entry.px = px;
    entry.py = py;
    entry.mesh = data != nullptr
                     ? data->GetDetailDatabase().GenerateMesh(px, py, m_TerrainSize, useLightmap, renderMode)
                     : nullptr;
    entry.empty = entry.mesh == nullptr;
    return entry;
}

// Collects the per-draw shader values. The camera position is relative to the terrain, as Render
// passes it, and the squared distance appears twice: as its own property and in the last component
// of the wave vector.
void DetailRenderer::FillPropertyBlock(MaterialPropertyBlock& block, const DetailDatabase& database,
                                       const Vector3f& camera, const Vector3f& right, const Vector3f& up,
                                       float detailDistance) const
{
    const float distanceSqr = detailDistance * detailDistance;
    block.Clear();
    block.AddFloat(DetailName(kMaxDistanceSqrName).GetIndex(), distanceSqr);
    block.AddVector(DetailName(kCameraPositionName).GetIndex(), Vector4f{camera.x, camera.y, camera.z, 1.0f});
    block.AddVector(DetailName(kWaveAndDistanceName).GetIndex(),
                    Vector4f{m_WaveTime, database.GetWavingGrassSpeed() * 0.4f,
                             database.GetWavingGrassAmount() * 6.0f, distanceSqr});
    block.AddColor(DetailName(kWavingTintName).GetIndex(), database.GetWavingGrassTint());
    block.AddVector(DetailName(kCameraRightName).GetIndex(), Vector4f{right.x, right.y, right.z, 0.0f});
    block.AddVector(DetailName(kCameraUpName).GetIndex(), Vector4f{up.x, up.y, up.z, 0.0f});
}

void DetailRenderer::Render(Camera& camera, Light* const* lights, int lightCount, float detailDistance,
                            bool useLightmap, int layer)
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    DetailDatabase& database = data->GetDetailDatabase();
    // Wave time advances only while the world is playing, so the grass stands still otherwise. A
    // delta of 0.02 s at strength 0.5 adds 0.02 * 0.5 * 0.05 = 0.0005.
    if (IsWorldPlaying())
        if (TimeManager* time = GetTimeManager())
            m_WaveTime += time->GetDeltaTime() * database.GetWavingGrassStrength() * 0.05f;
    // Counts calls of Render, not game frames. GetPatchMesh stamps entries with the new value, so
    // it must change before any patch is requested.
    ++m_FrameCounter;
    m_TerrainSize = data->GetHeightmap().GetSize();

    const int patchCount = database.GetPatchCount();
    if (patchCount <= 0)
        return;

    // Comes before the atlas is bound and before any patch mesh is generated, since refreshing the
    // prototypes can create the atlas and change their UVs.
    database.UpdateDetailPrototypesIfDirty();
    for (Material* material : m_Materials)
        if (material != nullptr)
            material->SetTexture(DetailName(kMainTexName).GetIndex(), database.GetAtlas());

    // The patch range around the camera that the detail distance can reach.
    const Vector3f camera3 = camera.GetPosition() - m_Position;
    const float n = static_cast<float>(patchCount);
    // The centre patch rounds halves away from zero. The ends are worked out in double, which
    // holds every int exactly, and clamped to the grid before they become ints: a camera or a
    // detail distance beyond the int range of patches reaches the grid's edge instead of
    // overflowing.
    const auto range = [&](float position, float size, int& low, int& high) {
        // With 16 patches over 1000 units, a camera at 500 and a distance of 80, the centre is 8
        // and the reach is ceil(1.28) + 1 = 3, giving patches 5 to 11. A camera far outside clamps
        // both ends to the same edge patch, which the distance test below can still reject.
        const double centre = std::round(position * n / size);
        const double reach = static_cast<double>(std::ceil(n * detailDistance / size)) + 1.0;
        const double last = patchCount - 1;
        low = static_cast<int>(std::clamp(centre - reach, 0.0, last));
        high = static_cast<int>(std::clamp(centre + reach, 0.0, last));
    };
    // The starting values form an empty range, so when the size check fails the patch loops do not
    // run at all.
    int lowX = 0;
    int highX = -1;
    int lowZ = 0;
    int highZ = -1;
    // A flat size of 0 (or a non-finite one) reaches no patch.
    if (m_TerrainSize.x > 0.0f && m_TerrainSize.z > 0.0f && std::isfinite(n * detailDistance / m_TerrainSize.x) &&
        std::isfinite(n * detailDistance / m_TerrainSize.z) && std::isfinite(camera3.x) && std::isfinite(camera3.z))
    {
        range(camera3.x, m_TerrainSize.x, lowX, highX);
        range(camera3.z, m_TerrainSize.z, lowZ, highZ);
    }

    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), planes);

    // Cached meshes were generated for one lightmap setting, so a change discards them before any
    // patch is requested below.
    if (useLightmap != m_LightmapFlag)
    {
        ReloadAllDetails();
        m_LightmapFlag = useLightmap;
    }

    const Material* billboard = m_Materials[0];
    const bool billboardSupported =
        billboard != nullptr && billboard->GetShader() != nullptr && billboard->GetShader()->IsSupported();
    const float distanceSqr = detailDistance * detailDistance;
    for (int pz = lowZ; pz <= highZ; ++pz)
        for (int px = lowX; px <= highX; ++px)
        {
            // Skipping leaves the entry's stamp old, so a patch that has become empty loses its
            // cached meshes in the eviction at the end.
            if (database.IsPatchEmpty(px, pz))
                continue;
            // Without a supported billboard shader the loop starts at mode 1, and no billboard
            // meshes are requested or drawn.
            for (int mode = billboardSupported ? 0 : 1; mode < kRenderModeCount; ++mode)
            {
                PatchMeshEntry& entry = GetPatchMesh(px, pz, useLightmap, mode);
                // Entries outlive a single render, so the result for the previous camera position
                // is reset before the early exits below.
                entry.visible = false;
                if (entry.mesh == nullptr)
                    continue;
                const AABB& bounds = entry.mesh->m_LocalAABB;
                // Both the camera position and the mesh bounds are relative to the terrain here.
                // Comparing squares avoids a square root.
                if (SqrDistanceToAABB(camera3, bounds) > distanceSqr)
                    continue;
                // The frustum planes are in world space, so a copy of the bounds is moved there;
                // the mesh keeps its local ones.
                AABB world = bounds;
                world.m_Center += m_Position;
                entry.visible = IntersectAABBPlanesMasked(world, planes, 63);
            }
        }

    // Fixed-function lights: every slot off, half the scene ambient, then the given lights in
    // order.
    std::vector<Light*> vertexLights;
    // A negative count becomes 0, and lights beyond the available slots are dropped from the end.
    // A null array gives an empty list, which is still passed on.
    const int usable = std::min(std::max(lightCount, 0), GetVertexLightSlotCount());
    for (int i = 0; i < usable && lights != nullptr; ++i)
        vertexLights.push_back(lights[i]);
    SetupVertexLights(vertexLights);

    // The camera's up direction with its roll kept and its tilt removed, and its right.
    Vector3f up{0.0f, 1.0f, 0.0f};
    Vector3f back{0.0f, 0.0f, -1.0f};
    GameObject* gameObject = camera.GetGameObject();
    if (Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr)
    {
        // In camera space z is the viewing axis, so clearing it removes the tilt. An unrotated
        // camera keeps up at (0, 1, 0) and, with back at (0, 0, -1), the cross product gives right
        // as (1, 0, 0). Looking straight up or down leaves a zero vector for NormalizeSafe to
        // handle.
        Vector3f local = transform->InverseTransformDirection(up);
        local.z = 0.0f;
        up = NormalizeSafe(transform->TransformDirection(local));
        back = transform->TransformDirection(back);
    }
    else
        up = NormalizeSafe(up);
    const Vector3f right = NormalizeSafe(CrossProduct(back, up));

    const QualitySettings* quality = GetQualitySettings();
    const bool soft = quality != nullptr && quality->GetCurrent().softVegetation;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    MaterialPropertyBlock block;
    for (int mode = 0; mode < kRenderModeCount; ++mode)
    {
        // Soft vegetation uses the material at the mode's own index, otherwise the cutoff one
        // three slots later.
        Material* material = m_Materials[static_cast<std::size_t>(soft ? mode : mode + kRenderModeCount)];
        // Without its shader (a game whose script mapper lacks it) a mode draws nothing.
        if (material == nullptr)
            continue;
        FillPropertyBlock(block, database, camera3, right, up, detailDistance);
        for (auto& [key, entry] : m_Caches[static_cast<std::size_t>(mode)])
        {
            // The stamp has to be checked along with the flag: a patch not requested this time may
            // still be marked visible from an earlier render, as eviction happens only after
            // drawing.
            if (!entry.visible || entry.mesh == nullptr || entry.lastUsed != m_FrameCounter)
                continue;
            // A new renderer is made for each visible patch and handed to the queue; nothing here
            // keeps or deletes it. The patch mesh itself stays owned by the cache.
            auto* renderer = new DrawOnceRenderer(matrix, entry.mesh, PPtr<Material>(material), layer, true, true, 0);
            renderer->SetPropertyBlock(block);
            QueueDrawOnceRenderer(renderer, &camera);
        }
    }

    // Eviction: whatever this render did not ask for.
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            // Entries requested in this render survive, including those that failed the distance
            // or frustum test, so turning the camera does not rebuild nearby patches. Meshes
            // queued above carry the current stamp and are therefore not destroyed here.
            if (it->second.lastUsed >= m_FrameCounter)
            {
                ++it;
                continue;
            }
            if (it->second.mesh != nullptr)
                DestroySingleObject(it->second.mesh);
            it = cache.erase(it);
        }
}
