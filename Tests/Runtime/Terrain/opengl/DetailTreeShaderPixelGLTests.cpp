// The terrain's detail, tree and vegetation shaders on both pixel devices (OpenGL on Mesa's
// software rasterizer, Direct3D 9 on the reference rasteriser, each through its own
// programs), each read as the data writer reads it. Meshes laid out as the detail and tree renderers
// lay them out are drawn once for the camera at the origin (looking down +z, 60 degrees),
// with the per-draw properties in a property block as the renderers fill it. Where each
// pixel should be covered, and in what colour, is worked out from the shader files'
// formulas (each channel within 2/255); pixels within a pixel of an edge are left out.

#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "External/vexil/Library/properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float kHalfViewTangent = 0.57735027f;
const ColorRGBAf kVegetationBackground{0.1f, 0.2f, 0.3f, 1};

struct ShaderFile
{
    const char* file;
    const char* name;
};
const ShaderFile kVegetationShaderFiles[] = {
    {"TerrainShaders/Details/VertexLit.shader", "Hidden/TerrainEngine/Details/Vertexlit"},
    {"TerrainShaders/Details/WavingGrass.shader", "Hidden/TerrainEngine/Details/WavingDoublePass"},
    {"TerrainShaders/Details/WavingGrassBillboard.shader", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass"},
    {"TerrainShaders/Trees/BillboardTree.shader", "Hidden/TerrainEngine/BillboardTree"},
    {"TerrainShaders/Trees/SH-Tree Bark rendertex.shader", "Hidden/TerrainEngine/Soft Occlusion Bark rendertex"},
    {"TerrainShaders/Trees/SH-Tree Bark.shader", "Nature/Soft Occlusion Bark"},
    {"TerrainShaders/Trees/SH-Tree Leaves rendertex.shader", "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex"},
    {"TerrainShaders/Trees/SH-Tree Leaves.shader", "Nature/Soft Occlusion Leaves"},
    {"TerrainShaders/Vegetation-TwoPassUnlit.shader", "Nature/Vegetation Two Pass unlit"},
};

// A world point's place on the screen, in pixels.
Vector2f ScreenPoint(const Vector3f& p)
{
    const float half = kSize * 0.5f;
    return {half + p.x / p.z / kHalfViewTangent * half, half + p.y / p.z / kHalfViewTangent * half};
}

// The signed distance, in pixels, of a screen point from the edge a-b (positive to the left).
float EdgeDistance(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::sqrt(dx * dx + dy * dy);
}

// Inside (1), outside (0) or within a pixel of an edge (-1) of the screen triangle.
int TriangleCoverage(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& p)
{
    float d[3] = {EdgeDistance(a, b, p), EdgeDistance(b, c, p), EdgeDistance(c, a, p)};
    if (EdgeDistance(a, b, c) < 0)
        for (float& e : d)
            e = -e;
    const float least = std::min({d[0], d[1], d[2]});
    if (least > 1.0f)
        return 1;
    if (least < -1.0f)
        return 0;
    return -1;
}

RGB ClampedBytes(const ColorRGBAf& c)
{
    return ToBytes(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f));
}

ColorRGBAf Modulated(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float Fraction(float x)
{
    return x - std::floor(x);
}

class DetailTreeShaderPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void TearDown() override
    {
        m_Scene->ClearDrawOnceRenderers();
        if (m_ShadersMapped)
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        BuiltinShaderPixelTest::TearDown();
    }

    Shader* LoadShader(const std::string& file)
    {
        std::string text, error;
        EXPECT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/" + file, text, error)) << error;
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        EXPECT_TRUE(shader->SetScriptText(text)) << file;
        return shader;
    }

    Material* LoadMaterial(const std::string& file)
    {
        Material* material = Material::CreateWithShader(LoadShader(file), 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    // A script mapper holding every vegetation shader under its name, as the detail and tree
    // renderers find them.
    void MapVegetationShaders()
    {
        auto* mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (const ShaderFile& row : kVegetationShaderFiles)
            mapper->GetShaders().Add(LoadShader(row.file), row.name);
        m_ShadersMapped = true;
    }

    Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<Vector2f>& uv,
                   const std::vector<Vector2f>& uv1, const std::vector<ColorRGBA32>& colours,
                   const std::vector<Vector3f>& normals, const std::vector<std::uint32_t>& indices)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(mesh->GetInstanceID());
        const int count = static_cast<int>(vertices.size());
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), count));
        EXPECT_TRUE(mesh->SetUV(uv.data(), count));
        if (!uv1.empty())
        {
            EXPECT_TRUE(mesh->SetUV1(uv1.data(), count));
        }
        if (!colours.empty())
        {
            EXPECT_TRUE(mesh->SetColors32(colours.data(), count));
        }
        if (!normals.empty())
        {
            EXPECT_TRUE(mesh->SetNormals(normals.data(), count));
        }
        EXPECT_TRUE(mesh->SetTriangles(indices.data(), static_cast<int>(indices.size()), 0, false));
        // Bounds wide enough for every displacement the shaders make.
        mesh->SetBounds(AABB{Vector3f::zero, Vector3f{20, 20, 20}});
        return mesh;
    }

    // Draws the mesh once at the translation with the material and block, and compares
    // every pixel the function decides with the rendered frame.
    testing::AssertionResult DrawnMatches(Mesh* mesh, const Vector3f& translation, Material* material,
                                          const MaterialPropertyBlock& block,
                                          const std::function<std::optional<ColorRGBAf>(int x, int y, bool& skip)>& expected)
    {
        Camera* camera = MakeCamera("camera", kClearSolidColor, kVegetationBackground);
        Matrix4x4f matrix;
        matrix.SetTranslate(translation);
        auto* renderer = new DrawOnceRenderer(matrix, mesh, PPtr<Material>(material), 0, false, false, 0);
        renderer->SetPropertyBlock(block);
        QueueDrawOnceRenderer(renderer, camera);
        return FrameMatches(expected);
    }

    // Renders one frame and compares every pixel the function decides with it.
    testing::AssertionResult FrameMatches(
        const std::function<std::optional<ColorRGBAf>(int x, int y, bool& skip)>& expected)
    {
        RenderFrame();
        m_Scene->ClearDrawOnceRenderers();
        const TargetImage frame;
        int covered = 0, bare = 0, wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                bool skip = false;
                const std::optional<ColorRGBAf> colour = expected(x, y, skip);
                if (skip)
                    continue;
                const RGB want = ClampedBytes(colour ? *colour : kVegetationBackground);
                (colour ? covered : bare)++;
                const RGB got = frame.Pixel(x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(got[c] - want[c]) <= kTolerance;
                if (!near && ++wrong <= 4)
                    first << " at " << x << ", " << y << ": (" << got[0] << ", " << got[1] << ", " << got[2]
                          << ") instead of (" << want[0] << ", " << want[1] << ", " << want[2] << ");";
            }
        if (covered < 40 || bare < 40)
            return testing::AssertionFailure() << "only " << covered << " covered and " << bare << " bare pixels";
        if (wrong == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << wrong << " pixels differ;" << first.str();
    }

    bool m_ShadersMapped = false;
};

