// A tree prototype's imposter picture on both pixel devices: a box-shaped
// tree with the bark shader, flat lit (ambient only), drawn by the imposter camera into its
// cell of the imposter texture along the main camera's direction without its roll. Each
// texel's orthographic ray is traced against the box: texels it hits hold the colour the
// bark's billboard shader states, _Color × min(1, ambient / 2), at alpha 1; the rest of the
// texture, the free texels around the cell included, holds the background (0.2, 0.2, 0.2, 0).
// Texels within one and a half texels of the silhouette or the cell's edges are left out.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "External/vexil/Library/properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float kImposterDegree = 0.017453292f;

// A box standing on the ground off the prefab's origin, mostly on its +x side, so that the
// billboard width measured from the origin (1.9 × 0.5) leaves the cell's left part empty.
const Vector3f kBoxLow{-0.1f, 0.0f, -0.2f};
const Vector3f kBoxHigh{0.5f, 2.0f, 0.2f};
constexpr float kBoxHeight = 2.0f;

RGB ClampedBytesOf(const ColorRGBAf& c)
{
    return ToBytes(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f));
}

// Whether the ray from origin along direction meets the box.
bool RayHitsBox(const Vector3f& origin, const Vector3f& direction)
{
    const float lows[3] = {kBoxLow.x, kBoxLow.y, kBoxLow.z};
    const float highs[3] = {kBoxHigh.x, kBoxHigh.y, kBoxHigh.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    float enter = -1.0e30f, leave = 1.0e30f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(d[axis]) < 1e-9f)
        {
            if (o[axis] < lows[axis] || o[axis] > highs[axis])
                return false;
            continue;
        }
        float a = (lows[axis] - o[axis]) / d[axis], b = (highs[axis] - o[axis]) / d[axis];
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    return enter <= leave;
}

class TreeImposterPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void SetUp() override
    {
        BuiltinShaderPixelTest::SetUp();
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }

    void TearDown() override
    {
        m_Imposter.reset();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        BuiltinShaderPixelTest::TearDown();
    }

    Shader* LoadShader(const std::string& file, const char* name)
    {
        std::string text, error;
        EXPECT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/" + file, text, error)) << error;
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text)) << file;
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    // The box as 6 faces of 4 corners, each face with its outward normal.
    Mesh* MakeBoxMesh()
    {
        const Vector3f lo = kBoxLow, hi = kBoxHigh;
        std::vector<Vector3f> vertices, normals;
        std::vector<Vector2f> uv;
        std::vector<std::uint32_t> triangles;
        const auto face = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d,
                              const Vector3f& normal) {
            const std::uint32_t first = static_cast<std::uint32_t>(vertices.size());
            for (const Vector3f& v : {a, b, c, d})
            {
                vertices.push_back(v);
                normals.push_back(normal);
                uv.push_back(Vector2f{0.5f, 0.5f});
            }
            triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        };
        face({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {0, 0, -1});
        face({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {0, 0, 1});
        face({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {-1, 0, 0});
        face({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0});
        face({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {0, 1, 0});
        face({lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {0, -1, 0});
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(mesh->GetInstanceID());
        const int count = static_cast<int>(vertices.size());
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), count));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), count));
        EXPECT_TRUE(mesh->SetUV(uv.data(), count));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false));
        return mesh;
    }

    TerrainData* MakeBoxTreeTerrain(const ColorRGBAf& tint)
    {
        LoadShader("TerrainShaders/Trees/SH-Tree Bark rendertex.shader",
                   "Hidden/TerrainEngine/Soft Occlusion Bark rendertex");
        Shader* bark = LoadShader("TerrainShaders/Trees/SH-Tree Bark.shader", "Nature/Soft Occlusion Bark");
        Material* material = Material::CreateWithShader(bark, 0);
        m_Assets.push_back(material->GetInstanceID());
        material->SetColor(FastPropertyName("_Color").index, tint);
        material->SetTexture(FastPropertyName("_MainTex").index, MakeSolidTexture(ColorRGBA32{255, 255, 255, 255}));

        GameObject& prefab = CreateGameObject("Box Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Assets.push_back(prefab.GetInstanceID());
        prefab.QueryComponent<MeshFilter>()->SetMesh(MakeBoxMesh());
        auto* renderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(material));

        auto* data = static_cast<TerrainData*>(
            CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(data->GetInstanceID());
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        data->GetDetailDatabase().SetTreePrototypes({prototype});
        data->GetTreeDatabase().RefreshPrototypes();
        return data;
    }

    ScriptMapper* m_Mapper = nullptr;
    std::unique_ptr<TreeImposter> m_Imposter;
};

