#pragma once
// The detail part of a terrain as it is stored: detail patches and prototypes, the waving
// grass settings, and the terrain's tree instances and tree prototypes.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Terrain/DetailRecords.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <vector>

class TerrainData;

class DetailDatabase
{
public:
    DECLARE_SERIALIZE(DetailDatabase)

    static constexpr int kPatchSamples = 8;

    explicit DetailDatabase(TerrainData* owner) : m_Owner(owner) {}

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

    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    void SetPrototypesDirty() { m_PrototypesDirty = true; }

    // After loading: a patch list that does not hold patch count squared patches (or a
    // count that is negative or too large to address) is refused with an error and the
    // database keeps no patches, so no cell lookup can pass the list's end.
    void ValidateAfterLoad();

private:
    void MakeEmptyPatches();

    TerrainData* m_Owner;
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