// The wind's bend: a turn by the angle (degrees) from axis `from` towards axis `to`.
Matrix4x4f Bend(int from, int to, float degrees)
{
    const float angle = degrees * 0.017453292f;
    Matrix4x4f bend;
    bend.SetIdentity();
    bend.Get(from, from) = std::cos(angle);
    bend.Get(from, to) = -std::sin(angle);
    bend.Get(to, from) = std::sin(angle);
    bend.Get(to, to) = std::cos(angle);
    return bend;
}

// Where the device samples pixel (x, y), in window coordinates.
Vector2f PixelCentre(int x, int y)
{
    const PixelCentrePoint centre = PixelCentreOf(x, y);
    return {centre.x, centre.y};
}

// The unit vector through the pixel's sample point (z = 1).
Vector3f PixelRay(int x, int y)
{
    const float half = kSize * 0.5f;
    const Vector2f c = PixelCentre(x, y);
    return {(c.x - half) / half * kHalfViewTangent, (c.y - half) / half * kHalfViewTangent, 1.0f};
}
} // namespace

// Every pass of every program compiles on the device: one that did not would be dropped
// with a logged error.
TEST_P(DetailTreeShaderPixelTest, EveryShaderCompilesAndRunsOnTheDevice)
{
    CapturedOutput output;
    for (const ShaderFile& row : kVegetationShaderFiles)
    {
        SCOPED_TRACE(row.file);
        Shader* shader = LoadShader(row.file);
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_EQ(shader->GetDeclaredName(), row.name);
    }
    const std::string log = output.Text();
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
}

// A grass quad of the billboard mode, its four vertices at one point with their corner
// offsets, spans the camera's right and up; its top corners are moved by the wave at the
// time given, each by its own phase along the ground; drawn in twice the texture times
// the vertex colour.
TEST_P(DetailTreeShaderPixelTest, BillboardGrassFacesTheCameraAndItsTopSwaysWithTheWave)
{
    Material* material = LoadMaterial("TerrainShaders/Details/WavingGrassBillboard.shader");
    const ColorRGBA32 texel{200, 220, 180, 255}, vertexColour{120, 150, 90, 0};
    material->SetTexture(FastPropertyName("_MainTex").index, MakeSolidTexture(texel));
    material->SetFloat(FastPropertyName("_Cutoff").index, 0.375f);
    const Vector3f terrain{0.5f, 0, 0}, p{-0.5f, -0.6f, 4};
    const float w = 1.2f, h = 1.0f;
    const std::vector<Vector2f> corners{{-w / 2, 0}, {-w / 2, h}, {w / 2, h}, {w / 2, 0}};
    Mesh* mesh = MakeMesh({p, p, p, p}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, corners,
                          {vertexColour, vertexColour, vertexColour, vertexColour}, {}, {0, 1, 2, 3, 2, 0});
    // The wave: time 0.92, speed 0.5 * 0.4, amount 1 * 6, distance 10.
    const Vector4f wave{0.92f, 0.2f, 6.0f, 100.0f};
    MaterialPropertyBlock block;
    block.AddFloat(FastPropertyName("_maxDistanceSqr").index, 100.0f);
    block.AddVector(FastPropertyName("_CameraPosition").index, Vector4f{-terrain.x, -terrain.y, -terrain.z, 1});
    block.AddVector(FastPropertyName("_WaveAndDistance").index, wave);
    block.AddColor(FastPropertyName("_WavingTint").index, ColorRGBAf{1, 1, 1, 1});
    block.AddVector(FastPropertyName("_CameraRight").index, Vector4f{1, 0, 0, 0});
    block.AddVector(FastPropertyName("_CameraUp").index, Vector4f{0, 1, 0, 0});

    // The placed and swayed corners, in world space.
    Vector2f screen[4];
    float sway[4];
    for (int i = 0; i < 4; ++i)
    {
        Vector3f v = p + Vector3f{corners[i].x, corners[i].y, 0};
        const float f = Fraction(wave.x + (v.x + v.z) * wave.y);
        sway[i] = (4 * f * (1 - f) - 0.5f) * wave.z * 0.1f * corners[i].y;
        v.x += sway[i];
        v.z += sway[i];
        screen[i] = ScreenPoint(v + terrain);
    }
    // The two top corners sway apart by more than a pixel's worth.
    EXPECT_GT(std::fabs(sway[1] - sway[2]), 0.1f);
    const ColorRGBAf colour = Modulated(TexelColor(texel), TexelColor(vertexColour));
    const ColorRGBAf doubled{2 * colour.r, 2 * colour.g, 2 * colour.b, 1};
    EXPECT_TRUE(DrawnMatches(mesh, terrain, material, block, [&](int x, int y, bool& skip) -> std::optional<ColorRGBAf> {
        const Vector2f c = PixelCentre(x, y);
        const int first = TriangleCoverage(screen[0], screen[1], screen[2], c);
        const int second = TriangleCoverage(screen[3], screen[2], screen[0], c);
        if (first == 1 || second == 1)
            return doubled;
        if (first == 0 && second == 0)
            return std::nullopt;
        skip = true;
        return std::nullopt;
    }));
}

