// The tree renderer: the batch tree (leaf size, sides, trees sharing one spot, insertion and
// rebuilds), the distances a render stores, the sorting of visible trees into mesh trees,
// billboards and whole-leaf batches, the draws it queues with their per-draw properties,
// leaf batches re-sorted by view sector, light directions, shadow casters, the billboard
// mesh layout and the wind's bend matrix.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/TreeBendMatrix.h"
#include "Runtime/Terrain/TreeBillboardMesh.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/RendererCameraFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named apart from the other terrain tests' helpers, which share a unity batch with these.
namespace TreeRendererTesting
{
namespace
{
// 1024 units a side, so that trees 1/1024 apart in normalized coordinates stand exactly one
// unit apart and squared distances come out exact.
constexpr float kSide = 1024.0f;
// The tree prefab's box: x and z in [-1, 1], y in [0, 10]; billboard width 1.9.
constexpr float kTreeHeight = 10.0f;
constexpr float kTreeWidth = 1.9f;

int Id(const char* name)
{
    return FastPropertyName(name).GetIndex();
}

// A tree dx, dz units from the terrain's middle.
TreeInstance TreeAt(float dx, float dz, int index = 0)
{
    TreeInstance tree;
    tree.position = Vector3f{0.5f + dx / kSide, 0.0f, 0.5f + dz / kSide};
    tree.index = index;
    return tree;
}

// Graphics capabilities of a device with render textures and vertex programs, so that
// imposters are made; the previous ones come back at the end of the scope.
class ImposterCaps
{
public:
    explicit ImposterCaps(bool enabled) : m_Saved(gGraphicsCaps)
    {
        gGraphicsCaps.hasRenderToTexture = enabled;
        gGraphicsCaps.hasVertexPrograms = enabled;
    }
    ~ImposterCaps() { gGraphicsCaps = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

struct Draw
{
    DrawOnceRenderer* renderer;
    bool billboard;
};

class TreeRendererTest : public RendererCameraTest
{
protected:
    void SetUp() override
    {
        RendererCameraTest::SetUp();
        if (GetGlobalPropertySheet(0) == nullptr)
        {
            CreateGlobalPropertySheet0();
            m_MadeGlobals = true;
        }
        MakeShader("Hidden/TerrainEngine/BillboardTree", "_MainTex (\"Base\", 2D) = \"white\" {}", "");
        MakeShader("Tree Billboard", "_Color (\"Main\", Color) = (1,1,1,1)", "");
        const std::string properties =
            "_Color (\"Main\", Color) = (1,1,1,1) _Cutoff (\"Cutoff\", Float) = 0.5 _Scale (\"Scale\", Vector) = "
            "(1,1,1,1)";
        Shader* tree = MakeShader("Tree Bark", properties, "\"BillboardShader\" = \"Tree Billboard\"");
        m_Bark = MakeMaterial(tree);
        m_Bark->SetColor(Id("_Color"), ColorRGBAf{0.5f, 0.6f, 0.7f, 1.0f});
        m_Leaves = MakeMaterial(tree);
        m_Leaves->SetColor(Id("_Color"), ColorRGBAf{0.2f, 0.4f, 0.8f, 0.5f});
        m_Box = MakeMesh({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 10, -1}, {1, 10, -1}, {1, 10, 1},
                          {-1, 10, 1}},
                         {0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0, 4, 7, 6, 4, 6, 5});
    }

    void TearDown() override
    {
        DropCameraDraws();
        m_Renderer.reset();
        if (Object* quality = GetManagerFromContext(ManagerContext::kQualitySettings))
        {
            SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(quality);
        }
        RendererCameraTest::TearDown();
        if (m_MadeGlobals)
            DeleteGlobalPropertySheets();
    }

    // A flat terrain with one tree prototype (bark and leaves) holding the trees, and the
    // renderer over it.
    TerrainData* MakeForest(const std::vector<TreeInstance>& trees, const Vector3f& position = Vector3f::zero)
    {
        TerrainData* data = MakeTerrainData();
        HeightFormula flat;
        flat.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
        FillHeights(*data, 33, Vector3f{kSide, 50.0f, kSide}, flat);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(MakePrefab("Box tree", m_Box, {m_Bark, m_Leaves}));
        prototype.bendFactor = 0.8f;
        data->GetDetailDatabase().SetTreePrototypes({prototype});
        data->GetDetailDatabase().GetTreeInstances() = trees;
        data->GetTreeDatabase().RefreshTreeInstances();
        data->GetTreeDatabase().RefreshPrototypes();
        m_Renderer = std::make_unique<TreeRenderer>(data->GetInstanceID(), position);
        return data;
    }

    Camera* MakeCamera(const Vector3f& position, float yaw) { return MakeRendererCamera(position, yaw, 5000.0f); }

    // The camera in the terrain's middle, 5 units up, looking along +x.
    Camera* MiddleCamera() { return MakeCamera(Vector3f{kSide / 2, 5.0f, kSide / 2}, 90.0f); }

    void Render(Camera* camera, float billboard, float distance, float fade, int maximum = -1,
                bool useLightmap = false, int layer = 0)
    {
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        m_Renderer->Render(*camera, nullptr, 0, billboard, distance, fade, maximum, useLightmap, layer);
    }

    std::vector<Draw> Draws(Camera* camera) const
    {
        std::vector<Draw> draws;
        for (BaseRenderer* base : camera->GetDrawOnceRenderers())
        {
            auto* renderer = static_cast<DrawOnceRenderer*>(base);
            draws.push_back({renderer, renderer->GetMaterial(0) == PPtr<Material>(m_Renderer->GetBillboardMaterial())});
        }
        return draws;
    }

    // The horizontal distances of the mesh trees, in list order.
    std::vector<float> MeshTreeDistances() const
    {
        std::vector<float> distances;
        for (const TreeInstance& tree : m_Renderer->GetMeshTrees())
            distances.push_back(std::sqrt(tree.temporaryDistance));
        return distances;
    }

    // The x of each billboard in the combined meshes, in vertex order.
    std::vector<float> BillboardXs() const
    {
        std::vector<float> xs;
        for (Mesh* mesh : m_Renderer->GetCombinedBillboardMeshes())
            for (std::size_t v = 0; v < mesh->m_Vertices.size(); v += 4)
                xs.push_back(mesh->m_Vertices[v].x);
        return xs;
    }

    // Runs check with the draw's property block applied to its material.
    static void WithBlock(DrawOnceRenderer* draw, const std::function<void(Material&)>& check)
    {
        Material* material = draw->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        draw->BeforeRender(0);
        check(*material);
        draw->AfterRender(0);
    }

    static void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a.m_Data[i], b.m_Data[i], tolerance) << "element " << i;
    }

