// The built-in lit shaders drawn on OpenGL (Mesa's software rasterizer), once with GPU
// programs (base pass at the vertices, one additive pass per pixel light lit at every
// pixel) and once without (the fixed-function subshader, every light at the vertices).
// Each row lights a square in front of the camera with one directional or point light,
// without ambient light, and every pixel of the square is compared with the colour its family's
// formula gives at that point of the square:
//   diffuse      main texture * _Color * light * max(0, n . l), for a point light times
//                1 / (1 + 25 d^2 / range^2) (as a vertex light falls off), as the specular
//                term is
//   specular     + _SpecColor * light * max(0, n . h)^(_Shininess * 128), times the main
//                texture's alpha with programs (the gloss), nothing where n . l <= 0
//   bumped       n from the normal map in tangent space (programs only)
//   parallax     texture coordinates moved by (h * _Parallax - _Parallax / 2) * v.xy /
//                (v.z + 0.42), v towards the eye in tangent space (programs only)
//   detail       main texture * 2 * detail texture
//   self-illum   + main texture * the alpha of _Illum
//   reflective   + the cube map's texel for the view reflected about n * _ReflectColor *
//                the main texture's alpha (without programs in the camera's reflection
//                frame, see below)
// The square is drawn as a fine grid, so that what the fixed-function path lights at the
// vertices matches the per-pixel formula between them within the tolerance: 3/255 with
// programs, 4/255 without.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr float kPi = 3.14159265f;

int Id(const char* name)
{
    return FastPropertyName(name).index;
}

Vector3f Unit(const Vector3f& v)
{
    return v * (1.0f / std::sqrt(Dot(v, v)));
}

ColorRGBAf Scale(const ColorRGBAf& a, float s)
{
    return {a.r * s, a.g * s, a.b * s, a.a};
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

ColorRGBAf Add(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a};
}

// The material values every row shares.
const ColorRGBAf kMainColor{0.9f, 0.8f, 0.7f, 1};
const ColorRGBAf kLightColor{0.8f, 0.75f, 0.6f, 1};
const ColorRGBAf kSpecColor{0.6f, 0.55f, 0.5f, 1};
const ColorRGBAf kReflectColor{0.5f, 0.6f, 0.7f, 1};
constexpr float kShininess = 0.2f;
const ColorRGBA32 kMainTexel{200, 160, 110, 153};
// The normal map turns the normal 35 degrees about the binormal, towards the tangent.
constexpr float kTilt = 35.0f * kPi / 180.0f;
// Face colours of the cube map: +x, -x, +y, -y, +z, -z.
const ColorRGBA32 kFaces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                               {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
// The checker of the parallax rows: 16 texels a side, two colours.
constexpr int kChecker = 16;
const ColorRGBA32 kCheckerLight{230, 210, 190, 255};
const ColorRGBA32 kCheckerDark{40, 60, 90, 255};
constexpr float kParallax = 0.08f;
// The point light's range: its light falls off as the vertex lights' does,
// 1 / (1 + 25 d^2 / range^2).
constexpr float kPointRange = 6.0f;

// What a row's material holds and how its colour comes about.
struct Family
{
    bool specular = false, bumped = false, parallax = false, detail = false, illum = false, reflective = false;
    // Lit at the vertices: the normal map reaches only the reflection.
    bool unlit = false, vertexLit = false;
};

// The colour of the cube map for a direction: the face of its largest component, or
// nothing where two components are too close to tell the face.
ExpectedColor CubeTexel(const Vector3f& direction)
{
    const float c[3] = {direction.x, direction.y, direction.z};
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[axis]))
            axis = i;
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::fabs(c[i]) > 0.95f * std::fabs(c[axis]))
            return std::nullopt;
    return TexelColor(kFaces[2 * axis + (c[axis] < 0 ? 1 : 0)]);
}

// The checker's texel at texture coordinates, or nothing near a texel's edge.
ExpectedColor CheckerTexel(float u, float v)
{
    const float x = u * kChecker, y = v * kChecker;
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    if (std::min(fx, 1 - fx) < 0.12f || std::min(fy, 1 - fy) < 0.12f)
        return std::nullopt;
    const bool light = (static_cast<int>(std::floor(x)) + static_cast<int>(std::floor(y))) % 2 == 0;
    return TexelColor(light ? kCheckerLight : kCheckerDark);
}

