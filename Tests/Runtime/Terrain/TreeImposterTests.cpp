// Tree imposters: the cells laid out side by side in one texture, the texture and the hidden
// disabled camera made only where render textures and vertex programs exist, the pictures
// rendered again only when the main camera's pitch or yaw turns by a tenth of a degree (or
// after invalidation or a lost texture), and each prototype drawn into its own cell through
// its billboard materials' passes, sub-mesh by sub-mesh, with the current camera put back.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Terrain/PrefabFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kDegree = 0.017453292f;

testing::AssertionResult VectorsNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") instead of (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

struct LayoutRow
{
    const char* name;
    std::vector<float> aspects;
    int textureWidth;
    // Expected (x, width) of the first cells listed; every cell has y 0 and height 1.
    std::vector<std::pair<float, float>> cells;
};

TEST(TreeImposterLayoutTest, CellsShareTheNearestPowerOfTwoWidthWithATexelFreeEachSide)
{
    const LayoutRow rows[] = {
        {"aspects 1 and 0.5: total 386", {1.0f, 0.5f}, 512, {{0.001953f, 0.659306f}, {0.665166f, 0.3277f}}},
        // 206 - 128 = 78 is not less than 256 - 206 = 50.
        {"aspect 0.8: total 205.8", {0.8f}, 256, {{1.0f / 256.0f, 204.8f / 205.8f - 2.0f / 256.0f}}},
        {"ten of aspect 1: total 2570, capped", std::vector<float>(10, 1.0f), 2048,
         std::vector<std::pair<float, float>>(1, {1.0f / 2048.0f, 0.098634f})},
        // 127 is nearer 128 than 64; 96 lies halfway between 64 and 128 and takes the larger.
        {"total 127", {126.0f / 256.0f}, 128, {}},
        {"total 96, a tie", {95.0f / 256.0f}, 128, {}},
        {"total 95", {94.0f / 256.0f}, 64, {}},
        // An empty prototype or one without height has aspect 0: a strip of one texel and
        // an empty cell, never a negative one; aspects that cannot be laid out count as 0.
        {"aspects 0 and 1: total 258", {0.0f, 1.0f}, 256, {{1.0f / 256.0f, 0.0f}, {1.0f / 256.0f, 256.0f / 258.0f - 2.0f / 256.0f}}},
        {"not finite or negative", {NAN, INFINITY, -2.0f, 1.0f}, 256, {{1.0f / 256.0f, 0.0f}, {1.0f / 256.0f, 0.0f}, {1.0f / 256.0f, 0.0f}}},
        {"a huge aspect", {1.0e30f}, 2048, {{1.0f / 2048.0f, 1.0f - 2.0f / 2048.0f}}},
    };
    for (const LayoutRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TreeImposter::Layout layout = TreeImposter::ComputeLayout(row.aspects);
        EXPECT_EQ(layout.textureWidth, row.textureWidth);
        ASSERT_EQ(layout.cells.size(), row.aspects.size());
        for (std::size_t i = 0; i < row.cells.size(); ++i)
        {
            EXPECT_NEAR(layout.cells[i].x, row.cells[i].first, 1e-6f) << i;
            EXPECT_NEAR(layout.cells[i].width, row.cells[i].second, 1e-6f) << i;
        }
        for (const Rectf& cell : layout.cells)
        {
            EXPECT_EQ(cell.y, 0.0f);
            EXPECT_EQ(cell.height, 1.0f);
            EXPECT_LE(cell.x + cell.width, 1.0f);
        }
    }
    // Cells follow each other left to right, each share apart.
    const TreeImposter::Layout ten = TreeImposter::ComputeLayout(std::vector<float>(10, 1.0f));
    for (std::size_t i = 1; i < ten.cells.size(); ++i)
        EXPECT_NEAR(ten.cells[i].x - ten.cells[i - 1].x, 257.0f / 2570.0f * 256.0f / 257.0f, 1e-6f);
}

TEST(TreeImposterLayoutTest, DeltaAngleWrapsIntoHalfATurnEitherWay)
{
    EXPECT_NEAR(DeltaAngleRad(359.95f * kDegree, 0.02f * kDegree), 0.07f * kDegree, 1e-6f);
    EXPECT_NEAR(DeltaAngleRad(0.02f * kDegree, 359.95f * kDegree), -0.07f * kDegree, 1e-6f);
    EXPECT_NEAR(DeltaAngleRad(0.0f, 3.0f), 3.0f, 1e-6f);
    EXPECT_NEAR(DeltaAngleRad(0.0f, 3.5f), 3.5f - 6.2831855f, 1e-6f);
    EXPECT_NEAR(DeltaAngleRad(1.0f, 1.0f + 4.0f * 6.2831855f), 0.0f, 1e-5f);
    EXPECT_NEAR(DeltaAngleRad(-0.5f, 0.5f), 1.0f, 1e-6f);
}