    Material* m_Bark = nullptr;
    Material* m_Leaves = nullptr;
    Mesh* m_Box = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    bool m_MadeGlobals = false;
};

// Every leaf holds at most the leaf size, each inner node's left child holds the trees on
// the positive side of its plane, and every node's bounds hold the world bounds of the trees
// below it. Answers the leaves' trees in order.
void CheckBatchTree(const TreeBatchNode& node, std::vector<TreeInstance>& leafTrees, const TreeFrame& frame,
                    std::size_t leafSize = 500)
{
    if (node.IsLeaf())
    {
        EXPECT_LE(node.trees.size(), leafSize);
        for (const TreeInstance& tree : node.trees)
        {
            const AABB box = frame.WorldBounds(tree, *frame.PrototypeOf(tree));
            const Vector3f offset = box.m_Center - node.bounds.m_Center;
            const float reach[3] = {std::fabs(offset.x) + box.m_Extent.x - node.bounds.m_Extent.x,
                                    std::fabs(offset.y) + box.m_Extent.y - node.bounds.m_Extent.y,
                                    std::fabs(offset.z) + box.m_Extent.z - node.bounds.m_Extent.z};
            for (float r : reach)
                EXPECT_LE(r, 1e-3f);
        }
        leafTrees.insert(leafTrees.end(), node.trees.begin(), node.trees.end());
        return;
    }
    EXPECT_TRUE(node.trees.empty());
    std::vector<TreeInstance> left;
    std::vector<TreeInstance> right;
    CheckBatchTree(*node.left, left, frame);
    CheckBatchTree(*node.right, right, frame);
    for (const TreeInstance& tree : left)
        EXPECT_GT(node.splitPlane.GetDistanceToPoint(frame.WorldPosition(tree)), 0.0f);
    for (const TreeInstance& tree : right)
        EXPECT_LE(node.splitPlane.GetDistanceToPoint(frame.WorldPosition(tree)), 0.0f);
    leafTrees.insert(leafTrees.end(), left.begin(), left.end());
    leafTrees.insert(leafTrees.end(), right.begin(), right.end());
}

// The node structure as text: leaves by their tree count and first tree.
std::string Describe(const TreeBatchNode* node)
{
    if (node == nullptr)
        return "-";
    if (node->IsLeaf())
        return "[" + std::to_string(node->trees.size()) + "@" + std::to_string(node->trees.front().position.x) + "]";
    return "(" + Describe(node->left.get()) + Describe(node->right.get()) + ")";
}

std::vector<TreeInstance> ScatteredTrees(int count, std::uint32_t seed)
{
    std::vector<TreeInstance> trees;
    for (int i = 0; i < count; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 16777216.0f;
        seed = seed * 1664525u + 1013904223u;
        const float z = static_cast<float>(seed >> 8) / 16777216.0f;
        TreeInstance tree;
        tree.position = Vector3f{x, 0.0f, z};
        tree.widthScale = 1.0f + (i % 3) * 0.5f;
        trees.push_back(tree);
    }
    return trees;
}

TEST_F(TreeRendererTest, BuildsLeavesOfAtMost500WithTheLeftChildOnThePlanesPositiveSide)
{
    TerrainData* data = MakeForest(ScatteredTrees(2345, 7), Vector3f{100, 2, -50});
    const TreeBatchNode* root = m_Renderer->GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->IsLeaf());
    const TreeFrame frame{Vector3f{100, 2, -50}, Vector3f{kSide, 50, kSide}, &data->GetTreeDatabase().GetPrototypes()};
    std::vector<TreeInstance> trees;
    CheckBatchTree(*root, trees, frame);
    EXPECT_EQ(trees.size(), 2345u);

    // Rebuilding from the database, by either call, gives the same tree.
    const std::string built = Describe(root);
    m_Renderer->ReloadTrees();
    EXPECT_EQ(Describe(m_Renderer->GetRoot()), built);
    m_Renderer->RemoveTrees(Vector3f{1, 2, 3}, 99.0f, 5);
    EXPECT_EQ(Describe(m_Renderer->GetRoot()), built);
    // After a removal in the database both rebuild the same smaller tree.
    ASSERT_GT(data->GetTreeDatabase().RemoveTrees(0.5f, 0.5f, 0.2f, -1), 0);
    m_Renderer->ReloadTrees();
    const std::string reloaded = Describe(m_Renderer->GetRoot());
    EXPECT_NE(reloaded, built);
    m_Renderer->RemoveTrees(Vector3f::zero, 0.0f, 0);
    EXPECT_EQ(Describe(m_Renderer->GetRoot()), reloaded);
}

// Trees sharing one spot cannot be split: they stay one leaf, which draws, and insertions
// past the full leaf rebuild it as one leaf again.
TEST_F(TreeRendererTest, ThousandTreesAtOneSpotStayOneLeaf)
{
    TerrainData* data = MakeForest(std::vector<TreeInstance>(1000, TreeAt(20, 0)));
    const TreeBatchNode* root = m_Renderer->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->trees.size(), 1000u);
    Camera* camera = MiddleCamera();
    Render(camera, 50.0f, 100.0f, 0.0f);
    EXPECT_EQ(m_Renderer->GetMeshTrees().size(), 1000u);
    EXPECT_EQ(Draws(camera).size(), 2000u);

    data->GetTreeDatabase().AddTree(TreeAt(20, 0));
    m_Renderer->InjectTree(data->GetTreeDatabase().GetInstances().back());
    ASSERT_NE(m_Renderer->GetRoot(), nullptr);
    EXPECT_TRUE(m_Renderer->GetRoot()->IsLeaf());
    EXPECT_EQ(m_Renderer->GetRoot()->trees.size(), 1001u);
}