// A far tree's billboard: its corners along the imposter camera's right and up, the cell
// of the imposter texture across it, the tree's colour times the picture, cut where the
// picture's alpha is not above 0.5.
TEST_P(DetailTreeShaderPixelTest, TreeBillboardsFaceTheImposterCameraAndCutThePictureAtHalf)
{
    Material* material = LoadMaterial("TerrainShaders/Trees/BillboardTree.shader");
    // Four columns: the cell is the middle two, the left one opaque, the right one empty.
    const ColorRGBA32 outside{255, 0, 0, 255}, opaque{180, 200, 120, 255}, empty{0, 255, 0, 0};
    Texture2D* imposter = MakeTexture(4, 1, [&](int x, int) { return x == 1 ? opaque : x == 2 ? empty : outside; });
    material->SetTexture(FastPropertyName("_MainTex").index, imposter);
    const Vector3f centre{0.3f, -0.2f, 5};
    const float hw = 0.9f, hh = 1.1f, cellX = 0.25f, cellW = 0.5f;
    const ColorRGBA32 tree{230, 200, 180, 255};
    Mesh* mesh = MakeMesh({centre, centre, centre, centre}, {{cellX, 0}, {cellX + cellW, 0}, {cellX, 1}, {cellX + cellW, 1}},
                          {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}}, {tree, tree, tree, tree}, {},
                          {0, 1, 2, 2, 1, 3});
    // The imposter camera turned 30 degrees about y.
    const Vector3f right{0.8660254f, 0, -0.5f}, up{0, 1, 0};
    MaterialPropertyBlock block;
    block.AddVector(FastPropertyName("_TreeBillboardCameraRight").index, Vector4f{right.x, right.y, right.z, 0});
    block.AddVector(FastPropertyName("_TreeBillboardCameraUp").index, Vector4f{up.x, up.y, up.z, 0});
    block.AddVector(FastPropertyName("_TreeBillboardCameraPos").index, Vector4f{0, 0, 0, 1});
    block.AddVector(FastPropertyName("_TreeBillboardDistances").index, Vector4f{10000, 0, 0, 0});

    const Vector3f normal = CrossProduct(right, up);
    const ColorRGBAf shown = Modulated(TexelColor(opaque), TexelColor(tree));
    EXPECT_TRUE(DrawnMatches(mesh, Vector3f::zero, material, block, [&](int x, int y, bool& skip) -> std::optional<ColorRGBAf> {
        // Where the pixel's ray meets the billboard's plane, in its right and up units.
        const Vector3f ray = PixelRay(x, y);
        const Vector3f hit = ray * (Dot(centre, normal) / Dot(ray, normal));
        const float a = Dot(hit - centre, right) / hw, b = Dot(hit - centre, up) / hh;
        // A pixel is about 0.02 of the billboard's half sizes here.
        const float margin = 0.06f;
        if (std::fabs(a) > 1 + margin || std::fabs(b) > 1 + margin)
            return std::nullopt;
        if (std::fabs(a) > 1 - margin || std::fabs(b) > 1 - margin || std::fabs(a) < margin)
        {
            skip = true;
            return std::nullopt;
        }
        // Left of the middle: the opaque column; right of it: the empty one.
        return a < 0 ? std::optional<ColorRGBAf>(shown) : std::nullopt;
    }));
}

namespace
{
// A square of half size 1 facing the camera 4 units ahead, its texture's left half opaque
// and its right half faint (alpha 0.2), its vertex colours given.
struct FacingSquare
{
    static constexpr float kDepth = 4;
    static constexpr float kFaintAlpha = 51 / 255.0f;
    const Vector3f corners[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    const Vector2f uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const ColorRGBA32 opaque{200, 150, 100, 255}, faint{90, 210, 160, 51};
};

// The primary colour interpolated across the square's two triangles (0, 1, 2) and
// (0, 2, 3) at a screen point, or nothing within a pixel of an edge or outside.
std::optional<ColorRGBAf> Interpolated(const Vector2f (&screen)[4], const ColorRGBAf (&colours)[4], const Vector2f& p,
                                       bool& outside)
{
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    outside = true;
    for (const auto& t : triangles)
    {
        const Vector2f& a = screen[t[0]];
        const Vector2f& b = screen[t[1]];
        const Vector2f& c = screen[t[2]];
        const int coverage = TriangleCoverage(a, b, c, p);
        if (coverage != 0)
            outside = false;
        if (coverage != 1)
            continue;
        const float area = EdgeDistance(a, b, c) * std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        const float wa = EdgeDistance(b, c, p) * std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y)) / area;
        const float wb = EdgeDistance(c, a, p) * std::sqrt((a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y)) / area;
        const float wc = 1 - wa - wb;
        const ColorRGBAf& ca = colours[t[0]];
        const ColorRGBAf& cb = colours[t[1]];
        const ColorRGBAf& cc = colours[t[2]];
        return ColorRGBAf{wa * ca.r + wb * cb.r + wc * cc.r, wa * ca.g + wb * cb.g + wc * cc.g,
                          wa * ca.b + wb * cb.b + wc * cc.b, wa * ca.a + wb * cb.a + wc * cc.a};
    }
    return std::nullopt;
}

ColorRGBAf Over(const ColorRGBAf& colour, float alpha, const ColorRGBAf& behind)
{
    return {colour.r * alpha + behind.r * (1 - alpha), colour.g * alpha + behind.g * (1 - alpha),
            colour.b * alpha + behind.b * (1 - alpha), 1};
}

// The square drawn for the tests below: its corners as placed in the object's space
// (scaled or bent as the shader does), and its texture's halves.
class FacingSquareTest : public DetailTreeShaderPixelTest
{
protected:
    // The square's mesh with the vertex colours, when given, and normals facing the camera.
    Mesh* MakeSquareMesh(const ColorRGBA32* vertexColours)
    {
        const Vector3f facing{0, 0, -1};
        return MakeMesh({std::begin(m_Square.corners), std::end(m_Square.corners)},
                        {std::begin(m_Square.uv), std::end(m_Square.uv)}, {},
                        vertexColours != nullptr ? std::vector<ColorRGBA32>(vertexColours, vertexColours + 4)
                                                 : std::vector<ColorRGBA32>{},
                        {facing, facing, facing, facing}, {0, 1, 2, 0, 2, 3});
    }

    // The material's texture: the left half opaque, the right half faint.
    void SetHalvesTexture(Material& material)
    {
        material.SetTexture(FastPropertyName("_MainTex").index,
                            MakeTexture(2, 1, [&](int x, int) { return x == 0 ? m_Square.opaque : m_Square.faint; }));
    }

