// One tree drawn by the tree renderer on both pixel devices for the camera at
// the origin (looking down +z, 60 degrees): a box of one flat colour, near enough to be a mesh
// tree, or past the billboard distance as a billboard cut from its imposter picture, either
// alone in the combined billboard mesh or in its leaf's batch mesh. The box is 0.95 times as
// wide across the view as it is deep, so its billboard (1.9 times its largest horizontal
// half-extent) is exactly as wide as the box. Each pixel is compared with the rectangle the
// box's front face or the billboard quad covers on the screen, in the box's colour (each
// channel within 2/255); pixels within a pixel of an edge are left out.

#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/TestSupport/BoxOnFloor.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Named apart from the other terrain pixel tests' helpers, which share a unity batch.
namespace TreeRendererPixelTesting
{
namespace
{
constexpr float kViewTangent = 0.57735027f;
const ColorRGBAf kTreeBackground{0.1f, 0.2f, 0.3f, 1};
const ColorRGBAf kBoxColour{0.8f, 0.4f, 0.2f, 1};
// The box: 0.5 deep (half), 0.475 across (half), 2 high from its foot; its middle 5 units
// in front of the camera, at the camera's height.
constexpr float kHalfDepth = 0.5f;
constexpr float kHalfAcross = 0.475f;
constexpr float kHeight = 2.0f;
constexpr float kDistance = 5.0f;

float ScreenX(float x, float z)
{
    return kSize * 0.5f * (1.0f + x / z / kViewTangent);
}
float ScreenY(float y, float z)
{
    return kSize * 0.5f * (1.0f + y / z / kViewTangent);
}

class TreeRendererPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void TearDown() override
    {
        m_Scene->ClearDrawOnceRenderers();
        m_Renderer.reset();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        BuiltinShaderPixelTest::TearDown();
    }

    Shader* AddShader(const std::string& text, const char* name)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text)) << name;
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    // The script mapper with the billboard shader from its file and the flat tree shaders,
    // a terrain holding one box tree on its middle, and the renderer over it.
    void MakeTree()
    {
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        std::string text, error;
        ASSERT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/TerrainShaders/Trees/BillboardTree.shader",
                                       text, error))
            << error;
        AddShader(text, "Hidden/TerrainEngine/BillboardTree");
        // The tree and its picture: the material's colour, unlit.
        const std::string flat = " { Properties { _Color (\"Main\", Color) = (1,1,1,1) } SubShader { ";
        AddShader("Shader \"Test/Flat Tree Picture\"" + flat + "Pass { Lighting Off Cull Off Color [_Color] } } }",
                  "Test/Flat Tree Picture");
        Shader* tree = AddShader("Shader \"Test/Flat Tree\"" + flat +
                                     "Tags { \"BillboardShader\" = \"Test/Flat Tree Picture\" } "
                                     "Pass { Lighting Off Cull Off Color [_Color] } } }",
                                 "Test/Flat Tree");
        Material* material = Material::CreateWithShader(tree, 0);
        m_Assets.push_back(material->GetInstanceID());
        material->SetColor(FastPropertyName("_Color").GetIndex(), kBoxColour);

        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> corners;
        std::vector<std::uint32_t> triangles;
        MakeBoxOnFloor(kHalfAcross, kHeight, kHalfDepth, corners, triangles);
        ASSERT_TRUE(mesh->SetVertices(corners.data(), 8));
        ASSERT_TRUE(mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false));
        mesh->RecalculateBounds();

        GameObject& prefab = CreateGameObject("Box tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(prefab.GetInstanceID());
        // A prefab is not part of the scene: only the tree renderer draws its mesh.
        prefab.Deactivate(0);
        prefab.QueryComponent<MeshFilter>()->SetMesh(mesh);
        auto* renderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(material));

        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(data->GetInstanceID());
        HeightFormula flatGround;
        flatGround.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
        FillHeights(*data, 33, Vector3f{64, 10, 64}, flatGround);
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        prototype.bendFactor = 0.0f;
        data->GetDetailDatabase().SetTreePrototypes({prototype});
        TreeInstance instance;
        instance.position = Vector3f{0.5f, 0.0f, 0.5f};
        data->GetDetailDatabase().GetTreeInstances() = {instance};
        data->GetTreeDatabase().RefreshTreeInstances();
        data->GetTreeDatabase().RefreshPrototypes();
        ASSERT_EQ(data->GetTreeDatabase().GetPrototypes().size(), 1u);
        ASSERT_FLOAT_EQ(data->GetTreeDatabase().GetPrototypes()[0].treeWidth, 2 * kHalfAcross);
        // The tree's foot at (0, -1, 5): its middle at the camera's height.
        m_Renderer = std::make_unique<TreeRenderer>(data->GetInstanceID(), Vector3f{-32, -kHeight / 2, kDistance - 32});
    }

    // Renders the frame and compares each pixel with the box colour inside the screen
    // rectangle [left, right] x [bottom, top] and the background outside.
    testing::AssertionResult CoversRectangle(float left, float right, float bottom, float top)
    {
        RenderFrame();
        m_Scene->ClearDrawOnceRenderers();
        const TargetImage frame;
        int covered = 0, bare = 0, wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const float cx = x + 0.5f, cy = y + 0.5f;
                const float inside = std::min({cx - left, right - cx, cy - bottom, top - cy});
                if (std::fabs(inside) <= 1.0f)
                    continue;
                const ColorRGBAf& colour = inside > 0 ? kBoxColour : kTreeBackground;
                (inside > 0 ? covered : bare)++;
                const RGB want = ToBytes(colour.r, colour.g, colour.b);
                const RGB got = frame.Pixel(x, y);
                if (!Near(got, want) && ++wrong <= 4)
                    first << " at " << x << ", " << y << ": " << Near(got, want).message() << ";";
            }
        if (covered < 40 || bare < 40)
            return testing::AssertionFailure() << "only " << covered << " covered and " << bare << " bare pixels";
        if (wrong == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << wrong << " pixels differ;" << first.str();
    }

    ScriptMapper* m_Mapper = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
};

