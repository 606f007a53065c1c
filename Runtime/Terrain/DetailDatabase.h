#pragma once
// The detail part of a terrain as it is stored: detail patches and prototypes, the waving
// grass settings, and the terrain's tree instances and tree prototypes.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Terrain/DetailRecords.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <cstdint>
#include <vector>

class Mesh;
class TerrainData;

// The instance mesh one detail prototype is copied from: a prototype mesh, a textured quad,
// or nothing when the prototype cannot make details.
struct DetailPrototypeMesh
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<std::uint16_t> triangles;
    Texture2D* texture = nullptr;
};

class DetailDatabase
{
public:
    DECLARE_SERIALIZE(DetailDatabase)

    static constexpr int kPatchSamples = 8;

    // Placements per patch mesh stop before its vertex count passes this, so 16-bit
    // indices stay valid.
    static constexpr int kMaximumMeshVertices = 50000;
    // The largest detail texture atlas.
    static constexpr int kMaximumAtlasSize = 2048;

    explicit DetailDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // The detail resolution is the heightmap's cell count times the whole multiple nearest
    // to the asked resolution (at least 16); the patches are made anew, empty.
    void SetDetailResolution(int resolution);
    // Forgets the detail prototypes, then sets the detail resolution.
    void ResetPrototypesAndResolution(int resolution);

    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    int GetResolution() const { return m_PatchCount * m_PatchSamples; }
    const std::vector<DetailPatch>& GetPatches() const { return m_Patches; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const std::vector<TreeInstance>& GetTreeInstances() const { return m_TreeInstances; }
    std::vector<TreeInstance>& GetTreeInstances() { return m_TreeInstances; }
    const std::vector<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    std::vector<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() const { return m_PreloadTextureAtlasData; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrass(float strength, float amount, float speed, const ColorRGBAf& tint)
    {
        m_WavingGrassStrength = strength;
        m_WavingGrassAmount = amount;
        m_WavingGrassSpeed = speed;
        m_WavingGrassTint = tint;
    }

    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    void SetPrototypesDirty() { m_PrototypesDirty = true; }

    // Density blocks of one prototype, in rows of y with x fastest, through the patches the
    // block touches. Writing clamps each value to [0, 255], lists the layer in every touched
    // patch, marks patches whose bytes changed dirty and tells the users (4).
    void SetLayers(int x, int y, int width, int height, int layer, const int* values);
    // Cells of patches that do not hold the layer keep what out held.
    void GetLayer(int x, int y, int width, int height, int layer, int* out) const;
    // The prototypes present in the patches the block touches; with out (room for 256), their
    // indices in ascending order.
    int GetSupportedLayers(int x, int y, int width, int height, int* out) const;
    // Patches outside the grid are empty and never dirty.
    bool IsPatchEmpty(int px, int py) const;
    bool IsPatchDirty(int px, int py) const;
    void ResetDirtyDetails();

    // Prototypes: replacing them rebuilds the instance meshes and the atlas at once.
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    void RefreshPrototypes();
    void UpdateDetailPrototypesIfDirty();
    const std::vector<DetailPrototypeMesh>& GetPrototypeMeshes() const { return m_PrototypeMeshes; }
    Texture2D* GetAtlas() const { return m_Atlas; }
    const std::vector<Rectf>& GetAtlasRects() const { return m_AtlasRects; }
    // On the loading thread: packs the stored atlas textures into an atlas that the next
    // RefreshPrototypes registers and uploads.
    void PreparePreloadedAtlas();

    // Trees: positions are kept in [0, 1] and indices among the prototypes.
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    void ValidateTreeInstances();
    void TreeInstancesChanged();
    // Only the editor removes prototypes; the player logs and keeps them.
    void RemoveDetailPrototype(int index);
    void RemoveTreePrototype(int index);

    // The combined mesh of one patch's details drawn in one render mode, or null when the
    // patch has none (or lies outside the grid, or the mode is unknown). The placement is
    // seeded per cell, so equal inputs give equal meshes.
    Mesh* GenerateMesh(int px, int py, const Vector3f& size, bool useLightmap, int renderMode);

    // After loading: a patch list that does not hold patch count squared patches (or a
    // count that is negative or too large to address) is refused with an error and the
    // database keeps no patches, so no cell lookup can pass the list's end.
    void ValidateAfterLoad();

private:
    void MakeEmptyPatches();
    void RefreshPrototypeMeshes();
    void DestroyAtlas();
    const DetailPatch* FindPatch(int px, int py) const;

    TerrainData* m_Owner;
    Texture2D* m_Atlas = nullptr;
    std::vector<Rectf> m_AtlasRects;
    std::vector<DetailPrototypeMesh> m_PrototypeMeshes;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = kPatchSamples;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint = {0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<TreeInstance> m_TreeInstances;
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    bool m_PrototypesDirty = true;
};

template <class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    transfer.Transfer(m_TreeInstances, "m_TreeInstances");
    transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