    // Draws the square at the position and compares each pixel inside it, more than a
    // pixel from its edges and from the line between the texture's halves, with the
    // colour the function gives for its half and its primary colour (interpolated from
    // the corners'); outside it, the background.
    testing::AssertionResult SquareMatches(
        Mesh* mesh, const Vector3f& position, Material* material, const MaterialPropertyBlock& block,
        const Vector3f (&placed)[4], const ColorRGBAf (&primary)[4],
        const std::function<std::optional<ColorRGBAf>(bool left, const ColorRGBAf& primary)>& colour)
    {
        Vector2f screen[4];
        for (int i = 0; i < 4; ++i)
            screen[i] = ScreenPoint(placed[i] + position);
        const Vector2f bottomMiddle{(screen[0].x + screen[3].x) / 2, (screen[0].y + screen[3].y) / 2};
        const Vector2f topMiddle{(screen[1].x + screen[2].x) / 2, (screen[1].y + screen[2].y) / 2};
        return DrawnMatches(mesh, position, material, block, [&](int x, int y, bool& skip) -> std::optional<ColorRGBAf> {
            const Vector2f p = PixelCentre(x, y);
            bool outside = false;
            const std::optional<ColorRGBAf> lit = Interpolated(screen, primary, p, outside);
            if (outside)
                return std::nullopt;
            const float side = EdgeDistance(bottomMiddle, topMiddle, p);
            if (!lit || std::fabs(side) < 1.0f)
            {
                skip = true;
                return std::nullopt;
            }
            return colour(side > 0, *lit);
        });
    }

    // The tree lights' directions as the tree renderer sets them: the first one given (or
    // none), the others unset (zero).
    static void SetTreeLightDirections(const Vector3f* first)
    {
        for (int i = 0; i < 4; ++i)
            GetGlobalPropertySheet(0)->SetVector(
                FastPropertyName(("_TerrainTreeLightDirections" + std::to_string(i)).c_str()).index,
                i == 0 && first != nullptr ? Vector4f{first->x, first->y, first->z, 0} : Vector4f{0, 0, 0, 0});
    }

    // A mesh tree's block in the tree renderer's order: bend, colour, cutoff, scale.
    static MaterialPropertyBlock TreeBlock(const Matrix4x4f& bend, const ColorRGBAf& colour, float cutoff,
                                           const Vector4f& scale)
    {
        MaterialPropertyBlock block;
        block.AddMatrix(FastPropertyName("_TerrainEngineBendTree").index, bend);
        block.AddColor(FastPropertyName("_Color").index, colour);
        block.AddFloat(FastPropertyName("_Cutoff").index, cutoff);
        block.AddVector(FastPropertyName("_Scale").index, scale);
        return block;
    }

    // The square's corners scaled and then bent, as the tree shaders place them.
    void PlaceTreeCorners(const Matrix4x4f& bend, const Vector4f& scale, Vector3f (&placed)[4]) const
    {
        for (int i = 0; i < 4; ++i)
            placed[i] = bend.MultiplyPoint3(Vector3f{m_Square.corners[i].x * scale.x, m_Square.corners[i].y * scale.y,
                                                     m_Square.corners[i].z * scale.z});
    }

    const FacingSquare m_Square;
    const Vector3f m_Position{0, 0, FacingSquare::kDepth};
    static constexpr ColorRGBAf kWhite[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
};
} // namespace

// Grass meshes: the texture doubled times the vertex colour, tinted by _WavingTint where
// the wave's crest is (at the top, whose colour alpha weights the wave); the texture's
// faint half is left by the cut-out pass and blended over the background by the second.
// The wave's amount is 0 here, so the square keeps its shape while the tint follows w.
TEST_P(FacingSquareTest, WavingGrassIsTintedAtTheCrestAndBlendsItsSoftEdges)
{
    Material* material = LoadMaterial("TerrainShaders/Details/WavingGrass.shader");
    SetHalvesTexture(*material);
    material->SetFloat(FastPropertyName("_Cutoff").index, 0.375f);
    // Foot colours (wave weight 0) and top colours (weight 1), as a grass quad's are.
    const ColorRGBA32 vertexColours[4] = {{100, 110, 90, 0}, {120, 100, 80, 255}, {110, 120, 70, 255}, {90, 100, 100, 0}};
    Mesh* mesh = MakeSquareMesh(vertexColours);
    const Vector4f wave{0.37f, 0.3f, 0.0f, 400.0f};
    const ColorRGBAf tint{0.7f, 0.6f, 0.5f, 0};
    MaterialPropertyBlock block;
    block.AddFloat(FastPropertyName("_maxDistanceSqr").index, 400.0f);
    block.AddVector(FastPropertyName("_CameraPosition").index, Vector4f{0, 0, -FacingSquare::kDepth, 1});
    block.AddVector(FastPropertyName("_WaveAndDistance").index, wave);
    block.AddColor(FastPropertyName("_WavingTint").index, tint);
    block.AddVector(FastPropertyName("_CameraRight").index, Vector4f{1, 0, 0, 0});
    block.AddVector(FastPropertyName("_CameraUp").index, Vector4f{0, 1, 0, 0});

    ColorRGBAf primary[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& v = m_Square.corners[i];
        const float f = Fraction(wave.x + (v.x + v.z) * wave.y);
        const float mix = 4 * f * (1 - f) * (vertexColours[i].a / 255.0f);
        const ColorRGBAf c = TexelColor(vertexColours[i]);
        primary[i] = {c.r * (1 + (tint.r - 1) * mix), c.g * (1 + (tint.g - 1) * mix), c.b * (1 + (tint.b - 1) * mix), 1};
    }
    EXPECT_TRUE(SquareMatches(mesh, m_Position, material, block, m_Square.corners, primary,
                              [&](bool left, const ColorRGBAf& lit) -> std::optional<ColorRGBAf> {
                                  const ColorRGBAf texel = TexelColor(left ? m_Square.opaque : m_Square.faint);
                                  const ColorRGBAf colour{std::min(1.0f, 2 * texel.r * lit.r),
                                                          std::min(1.0f, 2 * texel.g * lit.g),
                                                          std::min(1.0f, 2 * texel.b * lit.b), 1};
                                  return left ? colour : Over(colour, FacingSquare::kFaintAlpha, kVegetationBackground);
                              }));
}