class TreeImposterTest : public PrefabTest
{
protected:
    void SetUp() override
    {
        PrefabTest::SetUp();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasVertexPrograms = true;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        m_Manager = MakeTestRenderManager(640.0f, 480.0f);
        // The billboard shader: two passes.
        auto* billboard =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(billboard->GetInstanceID());
        billboard->SetScriptText("Shader \"Test/Imposter Bark\" { Properties { _Color (\"Main\", Color) = (1,1,1,1) "
                                 "_HalfOverCutoff (\"Half\", Float) = 1 } SubShader { Pass { } Pass { } } }");
        m_Mapper->GetShaders().Add(billboard, "Test/Imposter Bark");
        m_Bark = MakeShader("Test/Bark", "_Color (\"Main\", Color) = (1,1,1,1) _Cutoff (\"Cutoff\", Float) = 0.5",
                            "\"BillboardShader\" = \"Test/Imposter Bark\"");
    }

    void TearDown() override
    {
        m_Imposter.reset();
        DestroyTestRenderManager(m_Manager);
        gGraphicsCaps = m_SavedCaps;
        PrefabTest::TearDown();
    }

    // A prefab of height h whose bounds reach half = h * aspect / 1.9 either side of the
    // origin along x, so that its aspect is the one given; sub-mesh 0 is one triangle,
    // sub-mesh 1 (when asked) two, each with a material of colour tint and cutoff 0.25.
    GameObject* MakeTree(const char* name, float height, float aspect, int subMeshes, const ColorRGBAf& tint)
    {
        const float half = height * aspect / 1.9f;
        Mesh* mesh = MakeMesh({{-half, 0, 0}, {half, 0, 0}, {0, height, 0}, {0, height, 0.1f}}, {0, 1, 2});
        std::vector<Material*> materials;
        if (subMeshes == 2)
        {
            mesh->SetSubMeshCount(2);
            const std::uint32_t second[] = {0, 1, 3, 1, 2, 3};
            mesh->SetTriangles(second, 6, 1, false);
        }
        for (int i = 0; i < subMeshes; ++i)
        {
            Material* material = MakeMaterial(m_Bark);
            material->SetColor(FastPropertyName("_Color").index, tint);
            material->SetFloat(FastPropertyName("_Cutoff").index, 0.25f);
            materials.push_back(material);
        }
        return MakePrefab(name, mesh, materials);
    }

    // Tree prototypes: (1.9 high, aspect 1, two sub-meshes), (3.8 high, aspect 0.5, one).
    TerrainData* MakeForest(bool withEmptyPrototype = false)
    {
        TerrainData* data = MakeTerrainData();
        std::vector<TreePrototype> prototypes(withEmptyPrototype ? 3 : 2);
        prototypes[0].prefab = PPtr<GameObject>(MakeTree("Oak", 1.9f, 1.0f, 2, ColorRGBAf{0.2f, 0.4f, 0.6f, 1}));
        prototypes[1].prefab = PPtr<GameObject>(MakeTree("Pine", 3.8f, 0.5f, 1, ColorRGBAf{0.9f, 0.8f, 0.7f, 1}));
        // The third has no prefab: an empty prototype.
        data->GetDetailDatabase().SetTreePrototypes(prototypes);
        data->GetTreeDatabase().RefreshPrototypes();
        return data;
    }