TEST_P(TreeRendererPixelTest, ABoxTreeCoversItsRectangleAsMeshAndAsBillboardInItsColour)
{
    ASSERT_TRUE(TreeImposter::IsSupported());
    MakeTree();
    ASSERT_NE(m_Renderer->GetRoot(), nullptr);
    struct Case
    {
        const char* name;
        float billboardDistance;
        bool billboard;
        bool leafBatch;
    };
    // The leaf's bounds begin 4.5 units away, the tree stands 5 away: past 4.75 it is a
    // billboard of its own, past 4.5 its leaf is drawn whole.
    const Case cases[] = {
        {"mesh", 50.0f, false, false},
        {"billboard", 4.75f, true, false},
        {"leaf batch", 3.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera("camera", kClearSolidColor, kTreeBackground);
        m_Renderer->Render(*camera, nullptr, 0, c.billboardDistance, 100.0f, 0.0f, -1, false, 0);
        EXPECT_EQ(m_Renderer->GetMeshTrees().size(), c.billboard ? 0u : 1u);
        EXPECT_EQ(m_Renderer->GetLeafBatches().size(), c.leafBatch ? 1u : 0u);
        ASSERT_EQ(camera->GetDrawOnceRenderers().size(), 1u);
        // The mesh shows its front face, 4.5 units away; the billboard stands at the tree's
        // middle, 5 units away, as wide as the box and as high.
        const float z = c.billboard ? kDistance : kDistance - kHalfDepth;
        EXPECT_TRUE(CoversRectangle(ScreenX(-kHalfAcross, z), ScreenX(kHalfAcross, z), ScreenY(-kHeight / 2, z),
                                    ScreenY(kHeight / 2, z)));
        DestroySingleObject(camera->GetGameObject());
        m_Objects.pop_back();
    }
}
} // namespace
INSTANTIATE_PIXEL_DEVICE_SUITE(TreeRendererPixelTest);
} // namespace TreeRendererPixelTesting