// The row's formula at a point of the square, with programs or without.
ExpectedColor ExpectedColour(const Family& family, const SquareHit& hit, bool programs)
{
    const ColorRGBAf mainTexel = TexelColor(kMainTexel);
    Vector3f normal = hit.normal;
    // The parallax rows' normal map is flat.
    if (programs && family.bumped && !family.parallax)
    {
        const Vector3f n = DecodeNormal(EncodeNormal({std::sin(kTilt), 0, std::cos(kTilt)}));
        normal = Unit(hit.tangent * n.x + hit.binormal * n.y + hit.normal * n.z);
    }
    const Vector3f litNormal = family.vertexLit ? hit.normal : normal;
    const float distance = hit.lightDistance / kPointRange;
    const float attenuation = 1.0f / (1.0f + 25.0f * distance * distance);
    ColorRGBAf albedo = mainTexel;
    if (family.parallax)
    {
        float u = hit.u, v = hit.v;
        if (programs)
        {
            const Vector3f toEye{Dot(hit.toEye, hit.tangent), Dot(hit.toEye, hit.binormal), Dot(hit.toEye, hit.normal)};
            // The height map is white: h = 1.
            const float shift = kParallax - kParallax * 0.5f;
            u += shift * toEye.x / (toEye.z + 0.42f);
            v += shift * toEye.y / (toEye.z + 0.42f);
        }
        const ExpectedColor checker = CheckerTexel(u, v);
        if (!checker)
            return std::nullopt;
        albedo = *checker;
    }
    if (family.detail)
        albedo = Scale(Multiply(albedo, TexelColor({100, 128, 170, 255})), 2.0f);
    ColorRGBAf colour{0, 0, 0, 1};
    if (family.unlit)
        colour = Multiply(albedo, kMainColor);
    else
    {
        const float lambert = std::max(0.0f, Dot(litNormal, hit.toLight)) * attenuation;
        colour = Scale(Multiply(Multiply(albedo, kMainColor), kLightColor), lambert);
    }
    if (family.illum)
        colour = Add(colour, Scale(albedo, 0.25f));
    if (family.specular)
    {
        const float gloss = programs ? mainTexel.a : 1.0f;
        const float term = BlinnPhongTerm(litNormal, hit.toLight, hit.toEye, kShininess) * gloss * attenuation;
        colour = Add(colour, Scale(Multiply(kSpecColor, kLightColor), term));
    }
    if (family.reflective)
    {
        const Vector3f incident = hit.point;
        const Vector3f reflected = incident - normal * (2.0f * Dot(normal, incident));
        // Without programs the cube map is looked up by the reflection texture-coordinate
        // generation's eye-space vector turned by _Reflection, the camera's rotation times
        // scale (1, -1, 1). The camera is not turned and its eye space looks down -z: the
        // lookup is (x, -y, -z) of the reflected view.
        const Vector3f lookup = programs ? reflected : Vector3f{reflected.x, -reflected.y, -reflected.z};
        const ExpectedColor texel = CubeTexel(lookup);
        if (!texel)
            return std::nullopt;
        colour = Add(colour, Scale(Multiply(*texel, kReflectColor), mainTexel.a));
    }
    return colour;
}

struct Row
{
    const char* file;
    Family family;
    // Towards the light (a point light's position), and the square's turn (degrees) about
    // an axis: the reflective rows turn it about each axis so that the view reflects
    // towards each pair of faces.
    Vector3f toLight;
    float turn;
    Vector3f axis{0, 1, 0};
    bool point = false;
};