    Camera* MakeMainCamera()
    {
        GameObject& gameObject = CreateGameObject("main", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        return gameObject.QueryComponent<Camera>();
    }

    static void Turn(Camera* camera, float pitchDegrees, float yawDegrees, float rollDegrees)
    {
        camera->GetGameObject()->QueryComponent<Transform>()->SetRotation(
            EulerToQuaternion(Vector3f{pitchDegrees, yawDegrees, rollDegrees} * kDegree));
        camera->ResetWorldToCameraMatrix();
    }

    RecordingGfxDevice& Device() { return static_cast<RecordingGfxDevice&>(GetGfxDevice()); }

    // Clears of the whole imposter texture in the log (one per rendering of the pictures).
    int FullClears()
    {
        int count = 0;
        for (const ClearCall& clear : Device().Clears())
            if (clear.target == m_Imposter->GetTexture()->GetInstanceID() && clear.color)
                ++count;
        return count;
    }

    // Updates after clearing the log; whether the pictures were rendered again.
    bool UpdateRenders(Camera* camera)
    {
        Device().calls.clear();
        m_Imposter->UpdateImposters(*camera, {});
        return FullClears() > 0;
    }

    GraphicsCaps m_SavedCaps;
    RenderManager* m_Manager = nullptr;
    Shader* m_Bark = nullptr;
    std::unique_ptr<TreeImposter> m_Imposter;
};

TEST_F(TreeImposterTest, MakesTheTextureAndAHiddenDisabledCameraThatDrawsNoSceneObjects)
{
    TerrainData* data = MakeForest();
    m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
    ASSERT_TRUE(m_Imposter->IsEnabled());

    const TreeImposter::Layout expected = TreeImposter::ComputeLayout({1.0f, 0.5f});
    ASSERT_EQ(m_Imposter->GetCells().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(m_Imposter->GetCells()[i].x, expected.cells[i].x, 1e-6f);
        EXPECT_NEAR(m_Imposter->GetCells()[i].width, expected.cells[i].width, 1e-6f);
    }
    Rectf cell;
    EXPECT_TRUE(m_Imposter->GetCell(1, cell));
    EXPECT_EQ(cell, m_Imposter->GetCells()[1]);
    EXPECT_FALSE(m_Imposter->GetCell(2, cell));
    EXPECT_FALSE(m_Imposter->GetCell(-1, cell));

    RenderTexture* texture = m_Imposter->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetName()), "Tree Imposter Texture");
    EXPECT_EQ(texture->GetWidth(), 512);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_FALSE(texture->GetIsCubemap());
    EXPECT_TRUE(texture->GetIsPowerOfTwo());
    EXPECT_EQ(texture->GetHideFlags(), 4);
    EXPECT_FLOAT_EQ(texture->GetSettings().m_MipBias, -1.0f);

    Camera* camera = m_Imposter->GetCamera();
    ASSERT_NE(camera, nullptr);
    GameObject* cameraObject = camera->GetGameObject();
    EXPECT_EQ(std::string(cameraObject->GetName()), "Imposter Camera");
    EXPECT_EQ(cameraObject->GetHideFlags(), 13);
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetTargetTexture(), texture);
    EXPECT_EQ(camera->GetClearFlags(), 2);
    EXPECT_EQ(camera->GetBackgroundColor(), (ColorRGBAf{0.2f, 0.2f, 0.2f, 0.0f}));
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetCullingMask(), 0u);
    // Not yet rendered.
    EXPECT_TRUE(std::isinf(m_Imposter->GetViewPitch()));
    EXPECT_TRUE(std::isinf(m_Imposter->GetViewYaw()));

    const int textureID = texture->GetInstanceID();
    const int cameraID = camera->GetInstanceID();
    const int objectID = cameraObject->GetInstanceID();
    m_Imposter.reset();
    EXPECT_EQ(DereferencePPtr(textureID), nullptr);
    EXPECT_EQ(DereferencePPtr(cameraID), nullptr);
    EXPECT_EQ(DereferencePPtr(objectID), nullptr);
}