// Insertions fill a leaf up to 1000 trees; the 1001st rebuilds the batch tree from the
// database.
TEST_F(TreeRendererTest, TheInsertionPastAFullLeafRebuildsFromTheDatabase)
{
    TerrainData* data = MakeForest(ScatteredTrees(300, 3));
    TreeDatabase& database = data->GetTreeDatabase();
    const TreeBatchNode* root = m_Renderer->GetRoot();
    ASSERT_TRUE(root != nullptr && root->IsLeaf());
    const std::vector<TreeInstance> more = ScatteredTrees(701, 11);
    for (std::size_t i = 0; i < 700; ++i)
    {
        database.AddTree(more[i]);
        m_Renderer->InjectTree(database.GetInstances().back());
    }
    // The same root, grown to 1000 trees, its bounds holding the new ones.
    ASSERT_EQ(m_Renderer->GetRoot(), root);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->trees.size(), 1000u);
    std::vector<TreeInstance> trees;
    CheckBatchTree(*root, trees, {Vector3f::zero, Vector3f{kSide, 50, kSide}, &database.GetPrototypes()}, 1000);

    database.AddTree(more[700]);
    m_Renderer->InjectTree(database.GetInstances().back());
    ASSERT_NE(m_Renderer->GetRoot(), nullptr);
    EXPECT_FALSE(m_Renderer->GetRoot()->IsLeaf());
    trees.clear();
    CheckBatchTree(*m_Renderer->GetRoot(), trees, {Vector3f::zero, Vector3f{kSide, 50, kSide}, &database.GetPrototypes()});
    EXPECT_EQ(trees.size(), 1001u);
}

