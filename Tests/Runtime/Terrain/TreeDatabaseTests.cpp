// Tree render prototypes made from prefabs (material copies, billboard shaders named by a
// tag, colours, cutoffs and sizes measured from the prefab origin), their log messages, and
// trees added, removed and put on the terrain's surface.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/PrefabFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<int, int>> ChangeLog;

// One logged message of any mode. The context is a bare pointer that the tests only compare with
// the expected prefab and never follow.
struct LoggedMessage
{
    std::string text;
    int mode;
    Object* context;
};

std::vector<LoggedMessage>& Logged()
{
    static std::vector<LoggedMessage> messages;
    return messages;
}

void RecordMessage(const std::string& message, std::string&, int, std::string&, int&, int mode, Object* context)
{
    Logged().push_back({message, mode, context});
}

class TreeDatabaseTest : public PrefabTest
{
protected:
    void SetUp() override
    {
        PrefabTest::SetUp();
        Logged().clear();
        // Installed after the base SetUp so that this callback is the last one set. From here on
        // plain logs are captured too, with their mode and context, which the tests below check.
        SetLogPreprocessCallback(&RecordMessage);
    }

    // A terrain of 33 x 33 heights over 100 x 30 x 50 rising along x.
    TerrainData* MakeTreeTerrain()
    {
        TerrainData* data = MakeTerrainData();
        HeightFormula formula;
        formula.terms = {{HeightTerm::kPlane, 0.2f, 0.5f, 0.1f, 1.0f}};
        FillHeights(*data, 33, Vector3f{100.0f, 30.0f, 50.0f}, formula);
        return data;
    }
};

// Makes a tree whose height of 0.9 is a filler. Where the terrain is flat and 0 is expected, a
// height that the database left alone would fail the test.
TreeInstance Tree(float x, float z, int index)
{
    TreeInstance tree;
    tree.position = Vector3f{x, 0.9f, z};
    tree.index = index;
    return tree;
}

