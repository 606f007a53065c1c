// The built-in transparent, cut-out, lightmapped, decal, particle and flare shaders drawn
// on each device (OpenGL on Mesa, Direct3D 9 on the reference rasteriser). A square faces
// the camera in front of an opaque backdrop, under an ambient light and a directional
// light 30 degrees off the square's normal; its textures have one texel per half, so that
// each quarter of the square shows one known texel (and, through the second UV set, which
// runs across, one known lightmap texel). Each quarter's centre is compared with the
// family's formula: lighting as the fixed-function pipeline computes it, 0.5 * ambient *
// colour + max(0, n . l) * light * colour (per pixel the same on a flat square), then the
// family's texturing and blending over the backdrop. Every row runs twice: with programs,
// and with programs disabled, when the shader falls back to its fixed-function subshader.
// Colours within 2/255.

#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

// A namespace of its own: the test files of the built-in shaders build as one unit.
namespace blended_shaders
{
using Colour = std::array<float, 4>;

// The scene's constants.
constexpr Colour kBackdrop = {0.2f, 0.4f, 0.6f, 1};
constexpr Colour kAmbient = {0.2f, 0.3f, 0.4f, 1};
constexpr Colour kLight = {0.5f, 0.4f, 0.3f, 1};
constexpr float kLightDegrees = 30;

// The square: half size 1 at depth 5 ahead of the camera, whose 60-degree view spans
// 5 * tan(30°) on each side, so it covers 64 / (2 * 2.887) ≈ 11 pixels on each side of the
// window's centre. The quarters' centres lie 5 pixels off the middle.
constexpr int kNear = kSize / 2 - 5;
constexpr int kFar = kSize / 2 + 5;

float Lambert()
{
    return std::cos(kLightDegrees * 3.14159265f / 180.0f);
}

Colour Clamp(const Colour& c)
{
    return {std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f), std::clamp(c[2], 0.0f, 1.0f),
            std::clamp(c[3], 0.0f, 1.0f)};
}

Colour operator*(const Colour& a, const Colour& b)
{
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}

Colour operator*(const Colour& a, float s)
{
    return {a[0] * s, a[1] * s, a[2] * s, a[3] * s};
}

Colour operator+(const Colour& a, const Colour& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}

Colour Grey(float v)
{
    return {v, v, v, v};
}

// a * s + b * (1 - s), channel by channel.
Colour Lerp(const Colour& b, const Colour& a, float s)
{
    return a * s + b * (1 - s);
}

// Ambient and the light on a surface of the colour: what fixed-function lighting gives at
// the vertices (saturated there), and what the ambient pass plus the pixel light's pass
// add up to when neither saturates.
Colour Lit(const Colour& colour)
{
    Colour lit = Clamp(kAmbient * colour * 0.5f + kLight * colour * Lambert());
    lit[3] = colour[3];
    return lit;
}

// The light alone, without ambient.
Colour LightOnly(const Colour& colour)
{
    return Clamp(kLight * colour * Lambert());
}

// What the material and the mesh hold for one row.
struct Surface
{
    Colour color = {1, 1, 1, 1};
    // Texels of the main texture, left and right; of the second texture (the decal, or the
    // lightmap, read across through the second UV set: bottom, then top).
    std::array<Colour, 2> main = {Colour{1, 1, 1, 1}, Colour{1, 1, 1, 1}};
    std::array<Colour, 2> second = {Colour{1, 1, 1, 1}, Colour{1, 1, 1, 1}};
    const char* secondName = nullptr;
    Colour vertexColor = {1, 1, 1, 1};
    float cutoff = -1;  // none set
};

// One quarter: the main texel of its column, the second texel of its row (by the second
// UV set, across) or of its column (by the first).
struct Quarter
{
    Colour main, secondAcross, secondAlong;
};

struct Row
{
    const char* name;
    const char* file;
    bool hasPixelPass;  // the programmable subshader lights per pixel
    Surface surface;
    std::function<Colour(const Surface&, const Quarter&)> expected;
};

// Blending the source over the backdrop.
Colour Over(const Colour& source)
{
    return Lerp(kBackdrop, source, source[3]);
}

const Surface kTranslucent = [] {
    Surface s;
    s.color = {0.9f, 0.8f, 0.7f, 0.6f};
    s.main = {Colour{0.8f, 0.6f, 1.0f, 1.0f}, Colour{1.0f, 0.5f, 0.5f, 0.5f}};
    return s;
}();