const Row kRows[] = {
    {"Normal-VertexLit.shader", {.vertexLit = true}, {0.3f, 0.4f, -1}, 0},
    {"Normal-Diffuse.shader", {}, {0.3f, 0.4f, -1}, 0},
    {"Normal-Diffuse.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, true},
    {"Normal-DiffuseFast.shader", {}, {0.3f, 0.4f, -1}, 0},
    {"Normal-DiffuseFast.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, true},
    {"Normal-Glossy.shader", {.specular = true}, {0.3f, 0.2f, -1}, 0},
    {"Normal-Bumped.shader", {.bumped = true}, {0.9f, 0.1f, -1}, 0},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.2f, -1}, 0},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, true},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {-0.5f, 0.3f, 0.6f}, 0, {0, 1, 0}, true},
    {"Normal-Parallax.shader", {.bumped = true, .parallax = true}, {0.2f, 0.1f, -1}, 50},
    {"Normal-ParallaxSpec.shader", {.specular = true, .bumped = true, .parallax = true}, {0.2f, 0.1f, -1}, 50},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {0.3f, 0.4f, -1}, 0},
    {"Illumin-VertexLit.shader", {.illum = true}, {0.3f, 0.4f, -1}, 0},
    {"Illumin-Diffuse.shader", {.illum = true}, {0.3f, 0.4f, -1}, 0},
    {"Illumin-Glossy.shader", {.specular = true, .illum = true}, {0.3f, 0.2f, -1}, 0},
    {"Illumin-Bumped.shader", {.bumped = true, .illum = true}, {0.9f, 0.1f, -1}, 0},
    {"Illumin-BumpSpec.shader", {.specular = true, .bumped = true, .illum = true}, {0.6f, 0.2f, -1}, 0},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 0},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
    {"Reflect-Diffuse.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-Bumped.shader", {.bumped = true, .reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-Bumped.shader", {.bumped = true, .reflective = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
    {"Reflect-Glossy.shader", {.specular = true, .reflective = true}, {0.3f, 0.2f, -1}, -50, {1, 0, 0}},
    {"Reflect-BumpSpec.shader", {.specular = true, .bumped = true, .reflective = true}, {0.6f, 0.2f, -1}, 50},
    {"Reflect-BumpVertexLit.shader", {.bumped = true, .reflective = true, .vertexLit = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-BumpNolight.shader", {.bumped = true, .reflective = true, .unlit = true}, {0.3f, 0.4f, -1}, 50},
};

class BuiltinLitShaderPixelTest : public BuiltinShaderPixelTest
{
protected:
    // The row's material with every property its family reads.
    Material* RowMaterial(const Row& row, bool programs)
    {
        Material* material = BuiltinMaterial(row.file, programs);
        material->SetColor(Id("_Color"), kMainColor);
        material->SetTexture(Id("_MainTex"), MakeSolidTexture(kMainTexel));
        const Family& family = row.family;
        if (family.specular)
        {
            material->SetColor(Id("_SpecColor"), kSpecColor);
            material->SetFloat(Id("_Shininess"), kShininess);
        }
        if (family.bumped)
            material->SetTexture(Id("_BumpMap"), MakeSolidTexture(EncodeNormal({std::sin(kTilt), 0, std::cos(kTilt)})));
        if (family.parallax)
        {
            // A flat normal map: the light falls as on the square itself.
            material->SetTexture(Id("_BumpMap"), MakeSolidTexture(EncodeNormal({0, 0, 1})));
            material->SetTexture(Id("_MainTex"), MakeTexture(kChecker, kChecker, [](int x, int y) {
                                     return (x + y) % 2 == 0 ? kCheckerLight : kCheckerDark;
                                 }));
            material->SetTexture(Id("_ParallaxMap"), MakeSolidTexture({255, 255, 255, 255}));
            material->SetFloat(Id("_Parallax"), kParallax);
        }
        if (family.detail)
            material->SetTexture(Id("_Detail"), MakeSolidTexture({100, 128, 170, 255}));
        if (family.illum)
            material->SetTexture(Id("_Illum"), MakeSolidTexture({255, 255, 255, 64}));
        if (family.reflective)
        {
            material->SetColor(Id("_ReflectColor"), kReflectColor);
            material->SetTexture(Id("_Cube"), MakeFaceCube(kFaces));
        }
        return material;
    }

    void RunRows(bool programs)
    {
        for (const Row& row : kRows)
        {
            SCOPED_TRACE(row.file);
            Material* material = RowMaterial(row, programs);
            MakeSquare(material, {0, 0, 1.5f}, AxisAngleToQuaternion(row.axis, row.turn * kPi / 180.0f), 1.0f);
            if (row.point)
                ASSERT_NE(MakePointLight(row.toLight, kPointRange, kLightColor), nullptr);
            else
                ASSERT_NE(MakeDirectionalLight(row.toLight, kLightColor), nullptr);
            const Family family = row.family;
            EXPECT_TRUE(RenderedSquareMatches(
                ColorRGBAf{0, 0, 0, 1}, [&](const SquareHit& hit) { return ExpectedColour(family, hit, programs); },
                programs ? 3 : 4));
            DestroyScene();
        }
    }
};

TEST_F(BuiltinLitShaderPixelTest, EachFamilyLightsItsSquareAsItsFormulaSaysWithPrograms)
{
    RunRows(true);
}

TEST_F(BuiltinLitShaderPixelTest, EachFamilyFallsBackToItsFixedFunctionColourWithoutPrograms)
{
    RunRows(false);
}
} // namespace
