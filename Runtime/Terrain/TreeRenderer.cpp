/*
 * Draws a terrain's trees: near ones as meshes, far ones as billboards textured from the imposter.
 * The placed trees are kept in a spatial tree of batch nodes, built from the database and rebuilt
 * when trees change. Render culls that tree into mesh trees, loose billboards and whole leaves
 * with cached billboard meshes, then queues draws for all three. RenderShadowCasters walks the
 * same nodes for trees outside the view and relies on the tree distance the last Render stored.
 * Both leave the camera, layer and property block in members that the queueing helpers read, so
 * the helpers work only during those calls.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBendMatrix.h"
#include "Runtime/Terrain/TreeBillboardMesh.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
constexpr int kBillboardMaterialHideFlags = 13;
constexpr int kTreeMeshHideFlags = 4;
// Mesh trees draw their prototype's first two sub-meshes (bark and leaves).
constexpr int kTreeMeshPasses = 2;
// How flat a mesh tree gets at the end of the cross-fade band, as a share of its depth.
constexpr float kFadedDepth = 0.02f;

// The order must match the names array in TreeName, which is indexed by these values. The last
// entry is the first of four light directions: Render adds 0 to 3 to it, so the array is three
// names longer than this list.
enum TreeNameIndex
{
    kTreeMainTexName,
    kTreeBendName,
    kTreeColorName,
    kTreeCutoffName,
    kTreeScaleName,
    kTreeBillboardRightName,
    kTreeBillboardUpName,
    kTreeBillboardPositionName,
    kTreeBillboardDistancesName,
    kTreeLightDirection0Name,
};

const FastPropertyName& TreeName(int which)
{
    // Built once, on the first call, then shared by later calls. There is no range check, so the
    // index must be below 13.
    static const FastPropertyName names[] = {
        FastPropertyName("_MainTex"),
        FastPropertyName("_TerrainEngineBendTree"),
        FastPropertyName("_Color"),
        FastPropertyName("_Cutoff"),
        FastPropertyName("_Scale"),
        FastPropertyName("_TreeBillboardCameraRight"),
        FastPropertyName("_TreeBillboardCameraUp"),
        FastPropertyName("_TreeBillboardCameraPos"),
        FastPropertyName("_TreeBillboardDistances"),
        FastPropertyName("_TerrainTreeLightDirections0"),
        FastPropertyName("_TerrainTreeLightDirections1"),
        FastPropertyName("_TerrainTreeLightDirections2"),
        FastPropertyName("_TerrainTreeLightDirections3"),
    };
    return names[which];
}

bool PrototypesHaveMaterials(const TreeDatabase& database)
{
    for (const TreeRenderPrototype& prototype : database.GetPrototypes())
        if (!prototype.materials.empty())
            return true;
    return false;
}

// Null when the component has no game object or the object has no transform; callers must test for
// it.
Transform* ComponentTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Farthest first; trees at one distance keep their order.
void SortFarthestFirst(std::vector<TreeInstance>& trees)
{
    std::stable_sort(trees.begin(), trees.end(), [](const TreeInstance& a, const TreeInstance& b) {
        return a.temporaryDistance > b.temporaryDistance;
    });
}

// Missing quality settings count as hard vegetation and give 0.525.
float AlphaCutoff()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && quality->GetCurrent().softVegetation ? 0.7f : 0.525f;
}

// Height is left out, so a tree at (3, 100, 4) seen from the origin is at 25, the same as one on
// the ground there.
float SquaredHorizontalDistance(const Vector3f& a, const Vector3f& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

// The mesh belongs to the caller: leaf meshes go through the leaf's DestroyBillboardMesh, combined
// ones through DestroySingleObject.
Mesh* NewTreeMesh()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    mesh->SetHideFlags(kTreeMeshHideFlags);
    return mesh;
}

} // namespace

// Without terrain data, or when no prototype has a material, construction stops before the
// imposter, the billboard material and the batch tree are made. With no root, Render and
// RenderShadowCasters then return at once.
TreeRenderer::TreeRenderer(std::int32_t terrainDataInstanceID, const Vector3f& position)
{
    auto* data = dynamic_instanceID_cast<TerrainData>(terrainDataInstanceID);
    if (data == nullptr || !PrototypesHaveMaterials(data->GetTreeDatabase()))
        return;
    TreeDatabase& database = data->GetTreeDatabase();
    m_TerrainData = terrainDataInstanceID;
    m_TerrainSize = data->GetHeightmap().GetSize();
    m_Position = position;
    m_Imposter = std::make_unique<TreeImposter>(database);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
    if (shader == nullptr)
        LogString("Unable to find Hidden/TerrainEngine/BillboardTree shader");
    m_BillboardMaterial = Material::CreateWithShader(shader, kBillboardMaterialHideFlags);
    // The imposter's texture is null when imposters are disabled. Whoever replaces the imposter
    // must set the texture again, as Render does.
    if (m_BillboardMaterial != nullptr)
        m_BillboardMaterial->SetTexture(TreeName(kTreeMainTexName).GetIndex(), m_Imposter->GetTexture());
    if (!database.GetInstances().empty() && !database.GetPrototypes().empty())
        RebuildBatchTree(database);
}

TreeRenderer::~TreeRenderer()
{
    Cleanup();
}

void TreeRenderer::Cleanup()
{
    // Must come before the root is reset, because the leaf list holds plain pointers into the
    // nodes the root owns.
    ReleaseBillboardMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_BillboardMaterial = nullptr;
    m_Imposter.reset();
    m_MeshTrees.clear();
    m_MeshTrees.shrink_to_fit();
    m_Root.reset();
    // From here on ResolveDatabase returns null, so later calls to Render, InjectTree or
    // ReloadTrees find nothing to work on. Calling Cleanup twice, as the destructor may do, does
    // no harm.
    m_TerrainData = 0;
}

// The terrain data is looked up by instance ID on each call instead of being held by pointer, so
// callers must handle null whenever it can no longer be found.
TreeDatabase* TreeRenderer::ResolveDatabase() const
{
    if (m_TerrainData == 0)
        return nullptr;
    auto* data = dynamic_instanceID_cast<TerrainData>(m_TerrainData);
    return data != nullptr ? &data->GetTreeDatabase() : nullptr;
}

// The frame points at the database's own prototype list, so it is made fresh for each operation
// and must not be kept across a change of the prototypes.
TreeFrame TreeRenderer::MakeFrame(const TreeDatabase& database) const
{
    return TreeFrame{m_Position, m_TerrainSize, &database.GetPrototypes()};
}

void TreeRenderer::RebuildBatchTree(const TreeDatabase& database)
{
    // The leaves listed for drawing go with their nodes.
    m_LeafBatches.clear();
    m_Root.reset();
    const TreeFrame frame = MakeFrame(database);
    std::vector<TreeInstance> trees = DrawableTrees(database.GetInstances(), frame);
    // With nothing drawable the root stays null, which the drawing methods take as no trees at
    // all.
    if (trees.empty())
        return;
    m_Root = std::make_unique<TreeBatchNode>();
    // The root first receives all the trees, and BuildBatchTree then divides them using kLeafSize.
    // InjectTree passes the separate limit kMaximumLeafSize when it adds to an existing leaf.
    m_Root->trees = std::move(trees);
    BuildBatchTree(*m_Root, frame, kLeafSize);
}

void TreeRenderer::ReloadTrees()
{
    if (TreeDatabase* database = ResolveDatabase())
        RebuildBatchTree(*database);
    else
    {
        m_LeafBatches.clear();
        m_Root.reset();
    }
}

// The position, radius and prototype arguments are ignored. The nodes are rebuilt from the
// database, so the trees must already be gone from it when this is called.
void TreeRenderer::RemoveTrees(const Vector3f&, float, int)
{
    ReloadTrees();
}

void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    TreeDatabase* database = ResolveDatabase();
    if (database == nullptr)
        return;
    // A successful insertion spares the full rebuild. Otherwise, or when there is no root yet, the
    // rebuild reads just the database's instances, so the new tree must already be stored there to
    // appear.
    if (m_Root != nullptr && InsertIntoBatchTree(*m_Root, tree, MakeFrame(*database), kMaximumLeafSize))
        return;
    RebuildBatchTree(*database);
}

void TreeRenderer::InvalidateImposters()
{
    if (m_Imposter != nullptr)
        m_Imposter->InvalidateImposters();
}

// Drops the leaf meshes and the combined meshes together. Setting a leaf to kNoBatch is what makes
// AddLeafBillboard generate its mesh again; without it the leaf would be listed with no mesh.
void TreeRenderer::ReleaseBillboardMeshes()
{
    for (TreeBatchNode* leaf : m_LeafBatches)
    {
        leaf->DestroyBillboardMesh();
        leaf->batchState = TreeBatchNode::kNoBatch;
    }
    m_LeafBatches.clear();
    for (Mesh* mesh : m_CombinedBillboardMeshes)
        DestroySingleObject(mesh);
    m_CombinedBillboardMeshes.clear();
}

void TreeRenderer::Render(Camera& camera, Light* const* lights, int lightCount, float billboardDistance,
                          float treeDistance, float crossFadeLength, int maximumMeshTrees, bool useLightmap,
                          int layer)
{
    TreeDatabase* database = ResolveDatabase();
    if (m_Root == nullptr || database == nullptr)
        return;

    // Device support is asked for on each call, so the imposter is made anew when support appears
    // or goes away after construction.
    const bool imposters = TreeImposter::IsSupported();
    if (m_Imposter == nullptr || imposters != m_Imposter->IsEnabled())
    {
        m_Imposter = std::make_unique<TreeImposter>(*database);
        if (m_BillboardMaterial != nullptr)
            m_BillboardMaterial->SetTexture(TreeName(kTreeMainTexName).GetIndex(), m_Imposter->GetTexture());
    }

    // Without imposters every tree within reach is a mesh tree.
    if (!m_Imposter->IsEnabled())
    {
        billboardDistance = treeDistance;
        crossFadeLength = 0.0f;
    }
    // The two limits are kept in order: billboard distance, then end of the fade, then tree
    // distance. With 50, a fade length of 20 and a tree distance of 60, the fade is cut to 10 and
    // ends at 60.
    billboardDistance = std::min(billboardDistance, treeDistance);
    // A length that is not a number becomes 0: std::min hands it on and std::max(0, NaN) is 0.
    crossFadeLength = std::max(0.0f, std::min(crossFadeLength, treeDistance - billboardDistance));
    m_CrossFadeLength = crossFadeLength;
    m_BillboardDistance = billboardDistance;
    // The squares are kept so that culling can compare them with squared horizontal distances and
    // needs no square root per tree.
    m_BillboardDistanceSquared = billboardDistance * billboardDistance;
    m_TreeDistanceSquared = treeDistance * treeDistance;
    m_FadeEndSquared = (billboardDistance + crossFadeLength) * (billboardDistance + crossFadeLength);

    m_Camera = &camera;
    m_Layer = layer;
    m_CameraPosition = camera.GetPosition();
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), m_FrustumPlanes);

    if (useLightmap != m_LightmapFlag)
    {
        // The flag is an input to GenerateBillboardMesh, so meshes made under the old setting
        // cannot be reused. The new value must be stored before leaves are listed again.
        m_LightmapFlag = useLightmap;
        ReleaseBillboardMeshes();
    }

    // First half of a mark and sweep. Leaves listed last time become unseen, AddLeafBillboard
    // lists again those still wanted, and the loop after culling destroys the meshes of the rest.
    for (TreeBatchNode* leaf : m_LeafBatches)
        if (leaf->batchState == TreeBatchNode::kBatchListed)
            leaf->batchState = TreeBatchNode::kBatchUnseen;
    std::vector<TreeBatchNode*> previousBatches;
    // The swap leaves the member list empty for CullBatchTree to fill, while the old list is kept
    // for the sweep.
    previousBatches.swap(m_LeafBatches);
    m_MeshTrees.clear();
    std::vector<TreeInstance> billboards;

    const TreeFrame frame = MakeFrame(*database);
    CullBatchTree(*m_Root, frame, billboards);

    // Leaves drawn as batches last time but not this time lose their meshes.
    for (TreeBatchNode* leaf : previousBatches)
        if (leaf->batchState == TreeBatchNode::kBatchUnseen)
        {
            leaf->DestroyBillboardMesh();
            leaf->batchState = TreeBatchNode::kNoBatch;
        }

    // The farthest mesh trees beyond the maximum become billboards (a negative maximum is
    // no limit, as an unsigned count).
    SortFarthestFirst(m_MeshTrees);
    const std::size_t maximum = static_cast<std::size_t>(static_cast<unsigned>(maximumMeshTrees));
    if (m_MeshTrees.size() > maximum)
    {
        // The list is sorted farthest first, so the surplus is at its front. With 10 mesh trees
        // and a maximum of 4, the first 6 move over and the 4 nearest stay meshes.
        const std::size_t surplus = m_MeshTrees.size() - maximum;
        billboards.insert(billboards.end(), m_MeshTrees.begin(),
                          m_MeshTrees.begin() + static_cast<std::ptrdiff_t>(surplus));
        m_MeshTrees.erase(m_MeshTrees.begin(), m_MeshTrees.begin() + static_cast<std::ptrdiff_t>(surplus));
    }
    // Needed after the move above, which appends trees at the end that are nearer than the ones
    // culling had put there.
    SortFarthestFirst(billboards);

    std::vector<Light*> vertexLights;
    // A null light array or a negative count is treated as no lights.
    const int count = lights != nullptr ? std::max(lightCount, 0) : 0;
    vertexLights.assign(lights, lights + count);
    SetupVertexLights(vertexLights);
    // The tree shaders light with the directions of the first four lights.
    if (PropertySheet* globals = GetGlobalPropertySheet(0))
        for (int i = 0; i < std::min(count, 4); ++i)
        {
            Transform* transform = lights[i] != nullptr ? ComponentTransform(*lights[i]) : nullptr;
            if (transform == nullptr)
                continue;
            // A light shines along its own positive z axis, and the shader gets the opposite
            // direction. An unrotated light gives (0, 0, -1), with w 0 because it is a direction.
            const Vector3f toLight = -RotateVectorByQuat(transform->GetRotation(), Vector3f{0, 0, 1});
            globals->SetVector(TreeName(kTreeLightDirection0Name + i).GetIndex(),
                               Vector4f{toLight.x, toLight.y, toLight.z, 0.0f});
        }

    if (m_Imposter->IsEnabled())
        m_Imposter->UpdateImposters(camera, vertexLights);

    // Has to follow UpdateImposters, whose view matrix it reads, and precede the billboard draws,
    // which use the block it fills. Mesh trees are queued last because they overwrite that same
    // block for each tree.
    SetBillboardProperties();
    for (TreeBatchNode* leaf : m_LeafBatches)
        QueueTreeDraw(Matrix4x4f().SetIdentity(), leaf->billboardMesh, m_BillboardMaterial, 0, true);
    if (m_Imposter->IsEnabled() && !billboards.empty())
        QueueBillboards(billboards, frame);
    QueueMeshTrees(frame);
    m_Camera = nullptr;
}

void TreeRenderer::CullBatchTree(TreeBatchNode& node, const TreeFrame& frame, std::vector<TreeInstance>& billboards)
{
    // Works from the squared horizontal distance to the node's bounds, so a whole branch is
    // dropped when it is out of reach or out of view.
    const float dxz = SqrDistanceXZ(m_CameraPosition, node.bounds);
    if (dxz > m_TreeDistanceSquared || !IntersectAABBPlanes(m_FrustumPlanes, kFrustumPlaneCount, node.bounds))
        return;
    if (node.IsLeaf())
    {
        if (node.trees.empty())
            return;
        // The whole leaf lies past the fade, so its trees are drawn as one cached mesh and are not
        // tested one by one.
        if (dxz > m_FadeEndSquared)
        {
            node.currentSector = ComputeViewSector(node.bounds, m_CameraPosition);
            // Must run before the sectors are compared: a newly generated mesh resets the stored
            // sector to -1, which forces its first sort. A reused mesh is sorted again just when
            // the camera has moved to another sector.
            AddLeafBillboard(node, frame);
            if (node.currentSector != node.sector)
            {
                node.sector = node.currentSector;
                SortLeafBillboard(node);
            }
            return;
        }
        for (TreeInstance& tree : node.trees)
        {
            const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
            if (prototype == nullptr)
                continue;
            if (!IntersectAABBPlanes(m_FrustumPlanes, kFrustumPlaneCount, frame.WorldBounds(tree, *prototype)))
                continue;
            // Written into the node's tree before it is copied into a list, since the sorting and
            // the cross-fade both read it from the copy.
            tree.temporaryDistance = SquaredHorizontalDistance(frame.WorldPosition(tree), m_CameraPosition);
            // With a fade end of 60 and a tree distance of 200, a tree at 55 (3025 < 3600) is a
            // mesh, one at 80 (6400) a billboard, and one at 250 (62500 > 40000) is left out. A
            // tree exactly at the fade end is a billboard.
            if (tree.temporaryDistance < m_FadeEndSquared)
                m_MeshTrees.push_back(tree);
            else if (tree.temporaryDistance < m_TreeDistanceSquared)
                billboards.push_back(tree);
        }
        return;
    }
    // The far side first, so that batches and billboards come roughly back to front.
    const bool cameraOnLeft = node.splitPlane.GetDistanceToPoint(m_CameraPosition) > 0.0f;
    CullBatchTree(cameraOnLeft ? *node.right : *node.left, frame, billboards);
    CullBatchTree(cameraOnLeft ? *node.left : *node.right, frame, billboards);
}

// Generates the mesh just for a leaf in state kNoBatch; a leaf marked unseen still has its mesh
// and is simply listed again.
void TreeRenderer::AddLeafBillboard(TreeBatchNode& leaf, const TreeFrame& frame)
{
    if (leaf.batchState == TreeBatchNode::kNoBatch)
    {
        leaf.DestroyBillboardMesh();
        leaf.billboardMesh = NewTreeMesh();
        leaf.billboardMesh->SetName("tree billboard");
        const std::vector<Rectf> noCells;
        GenerateBillboardMesh(*leaf.billboardMesh, leaf.trees.data(), leaf.trees.size(), frame,
                              m_Imposter != nullptr ? m_Imposter->GetCells() : noCells, m_LightmapFlag, false);
        leaf.sector = -1;
    }
    leaf.batchState = TreeBatchNode::kBatchListed;
    m_LeafBatches.push_back(&leaf);
}

// Replaces the index list and leaves the vertices alone, which is far cheaper than generating the
// mesh. The leaf's sector must be set first, and its trees must still be in the order the mesh was
// generated from.
void TreeRenderer::SortLeafBillboard(TreeBatchNode& leaf) const
{
    if (leaf.billboardMesh == nullptr)
        return;
    const std::vector<std::uint16_t> triangles = BillboardTriangles(BillboardDrawOrder(leaf.trees, leaf.sector));
    leaf.billboardMesh->SetIndices(triangles.data(), static_cast<int>(triangles.size()), 0, Mesh::kIndicesAre16Bit);
}

// Right and up are columns 0 and 1 of the imposter camera's matrix at its last rendering, not of
// the current camera, so billboards face the way their pictures were taken. The squared tree
// distance goes along because leaf batches also contain trees beyond it.
void TreeRenderer::SetBillboardProperties()
{
    const Matrix4x4f& view = m_Imposter->GetViewMatrix();
    m_PropertyBlock.Clear();
    m_PropertyBlock.AddVector(TreeName(kTreeBillboardRightName).GetIndex(),
                              Vector4f{view.Get(0, 0), view.Get(1, 0), view.Get(2, 0), 0.0f});
    m_PropertyBlock.AddVector(TreeName(kTreeBillboardUpName).GetIndex(),
                              Vector4f{view.Get(0, 1), view.Get(1, 1), view.Get(2, 1), 0.0f});
    m_PropertyBlock.AddVector(TreeName(kTreeBillboardPositionName).GetIndex(),
                              Vector4f{m_CameraPosition.x, m_CameraPosition.y, m_CameraPosition.z, 1.0f});
    m_PropertyBlock.AddVector(TreeName(kTreeBillboardDistancesName).GetIndex(),
                              Vector4f{m_TreeDistanceSquared, 0.0f, 0.0f, 0.0f});
}

void TreeRenderer::QueueBillboards(const std::vector<TreeInstance>& billboards, const TreeFrame& frame)
{
    // One mesh holds 16383 trees (16-bit indices); longer lists take several, farthest first.
    const std::size_t meshCount = (billboards.size() + kMaxTreesPerBillboardMesh - 1) / kMaxTreesPerBillboardMesh;
    while (m_CombinedBillboardMeshes.size() > meshCount)
    {
        DestroySingleObject(m_CombinedBillboardMeshes.back());
        m_CombinedBillboardMeshes.pop_back();
    }
    while (m_CombinedBillboardMeshes.size() < meshCount)
        m_CombinedBillboardMeshes.push_back(NewTreeMesh());
    for (std::size_t i = 0; i < meshCount; ++i)
    {
        const std::size_t first = i * kMaxTreesPerBillboardMesh;
        const std::size_t count = std::min(kMaxTreesPerBillboardMesh, billboards.size() - first);
        Mesh* mesh = m_CombinedBillboardMeshes[i];
        GenerateBillboardMesh(*mesh, billboards.data() + first, count, frame, m_Imposter->GetCells(), m_LightmapFlag,
                              true);
        QueueTreeDraw(Matrix4x4f().SetIdentity(), mesh, m_BillboardMaterial, 0, true);
    }
}

void TreeRenderer::QueueMeshTrees(const TreeFrame& frame)
{
    Quaternionf cameraRotation = Quaternionf::identity;
    if (Transform* transform = ComponentTransform(*m_Camera))
        cameraRotation = transform->GetRotation();
    const Vector3f euler = QuaternionToEuler(cameraRotation);
    // Roll is dropped as it is for the imposter pictures, so a flattened tree lies in the same
    // plane as the billboard that replaces it.
    const Quaternionf withoutRoll = EulerToQuaternion(Vector3f{euler.x, euler.y, 0.0f});
    Matrix4x4f unrotate;
    unrotate.SetTRS(Vector3f::zero, Conjugate(withoutRoll), Vector3f::one);
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    const float cutoff = AlphaCutoff();
    const float fadeEnd = m_BillboardDistance + m_CrossFadeLength;

    // The sub-mesh is the outer loop, so all first sub-meshes are queued before the second ones,
    // each group farthest first.
    for (int pass = 0; pass < kTreeMeshPasses; ++pass)
        for (const TreeInstance& tree : m_MeshTrees)
        {
            const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
            if (prototype == nullptr || static_cast<std::size_t>(pass) >= prototype->materials.size())
                continue;
            const Vector3f w = frame.WorldPosition(tree);
            // Falls from 1 at the billboard distance to 0 at the fade end. With 50 and a length of
            // 10, trees at 50, 55 and 60 pass 1, 0.5 and 0 to the smoothing. A length near zero
            // skips the division and gives full meshes.
            const float fade = std::fabs(m_CrossFadeLength) < 0.000001f
                                   ? 1.0f
                                   : TreeSmoothStep((fadeEnd - std::sqrt(tree.temporaryDistance)) / m_CrossFadeLength);
            // The bend shrinks with the fade, so the swaying has died down by the time the still
            // billboard takes over.
            const Matrix4x4f bend = ComputeTreeBendMatrix(w, prototype->bendFactor * fade, now);

            // Indexed like the materials, so a prototype needs an original colour for each
            // material drawn here.
            const ColorRGBAf& base = prototype->originalMaterialColors[static_cast<std::size_t>(pass)];
            // Byte colours scale the material's own colour: 0.8 with a tree value of 128 gives
            // about 0.40, and a lightmap value of 128 halves that again to about 0.20.
            ColorRGBAf color{base.r * tree.color.r / 255.0f, base.g * tree.color.g / 255.0f,
                             base.b * tree.color.b / 255.0f, base.a * tree.color.a / 255.0f};
            if (m_LightmapFlag)
            {
                color.r *= tree.lightmapColor.r / 255.0f;
                color.g *= tree.lightmapColor.g / 255.0f;
                color.b *= tree.lightmapColor.b / 255.0f;
                color.a *= tree.lightmapColor.a / 255.0f;
            }
            m_PropertyBlock.Clear();
            m_PropertyBlock.AddMatrix(TreeName(kTreeBendName).GetIndex(), bend);
            m_PropertyBlock.AddColor(TreeName(kTreeColorName).GetIndex(), color);
            m_PropertyBlock.AddFloat(TreeName(kTreeCutoffName).GetIndex(), cutoff);
            // Width and height scale reach the shader through this vector alone; the model matrix
            // built below does not contain them.
            m_PropertyBlock.AddVector(TreeName(kTreeScaleName).GetIndex(),
                                      Vector4f{tree.widthScale, tree.heightScale, tree.widthScale, 1.0f});

            // Squashed along the camera's view about the tree's vertical middle.
            const float hh = prototype->treeHeight * tree.heightScale * 0.5f;
            Matrix4x4f down;
            down.SetTranslate(Vector3f{0.0f, -hh, 0.0f});
            Matrix4x4f squash;
            // The depth scale runs from 1 at full fade to 0.02 at none; a fade of 0.5 gives 0.5 +
            // 0.02 * 0.5 = 0.51.
            squash.SetTRS(w + Vector3f{0.0f, hh, 0.0f}, withoutRoll,
                          Vector3f{1.0f, 1.0f, fade + kFadedDepth * (1.0f - fade)});
            Matrix4x4f turned;
            // Read from right to left, the product lowers the tree by half its height, turns it
            // into view space, flattens it, turns it back and moves it into place. At a fade of 1
            // the two turns cancel and a plain move to the tree's position remains.
            MultiplyMatrices4x4(turned, squash, unrotate);
            Matrix4x4f model;
            MultiplyMatrices4x4(model, turned, down);
            // Trees inside the fade band are queued without shadows, since their flattened shape
            // would cast a wrong one.
            QueueTreeDraw(model, prototype->mesh.Resolve(), prototype->materials[static_cast<std::size_t>(pass)], pass,
                          fade >= 1.0f);
        }
}

void TreeRenderer::QueueTreeDraw(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMesh, bool shadows)
{
    // Billboards without their shader (a game whose script mapper lacks it) are not drawn.
    if (material == nullptr)
        return;
    // The one flag sets both shadow arguments. The layer, camera and property block come from
    // members, so the caller must have set them for this draw.
    auto* renderer = new DrawOnceRenderer(matrix, mesh, PPtr<Material>(material), m_Layer, shadows, shadows, subMesh);
    renderer->SetPropertyBlock(m_PropertyBlock);
    QueueDrawOnceRenderer(renderer, m_Camera);
}

// Shares the mesh tree list, camera position and frustum planes with Render and overwrites them.
// There is no fade here, so casters keep their full depth and bend.
void TreeRenderer::RenderShadowCasters(Camera& camera, float shadowDistance, int maximumCasters, int layer)
{
    TreeDatabase* database = ResolveDatabase();
    if (m_Root == nullptr || database == nullptr)
        return;
    m_Camera = &camera;
    m_Layer = layer;
    m_CameraPosition = camera.GetPosition();
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), m_FrustumPlanes);
    m_MeshTrees.clear();
    const TreeFrame frame = MakeFrame(*database);
    CollectShadowCasters(*m_Root, frame, shadowDistance * shadowDistance);

    const std::size_t maximum = static_cast<std::size_t>(static_cast<unsigned>(maximumCasters));
    // Sorting is needed just to find the farthest casters, which are erased from the front; under
    // the limit the list stays in the order it was collected.
    if (m_MeshTrees.size() > maximum)
    {
        SortFarthestFirst(m_MeshTrees);
        m_MeshTrees.erase(m_MeshTrees.begin(),
                          m_MeshTrees.begin() + static_cast<std::ptrdiff_t>(m_MeshTrees.size() - maximum));
    }

    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    const float cutoff = AlphaCutoff();
    for (int pass = 0; pass < kTreeMeshPasses; ++pass)
        for (const TreeInstance& tree : m_MeshTrees)
        {
            const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
            if (prototype == nullptr || static_cast<std::size_t>(pass) >= prototype->materials.size())
                continue;
            const Vector3f w = frame.WorldPosition(tree);
            m_PropertyBlock.Clear();
            m_PropertyBlock.AddMatrix(TreeName(kTreeBendName).GetIndex(),
                                      ComputeTreeBendMatrix(w, prototype->bendFactor, now));
            m_PropertyBlock.AddFloat(TreeName(kTreeCutoffName).GetIndex(), cutoff);
            m_PropertyBlock.AddVector(TreeName(kTreeScaleName).GetIndex(),
                                      Vector4f{tree.widthScale, tree.heightScale, tree.widthScale, 1.0f});
            Matrix4x4f matrix;
            matrix.SetTranslate(w);
            QueueTreeDraw(matrix, prototype->mesh.Resolve(), prototype->materials[static_cast<std::size_t>(pass)], pass,
                          true);
        }
    m_Camera = nullptr;
}

void TreeRenderer::CollectShadowCasters(TreeBatchNode& node, const TreeFrame& frame, float shadowDistanceSquared)
{
    // Two limits apply to a node: the shadow distance measured horizontally, and the tree distance
    // measured with height included.
    if (SqrDistanceXZ(m_CameraPosition, node.bounds) > shadowDistanceSquared ||
        SqrDistanceToAABB(m_CameraPosition, node.bounds) > m_TreeDistanceSquared)
        return;
    if (node.IsLeaf())
    {
        for (TreeInstance& tree : node.trees)
        {
            const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
            if (prototype == nullptr)
                continue;
            tree.temporaryDistance = SquaredHorizontalDistance(frame.WorldPosition(tree), m_CameraPosition);
            // The frustum test is the reverse of the one in CullBatchTree: trees in view are left
            // to Render, and those outside it are collected because their shadows may still fall
            // into view.
            if (tree.temporaryDistance < m_TreeDistanceSquared &&
                !IntersectAABBPlanes(m_FrustumPlanes, kFrustumPlaneCount, frame.WorldBounds(tree, *prototype)))
                m_MeshTrees.push_back(tree);
        }
        return;
    }
    // The far child goes first, as in CullBatchTree, so even an unsorted list is roughly farthest
    // first.
    const bool cameraOnLeft = node.splitPlane.GetDistanceToPoint(m_CameraPosition) > 0.0f;
    CollectShadowCasters(cameraOnLeft ? *node.right : *node.left, frame, shadowDistanceSquared);
    CollectShadowCasters(cameraOnLeft ? *node.left : *node.right, frame, shadowDistanceSquared);
}