Surface Cutout(float colourAlpha, float cutoff)
{
    Surface s;
    s.color = {0.9f, 0.8f, 0.7f, colourAlpha};
    s.main = {Colour{0.8f, 0.6f, 1.0f, 0.3f}, Colour{1.0f, 0.5f, 0.5f, 0.8f}};
    s.cutoff = cutoff;
    return s;
}

const Surface kLightmapped = [] {
    Surface s;
    s.color = {0.9f, 0.8f, 0.7f, 1};
    s.main = {Colour{0.8f, 0.6f, 1.0f, 1}, Colour{1.0f, 0.5f, 0.5f, 1}};
    s.second = {Colour{0.6f, 0.8f, 1.0f, 1}, Colour{0.4f, 0.2f, 0.7f, 1}};
    s.secondName = "_LightMap";
    return s;
}();

const Surface kDecal = [] {
    Surface s;
    s.color = {0.9f, 0.8f, 0.7f, 1};
    s.main = {Colour{0.8f, 0.6f, 1.0f, 1}, Colour{1.0f, 0.5f, 0.5f, 1}};
    s.second = {Colour{0.1f, 0.9f, 0.3f, 0.25f}, Colour{0.7f, 0.2f, 0.9f, 0.75f}};
    s.secondName = "_DecalTex";
    return s;
}();

const Surface kParticle = [] {
    Surface s;
    s.vertexColor = {0.8f, 0.6f, 0.4f, 0.7f};
    s.main = {Colour{1.0f, 0.8f, 0.6f, 1.0f}, Colour{0.5f, 1.0f, 0.75f, 0.5f}};
    return s;
}();

// The particle's own colour: vertex colour times texture.
Colour Particle(const Surface& s, const Quarter& q)
{
    return s.vertexColor * q.main;
}

Colour Alpha(const Colour& c)
{
    return Grey(c[3]);
}

Colour WithAlpha(Colour c, float alpha)
{
    c[3] = alpha;
    return c;
}

// Blended over the backdrop by the colour's alpha times the texel's.
Colour Translucent(const Surface& s, const Quarter& q)
{
    return Over(Lit(s.color) * q.main);
}

// Drawn, opaque, where the colour's alpha times the texel's exceeds the cutoff.
Colour CutOut(const Surface& s, const Quarter& q)
{
    return s.color[3] * q.main[3] > s.cutoff ? WithAlpha(Lit(s.color) * q.main, 1) : kBackdrop;
}

// The lightmap (across) times colour and texture, plus the light without ambient.
Colour Lightmapped(const Surface& s, const Quarter& q)
{
    return Clamp(q.secondAcross * s.color * q.main + LightOnly(s.color) * q.main);
}

