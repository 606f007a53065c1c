#pragma once
// Draws one terrain's details (billboard grass, vertex-lit meshes, waving grass meshes) near
// a camera. Patch meshes are generated lazily, one per patch and render mode, and cached
// while a render asks for them; every render culls them by distance and by the camera's
// frustum and queues the visible ones on the camera as draw-once renderers with per-draw
// properties that drive the shaders' waving and billboarding. Each render evicts the cached
// meshes it did not ask for.

#include "Runtime/Math/Vector3.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class Camera;
class DetailDatabase;
class Light;
class Material;
class Mesh;
class MaterialPropertyBlock;
class TerrainData;

class DetailRenderer
{
public:
    static constexpr int kRenderModeCount = 3;
    static constexpr float kCutoff = 0.375f;

    struct PatchMeshEntry
    {
        Mesh* mesh = nullptr;
        // Visible in the latest render.
        bool visible = false;
        // The database had no details for the patch and mode.
        bool empty = false;
        bool built = false;
        int lastUsed = 0;
        int px = 0;
        int py = 0;
    };
    using PatchCache = std::map<int, PatchMeshEntry>;

    DetailRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // Null lights are skipped; lights beyond the device's slots are dropped.
    void Render(Camera& camera, Light* const* lights, int lightCount, float detailDistance, bool useLightmap,
                int layer);
    // The cache entry of a patch, generated on its first request and stamped with this render.
    PatchMeshEntry& GetPatchMesh(int px, int py, bool useLightmap, int renderMode);
    // Destroys every cached mesh.
    void ReloadAllDetails();
    // Destroys the cached meshes of the patches the database marks dirty.
    void ReloadDirtyDetails();

    // The per-draw properties of one render: maximum squared distance, camera position,
    // wave (time, speed, amount, squared distance), waving tint, camera right and up.
    void FillPropertyBlock(MaterialPropertyBlock& block, const DetailDatabase& database, const Vector3f& camera,
                           const Vector3f& right, const Vector3f& up, float detailDistance) const;

    // Inspection.
    Material* GetMaterial(int index) const { return m_Materials[static_cast<std::size_t>(index)]; }
    const PatchCache& GetCache(int renderMode) const { return m_Caches[static_cast<std::size_t>(renderMode)]; }
    float GetWaveTime() const { return m_WaveTime; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }

private:
    TerrainData* ResolveTerrainData() const;
    static void ClearCache(PatchCache& cache);

    std::array<Material*, 2 * kRenderModeCount> m_Materials = {};
    std::int32_t m_TerrainData;
    Vector3f m_TerrainSize = Vector3f::zero;
    bool m_LightmapFlag = false;
    std::array<PatchCache, kRenderModeCount> m_Caches;
    Vector3f m_Position;
    int m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
};