TEST_F(TreeImposterTest, WithoutRenderTexturesOrVertexProgramsNothingIsMadeOrDrawn)
{
    TerrainData* data = MakeForest();
    Camera* main = MakeMainCamera();
    struct Row
    {
        const char* name;
        bool renderTextures;
        bool vertexPrograms;
    } rows[] = {{"no render textures", false, true}, {"no vertex programs", true, false}, {"neither", false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        gGraphicsCaps.hasRenderToTexture = row.renderTextures;
        gGraphicsCaps.hasVertexPrograms = row.vertexPrograms;
        EXPECT_FALSE(TreeImposter::IsSupported());
        Device().calls.clear();
        m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
        EXPECT_FALSE(m_Imposter->IsEnabled());
        EXPECT_EQ(m_Imposter->GetTexture(), nullptr);
        EXPECT_EQ(m_Imposter->GetCamera(), nullptr);
        EXPECT_TRUE(m_Imposter->GetCells().empty());
        m_Imposter->UpdateImposters(*main, {});
        EXPECT_TRUE(Device().calls.empty());
        EXPECT_TRUE(std::isinf(m_Imposter->GetViewYaw()));
        m_Imposter.reset();
    }
    // The null device's own capabilities have neither.
    gGraphicsCaps = m_SavedCaps;
    EXPECT_FALSE(TreeImposter::IsSupported());
}

TEST_F(TreeImposterTest, RendersAgainOnlyWhenPitchOrYawTurnsATenthOfADegree)
{
    TerrainData* data = MakeForest();
    Camera* main = MakeMainCamera();
    struct Row
    {
        const char* name;
        Vector3f from, to;
        bool renders;
    } rows[] = {
        {"yaw 0.05 degree", {10, 30, 0}, {10, 30.05f, 0}, false},
        {"yaw 0.2 degree", {10, 30, 0}, {10, 30.2f, 0}, true},
        {"pitch 0.05 degree", {10, 30, 0}, {10.05f, 30, 0}, false},
        {"pitch 0.2 degree", {10, 30, 0}, {10.2f, 30, 0}, true},
        {"roll alone", {10, 30, 0}, {10, 30, 40}, false},
        {"yaw 359.95 to 0.02 degree", {10, 359.95f, 0}, {10, 0.02f, 0}, false},
        {"yaw 359.95 to 0.1 degree", {10, 359.95f, 0}, {10, 0.1f, 0}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
        Turn(main, row.from.x, row.from.y, row.from.z);
        // A new imposter always renders first.
        EXPECT_TRUE(UpdateRenders(main));
        const Vector3f first = QuaternionToEuler(main->GetGameObject()->QueryComponent<Transform>()->GetRotation());
        EXPECT_FLOAT_EQ(m_Imposter->GetViewPitch(), first.x);
        EXPECT_FLOAT_EQ(m_Imposter->GetViewYaw(), first.y);
        // Nothing turned: nothing rendered.
        EXPECT_FALSE(UpdateRenders(main));
        Turn(main, row.to.x, row.to.y, row.to.z);
        EXPECT_EQ(UpdateRenders(main), row.renders);
        if (!row.renders)
        {
            EXPECT_EQ(m_Imposter->GetViewYaw(), first.y);
        }
        m_Imposter.reset();
    }
}

TEST_F(TreeImposterTest, InvalidationOrALostTextureRendersEveryCellAgain)
{
    TerrainData* data = MakeForest();
    Camera* main = MakeMainCamera();
    m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
    ASSERT_TRUE(UpdateRenders(main));
    const int draws = Device().CountOf("DrawVBO");
    // Oak: two sub-meshes of two passes each; Pine: one sub-mesh of two passes.
    EXPECT_EQ(draws, 6);
    ASSERT_FALSE(UpdateRenders(main));
    EXPECT_EQ(Device().CountOf("DrawVBO"), 0);

    m_Imposter->InvalidateImposters();
    EXPECT_TRUE(std::isinf(m_Imposter->GetViewPitch()));
    EXPECT_TRUE(UpdateRenders(main));
    EXPECT_EQ(Device().CountOf("DrawVBO"), draws);

    m_Imposter->GetTexture()->Release();
    EXPECT_TRUE(UpdateRenders(main));
    EXPECT_EQ(Device().CountOf("DrawVBO"), draws);
    EXPECT_TRUE(m_Imposter->GetTexture()->IsCreated());
}

TEST_F(TreeImposterTest, DrawsEachPrototypeIntoItsCellSubMeshBySubMeshAndRestoresTheCurrentCamera)
{
    TerrainData* data = MakeForest(true);
    const std::vector<TreeRenderPrototype>& prototypes = data->GetTreeDatabase().GetPrototypes();
    ASSERT_EQ(prototypes.size(), 3u);
    ASSERT_TRUE(prototypes[2].imposterMaterials.empty());
    Camera* main = MakeMainCamera();
    Turn(main, 20, 135, 15);
    m_Manager->SetCurrentCamera(main);
    m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
    ASSERT_TRUE(UpdateRenders(main));

    // The pictures look along the main camera without its roll.
    const Quaternionf unrolled = EulerToQuaternion(Vector3f{20, 135, 0} * kDegree);
    const Vector3f right = RotateVectorByQuat(unrolled, Vector3f{1, 0, 0});
    const Vector3f up = RotateVectorByQuat(unrolled, Vector3f{0, 1, 0});
    EXPECT_TRUE(VectorsNear(m_Imposter->GetCameraRight(), right, 1e-5f));
    EXPECT_TRUE(VectorsNear(m_Imposter->GetCameraUp(), up, 1e-5f));

    // One whole-texture clear in the background colour, then a viewport per drawn cell.
    RecordingGfxDevice& device = Device();
    const std::vector<ClearCall> clears = device.Clears();
    ASSERT_EQ(FullClears(), 1);
    for (const ClearCall& clear : clears)
    {
        EXPECT_EQ(clear.target, m_Imposter->GetTexture()->GetInstanceID());
        EXPECT_EQ((ColorRGBAf{clear.red, clear.green, clear.blue, clear.alpha}),
                  (ColorRGBAf{0.2f, 0.2f, 0.2f, 0.0f}));
    }
    // The draws, in order, with the viewport in effect for each: Oak's sub-mesh 0 (3
    // indices) and 1 (6) in its cell, two passes each, then Pine's sub-mesh 0 in its cell;
    // the empty prototype draws nothing.
    const int width = m_Imposter->GetTextureWidth();
    std::vector<int> viewport;
    std::vector<std::pair<int, int>> draws;  // (index count, cell's left pixel)
    for (const GfxDeviceCall& call : device.calls)
    {
        if (call.name == "SetViewport")
            viewport.assign(call.values.begin(), call.values.end());
        if (call.name == "DrawVBO")
        {
            ASSERT_EQ(viewport.size(), 4u);
            draws.push_back({static_cast<int>(call.values[1]), viewport[0]});
            const Rectf& cell = m_Imposter->GetCells()[viewport[0] == 1 ? 0 : 1];
            EXPECT_NEAR(viewport[2], cell.width * width, 1.0f);
            EXPECT_EQ(viewport[1], 0);
            EXPECT_EQ(viewport[3], 256);
        }
    }
    const int pineLeft = static_cast<int>(std::lround(m_Imposter->GetCells()[1].x * width));
    const std::vector<std::pair<int, int>> expectedDraws = {{3, 1}, {3, 1}, {6, 1}, {6, 1}, {3, pineLeft}, {3, pineLeft}};
    EXPECT_EQ(draws, expectedDraws);

    // Each billboard material got its colour, inverse cutoff and no bend.
    for (int p = 0; p < 2; ++p)
        for (std::size_t i = 0; i < prototypes[p].imposterMaterials.size(); ++i)
        {
            Material* material = prototypes[p].imposterMaterials[i];
            EXPECT_EQ(material->GetColor(FastPropertyName("_Color").index), prototypes[p].originalMaterialColors[i]);
            EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_HalfOverCutoff").index), 2.0f);
            EXPECT_TRUE(material->GetMatrix(FastPropertyName("_TerrainEngineBendTree").index).IsIdentity(1e-6f));
        }

    // The camera was left framing Pine: 2 × (width + height) behind its middle, along the view.
    Camera* camera = m_Imposter->GetCamera();
    const TreeRenderPrototype& pine = prototypes[1];
    const Vector3f forward = RotateVectorByQuat(unrolled, Vector3f{0, 0, 1});
    const Vector3f expectedPosition =
        Vector3f{0, pine.treeHeight * 0.5f, 0} - forward * (2.0f * (pine.treeWidth + pine.treeHeight));
    const Vector3f position = camera->GetGameObject()->QueryComponent<Transform>()->GetPosition();
    EXPECT_TRUE(VectorsNear(position, expectedPosition, 1e-4f));
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), pine.treeHeight * 0.5f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), pine.treeAspectRatio);

    // The main camera is current again with its target (the screen) active.
    EXPECT_EQ(m_Manager->GetCurrentCamera(), main);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);

    // With no camera current before, none is after, and the screen is the target again.
    m_Manager->SetCurrentCamera(nullptr);
    m_Imposter->InvalidateImposters();
    ASSERT_TRUE(UpdateRenders(main));
    EXPECT_EQ(m_Manager->GetCurrentCamera(), nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(TreeImposterTest, PrototypesAddedAfterTheLayoutAreNotPictured)
{
    TerrainData* data = MakeForest();
    Camera* main = MakeMainCamera();
    m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
    std::vector<TreePrototype> more(3);
    more[0].prefab = PPtr<GameObject>(MakeTree("Oak", 1.9f, 1.0f, 1, ColorRGBAf{1, 1, 1, 1}));
    more[1].prefab = more[0].prefab;
    more[2].prefab = more[0].prefab;
    data->GetDetailDatabase().SetTreePrototypes(more);
    data->GetTreeDatabase().RefreshPrototypes();
    ASSERT_TRUE(UpdateRenders(main));
    // Two cells, one sub-mesh of two passes each.
    EXPECT_EQ(Device().CountOf("DrawVBO"), 4);
}
} // namespace