TEST_F(TreeDatabaseTest, RenderPrototypesCopyMaterialsAndMeasureFromTheOrigin)
{
    TerrainData* data = MakeTreeTerrain();
    Shader* billboard = MakeShader("Hidden/TreeBillboard", "", "");
    Shader* bark = MakeShader("Tree Bark", "_Color (\"Main\", Color) = (1,1,1,1) _Cutoff (\"Cutoff\", Float) = 0.5",
                              "\"BillboardShader\" = \"Hidden/TreeBillboard\"");
    Shader* plain = MakeShader("Plain", "", "");
    Material* barkMaterial = MakeMaterial(bark);
    barkMaterial->SetColor(FastPropertyName("_Color").index, ColorRGBAf{0.2f, 0.4f, 0.6f, 0.8f});
    // Differs from the shader's default of 0.5, so the test can tell whether the material's own
    // value was read: 0.5 / 0.25 gives 2, while the default would give 1.
    barkMaterial->SetFloat(FastPropertyName("_Cutoff").index, 0.25f);
    Material* plainMaterial = MakeMaterial(plain);
    // Bounds entirely on the positive side: x in [1, 3], y in [0.5, 4], z in [-2.5, -0.5].
    Mesh* mesh = MakeMesh({{1, 0.5f, -0.5f}, {3, 4, -2.5f}, {2, 1, -1}}, {0, 1, 2});
    GameObject* prefab = MakePrefab("Oak", mesh, {barkMaterial, plainMaterial});

    TreePrototype stored;
    stored.prefab = PPtr<GameObject>(prefab);
    stored.bendFactor = 0.7f;
    data->GetDetailDatabase().SetTreePrototypes({stored});
    // The second pass checks that refreshing replaces the prototypes: the list must still hold one
    // entry, not two.
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        // Emptied on each pass so that the single message expected below belongs to this refresh
        // alone.
        Logged().clear();
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.RefreshPrototypes();
        ASSERT_EQ(trees.GetPrototypes().size(), 1u);
        const TreeRenderPrototype& p = trees.GetPrototypes()[0];
        EXPECT_EQ(p.mesh.GetInstanceID(), mesh->GetInstanceID());
        // Sizes are taken from the origin, not from the extent of the bounds. The top is at y = 4,
        // although the mesh is only 3.5 tall, and the farthest reach along x is 3, although the
        // mesh is only 2 wide. That gives a width of 1.9 * 3 = 5.7 and an aspect of 5.7 / 4 =
        // 1.425.
        EXPECT_FLOAT_EQ(p.treeHeight, 4.0f);
        EXPECT_FLOAT_EQ(p.treeWidth, 1.9f * 3.0f);
        EXPECT_FLOAT_EQ(p.treeAspectRatio, 1.9f * 3.0f / 4.0f);
        EXPECT_FLOAT_EQ(p.bendFactor, 0.7f);
        ASSERT_EQ(p.materials.size(), 2u);
        EXPECT_EQ(p.originalMaterialColors[0], (ColorRGBAf{0.2f, 0.4f, 0.6f, 0.8f}));
        // The plain shader declares neither _Color nor _Cutoff, so its material falls back to
        // white here and to a factor of 1 below.
        EXPECT_EQ(p.originalMaterialColors[1], (ColorRGBAf{1, 1, 1, 1}));
        EXPECT_FLOAT_EQ(p.inverseAlphaCutoff[0], 0.5f / 0.25f);
        EXPECT_FLOAT_EQ(p.inverseAlphaCutoff[1], 1.0f);
        for (int i = 0; i < 2; ++i)
        {
            // The prefab's material, its copy and the imposter copy must be three separate
            // objects, so that values set on a copy do not reach the prefab.
            EXPECT_NE(p.materials[i], i == 0 ? barkMaterial : plainMaterial);
            EXPECT_NE(p.imposterMaterials[i], p.materials[i]);
            EXPECT_EQ(p.materials[i]->GetHideFlags(), 13);
            EXPECT_EQ(p.imposterMaterials[i]->GetHideFlags(), 13);
            EXPECT_EQ(p.materials[i]->GetShader(), i == 0 ? bark : plain);
        }
        // The tag changes the shader of the imposter copy only; the ordinary copy keeps the bark
        // shader. Without a tag the imposter copy keeps the material's own shader.
        EXPECT_EQ(p.imposterMaterials[0]->GetShader(), billboard);
        EXPECT_EQ(p.imposterMaterials[1]->GetShader(), plain);
        // The untagged material is reported once per refresh, as a plain log with the prefab.
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0].text, "The tree Oak must use the Nature/Soft Occlusion shader. Otherwise "
                                    "billboarding/lighting will not work correctly.");
        EXPECT_EQ(Logged()[0].mode, kLogModeLog);
        EXPECT_EQ(Logged()[0].context, prefab);
    }
}

TEST_F(TreeDatabaseTest, TreesThatDoNotRiseAboveTheirOriginHaveNoAspect)
{
    TerrainData* data = MakeTreeTerrain();
    Material* material = MakeMaterial(MakeShader("Leaves", "", "\"BillboardShader\" = \"Leaves\""));
    TreePrototype flat, sunk;
    // Flat has every vertex at y = 0 and reaches 2 along negative x, so its width is positive only
    // if the reach is taken as an absolute distance. Sunk has its highest vertex at y = -1, below
    // the origin.
    flat.prefab = PPtr<GameObject>(MakePrefab("Flat", MakeMesh({{0, 0, 0}, {-2, 0, 0}, {0, 0, 1}}, {0, 1, 2}), {material}));
    sunk.prefab = PPtr<GameObject>(MakePrefab("Sunk", MakeMesh({{0, -1, 0}, {1, -3, 0}, {0, -2, 1}}, {0, 1, 2}), {material}));
    data->GetDetailDatabase().GetTreePrototypes() = {flat, sunk};
    data->GetTreeDatabase().RefreshPrototypes();
    for (const TreeRenderPrototype& p : data->GetTreeDatabase().GetPrototypes())
    {
        EXPECT_LE(p.treeHeight, 0.0f);
        EXPECT_GT(p.treeWidth, 0.0f);
        // Must be exactly 0. Dividing the width by the height would give infinity for Flat and a
        // negative aspect for Sunk.
        EXPECT_EQ(p.treeAspectRatio, 0.0f);
    }
}

