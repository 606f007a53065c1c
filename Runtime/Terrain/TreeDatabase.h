#pragma once
// The run-time tree part of a terrain: a working copy of the placed trees and, for every
// tree prototype, what drawing it needs: the prefab's mesh, copies of its materials (and a
// second set with the billboard shader their "BillboardShader" tag names), their colours and
// cutoffs, and the tree's height and billboard size.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <vector>

class Material;
class Mesh;
class TerrainData;

class TreeRenderPrototype
{
public:
    TreeRenderPrototype() = default;
    ~TreeRenderPrototype();
    TreeRenderPrototype(const TreeRenderPrototype&) = delete;
    TreeRenderPrototype& operator=(const TreeRenderPrototype&) = delete;
    TreeRenderPrototype(TreeRenderPrototype&& other) noexcept;
    TreeRenderPrototype& operator=(TreeRenderPrototype&&) = delete;

    // Builds the prototype from the prefab; a prefab without a mesh filter's mesh, a
    // renderer or any of its materials leaves it empty (logged with the prefab as context).
    void Set(const PPtr<GameObject>& prefab, float bendFactor);
    // Fills the entries of material slot index; false when the material names no billboard
    // shader (its billboard copy then keeps the tree's shader).
    bool SetupMaterial(int index, Material* material);

    PPtr<GameObject> prefab;
    PPtr<Mesh> mesh;
    std::vector<float> inverseAlphaCutoff;
    std::vector<Material*> materials;
    std::vector<ColorRGBAf> originalMaterialColors;
    std::vector<Material*> imposterMaterials;
    float treeHeight = 0.0f;
    float treeWidth = 0.0f;
    float treeAspectRatio = 0.0f;
    AABB bounds{};
    float bendFactor = 0.0f;

private:
    void DestroyMaterials();
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner);
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    // Rebuilds one render prototype per stored tree prototype, in order.
    void RefreshPrototypes();
    // The working copy becomes the stored tree list.
    void RefreshTreeInstances();
    // Appends the tree standing on the terrain, then stores and validates the list.
    void AddTree(const TreeInstance& tree);
    // Removes the trees of the prototype (any for -1) within radius of (x, z), all in
    // normalized terrain coordinates; the count removed. Nothing changes when it is 0.
    int RemoveTrees(float x, float z, float radius, int prototype);
    // Puts every stored tree on the terrain's surface.
    void RecalculateTreePositions();

    const std::vector<TreeRenderPrototype>& GetPrototypes() const { return m_Prototypes; }
    const std::vector<TreeInstance>& GetInstances() const { return m_Instances; }

private:
    // The tree's height as a fraction of the terrain's; 0 on a terrain of height 0.
    float RelativeHeightAt(float x, float z) const;

    TerrainData* m_Owner;
    std::vector<TreeRenderPrototype> m_Prototypes;
    std::vector<TreeInstance> m_Instances;
};