TEST_P(TreeImposterPixelTest, BoxTreeIsPicturedInItsCellAlongTheMainCameraInTheBarkColour)
{
    ASSERT_TRUE(TreeImposter::IsSupported());
    const ColorRGBAf ambient{0.8f, 0.6f, 1.0f, 1};
    m_Settings->SetAmbientLight(ambient);
    // No tree light: the bark is lit by the ambient term alone, whatever its normal.
    for (int i = 0; i < 4; ++i)
        GetGlobalPropertySheet(0)->SetVector(
            FastPropertyName(("_TerrainTreeLightDirections" + std::to_string(i)).c_str()).index, Vector4f{0, 0, 0, 0});
    const ColorRGBAf tint{0.9f, 0.7f, 0.5f, 1};
    TerrainData* data = MakeBoxTreeTerrain(tint);
    const TreeRenderPrototype& prototype = data->GetTreeDatabase().GetPrototypes()[0];
    ASSERT_FLOAT_EQ(prototype.treeHeight, kBoxHeight);
    ASSERT_FLOAT_EQ(prototype.treeWidth, 1.9f * kBoxHigh.x);

    // The main camera looks down by 15 degrees, turned 30 about y and rolled 25: the picture
    // looks along it without the roll.
    Camera* main = MakeCamera("main", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
    const float pitch = 15.0f, yaw = 30.0f;
    main->GetGameObject()->QueryComponent<Transform>()->SetRotation(
        EulerToQuaternion(Vector3f{pitch, yaw, 25.0f} * kImposterDegree));
    main->ResetWorldToCameraMatrix();
    m_Imposter = std::make_unique<TreeImposter>(data->GetTreeDatabase());
    ASSERT_TRUE(m_Imposter->IsEnabled());
    m_Imposter->UpdateImposters(*main, {});

    RenderTexture* texture = m_Imposter->GetTexture();
    ASSERT_TRUE(texture->IsCreated());
    const int width = texture->GetWidth(), height = texture->GetHeight();
    // 256 × 0.475 + 1 = 122.6 rounds to 123, nearer 128 than 64.
    ASSERT_EQ(width, 128);
    // Rows from the bottom (v = 0) on both devices, and where each device samples a texel.
    RenderTexture::SetActive(texture, -1, 0);
    const std::vector<std::uint8_t> pixels = ReadPixelRect(0, 0, width, height);
    const PixelCentrePoint origin = PixelCentreOf(0, 0);
    RenderTexture::SetActive(nullptr, -1, 0);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * height * 4));

    const Quaternionf view = EulerToQuaternion(Vector3f{pitch, yaw, 0.0f} * kImposterDegree);
    const Vector3f right = RotateVectorByQuat(view, Vector3f{1, 0, 0});
    const Vector3f up = RotateVectorByQuat(view, Vector3f{0, 1, 0});
    const Vector3f forward = RotateVectorByQuat(view, Vector3f{0, 0, 1});
    const Vector3f middle{0, kBoxHeight * 0.5f, 0};
    const Rectf cell = m_Imposter->GetCells()[0];
    const float left = cell.x * static_cast<float>(width), cellWidth = cell.width * static_cast<float>(width);
    const float halfWide = 0.5f * prototype.treeWidth, halfHigh = 0.5f * kBoxHeight;
    // Whether the orthographic ray through texel point (x, y) meets the box; outside the
    // cell nothing is drawn.
    const auto covered = [&](float x, float y) {
        if (x < left || x > left + cellWidth)
            return false;
        const float u = ((x - left) / cellWidth * 2.0f - 1.0f) * halfWide;
        const float v = (y / static_cast<float>(height) * 2.0f - 1.0f) * halfHigh;
        return RayHitsBox(middle + right * u + up * v, forward);
    };
    const RGB bark = ClampedBytesOf(ColorRGBAf{tint.r * std::min(1.0f, ambient.r / 2),
                                               tint.g * std::min(1.0f, ambient.g / 2),
                                               tint.b * std::min(1.0f, ambient.b / 2), 1});
    const RGB background = ToBytes(0.2f, 0.2f, 0.2f);
    int hits = 0, misses = 0, wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float cx = static_cast<float>(x) + origin.x, cy = static_cast<float>(y) + origin.y;
            const bool centre = covered(cx, cy);
            bool certain = true;
            for (const float dx : {-1.5f, 1.5f})
                certain = certain && covered(cx + dx, cy) == centre && covered(cx, cy + dx) == centre;
            if (!certain)
                continue;
            const std::uint8_t* texel = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            const RGB want = centre ? bark : background;
            const int alpha = centre ? 255 : 0;
            (centre ? hits : misses)++;
            bool near = std::abs(texel[3] - alpha) <= kTolerance;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(texel[c] - want[c]) <= kTolerance;
            if (!near && ++wrong <= 4)
                first << " at " << x << ", " << y << ": (" << int(texel[0]) << ", " << int(texel[1]) << ", "
                      << int(texel[2]) << ", " << int(texel[3]) << ") instead of (" << want[0] << ", " << want[1]
                      << ", " << want[2] << ", " << alpha << ");";
        }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 500);
    EXPECT_EQ(wrong, 0) << first.str();
    main->GetGameObject()->QueryComponent<Transform>()->SetRotation(Quaternionf::identity);
}
INSTANTIATE_PIXEL_DEVICE_SUITE(TreeImposterPixelTest);
} // namespace