// Runs each unusable prefab through a refresh on its own and expects an empty render prototype
// plus one plain log message that has the prefab as its context.
TEST_F(TreeDatabaseTest, PrefabsThatCannotMakeTreesLeaveEmptyPrototypes)
{
    TerrainData* data = MakeTreeTerrain();
    Material* material = MakeMaterial(MakeShader("Leaves", "", "\"BillboardShader\" = \"Leaves\""));
    Mesh* mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2});
    GameObject* noMesh = MakePrefab("Bare", nullptr, {material});
    // One missing material is enough to reject the whole prefab, even though the mesh and the
    // other material are valid.
    GameObject* holes = MakePrefab("Holes", mesh, {material, nullptr});
    struct Case
    {
        GameObject* prefab;
        std::string message;
    };
    for (const Case& c : {Case{nullptr, "A tree couldn't be loaded because the prefab is missing"},
                          Case{noMesh, "The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer"},
                          Case{holes, "The tree Holes couldn't be instanced because one of the materials is missing"}})
    {
        Logged().clear();
        TreePrototype stored;
        stored.prefab = PPtr<GameObject>(c.prefab);
        data->GetDetailDatabase().GetTreePrototypes() = {stored};
        data->GetTreeDatabase().RefreshPrototypes();
        // The entry has to exist although it is empty: trees refer to prototypes by index, so
        // dropping one would shift those after it. If it were dropped, at() would throw.
        const TreeRenderPrototype& p = data->GetTreeDatabase().GetPrototypes().at(0);
        EXPECT_EQ(p.mesh.GetInstanceID(), 0) << c.message;
        EXPECT_TRUE(p.materials.empty());
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0].text, c.message);
        EXPECT_EQ(Logged()[0].mode, kLogModeLog);
        EXPECT_EQ(Logged()[0].context, c.prefab);
    }
}

TEST_F(TreeDatabaseTest, TreesAreAddedOnTheSurfaceAndRemovedByDistance)
{
    TerrainData* data = MakeTreeTerrain();
    GameObject* user = MakeUser("user");
    data->AddUser(user);
    // Two entries without prefabs back the indices 0 and 1 that the trees use; their render
    // prototypes are not looked at here.
    data->GetDetailDatabase().SetTreePrototypes(std::vector<TreePrototype>(2));
    TreeDatabase& trees = data->GetTreeDatabase();
    const Heightmap& heightmap = data->GetHeightmap();
    // Drops whatever the setup above sent, so that the next check sees only the message from
    // AddTree.
    TerrainChangeRecorder::Log().clear();

    // Stored clamped, with the height of the unclamped point.
    trees.AddTree(Tree(1.2f, 0.3f, 1));
    // A reference to the live list, so the checks further down see each later addition and removal
    // without fetching it again.
    const std::vector<TreeInstance>& stored = data->GetDetailDatabase().GetTreeInstances();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FLOAT_EQ(stored[0].position.x, 1.0f);
    // Heights are stored as a fraction of the terrain's height of 30 and capped at 1.
    EXPECT_FLOAT_EQ(stored[0].position.y, std::min(1.0f, heightmap.GetInterpolatedHeight(1.2f, 0.3f) / 30.0f));
    EXPECT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_EQ(trees.GetInstances()[0].position.x, 1.0f);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{user->GetInstanceID(), 4}}));

    // With the tree at the edge this makes five: two at the same point with different prototypes,
    // one 0.0001 away in z, and one 0.1 away in x.
    trees.AddTree(Tree(0.5f, 0.5f, 0));
    trees.AddTree(Tree(0.5f, 0.5f, 1));
    trees.AddTree(Tree(0.5f, 0.5001f, 0));
    trees.AddTree(Tree(0.6f, 0.5f, 0));
    EXPECT_FLOAT_EQ(stored[1].position.y, heightmap.GetInterpolatedHeight(0.5f, 0.5f) / 30.0f);
    TerrainChangeRecorder::Log().clear();

    struct Case
    {
        float x, z, radius;
        int prototype;
        int removed;
        int left;
    };
    // The cases build on each other, going from five trees to 4, 3, 3 and 1. In the last one, the
    // trees at (0.5, 0.5001) and (0.6, 0.5) both lie about 0.05 from the centre, within the radius
    // of 0.06.
    for (const Case& c : {Case{0.5f, 0.5f, 0.0f, 1, 1, 4},   // only the prototype 1 tree exactly there
                          Case{0.5f, 0.5f, 0.0f, -1, 1, 3},  // any prototype, radius 0: exact match only
                          Case{0.2f, 0.2f, 0.1f, -1, 0, 3},  // nothing near: nothing changes, nothing sent
                          Case{0.55f, 0.5f, 0.06f, 0, 2, 1}}) // both left near it, the other prototype kept
    {
        TerrainChangeRecorder::Log().clear();
        EXPECT_EQ(trees.RemoveTrees(c.x, c.z, c.radius, c.prototype), c.removed) << c.x << "," << c.radius;
        EXPECT_EQ(static_cast<int>(stored.size()), c.left);
        EXPECT_EQ(static_cast<int>(trees.GetInstances().size()), c.left);
        // One message per call that removes something, even when two trees go at once.
        EXPECT_EQ(TerrainChangeRecorder::Log().size(), c.removed > 0 ? 1u : 0u);
    }
    // The survivor is the first tree added, which is of prototype 1 and far from every centre used
    // above.
    EXPECT_FLOAT_EQ(stored[0].position.x, 1.0f);
}