// Unlit plants: the texture times _Color, opaque above the cutoff, blended below it.
TEST_P(FacingSquareTest, UnlitVegetationIsOpaqueAboveTheCutoffAndBlendedBelow)
{
    Material* material = LoadMaterial("TerrainShaders/Vegetation-TwoPassUnlit.shader");
    SetHalvesTexture(*material);
    const ColorRGBAf colour{0.9f, 0.7f, 0.8f, 1};
    material->SetColor(FastPropertyName("_Color").index, colour);
    EXPECT_TRUE(SquareMatches(MakeSquareMesh(nullptr), m_Position, material, MaterialPropertyBlock(), m_Square.corners,
                              kWhite, [&](bool left, const ColorRGBAf&) -> std::optional<ColorRGBAf> {
                                  const ColorRGBAf drawn =
                                      Modulated(TexelColor(left ? m_Square.opaque : m_Square.faint), colour);
                                  return left ? drawn : Over(drawn, FacingSquare::kFaintAlpha, kVegetationBackground);
                              }));
}

// Lit squares under the scene's ambient light alone: the detail meshes' vertex-lit shader
// (twice the texture times the vertex colour times half the ambient, the texture's alpha
// cut at the cutoff) and the leaves' imposter variant, whose alpha is the texture's times
// _HalfOverCutoff, cut at 0.5: the faint half (alpha 0.2) shows with a cutoff of 0.15 and
// is cut with one of 0.25.
TEST_P(FacingSquareTest, LitSquaresTakeHalfTheAmbientAndCutWhereTheirFormulaSays)
{
    const ColorRGBAf ambient{0.9f, 0.7f, 0.5f, 1};
    m_Settings->SetAmbientLight(ambient);
    SetTreeLightDirections(nullptr);
    const ColorRGBA32 vertexColour{230, 200, 170, 0};
    const ColorRGBA32 vertexColours[4] = {vertexColour, vertexColour, vertexColour, vertexColour};
    Mesh* mesh = MakeSquareMesh(vertexColours);
    const ColorRGBAf halfAmbient{ambient.r / 2, ambient.g / 2, ambient.b / 2, 1};
    const struct
    {
        const char* file;
        const char* cutoffName;
        float cutoff;
        bool faintShown;
    } rows[] = {
        {"TerrainShaders/Details/VertexLit.shader", "_Cutoff", 0.375f, false},
        {"TerrainShaders/Trees/SH-Tree Leaves rendertex.shader", "_HalfOverCutoff", 0.5f / 0.15f, true},
        {"TerrainShaders/Trees/SH-Tree Leaves rendertex.shader", "_HalfOverCutoff", 0.5f / 0.25f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.file) + " " + row.cutoffName + " " + std::to_string(row.cutoff));
        const bool detail = std::string(row.file).find("Details") != std::string::npos;
        Material* material = LoadMaterial(row.file);
        SetHalvesTexture(*material);
        material->SetFloat(FastPropertyName(row.cutoffName).index, row.cutoff);
        EXPECT_TRUE(SquareMatches(mesh, m_Position, material, MaterialPropertyBlock(), m_Square.corners, kWhite,
                                  [&](bool left, const ColorRGBAf&) -> std::optional<ColorRGBAf> {
                                      if (!left && !row.faintShown)
                                          return std::nullopt;
                                      const ColorRGBAf texel = TexelColor(left ? m_Square.opaque : m_Square.faint);
                                      if (!detail)
                                          return Modulated(texel, halfAmbient);
                                      const ColorRGBAf lit = Modulated(TexelColor(vertexColour), halfAmbient);
                                      return ColorRGBAf{2 * texel.r * lit.r, 2 * texel.g * lit.g, 2 * texel.b * lit.b, 1};
                                  }));
        DestroyScene();
    }
}

// Bark under a directional light whose direction the tree renderer gave as the first tree
// light direction: the texture times _Color times half the ambient plus the light's
// colour times the cosine between the bent normal and that direction. The bend turns the
// square (and its normal) about x, so the cosine is the bent normal's, not the mesh's.
TEST_P(FacingSquareTest, BarkIsLitAlongTheTreeLightDirectionsWithItsBentNormal)
{
    const ColorRGBAf ambient{0.4f, 0.3f, 0.5f, 1};
    m_Settings->SetAmbientLight(ambient);
    const Vector3f toLight = NormalizeVector3(Vector3f{0.2f, 0.5f, -1});
    const ColorRGBAf lightColour{0.6f, 0.5f, 0.4f, 1};
    ASSERT_NE(MakeDirectionalLight(toLight, lightColour), nullptr);
    SetTreeLightDirections(&toLight);
    const ColorRGBA32 bark{180, 140, 100, 255};
    Material* material = LoadMaterial("TerrainShaders/Trees/SH-Tree Bark.shader");
    material->SetTexture(FastPropertyName("_MainTex").index, MakeSolidTexture(bark));
    // The wind's bend: 25 degrees about x, which tips the square's normal down.
    const Matrix4x4f bend = Bend(1, 2, 25.0f);
    const ColorRGBAf tint{0.9f, 1.0f, 0.8f, 1};
    const Vector4f scale{1.2f, 0.9f, 1.2f, 1};
    const MaterialPropertyBlock block = TreeBlock(bend, tint, 0.7f, scale);
    Vector3f placed[4];
    PlaceTreeCorners(bend, scale, placed);
    const Vector3f facing{0, 0, -1};
    const Vector3f normal = bend.MultiplyPoint3(facing);  // a turn only: no translation to leave out
    const float cosine = std::max(0.0f, Dot(normal, toLight));
    EXPECT_GT(std::fabs(cosine - std::max(0.0f, Dot(facing, toLight))), 0.05f);
    const ColorRGBAf light{std::min(1.0f, ambient.r / 2 + lightColour.r * cosine),
                           std::min(1.0f, ambient.g / 2 + lightColour.g * cosine),
                           std::min(1.0f, ambient.b / 2 + lightColour.b * cosine), 1};
    const ColorRGBAf expected = Modulated(Modulated(TexelColor(bark), tint), light);
    EXPECT_TRUE(SquareMatches(MakeSquareMesh(nullptr), Vector3f{0.1f, 0.2f, FacingSquare::kDepth}, material, block,
                              placed, kWhite,
                              [&](bool, const ColorRGBAf&) -> std::optional<ColorRGBAf> { return expected; }));
}