// The specular, bumped and parallax variants run with no specular colour, a flat normal
// map and a height map at mid height (no shift), so that they light as the diffuse
// shader does and the rows check what the family adds: blending, cutting, the lightmap.
const Row kRows[] = {
    {"transparent vertex-lit", "Alpha-VertexLit.shader", false, kTranslucent, Translucent},
    {"transparent diffuse", "Alpha-Diffuse.shader", true, kTranslucent, Translucent},
    {"transparent specular", "Alpha-Glossy.shader", true, kTranslucent, Translucent},
    {"transparent bumped diffuse", "Alpha-Bumped.shader", true, kTranslucent, Translucent},
    {"transparent bumped specular", "Alpha-BumpSpec.shader", true, kTranslucent, Translucent},
    {"transparent parallax diffuse", "Alpha-Parallax.shader", true, kTranslucent, Translucent},
    {"transparent parallax specular", "Alpha-ParallaxSpec.shader", true, kTranslucent, Translucent},
    {"cut-out vertex-lit", "AlphaTest-VertexLit.shader", false, Cutout(1, 0.5f), CutOut},
    {"cut-out diffuse", "AlphaTest-Diffuse.shader", true, Cutout(1, 0.5f), CutOut},
    {"cut-out diffuse, low cutoff", "AlphaTest-Diffuse.shader", true, Cutout(1, 0.2f), CutOut},
    {"cut-out diffuse, half transparent colour", "AlphaTest-Diffuse.shader", true, Cutout(0.5f, 0.35f), CutOut},
    {"cut-out specular", "AlphaTest-Glossy.shader", true, Cutout(1, 0.5f), CutOut},
    {"cut-out bumped diffuse", "AlphaTest-Bumped.shader", true, Cutout(1, 0.5f), CutOut},
    {"cut-out bumped specular", "AlphaTest-BumpSpec.shader", true, Cutout(0.5f, 0.35f), CutOut},
    {"lightmapped vertex-lit", "Lightmap-VertexLit.shader", false, kLightmapped, Lightmapped},
    {"lightmapped diffuse", "Lightmap-Diffuse.shader", true, kLightmapped, Lightmapped},
    {"lightmapped specular", "Lightmap-Glossy.shader", true, kLightmapped, Lightmapped},
    {"lightmapped bumped diffuse", "Lightmap-Bumped.shader", true, kLightmapped, Lightmapped},
    {"lightmapped bumped specular", "Lightmap-BumpSpec.shader", true, kLightmapped, Lightmapped},
    // The decal over the main texel by the decal's alpha, lit.
    {"decal", "Decal.shader", true, kDecal,
     [](const Surface& s, const Quarter& q) {
         return Lit(s.color) * Lerp(q.main, q.secondAlong, q.secondAlong[3]);
     }},
    {"particles additive", "Particle-Add.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q);
         return Clamp(kBackdrop + p * p[3]);
     }},
    {"particles additive-multiply", "Particle-AddMultiply.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q);
         return Clamp(p + kBackdrop * (1 - p[3]));
     }},
    {"particles additive (soft)", "Particle-AddSmooth.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q) * Alpha(Particle(s, q));
         return Clamp(p + kBackdrop * (Grey(1) + p * -1));
     }},
    {"particles alpha blended", "Particle-AlphaBlend.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) { return Over(Particle(s, q)); }},
    {"particles multiply", "Particle-Multiply.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q);
         return kBackdrop * Lerp(Grey(1), p, p[3]);
     }},
    {"particles multiply (double)", "Particle-MultiplyDouble.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q);
         return Clamp(kBackdrop * Lerp(Grey(0.5f), p, p[3]) * 2);
     }},
    {"particles alpha blended premultiply", "Particle-PremultiplyBlend.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) {
         const Colour p = Particle(s, q);
         return Clamp(p * s.vertexColor[3] + kBackdrop * (1 - p[3]));
     }},
    // The vertex colour is the lit surface's colour.
    {"particles vertex-lit blended", "Particle-VertexLitBlended.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) { return Over(Lit(s.vertexColor) * q.main); }},
    {"flare", "Flare.shader", false, kParticle,
     [](const Surface& s, const Quarter& q) { return Clamp(kBackdrop + Particle(s, q)); }},
};

