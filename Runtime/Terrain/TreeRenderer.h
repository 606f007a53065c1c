#pragma once
// Draws one terrain's trees for a camera. The trees are kept in a batch tree; each render
// sorts the visible ones into mesh trees near the camera (bent by the wind and, inside the
// cross-fade band, flattened towards the camera), billboard trees farther away (camera-
// facing quads cut from the imposter texture, gathered into combined meshes) and whole far
// leaves drawn from one cached billboard mesh each. Every draw goes to the camera as a
// draw-once renderer with its own per-draw properties. The renderer reaches its trees
// through the terrain data's instance ID and draws nothing once that is gone.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/TreeBatchTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Light;
class Material;
class Mesh;
class TerrainData;
class TreeDatabase;
class TreeImposter;
struct Matrix4x4f;

class TreeRenderer
{
public:
    static constexpr int kLeafSize = 500;
    // An insertion into a leaf this full rebuilds the batch tree.
    static constexpr int kMaximumLeafSize = 2 * kLeafSize;

    TreeRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // billboardDistance, treeDistance and crossFadeLength in world units; a negative
    // maximumMeshTrees sets no limit. Null lights are skipped.
    void Render(Camera& camera, Light* const* lights, int lightCount, float billboardDistance, float treeDistance,
                float crossFadeLength, int maximumMeshTrees, bool useLightmap, int layer);
    // Queues the trees near the camera but outside its view as shadow-casting meshes, within
    // the tree distance of the last render.
    void RenderShadowCasters(Camera& camera, float shadowDistance, int maximumCasters, int layer);
    // Adds a tree the database already holds; a full leaf rebuilds everything.
    void InjectTree(const TreeInstance& tree);
    void ReloadTrees();
    // The same as ReloadTrees: the database already holds the change.
    void RemoveTrees(const Vector3f& position, float radius, int prototype);
    // The imposter pictures are made again at the next render.
    void InvalidateImposters();
    // Frees everything the renderer made; it draws nothing afterwards.
    void Cleanup();

    // Inspection.
    const TreeBatchNode* GetRoot() const { return m_Root.get(); }
    const std::vector<TreeBatchNode*>& GetLeafBatches() const { return m_LeafBatches; }
    const std::vector<TreeInstance>& GetMeshTrees() const { return m_MeshTrees; }
    const std::vector<Mesh*>& GetCombinedBillboardMeshes() const { return m_CombinedBillboardMeshes; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    TreeImposter* GetImposter() const { return m_Imposter.get(); }
    float GetTreeDistanceSquared() const { return m_TreeDistanceSquared; }
    float GetBillboardDistanceSquared() const { return m_BillboardDistanceSquared; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    float GetFadeEndSquared() const { return m_FadeEndSquared; }

private:
    TreeDatabase* ResolveDatabase() const;
    TreeFrame MakeFrame(const TreeDatabase& database) const;
    void RebuildBatchTree(const TreeDatabase& database);
    void ReleaseBillboardMeshes();
    void CullBatchTree(TreeBatchNode& node, const TreeFrame& frame, std::vector<TreeInstance>& billboards);
    void CollectShadowCasters(TreeBatchNode& node, const TreeFrame& frame, float shadowDistanceSquared);
    void AddLeafBillboard(TreeBatchNode& leaf, const TreeFrame& frame);
    void SortLeafBillboard(TreeBatchNode& leaf) const;
    void SetBillboardProperties();
    void QueueBillboards(const std::vector<TreeInstance>& billboards, const TreeFrame& frame);
    void QueueMeshTrees(const TreeFrame& frame);
    void QueueTreeDraw(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMesh, bool shadows);

    MaterialPropertyBlock m_PropertyBlock;
    // The terrain data whose tree database is drawn; 0 when no prototype has materials.
    std::int32_t m_TerrainData = 0;
    Material* m_BillboardMaterial = nullptr;
    Vector3f m_TerrainSize = Vector3f::zero;
    Vector3f m_Position = Vector3f::zero;
    std::unique_ptr<TreeBatchNode> m_Root;
    // Until the first render no tree is near enough to cast a shadow.
    float m_TreeDistanceSquared = 0.0f;
    float m_BillboardDistanceSquared = 0.0f;
    float m_CrossFadeLength = 0.0f;
    float m_FadeEndSquared = 0.0f;
    // Billboard trees of the last render, kMaxTreesPerBillboardMesh to a mesh.
    std::vector<Mesh*> m_CombinedBillboardMeshes;
    std::vector<TreeInstance> m_MeshTrees;
    std::vector<TreeBatchNode*> m_LeafBatches;
    std::unique_ptr<TreeImposter> m_Imposter;
    bool m_LightmapFlag = false;

    // State of the render in progress.
    Camera* m_Camera = nullptr;
    Vector3f m_CameraPosition = Vector3f::zero;
    Plane m_FrustumPlanes[6] = {};
    float m_BillboardDistance = 0.0f;
    int m_Layer = 0;
};