// A tree's leaves: the square scaled by _Scale about the mesh's origin and bent by
// _TerrainEngineBendTree, its texture times _Color times half the ambient light, cut
// where the texture's alpha is not above the cutoff the tree renderer sets (0.525: the
// left half's alpha 0.3 is cut, the right half's 0.9 is not).
TEST_P(FacingSquareTest, LeavesAreScaledBentLitAndCutAtTheRenderersCutoff)
{
    const ColorRGBAf ambient{0.8f, 0.6f, 0.9f, 1};
    m_Settings->SetAmbientLight(ambient);
    SetTreeLightDirections(nullptr);
    Material* material = LoadMaterial("TerrainShaders/Trees/SH-Tree Leaves.shader");
    const ColorRGBA32 faint{250, 40, 40, 77}, solid{160, 220, 120, 230};
    material->SetTexture(FastPropertyName("_MainTex").index,
                         MakeTexture(2, 1, [&](int x, int) { return x == 0 ? faint : solid; }));
    const Vector3f position{0.2f, -0.9f, 4};
    const Vector4f scale{0.75f, 0.8f, 0.75f, 1};
    // The wind's bend: 12 degrees about z.
    const Matrix4x4f bend = Bend(0, 1, 12.0f);
    const ColorRGBAf tint{0.9f, 0.8f, 1.0f, 1};
    const MaterialPropertyBlock block = TreeBlock(bend, tint, 0.525f, scale);
    Vector3f placed[4];
    PlaceTreeCorners(bend, scale, placed);
    const ColorRGBAf lit =
        Modulated(Modulated(TexelColor(solid), tint), ColorRGBAf{ambient.r / 2, ambient.g / 2, ambient.b / 2, 1});
    EXPECT_TRUE(SquareMatches(MakeSquareMesh(nullptr), position, material, block, placed, kWhite,
                              [&](bool left, const ColorRGBAf&) -> std::optional<ColorRGBAf> {
                                  if (left)
                                      return std::nullopt;
                                  return lit;
                              }));
}

// Without vertex programs: the camera-facing grass has no subshader (the detail renderer
// then leaves its render mode out), and grass meshes draw still and untinted, twice the
// texture times the vertex colour, cut at the cutoff.
TEST_P(FacingSquareTest, WithoutVertexProgramsGrassMeshesDrawStillAndBillboardGrassIsUnsupported)
{
    {
        std::string text, error;
        ASSERT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/TerrainShaders/Details/WavingGrassBillboard.shader",
                                       text, error))
            << error;
        GraphicsCaps& caps = gGraphicsCaps;
        const GraphicsCaps saved = caps;
        caps.hasVertexPrograms = caps.hasFragmentPrograms = caps.hasGLSL = false;
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(shader->GetInstanceID());
        shader->SetScriptText(text);
        caps = saved;
        EXPECT_FALSE(shader->IsSupported());
    }
    Material* material = BuiltinMaterial("TerrainShaders/Details/WavingGrass.shader", false);
    EXPECT_TRUE(material->GetShader()->IsSupported());
    SetHalvesTexture(*material);
    material->SetFloat(FastPropertyName("_Cutoff").index, 0.375f);
    const ColorRGBA32 vertexColours[4] = {{100, 110, 90, 0}, {120, 100, 80, 255}, {110, 120, 70, 255}, {90, 100, 100, 0}};
    ColorRGBAf primary[4];
    for (int i = 0; i < 4; ++i)
        primary[i] = TexelColor(vertexColours[i]);
    // The block as the detail renderer fills it, with a wave that would move the top.
    MaterialPropertyBlock block;
    block.AddVector(FastPropertyName("_WaveAndDistance").index, Vector4f{0.37f, 0.3f, 6.0f, 400.0f});
    block.AddColor(FastPropertyName("_WavingTint").index, ColorRGBAf{0.2f, 0.2f, 0.2f, 0});
    EXPECT_TRUE(SquareMatches(MakeSquareMesh(vertexColours), m_Position, material, block, m_Square.corners, primary,
                              [&](bool left, const ColorRGBAf& lit) -> std::optional<ColorRGBAf> {
                                  if (!left)
                                      return std::nullopt;
                                  const ColorRGBAf texel = TexelColor(m_Square.opaque);
                                  return ColorRGBAf{std::min(1.0f, 2 * texel.r * lit.r),
                                                    std::min(1.0f, 2 * texel.g * lit.g),
                                                    std::min(1.0f, 2 * texel.b * lit.b), 1};
                              }));
}