// The distances a render stores: the billboard distance at most the tree distance, the
// cross-fade length within [0, tree - billboard distance]; without imposters every tree in
// reach is a mesh tree.
TEST_F(TreeRendererTest, RenderStoresItsDistancesClamped)
{
    struct Case
    {
        const char* name;
        bool imposters;
        float billboard, distance, fade;
        float billboardSquared, fadeLength, fadeEndSquared;
    };
    const Case cases[] = {
        {"billboard beyond the trees", true, 100, 50, 10, 2500, 0, 2500},
        {"negative cross-fade", true, 20, 100, -5, 400, 0, 400},
        {"cross-fade past the tree distance", true, 20, 100, 500, 400, 80, 10000},
        {"cross-fade within", true, 20, 100, 30, 400, 30, 2500},
        {"not a number", true, 20, 100, NAN, 400, 0, 400},
        {"no imposters", false, 20, 100, 30, 10000, 0, 10000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImposterCaps caps(c.imposters);
        MakeForest({TreeAt(10, 0)});
        Camera* camera = MiddleCamera();
        EXPECT_EQ(m_Renderer->GetTreeDistanceSquared(), 0.0f);
        Render(camera, c.billboard, c.distance, c.fade);
        EXPECT_EQ(m_Renderer->GetImposter()->IsEnabled(), c.imposters);
        EXPECT_FLOAT_EQ(m_Renderer->GetBillboardDistanceSquared(), c.billboardSquared);
        EXPECT_FLOAT_EQ(m_Renderer->GetTreeDistanceSquared(), c.distance * c.distance);
        EXPECT_FLOAT_EQ(m_Renderer->GetCrossFadeLength(), c.fadeLength);
        EXPECT_FLOAT_EQ(m_Renderer->GetFadeEndSquared(), c.fadeEndSquared);
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        m_Renderer.reset();
    }
}

// Trees in a row in front of the camera at 10, 40, 52, 63, 64, 80, 100 and 120 units,
// billboard distance 40, cross-fade 24 (fade end 64), tree distance 100: mesh trees strictly
// inside the fade end, billboards from the fade end to strictly inside the tree distance.
TEST_F(TreeRendererTest, SortsTreesIntoMeshesAndBillboardsByDistance)
{
    ImposterCaps caps(true);
    std::vector<TreeInstance> trees;
    for (float d : {80.0f, 10.0f, 120.0f, 52.0f, 64.0f, 63.0f, 40.0f, 100.0f})
        trees.push_back(TreeAt(d, 0));
    TerrainData* data = MakeForest(trees);
    Camera* camera = MiddleCamera();
    Render(camera, 40.0f, 100.0f, 24.0f, -1, false, 7);

    EXPECT_EQ(MeshTreeDistances(), (std::vector<float>{63, 52, 40, 10}));
    const float middle = kSide / 2;
    EXPECT_EQ(BillboardXs(), (std::vector<float>{middle + 80, middle + 64}));
    const std::vector<Draw> draws = Draws(camera);
    ASSERT_EQ(draws.size(), 1u + 4u * 2u);
    EXPECT_TRUE(draws[0].billboard);
    EXPECT_EQ(draws[0].renderer->GetMesh(), m_Renderer->GetCombinedBillboardMeshes()[0]);

    // Mesh trees: pass 0 for every tree, farthest first, then pass 1; fade 1 up to the
    // billboard distance, smoothstep(0.5) = 0.5 half-way through the band, and near 0 a unit
    // before its end (u = 1/24), where the depth is close to 0.02.
    struct Expected
    {
        float distance;
        int pass;
        float fade;
    };
    const float u = 1.0f / 24.0f;
    const float edge = 3 * u * u - 2 * u * u * u;
    const Expected expected[] = {{63, 0, edge}, {52, 0, 0.5f}, {40, 0, 1}, {10, 0, 1},
                                 {63, 1, edge}, {52, 1, 0.5f}, {40, 1, 1}, {10, 1, 1}};
    const TreeRenderPrototype& prototype = data->GetTreeDatabase().GetPrototypes()[0];
    for (std::size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        DrawOnceRenderer* draw = draws[i + 1].renderer;
        EXPECT_FALSE(draws[i + 1].billboard);
        EXPECT_EQ(draw->GetMesh(), m_Box);
        EXPECT_EQ(static_cast<Material*>(draw->GetMaterial(0)), prototype.materials[static_cast<std::size_t>(e.pass)]);
        EXPECT_EQ(draw->GetSubMeshIndex(), e.pass);
        EXPECT_EQ(draw->GetLayer(), 7);
        EXPECT_EQ(draw->m_CastShadows, e.fade >= 1.0f);
        EXPECT_EQ(draw->m_ReceiveShadows, e.fade >= 1.0f);

        // The model matrix keeps the tree's middle and squashes it along the view (+x) to
        // f + 0.02 (1 - f) of its depth; across the view it is untouched.
        const Vector3f w{middle + e.distance, 0.0f, middle};
        Matrix4x4f model;
        draw->GetWorldMatrix(model);
        const Vector3f centre = model.MultiplyPoint3(Vector3f{0, kTreeHeight / 2, 0});
        const Vector3f alongView = model.MultiplyPoint3(Vector3f{1, kTreeHeight / 2, 0}) - centre;
        const Vector3f acrossView = model.MultiplyPoint3(Vector3f{0, kTreeHeight / 2, 1}) - centre;
        const Vector3f base = model.MultiplyPoint3(Vector3f::zero);
        EXPECT_NEAR(base.x, w.x, 1e-3f);
        EXPECT_NEAR(base.y, 0.0f, 1e-3f);
        EXPECT_NEAR(base.z, w.z, 1e-3f);
        EXPECT_NEAR(alongView.x, e.fade + 0.02f * (1.0f - e.fade), 1e-4f);
        EXPECT_NEAR(acrossView.z, 1.0f, 1e-4f);
        EXPECT_NEAR(acrossView.x, 0.0f, 1e-4f);

        WithBlock(draw, [&](Material& material) {
            ExpectMatrixNear(material.GetMatrix(Id("_TerrainEngineBendTree")),
                             ComputeTreeBendMatrix(w, 0.8f * e.fade, 0.0f), 1e-5f);
            const ColorRGBAf color = material.GetColor(Id("_Color"));
            const ColorRGBAf& original = prototype.originalMaterialColors[static_cast<std::size_t>(e.pass)];
            EXPECT_FLOAT_EQ(color.r, original.r);
            EXPECT_FLOAT_EQ(color.a, original.a);
            EXPECT_FLOAT_EQ(material.GetFloat(Id("_Cutoff")), 0.525f);
            const ColorRGBAf scale = material.GetColor(Id("_Scale"));
            EXPECT_EQ(scale, (ColorRGBAf{1, 1, 1, 1}));
        });
    }
}

// A cross-fade length of 0: every mesh tree has fade 1, casts and receives shadows and keeps
// its depth; the bend is the prototype's whole bend factor.
// A game whose script mapper lacks the billboard shader: the far trees have no billboard
// material and are not drawn; the near ones are still drawn as meshes.
TEST_F(TreeRendererTest, WithoutTheBillboardShaderOnlyMeshTreesAreDrawn)
{
    ImposterCaps caps(true);
    Shader* billboard = m_Mapper->FindShader("Hidden/TerrainEngine/BillboardTree");
    ASSERT_NE(billboard, nullptr);
    m_Mapper->RemoveShader(billboard);
    std::vector<TreeInstance> trees;
    for (float d : {80.0f, 10.0f, 120.0f, 30.0f})
        trees.push_back(TreeAt(d, 0));
    MakeForest(trees);
    Camera* camera = MiddleCamera();
    Render(camera, 40.0f, 200.0f, 0.0f);
    EXPECT_EQ(MeshTreeDistances(), (std::vector<float>{30, 10}));
    const float middle = kSide / 2;
    EXPECT_EQ(BillboardXs(), (std::vector<float>{middle + 120, middle + 80}));
    const std::vector<Draw> draws = Draws(camera);
    ASSERT_EQ(draws.size(), 2u * 2u);
    for (const Draw& draw : draws)
    {
        EXPECT_FALSE(draw.billboard);
        EXPECT_NE(draw.renderer->GetMaterial(0), nullptr);
    }
}

TEST_F(TreeRendererTest, WithoutCrossFadeEveryMeshTreeIsWholeAndCastsShadows)
{
    ImposterCaps caps(true);
    MakeForest({TreeAt(5, 0), TreeAt(29.9f, 0), TreeAt(30, 0)});
    Camera* camera = MiddleCamera();
    Render(camera, 30.0f, 100.0f, 0.0f);
    EXPECT_EQ(m_Renderer->GetMeshTrees().size(), 2u);
    EXPECT_EQ(BillboardXs().size(), 1u);
    for (const Draw& draw : Draws(camera))
    {
        if (draw.billboard)
            continue;
        EXPECT_TRUE(draw.renderer->m_CastShadows);
        Matrix4x4f model;
        draw.renderer->GetWorldMatrix(model);
        const Vector3f along = model.MultiplyPoint3(Vector3f{1, 0, 0}) - model.MultiplyPoint3(Vector3f::zero);
        EXPECT_NEAR(along.x, 1.0f, 1e-5f);
    }
}

// The farthest mesh trees beyond the maximum become billboards; with a maximum of 0 every
// tree does; a negative maximum sets no limit; without imposters the surplus is not drawn.
TEST_F(TreeRendererTest, MeshTreesBeyondTheMaximumBecomeBillboardsOrAreDropped)
{
    struct Case
    {
        const char* name;
        bool imposters;
        int maximum;
        std::vector<float> meshes;
        std::vector<float> billboards;
    };
    const float m = kSide / 2;
    const Case cases[] = {
        {"no limit", true, -1, {40, 30, 20, 10}, {}},
        {"three", true, 3, {30, 20, 10}, {m + 40}},
        {"none", true, 0, {}, {m + 40, m + 30, m + 20, m + 10}},
        {"three without imposters", false, 3, {30, 20, 10}, {}},
        {"none without imposters", false, 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImposterCaps caps(c.imposters);
        MakeForest({TreeAt(20, 0), TreeAt(40, 0), TreeAt(10, 0), TreeAt(30, 0)});
        Camera* camera = MiddleCamera();
        Render(camera, 50.0f, 100.0f, 0.0f, c.maximum);
        EXPECT_EQ(MeshTreeDistances(), c.meshes);
        EXPECT_EQ(BillboardXs(), c.billboards);
        const std::vector<Draw> draws = Draws(camera);
        EXPECT_EQ(draws.size(), c.meshes.size() * 2 + (c.billboards.empty() ? 0 : 1));
        DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
        m_Renderer.reset();
    }
}

// 20 000 billboard trees take two combined meshes (16 383 trees and the rest, 16-bit
// indices), farthest first across both.
TEST_F(TreeRendererTest, TwentyThousandBillboardsAreDrawnInTwoMeshes)
{
    ImposterCaps caps(true);
    std::vector<TreeInstance> trees;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 100; ++j)
            trees.push_back(TreeAt(100.0f + 2.0f * i, -100.0f + 2.0f * j));
    MakeForest(trees);
    Camera* camera = MakeCamera(Vector3f{kSide / 2 - 50, 5, kSide / 2}, 90.0f);
    Render(camera, 1000.0f, 1000.0f, 0.0f, 0);
    EXPECT_TRUE(m_Renderer->GetMeshTrees().empty());
    EXPECT_TRUE(m_Renderer->GetLeafBatches().empty());
    const std::vector<Mesh*>& meshes = m_Renderer->GetCombinedBillboardMeshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->GetVertexCount(), 16383 * 4);
    EXPECT_EQ(meshes[1]->GetVertexCount(), (20000 - 16383) * 4);
    std::vector<std::uint32_t> triangles;
    meshes[1]->GetTriangles(triangles);
    EXPECT_EQ(triangles.size(), static_cast<std::size_t>(20000 - 16383) * 6);
    EXPECT_EQ(*std::max_element(triangles.begin(), triangles.end()), (20000u - 16383u) * 4u - 1u);
    const std::vector<Draw> draws = Draws(camera);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].renderer->GetMesh(), meshes[0]);
    EXPECT_EQ(draws[1].renderer->GetMesh(), meshes[1]);
    // Farthest first: horizontal distances never grow along the vertex order.
    float previous = INFINITY;
    std::size_t ordered = 0;
    const Vector3f eye = camera->GetPosition();
    for (Mesh* mesh : meshes)
        for (std::size_t v = 0; v < mesh->m_Vertices.size(); v += 4)
        {
            const Vector3f p = mesh->m_Vertices[v];
            const float d = (p.x - eye.x) * (p.x - eye.x) + (p.z - eye.z) * (p.z - eye.z);
            ordered += d <= previous ? 1 : 0;
            previous = d;
        }
    EXPECT_EQ(ordered, 20000u);

    // A smaller list next time leaves one mesh.
    Render(camera, 1000.0f, 1000.0f, 0.0f, 19000);
    EXPECT_EQ(m_Renderer->GetCombinedBillboardMeshes().size(), 1u);
    EXPECT_EQ(m_Renderer->GetCombinedBillboardMeshes()[0]->GetVertexCount(), 1000 * 4);
}