TEST_F(TreeDatabaseTest, PositionsAreRecalculatedAndFlatTerrainsGiveZero)
{
    TerrainData* data = MakeTreeTerrain();
    data->GetDetailDatabase().SetTreePrototypes(std::vector<TreePrototype>(1));
    // Written straight into the stored list, bypassing AddTree, so the heights stay at the filler
    // value until RecalculateTreePositions runs.
    data->GetDetailDatabase().GetTreeInstances() = {Tree(0.25f, 0.75f, 0), Tree(0.9f, 0.1f, 0)};
    data->GetTreeDatabase().RecalculateTreePositions();
    for (const TreeInstance& tree : data->GetDetailDatabase().GetTreeInstances())
        EXPECT_FLOAT_EQ(tree.position.y,
                        data->GetHeightmap().GetInterpolatedHeight(tree.position.x, tree.position.z) / 30.0f);

    // With a terrain height of 0 the stored fraction would be 0 / 0, which is not a number. Both
    // recalculating and adding must give 0 instead.
    data->GetHeightmap().SetSize(Vector3f{100.0f, 0.0f, 50.0f});
    data->GetTreeDatabase().RecalculateTreePositions();
    data->GetTreeDatabase().AddTree(Tree(0.5f, 0.5f, 0));
    for (const TreeInstance& tree : data->GetDetailDatabase().GetTreeInstances())
        EXPECT_EQ(tree.position.y, 0.0f);
}

TEST_F(TreeDatabaseTest, LoadingCopiesTheTreesAndRebuildsThePrototypes)
{
    TerrainData* data = MakeTreeTerrain();
    Material* material = MakeMaterial(MakeShader("Leaves", "", "\"BillboardShader\" = \"Leaves\""));
    TreePrototype stored;
    stored.prefab = PPtr<GameObject>(MakePrefab("Pine", MakeMesh({{0, 0, 0}, {0, 2, 0}, {1, 0, 0}}, {0, 1, 2}), {material}));
    // The same prefab twice must give two render prototypes, since the trees below use both
    // indices.
    data->GetDetailDatabase().GetTreePrototypes() = {stored, stored};
    data->GetDetailDatabase().GetTreeInstances() = {Tree(0.1f, 0.2f, 1), Tree(0.3f, 0.4f, 0), Tree(0.5f, 0.6f, 1)};
    // Filling the stored list does not touch the tree database's own instances; AwakeAfterLoad
    // copies them over.
    EXPECT_TRUE(data->GetTreeDatabase().GetInstances().empty());
    // Loading a second time in another mode must again end with three trees and two prototypes, so
    // the lists are replaced, not added to.
    for (AwakeMode mode : {AwakeMode::FromFile, static_cast<AwakeMode>(3)})
    {
        data->AwakeAfterLoad(mode);
        EXPECT_EQ(data->GetTreeDatabase().GetInstances().size(), 3u);
        ASSERT_EQ(data->GetTreeDatabase().GetPrototypes().size(), 2u);
        EXPECT_FLOAT_EQ(data->GetTreeDatabase().GetPrototypes()[1].treeHeight, 2.0f);
    }
    // The streamed text is evaluated only when the check fails, so the first element is not read
    // while the list is empty.
    EXPECT_TRUE(Logged().empty()) << Logged()[0].text;
}
} // namespace