// A terrain with one billboard grass detail, drawn through the detail renderer for the camera
// at the origin: its quad, read back from the patch mesh the renderer generated, covers the
// rectangle its corner offsets span along the camera's right (+x) and up (+y), in twice the
// atlas texel times the interpolated vertex colour (no wave amount, a white tint, full
// distance fade).
TEST_P(DetailTreeShaderPixelTest, DetailRendererDrawsBillboardGrassWhereItsCornersSpan)
{
    MapVegetationShaders();
    auto* data = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(data->GetInstanceID());
    HeightFormula flat;
    flat.terms = {{HeightTerm::kPlane, 0.0f, 0.0f, 0.0f, 1.0f}};
    FillHeights(*data, 33, Vector3f{2, 1, 2}, flat);
    DetailDatabase& db = data->GetDetailDatabase();
    db.SetDetailResolution(32);
    db.SetWavingGrass(0.5f, 0.0f, 0.5f, ColorRGBAf{1, 1, 1, 1});
    const ColorRGBA32 texel{200, 180, 120, 255};
    DetailPrototype prototype;
    prototype.prototypeTexture = PPtr<Texture2D>(MakeSolidTexture(texel));
    prototype.renderMode = 0;
    prototype.minWidth = prototype.maxWidth = 1.0f;
    prototype.minHeight = prototype.maxHeight = 0.8f;
    db.SetDetailPrototypes({prototype});
    const int one = 1;
    db.SetLayers(16, 16, 1, 1, 0, &one);

    const Vector3f position{-1.0f, -0.7f, 3.0f};
    auto renderer = std::make_unique<DetailRenderer>(data->GetInstanceID(), position);
    Camera* camera = MakeCamera("camera", kClearSolidColor, kVegetationBackground);
    renderer->Render(*camera, nullptr, 0, 100.0f, false, 0);
    ASSERT_EQ(renderer->GetCache(0).size(), 1u);
    const Mesh* mesh = renderer->GetCache(0).begin()->second.mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->m_UV1.size(), 4u);
    ASSERT_EQ(mesh->m_Colors.size(), 4u);
    ASSERT_EQ(camera->GetDrawOnceRenderers().size(), 1u);

    // The corners, placed along right and up and moved by the terrain's position.
    Vector2f screen[4];
    for (std::size_t i = 0; i < 4; ++i)
    {
        const Vector3f v = mesh->m_Vertices[i] + position + Vector3f{mesh->m_UV1[i].x, mesh->m_UV1[i].y, 0};
        screen[i] = ScreenPoint(v);
    }
    std::vector<std::uint32_t> triangles;
    mesh->GetTriangles(triangles);
    ASSERT_EQ(triangles.size(), 6u);
    // The vertex colours (darker at the foot) run linearly across each triangle: the quad
    // faces the camera at one depth, so screen-space and perspective interpolation agree.
    const auto shade = [&](const std::uint32_t* corner, const Vector2f& c) {
        const Vector2f& a = screen[corner[0]];
        const Vector2f& b = screen[corner[1]];
        const Vector2f& d = screen[corner[2]];
        const float area = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
        const float wb = ((c.x - a.x) * (d.y - a.y) - (d.x - a.x) * (c.y - a.y)) / area;
        const float wd = ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / area;
        const float wa = 1.0f - wb - wd;
        const ColorRGBAf ca = TexelColor(mesh->m_Colors[corner[0]]);
        const ColorRGBAf cb = TexelColor(mesh->m_Colors[corner[1]]);
        const ColorRGBAf cd = TexelColor(mesh->m_Colors[corner[2]]);
        const ColorRGBAf vertex{wa * ca.r + wb * cb.r + wd * cd.r, wa * ca.g + wb * cb.g + wd * cd.g,
                                wa * ca.b + wb * cb.b + wd * cd.b, 1};
        const ColorRGBAf colour = Modulated(TexelColor(texel), vertex);
        return ColorRGBAf{2 * colour.r, 2 * colour.g, 2 * colour.b, 1};
    };
    // The foot and the top differ, so the interpolation is seen.
    EXPECT_NE(mesh->m_Colors[triangles[0]].r, mesh->m_Colors[triangles[1]].r);
    EXPECT_TRUE(FrameMatches([&](int x, int y, bool& skip) -> std::optional<ColorRGBAf> {
        const Vector2f c = PixelCentre(x, y);
        const int first = TriangleCoverage(screen[triangles[0]], screen[triangles[1]], screen[triangles[2]], c);
        const int second = TriangleCoverage(screen[triangles[3]], screen[triangles[4]], screen[triangles[5]], c);
        if (first == 1)
            return shade(&triangles[0], c);
        if (second == 1)
            return shade(&triangles[3], c);
        if (first == 0 && second == 0)
            return std::nullopt;
        skip = true;
        return std::nullopt;
    }));
    m_Scene->ClearDrawOnceRenderers();
}

namespace
{
// The placement generator's draws for one cell: reseeded from the patch, slot and cell,
// each draw the next value of the 32-bit linear congruence scaled to 0..1.
struct CellDraws
{
    explicit CellDraws(std::uint32_t seed) : state(seed) {}
    float Next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<float>((state >> 16) & 0x7FFFu) / 32767.0f;
    }
    std::uint32_t state;
};

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

std::uint8_t ColourByte(float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
} // namespace