// The scene of the lit helpers' built-in shader tests, with the blended shaders' square
// and backdrop as meshes: the mesh renderer feeds each texture unit from the vertex
// channel the shader binds to it, which is what the lightmapped shaders' second UV set
// and the particles' vertex colours need.
// Run on each device, with programs and without.
class BuiltinBlendShaderPixelTest : public BuiltinShaderPixelTest,
                                    public testing::WithParamInterface<std::tuple<PixelDevice, bool>>
{
protected:
    PixelDevice DeviceKind() const override { return std::get<0>(GetParam()); }

    void SetUp() override
    {
        BuiltinShaderPixelTest::SetUp();
        m_Settings->SetAmbientLight(ColorRGBAf{kAmbient[0], kAmbient[1], kAmbient[2], 1});
        // Shining 30 degrees off the square's normal, from the right.
        const float radians = kLightDegrees * 3.14159265f / 180.0f;
        ASSERT_NE(MakeDirectionalLight({std::sin(radians), 0, -std::cos(radians)},
                                       ColorRGBAf{kLight[0], kLight[1], kLight[2], 1}),
                  nullptr);
        MakeCamera("camera", kClearSolidColor, ColorRGBAf{0, 0, 0, 1});
        Material* backdrop = MakeMaterial("Shader \"Test/Backdrop\" { SubShader { Pass { Color (" +
                                          std::to_string(kBackdrop[0]) + ", " + std::to_string(kBackdrop[1]) + ", " +
                                          std::to_string(kBackdrop[2]) + ", 1) } } }");
        MakeMeshSquare("backdrop", 8, 6, *backdrop, Surface{});
    }

    // A material on the row's shader with the row's values.
    Material* MakeRowMaterial(const Row& row, bool programs)
    {
        Material* material = BuiltinMaterial(row.file, programs);
        const Surface& s = row.surface;
        material->SetColor(FastPropertyName("_Color").GetIndex(),
                           ColorRGBAf{s.color[0], s.color[1], s.color[2], s.color[3]});
        material->SetTexture(FastPropertyName("_MainTex").GetIndex(), MakeTexels(s.main));
        if (s.secondName != nullptr)
            material->SetTexture(FastPropertyName(s.secondName).GetIndex(), MakeTexels(s.second));
        if (s.cutoff >= 0)
            material->SetFloat(FastPropertyName("_Cutoff").GetIndex(), s.cutoff);
        material->SetColor(FastPropertyName("_SpecColor").GetIndex(), ColorRGBAf{0, 0, 0, 1});
        material->SetTexture(FastPropertyName("_BumpMap").GetIndex(),
                             MakeTexture(1, 1, [](int, int) { return ColorRGBA32{128, 128, 255, 255}; }));
        material->SetTexture(FastPropertyName("_ParallaxMap").GetIndex(),
                             MakeTexture(1, 1, [](int, int) { return ColorRGBA32{0, 0, 0, 128}; }));
        return material;
    }

    // Two texels side by side.
    Texture2D* MakeTexels(const std::array<Colour, 2>& texels)
    {
        const auto byte = [](float c) { return static_cast<std::uint8_t>(std::lround(c * 255.0f)); };
        return MakeTexture(2, 1, [&](int x, int) {
            const Colour& c = texels[static_cast<std::size_t>(x)];
            return ColorRGBA32{byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
        });
    }

    // A square mesh of the half size at the depth, facing the camera, with normals and
    // tangents, the vertex colour, the first UV set running along x and the second along y.
    void MakeMeshSquare(const char* name, float depth, float half, Material& material, const Surface& surface)
    {
        auto* mesh =
            static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(mesh->GetInstanceID());
        const Vector3f corners[] = {{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        const Vector2f along[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const Vector2f across[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const Colour& v = surface.vertexColor;
        const ColorRGBAf colour{v[0], v[1], v[2], v[3]};
        const ColorRGBAf colours[] = {colour, colour, colour, colour};
        ASSERT_TRUE(mesh->SetVertices(corners, 4));
        ASSERT_TRUE(mesh->SetNormals(normals, 4));
        const Vector4f tangent{1, 0, 0, -1};
        const Vector4f tangents[] = {tangent, tangent, tangent, tangent};
        ASSERT_TRUE(mesh->SetTangents(tangents, 4));
        ASSERT_TRUE(mesh->SetUV(along, 4));
        ASSERT_TRUE(mesh->SetUV1(across, 4));
        ASSERT_TRUE(mesh->SetColors(colours, 4));
        const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetTriangles(triangles, 6, 0, false));
        mesh->RecalculateBounds();
        GameObject& gameObject = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition({0, 0, depth});
        gameObject.QueryComponent<MeshFilter>()->SetMesh(mesh);
        auto* renderer = gameObject.QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(&material));
    }
};

TEST_P(BuiltinBlendShaderPixelTest, EachFamilyDrawsItsFormulaOverTheBackdrop)
{
    const bool programs = std::get<1>(GetParam());
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        Material* material = MakeRowMaterial(row, programs);
        ASSERT_NE(material->GetShader()->GetParsedShader(), nullptr);
        // With programs the shader lights per pixel where it has a pixel pass; without, its
        // fixed-function subshader runs.
        EXPECT_EQ(material->GetShader()->GetParsedShader()->IsPixelLit(), row.hasPixelPass && programs);
        MakeMeshSquare(row.name, 5, 1, *material, row.surface);
        RenderFrame();
        for (const int x : {kNear, kFar})
            for (const int y : {kNear, kFar})
            {
                const std::size_t column = x == kNear ? 0 : 1, line = y == kNear ? 0 : 1;
                const Quarter quarter{row.surface.main[column], row.surface.second[line], row.surface.second[column]};
                const Colour expected = row.expected(row.surface, quarter);
                EXPECT_TRUE(Near(Pixel(x, y), ToBytes(expected[0], expected[1], expected[2])))
                    << "at " << x << ", " << y;
            }
        DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(FindLoadedObjectByInstanceID(m_Objects.back())));
        m_Objects.pop_back();
    }
}

std::string ProgramsName(const testing::TestParamInfo<std::tuple<PixelDevice, bool>>& info)
{
    return std::get<1>(info.param) ? "WithPrograms" : "FixedFunctionOnly";
}
INSTANTIATE_TEST_SUITE_P(OpenGL, BuiltinBlendShaderPixelTest,
                         testing::Combine(testing::Values(PixelDevice::kOpenGL), testing::Bool()), ProgramsName);
INSTANTIATE_TEST_SUITE_P(D3D9, BuiltinBlendShaderPixelTest,
                         testing::Combine(testing::Values(PixelDevice::kD3D9Reference), testing::Bool()), ProgramsName);
} // namespace blended_shaders