// A far leaf is drawn whole from its batch mesh; its triangles are sorted far to near for
// the camera's sector and re-sorted only when the camera crosses into another sector; the
// mesh goes when the leaf is no longer drawn as a batch, and a lightmap change rebuilds it.
TEST_F(TreeRendererTest, FarLeavesAreBatchesSortedByViewSector)
{
    ImposterCaps caps(true);
    std::vector<TreeInstance> trees;
    for (int i = 0; i < 10; ++i)
    {
        TreeInstance tree = TreeAt(300.0f + 3.0f * static_cast<float>(i % 4), -5.0f + static_cast<float>(i));
        tree.color = ColorRGBA32{static_cast<std::uint8_t>(20 * i), 100, 200, 255};
        tree.lightmapColor = ColorRGBA32{128, 255, 0, 255};
        trees.push_back(tree);
    }
    MakeForest(trees);
    Camera* camera = MiddleCamera();
    Render(camera, 50.0f, 1000.0f, 0.0f);
    ASSERT_EQ(m_Renderer->GetLeafBatches().size(), 1u);
    TreeBatchNode* leaf = m_Renderer->GetLeafBatches()[0];
    Mesh* mesh = leaf->billboardMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetName(), std::string("tree billboard"));
    EXPECT_EQ(mesh->GetHideFlags(), 4);
    EXPECT_EQ(mesh->GetVertexCount(), 40);
    EXPECT_EQ(leaf->batchState, 1);
    const std::vector<Draw> draws = Draws(camera);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].billboard);
    EXPECT_EQ(draws[0].renderer->GetMesh(), mesh);
    EXPECT_TRUE(draws[0].renderer->m_CastShadows);

    // The order the triangles draw the trees in: tree j's quad starts at vertex 4 j.
    const auto drawOrder = [&] {
        std::vector<std::uint32_t> triangles;
        leaf->billboardMesh->GetTriangles(triangles);
        std::vector<std::uint32_t> order;
        for (std::size_t t = 0; t < triangles.size(); t += 6)
            order.push_back(triangles[t] / 4);
        return order;
    };
    // Expected: ascending position · sector direction, ties in list order.
    const auto sorted = [&](const Vector3f& direction) {
        std::vector<std::uint32_t> order(leaf->trees.size());
        for (std::uint32_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return Dot(leaf->trees[a].position, direction) < Dot(leaf->trees[b].position, direction);
        });
        return order;
    };
    // Camera before the leaf in x, within its z range: sector 3, sorted along (-1, 0, 0).
    EXPECT_EQ(leaf->sector, 3);
    EXPECT_EQ(drawOrder(), sorted(Vector3f{-1, 0, 0}));
    EXPECT_EQ(mesh->m_Colors[0], (ColorRGBA32{0, 100, 200, 255}));

    // A steady camera re-sorts nothing.
    mesh->m_IndicesDirty = false;
    mesh->m_VerticesDirty = false;
    Render(camera, 50.0f, 1000.0f, 0.0f);
    EXPECT_EQ(leaf->billboardMesh, mesh);
    EXPECT_FALSE(mesh->m_IndicesDirty);

    // Past the leaf's far z edge: sector 0, only the triangles change.
    Place(camera, Vector3f{kSide / 2, 5, kSide / 2 + 10}, 90.0f);
    Render(camera, 50.0f, 1000.0f, 0.0f);
    EXPECT_EQ(leaf->billboardMesh, mesh);
    EXPECT_EQ(leaf->sector, 0);
    EXPECT_TRUE(mesh->m_IndicesDirty);
    EXPECT_FALSE(mesh->m_VerticesDirty);
    EXPECT_EQ(drawOrder(), sorted(Vector3f{-1, 0, 1}));
    EXPECT_NE(drawOrder(), sorted(Vector3f{-1, 0, 0}));

    // The lightmap flag rebuilds the mesh with the lightmap colours multiplied in.
    const int unlit = mesh->GetInstanceID();
    Render(camera, 50.0f, 1000.0f, 0.0f, -1, true);
    ASSERT_NE(leaf->billboardMesh, nullptr);
    EXPECT_EQ(FindLoadedObjectByInstanceID(unlit), nullptr);
    mesh = leaf->billboardMesh;
    const ColorRGBA32 lit = mesh->m_Colors[4];
    EXPECT_NEAR(lit.r, 20 * 128 / 255.0f, 1.0f);
    EXPECT_EQ(lit.g, 100);
    EXPECT_EQ(lit.b, 0);

    // Near enough for its trees to be looked at one by one: the batch mesh goes.
    const int batch = mesh->GetInstanceID();
    Render(camera, 500.0f, 1000.0f, 0.0f, -1, true);
    EXPECT_TRUE(m_Renderer->GetLeafBatches().empty());
    EXPECT_EQ(leaf->billboardMesh, nullptr);
    EXPECT_EQ(leaf->batchState, 0);
    EXPECT_EQ(FindLoadedObjectByInstanceID(batch), nullptr);
    EXPECT_EQ(m_Renderer->GetMeshTrees().size(), 10u);
}