// A terrain with one vertex-lit mesh detail, drawn through the detail renderer under the
// scene's ambient light alone. The prototype is an upright quad (both windings) whose
// bottom and top vertex colours differ; the instance lands where the cell's first two
// draws put it, turned about y by the third, scaled by the width and height the noise
// picks, and coloured between the dry and healthy colours by that noise (lit by 0.5 × 2
// without a lightmap). Each covered pixel shows twice the atlas texel times the prototype's
// vertex colour times the instance colour times half the ambient.
TEST_P(DetailTreeShaderPixelTest, DetailRendererDrawsAMeshDetailInPrototypeTimesInstanceColour)
{
    MapVegetationShaders();
    const ColorRGBAf ambient{0.9f, 0.8f, 0.7f, 1};
    m_Settings->SetAmbientLight(ambient);

    // The prototype: a unit quad standing in x-y on its bottom edge, facing -z.
    const ColorRGBA32 bottom{250, 200, 150, 255}, top{170, 255, 220, 255};
    const std::vector<Vector3f> corners{{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    const Vector3f facing{0, 0, -1};
    Mesh* quad = MakeMesh(corners, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}, {bottom, top, top, bottom},
                          {facing, facing, facing, facing}, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
    const ColorRGBA32 texel{230, 210, 190, 255};
    Material* prefabMaterial = LoadMaterial("TerrainShaders/Details/VertexLit.shader");
    prefabMaterial->SetTexture(FastPropertyName("_MainTex").index, MakeSolidTexture(texel));
    GameObject& prefab = CreateGameObject("rock", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(prefab.GetInstanceID());
    prefab.QueryComponent<MeshFilter>()->SetMesh(quad);
    auto* prefabRenderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
    prefabRenderer->SetMaterialCount(1);
    prefabRenderer->SetMaterial(0, PPtr<Material>(prefabMaterial));
    // A prefab is not part of the scene the camera draws.
    prefab.Deactivate(0);

    auto* data = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(data->GetInstanceID());
    const Vector3f size{4, 2, 4};
    const float groundFraction = 0.25f;
    HeightFormula flat;
    flat.terms = {{HeightTerm::kPlane, groundFraction, 0.0f, 0.0f, 1.0f}};
    FillHeights(*data, 33, size, flat);
    DetailDatabase& db = data->GetDetailDatabase();
    db.SetDetailResolution(32);
    ASSERT_EQ(db.GetPatchCount(), 4);
    DetailPrototype prototype;
    prototype.prototype = PPtr<GameObject>(&prefab);
    prototype.usePrototypeMesh = 1;
    prototype.renderMode = 1;
    prototype.minWidth = 1.4f;
    prototype.maxWidth = 1.8f;
    prototype.minHeight = 1.0f;
    prototype.maxHeight = 1.3f;
    prototype.noiseSpread = 2.7f;
    prototype.healthyColor = {0.35f, 0.95f, 0.25f, 1};
    prototype.dryColor = {0.95f, 0.6f, 0.15f, 1};
    db.SetDetailPrototypes({prototype});

    // One instance in a cell of patch (2, 2), chosen so that the quad is turned less than
    // about 45 degrees from the camera and the noise is well away from the middle (so the
    // two colours' order shows).
    const int N = 4, S = 8, px = 2, py = 2;
    const float cell = 1.0f / (N * S);
    int cx = -1, cy = -1;
    float xn = 0, zn = 0, angle = 0, t = 0;
    for (int y = 0; y < S && cx < 0; ++y)
        for (int x = 0; x < S && cx < 0; ++x)
        {
            // Slot 0: the patch holds the one layer.
            CellDraws draws(static_cast<std::uint32_t>((px * N + py) * 1013 + (0 * S + y) * S + x));
            xn = static_cast<float>(px) / N + x * cell + draws.Next() * cell;
            zn = static_cast<float>(py) / N + y * cell + draws.Next() * cell;
            angle = draws.Next() * 6.283185f;
            t = (PerlinNoise(size.x * xn * prototype.noiseSpread, size.z * zn * prototype.noiseSpread) + 0.69f) / 1.483f;
            if (std::fabs(std::cos(angle)) > 0.7f && std::fabs(t - 0.5f) > 0.15f)
            {
                cx = x;
                cy = y;
            }
        }
    ASSERT_GE(cx, 0);
    const int one = 1;
    db.SetLayers(px * S + cx, py * S + cy, 1, 1, 0, &one);

    // Where the instance stands, in world space, and its corners.
    const Vector3f terrainPosition{-2.0f, -1.2f, 1.5f};
    const float ground = static_cast<float>(QuantiseHeight(groundFraction)) / 32766.0f * size.y;
    const Vector3f foot = terrainPosition + Vector3f{size.x * xn, ground, size.z * zn};
    const float width = Lerp(prototype.minWidth, prototype.maxWidth, t);
    const float height = Lerp(prototype.minHeight, prototype.maxHeight, t);
    Vector3f world[4];
    Vector2f screen[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f scaled{corners[i].x * width, corners[i].y * height, corners[i].z * width};
        // A turn by the angle about y.
        const Vector3f turned{std::cos(angle) * scaled.x + std::sin(angle) * scaled.z, scaled.y,
                              -std::sin(angle) * scaled.x + std::cos(angle) * scaled.z};
        world[i] = foot + turned;
        screen[i] = ScreenPoint(world[i]);
    }

    // The instance colour: dry to healthy by the noise, lit by 0.5 × 2, in bytes, alpha 0;
    // each vertex takes the prototype's colour times it (per channel, / 255).
    const auto instanceColour = [&](float noise) {
        return ColorRGBA32{ColourByte(Lerp(prototype.dryColor.r, prototype.healthyColor.r, noise)),
                           ColourByte(Lerp(prototype.dryColor.g, prototype.healthyColor.g, noise)),
                           ColourByte(Lerp(prototype.dryColor.b, prototype.healthyColor.b, noise)), 0};
    };
    const auto vertexColour = [](const ColorRGBA32& mesh, const ColorRGBA32& instance) {
        return ColorRGBAf{static_cast<float>(mesh.r * instance.r / 255) / 255.0f,
                          static_cast<float>(mesh.g * instance.g / 255) / 255.0f,
                          static_cast<float>(mesh.b * instance.b / 255) / 255.0f, 1};
    };
    const auto drawn = [&](const ColorRGBAf& vertex) {
        const ColorRGBAf lit{std::min(1.0f, vertex.r * ambient.r / 2), std::min(1.0f, vertex.g * ambient.g / 2),
                             std::min(1.0f, vertex.b * ambient.b / 2), 1};
        const ColorRGBAf colour = Modulated(TexelColor(texel), lit);
        return ColorRGBAf{2 * colour.r, 2 * colour.g, 2 * colour.b, 1};
    };
    const ColorRGBA32 instance = instanceColour(t);
    const ColorRGBAf bottomColour = vertexColour(bottom, instance), topColour = vertexColour(top, instance);
    // Had the noise picked the colours the other way round, the foot would look different.
    const RGB swapped = ClampedBytes(drawn(vertexColour(bottom, instanceColour(1 - t))));
    const RGB right = ClampedBytes(drawn(bottomColour));
    EXPECT_GT(std::max({std::abs(swapped[0] - right[0]), std::abs(swapped[1] - right[1]),
                        std::abs(swapped[2] - right[2])}),
              3 * kTolerance);

    auto renderer = std::make_unique<DetailRenderer>(data->GetInstanceID(), terrainPosition);
    Camera* camera = MakeCamera("camera", kClearSolidColor, kVegetationBackground);
    renderer->Render(*camera, nullptr, 0, 100.0f, false, 0);
    ASSERT_EQ(renderer->GetCache(1).size(), 1u);
    ASSERT_NE(renderer->GetCache(1).begin()->second.mesh, nullptr);
    ASSERT_EQ(camera->GetDrawOnceRenderers().size(), 1u);

    // The colour runs from the bottom edge to the top one: the hit point's height along
    // the ray through the pixel tells how far.
    const Vector3f normal = CrossProduct(world[1] - world[0], world[3] - world[0]);
    EXPECT_TRUE(FrameMatches([&](int x, int y, bool& skip) -> std::optional<ColorRGBAf> {
        const Vector2f c = PixelCentre(x, y);
        const int first = TriangleCoverage(screen[0], screen[1], screen[2], c);
        const int second = TriangleCoverage(screen[0], screen[2], screen[3], c);
        if (first != 1 && second != 1)
        {
            if (first != 0 || second != 0)
                skip = true;
            return std::nullopt;
        }
        const Vector3f ray = PixelRay(x, y);
        const Vector3f hit = ray * (Dot(normal, world[0]) / Dot(normal, ray));
        const float up = (hit.y - world[0].y) / (world[1].y - world[0].y);
        return drawn(ColorRGBAf{Lerp(bottomColour.r, topColour.r, up), Lerp(bottomColour.g, topColour.g, up),
                                Lerp(bottomColour.b, topColour.b, up), 1});
    }));
    m_Scene->ClearDrawOnceRenderers();
}
INSTANTIATE_PIXEL_DEVICE_SUITE(DetailTreeShaderPixelTest);
INSTANTIATE_PIXEL_DEVICE_SUITE(FacingSquareTest);