TEST(TreeViewSectorTest, SectorsAndTheirDrawOrders)
{
    const AABB box{Vector3f{10, 0, 20}, Vector3f{2, 5, 3}};
    struct Case
    {
        float x, z;
        int sector;
    };
    const Case cases[] = {
        {0, 30, 0},  {10, 30, 1}, {20, 30, 2}, {0, 20, 3}, {10, 20, 4}, {20, 20, 5},
        {0, 0, 6},   {10, 0, 7},  {20, 0, 8},  {8, 17, 6}, {12, 23, 4}, {12.01f, 23.01f, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeViewSector(box, Vector3f{c.x, 100, c.z}), c.sector) << c.x << ", " << c.z;

    std::vector<TreeInstance> trees = {TreeAt(3, 1), TreeAt(1, 3), TreeAt(2, 2), TreeAt(1, 1)};
    // Sector 4 keeps list order; sector 1 (camera past z) puts the smallest z first.
    EXPECT_EQ(BillboardDrawOrder(trees, 4), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(BillboardDrawOrder(trees, 1), (std::vector<std::uint32_t>{0, 3, 2, 1}));
    EXPECT_EQ(BillboardDrawOrder(trees, 5), (std::vector<std::uint32_t>{1, 3, 2, 0}));
    EXPECT_EQ(BillboardDrawOrder(trees, 8), (std::vector<std::uint32_t>{1, 2, 3, 0}));
}

// The first four lights' directions go into the global shader vectors, towards the light;
// the fifth and sixth set nothing; a null light skips its index.
TEST_F(TreeRendererTest, SetsTheFirstFourLightDirections)
{
    MakeForest({TreeAt(10, 0)});
    Camera* camera = MiddleCamera();
    std::vector<Light*> lights;
    std::vector<Vector3f> forwards;
    for (int i = 0; i < 6; ++i)
    {
        GameObject& gameObject = CreateGameObject("light", "Transform", "Light", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        Transform* transform = gameObject.QueryComponent<Transform>();
        transform->SetRotation(EulerToQuaternion(Vector3f{0.3f * static_cast<float>(i + 1), 0.7f * i, 0}));
        forwards.push_back(transform->TransformDirection(Vector3f{0, 0, 1}));
        lights.push_back(gameObject.QueryComponent<Light>());
    }
    lights[2] = nullptr;
    PropertySheet& globals = *GetGlobalPropertySheet(0);
    globals.SetVector(Id("_TerrainTreeLightDirections2"), Vector4f(7, 7, 7, 7));
    DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
    m_Renderer->Render(*camera, lights.data(), 6, 50.0f, 100.0f, 0.0f, -1, false, 0);
    for (int i : {0, 1, 3})
    {
        SCOPED_TRACE(i);
        const Vector4f* value = globals.GetVectors().Find(Id(("_TerrainTreeLightDirections" + std::to_string(i)).c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_NEAR(value->x, -forwards[static_cast<std::size_t>(i)].x, 1e-5f);
        EXPECT_NEAR(value->y, -forwards[static_cast<std::size_t>(i)].y, 1e-5f);
        EXPECT_NEAR(value->z, -forwards[static_cast<std::size_t>(i)].z, 1e-5f);
    }
    EXPECT_EQ(globals.GetVectors().Find(Id("_TerrainTreeLightDirections2"))->x, 7.0f);
    EXPECT_FALSE(globals.HasProperty(Id("_TerrainTreeLightDirections4")));
    EXPECT_FALSE(globals.HasProperty(Id("_TerrainTreeLightDirections5")));
}

// Trees the camera does not see but that stand near it cast shadows: within the last
// render's tree distance, farthest ones cut to the maximum, as whole unfaded meshes at their
// place. Before any render no tree is near enough.
TEST_F(TreeRendererTest, ShadowCastersAreTheTreesOutsideTheViewWithinReach)
{
    MakeForest({TreeAt(-10, 0), TreeAt(20, 0), TreeAt(-30, 0), TreeAt(-300, 0)});
    Camera* camera = MiddleCamera();
    m_Renderer->RenderShadowCasters(*camera, 1000.0f, -1, 3);
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());

    Render(camera, 50.0f, 100.0f, 0.0f);
    DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
    m_Renderer->RenderShadowCasters(*camera, 1000.0f, -1, 3);
    EXPECT_EQ(MeshTreeDistances(), (std::vector<float>{10, 30}));
    ASSERT_EQ(Draws(camera).size(), 4u);

    DeleteDrawOnceRenderers(camera->GetDrawOnceRenderers(), 0);
    m_Renderer->RenderShadowCasters(*camera, 1000.0f, 1, 3);
    EXPECT_EQ(MeshTreeDistances(), (std::vector<float>{10}));
    const std::vector<Draw> draws = Draws(camera);
    ASSERT_EQ(draws.size(), 2u);
    const Vector3f w{kSide / 2 - 10, 0, kSide / 2};
    for (int pass = 0; pass < 2; ++pass)
    {
        DrawOnceRenderer* draw = draws[static_cast<std::size_t>(pass)].renderer;
        EXPECT_EQ(draw->GetSubMeshIndex(), pass);
        EXPECT_EQ(draw->GetLayer(), 3);
        EXPECT_TRUE(draw->m_CastShadows);
        Matrix4x4f matrix;
        draw->GetWorldMatrix(matrix);
        Matrix4x4f translation;
        translation.SetTranslate(w);
        ExpectMatrixNear(matrix, translation, 1e-4f);
        WithBlock(draw, [&](Material& material) {
            ExpectMatrixNear(material.GetMatrix(Id("_TerrainEngineBendTree")), ComputeTreeBendMatrix(w, 0.8f, 0.0f),
                             1e-5f);
            EXPECT_FLOAT_EQ(material.GetFloat(Id("_Cutoff")), 0.525f);
        });
    }
}

// Trees whose prototype does not exist are never drawn; a renderer whose terrain data is
// gone draws nothing; a renderer without materials never draws.
TEST_F(TreeRendererTest, MissingPrototypesAndTerrainDataDrawNothing)
{
    ImposterCaps caps(true);
    TerrainData* data = MakeForest({TreeAt(10, 0, 3), TreeAt(20, 0), TreeAt(30, 0, -1)});
    ASSERT_NE(m_Renderer->GetRoot(), nullptr);
    EXPECT_EQ(m_Renderer->GetRoot()->trees.size(), 1u);
    Camera* camera = MiddleCamera();
    Render(camera, 50.0f, 100.0f, 0.0f);
    EXPECT_EQ(MeshTreeDistances(), (std::vector<float>{20}));
    EXPECT_EQ(Draws(camera).size(), 2u);

    DestroySingleObject(data);
    Render(camera, 50.0f, 100.0f, 0.0f);
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());
    m_Renderer->RenderShadowCasters(*camera, 100.0f, -1, 0);
    m_Renderer->ReloadTrees();
    m_Renderer->InjectTree(TreeAt(1, 1));
    EXPECT_EQ(m_Renderer->GetRoot(), nullptr);
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());
    m_Renderer->Cleanup();
    m_Renderer->Cleanup();
}

// Stored trees are not checked when loaded: trees at non-finite places end in one leaf and
// are never drawn, and non-finite distances or a camera at a non-finite place draw nothing
// of them.
TEST_F(TreeRendererTest, NonFinitePlacesAndDistancesDrawNothingOfThem)
{
    ImposterCaps caps(true);
    std::vector<TreeInstance> trees = ScatteredTrees(600, 5);
    for (std::size_t i = 0; i < trees.size(); i += 3)
        trees[i].position.x = i % 2 == 0 ? NAN : INFINITY;
    trees[1].position = Vector3f{0.5f + 10 / kSide, 0, 0.5f};
    MakeForest(trees);
    ASSERT_NE(m_Renderer->GetRoot(), nullptr);
    Camera* camera = MiddleCamera();
    Render(camera, 50.0f, 100.0f, 10.0f);
    for (const TreeInstance& tree : m_Renderer->GetMeshTrees())
        EXPECT_TRUE(std::isfinite(tree.position.x));
    EXPECT_FALSE(m_Renderer->GetMeshTrees().empty());
    for (float distance : {NAN, -INFINITY, INFINITY})
    {
        SCOPED_TRACE(distance);
        Render(camera, distance, distance, distance);
        for (const TreeInstance& tree : m_Renderer->GetMeshTrees())
            EXPECT_TRUE(std::isfinite(tree.position.x));
        m_Renderer->RenderShadowCasters(*camera, distance, 10, 0);
    }
    Place(camera, Vector3f{NAN, 5, 0}, 90.0f);
    Render(camera, 50.0f, 100.0f, 10.0f);
    EXPECT_TRUE(m_Renderer->GetMeshTrees().empty());
    EXPECT_TRUE(camera->GetDrawOnceRenderers().empty());
}

TEST_F(TreeRendererTest, SoftVegetationRaisesTheCutoffAndColoursMultiply)
{
    TreeInstance tree = TreeAt(10, 0);
    tree.color = ColorRGBA32{255, 128, 0, 255};
    tree.lightmapColor = ColorRGBA32{51, 255, 255, 102};
    tree.widthScale = 2.0f;
    tree.heightScale = 0.5f;
    MakeForest({tree});
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, quality);
    Camera* camera = MiddleCamera();
    for (bool soft : {false, true})
        for (bool lightmap : {false, true})
        {
            SCOPED_TRACE(std::to_string(soft) + " " + std::to_string(lightmap));
            quality->SetSoftVegetation(soft);
            Render(camera, 50.0f, 100.0f, 0.0f, -1, lightmap);
            const std::vector<Draw> draws = Draws(camera);
            ASSERT_EQ(draws.size(), 2u);
            WithBlock(draws[1].renderer, [&](Material& material) {
                EXPECT_FLOAT_EQ(material.GetFloat(Id("_Cutoff")), soft ? 0.7f : 0.525f);
                const ColorRGBAf color = material.GetColor(Id("_Color"));
                // Leaves (0.2, 0.4, 0.8, 0.5) x tree colour, x lightmap colour when lit.
                EXPECT_NEAR(color.r, 0.2f * (lightmap ? 0.2f : 1.0f), 1e-5f);
                EXPECT_NEAR(color.g, 0.4f * 128 / 255.0f, 1e-5f);
                EXPECT_NEAR(color.b, 0.0f, 1e-6f);
                EXPECT_NEAR(color.a, 0.5f * (lightmap ? 0.4f : 1.0f), 1e-5f);
                const ColorRGBAf scale = material.GetColor(Id("_Scale"));
                EXPECT_EQ(scale, (ColorRGBAf{2.0f, 0.5f, 2.0f, 1.0f}));
            });
            // The middle of the squash is the middle of the scaled tree.
            Matrix4x4f model;
            draws[1].renderer->GetWorldMatrix(model);
            const Vector3f centre = model.MultiplyPoint3(Vector3f{0, kTreeHeight * 0.5f * 0.5f, 0});
            EXPECT_NEAR(centre.y, kTreeHeight * 0.25f, 1e-4f);
        }
}

TEST_F(TreeRendererTest, BillboardMeshLayout)
{
    TerrainData* data = MakeForest({});
    EXPECT_EQ(m_Renderer->GetRoot(), nullptr);
    const TreeFrame frame{Vector3f{100, 2, -50}, Vector3f{kSide, 50, kSide}, &data->GetTreeDatabase().GetPrototypes()};
    TreeInstance first = TreeAt(10, 20);
    first.position.y = 0.5f;
    first.widthScale = 2.0f;
    first.heightScale = 0.5f;
    first.color = ColorRGBA32{255, 0, 102, 255};
    first.lightmapColor = ColorRGBA32{51, 255, 255, 255};
    TreeInstance second = TreeAt(-5, 0);
    // A prototype that does not exist gets an empty quad.
    TreeInstance missing = TreeAt(0, 0, 4);
    const std::vector<TreeInstance> trees = {first, second, missing};
    const std::vector<Rectf> cells = {Rectf{0.125f, 0, 0.25f, 1}};
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(mesh->GetInstanceID());

    for (bool lightmap : {false, true})
    {
        SCOPED_TRACE(lightmap);
        GenerateBillboardMesh(*mesh, trees.data(), trees.size(), frame, cells, lightmap, true);
        ASSERT_EQ(mesh->GetVertexCount(), 12);
        const float hw = 0.5f * kTreeWidth * 2.0f;
        const float hh = 0.5f * kTreeHeight * 0.5f;
        const Vector3f centre{100 + kSide / 2 + 10, 2 + 25 + hh, -50 + kSide / 2 + 20};
        const Vector2f uv[4] = {{0.125f, 0}, {0.375f, 0}, {0.125f, 1}, {0.375f, 1}};
        const Vector2f corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        for (std::size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_NEAR(mesh->m_Vertices[k].x, centre.x, 1e-3f);
            EXPECT_NEAR(mesh->m_Vertices[k].y, centre.y, 1e-3f);
            EXPECT_NEAR(mesh->m_Vertices[k].z, centre.z, 1e-3f);
            EXPECT_EQ(mesh->m_UV[k], uv[k]);
            EXPECT_NEAR(mesh->m_UV1[k].x, corners[k].x, 1e-5f);
            EXPECT_NEAR(mesh->m_UV1[k].y, corners[k].y, 1e-5f);
            EXPECT_EQ(mesh->m_Colors[k], lightmap ? (ColorRGBA32{51, 0, 102, 255}) : (ColorRGBA32{255, 0, 102, 255}));
            EXPECT_NEAR(mesh->m_UV1[4 + k].y, corners[k].y * 2.0f, 1e-5f);
            EXPECT_EQ(mesh->m_UV1[8 + k], (Vector2f{0, 0}));
        }
        std::vector<std::uint32_t> triangles;
        mesh->GetTriangles(triangles);
        EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
        EXPECT_EQ(mesh->m_Use16BitIndices, 1);
        // Bounds: the union of the quads' boxes centre +- (hw, hh, hw).
        const AABB& bounds = mesh->m_LocalAABB;
        const float top = 2 + 25 + kTreeHeight * 0.5f;
        const float secondLeft = 100 + kSide / 2 - 5 - 0.5f * kTreeWidth;
        EXPECT_NEAR(bounds.m_Center.y + bounds.m_Extent.y, top, 1e-3f);
        EXPECT_NEAR(bounds.m_Center.y - bounds.m_Extent.y, 2.0f, 1e-3f);
        EXPECT_NEAR(bounds.m_Center.x - bounds.m_Extent.x, secondLeft, 1e-3f);
        EXPECT_NEAR(bounds.m_Center.z + bounds.m_Extent.z, centre.z + hw, 1e-3f);
    }
}

// The bend matrix: a rotation by X about x then Z about z (Euler order z, x, y with no y
// turn), the angles from the noise terms scaled by the bend in degrees.
TEST(TreeBendMatrixTest, RotatesByTheNoiseAnglesAboutXAndZ)
{
    const auto unit = [](float x, float y) { return (PerlinNoise(x, y) + 0.69f) / 1.483f; };
    const auto smooth = [](float u) {
        const double c = std::clamp(static_cast<double>(u), 0.0, 1.0);
        return c * c * (3.0 - 2.0 * c);
    };
    struct Case
    {
        Vector3f w;
        float bend;
        float t;
    };
    const Case cases[] = {{{12.5f, 0, 40.25f}, 1.0f, 0.0f}, {{300, 5, -20}, 0.7f, 3.5f}, {{-8, 0, 777}, 2.0f, 100.0f}};
    for (const Case& c : cases)
    {
        const double e1 = unit(c.w.x * 0.02f - c.t * 0.3f, c.w.x * 0.005f) * 2.0 - 1.0;
        const double e2 = unit(c.w.z * 0.005f, c.w.z * 0.02f - c.t * 0.23f) * 2.0 - 1.0;
        const double e3 = unit(c.w.x * 0.22f - c.t * 0.7f, c.w.x * 9.005f) * e1;
        const double e4 = unit(c.w.z * 0.22f - c.t * 0.8f, c.w.z * 9.005f) * e2;
        const double x = (e3 * 5.0 + smooth(static_cast<float>(e1)) * 23.0) * c.bend * kPI / 180.0;
        const double z = (e4 * 4.3 + smooth(static_cast<float>(e2)) * 22.0) * c.bend * kPI / 180.0;
        // Rx(x) * Rz(z), row by row.
        const double cx = std::cos(x), sx = std::sin(x), cz = std::cos(z), sz = std::sin(z);
        const double expected[3][3] = {{cz, -sz, 0}, {cx * sz, cx * cz, -sx}, {sx * sz, sx * cz, cx}};
        const Matrix4x4f m = ComputeTreeBendMatrix(c.w, c.bend, c.t);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m.Get(row, column), expected[row][column], 1e-5) << row << ", " << column;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(m.Get(i, 3), 0.0f);
            EXPECT_EQ(m.Get(3, i), 0.0f);
        }
        // Some wind at all: the angles are not both zero.
        EXPECT_GT(std::fabs(x) + std::fabs(z), 1e-4);
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f still = ComputeTreeBendMatrix(Vector3f{5, 0, 5}, 0.0f, 2.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(still.m_Data[i], identity.m_Data[i], 1e-7f);
}
} // namespace
} // namespace TreeRendererTesting
