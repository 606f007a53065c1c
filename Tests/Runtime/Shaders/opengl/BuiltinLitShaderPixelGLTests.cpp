// The built-in lit shaders drawn on OpenGL (Mesa's software rasterizer), once with GPU
// programs (base pass at the vertices, one additive pass per pixel light lit at every
// pixel) and once without (the fixed-function subshader, every light at the vertices).
// Each row lights a square in front of the camera with one directional, point or spot
// light, without ambient light, and every pixel of the square is compared with the colour its
// family's formula gives at that point of the square:
//   diffuse      main texture * _Color * light * max(0, n . l) * the light's attenuation, as
//                the specular term is
//   specular     + _SpecColor * light * max(0, n . h)^(_Shininess * 128), times the main
//                texture's alpha with programs (the gloss), nothing where n . l <= 0
//   bumped       n from the normal map in tangent space (programs only)
//   parallax     texture coordinates moved by (h * _Parallax - _Parallax / 2) * v.xy /
//                (v.z + 0.42), v towards the eye in tangent space (programs only)
//   detail       main texture * 2 * detail texture
//   decal        the decal texture over the main texture by the decal's alpha
//   self-illum   + main texture * the alpha of _Illum
//   reflective   + the cube map's texel for the view reflected about n (the face a
//                skybox of that cube map shows in that direction) * _ReflectColor * the
//                main texture's alpha
// The light's attenuation: 1 for a directional light; for a point light that of the vertex
// lights, 1 / (1 + 25 d^2 / range^2); for a spot light lit per pixel the cookie's alpha where
// the light's projection puts the point (0.5 + 0.5 * cot(angle / 2) * (x, y) / z in light
// space) times the falloff ramp's alpha at z / range (1 - z / range in 63 steps, 0 behind the
// light, filtered); for a spot light at the vertices (no cookie there) the vertex lights'
// attenuation times the cone's factor, which follows each device's fixed-function rule (a
// the angle off its axis): on OpenGL cos(a)^(18 - angle / 10) inside the cone (half the spot
// angle), nothing outside it; on Direct3D 9 1 within a quarter of the spot angle, nothing
// beyond half of it, rising linearly in cos(a) between the two. Lit per pixel, a directional light's cookie
// multiplies by its alpha at 0.5 + 0.5 * (x, y) / spot angle in light space, a point light's
// cube cookie by the alpha of the face its light-space direction points to; at the vertices
// cookies do nothing.
// The square is drawn as a fine grid mesh with tangents, so that what the fixed-function path lights at the
// vertices matches the per-pixel formula between them within the tolerance: 3/255 with
// programs, 4/255 without.
// With fog on (always exponential squared), the colour at eye depth z (the distance from the
// eye along the view) is f * colour + (1 - f) * the fog colour, f = exp(-(density * z)^2):
// the base pass fades towards the fog colour, each additive pass (light, reflection)
// towards black, so that the passes add up to the fogged colour. The fog rows turn the
// square so that its depth, and with it f, changes across it.

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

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
const ColorRGBA32 kDecalTexel{40, 200, 90, 102};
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
// The point light's range.
constexpr float kPointRange = 6.0f;
// The spot rows' light: aimed at the square's centre, its cone wide enough that its edge
// crosses the square.
const Vector3f kSquareCentre{0, 0, 1.5f};
constexpr float kSpotRange = 5.0f;
constexpr float kSpotAngle = 50.0f;
// The spot rows' cookie: clear outside a disc of 7 texels' radius about its middle, inside
// it four quadrants of different alpha.
constexpr int kCookie = 16;
constexpr float kCookieRadius = 7.0f;
const std::uint8_t kCookieQuadrants[4] = {255, 190, 120, 220};

ColorRGBA32 CookieTexel(int x, int y)
{
    const float dx = x + 0.5f - kCookie / 2, dy = y + 0.5f - kCookie / 2;
    if (dx * dx + dy * dy > kCookieRadius * kCookieRadius)
        return {255, 255, 255, 0};
    return {255, 255, 255, kCookieQuadrants[(x < kCookie / 2 ? 0 : 1) + (y < kCookie / 2 ? 0 : 2)]};
}

// The spot falloff ramp's texel x of 64: 255 - x / 63 * 255 truncated, 0 at x = 0.
float RampTexel(int x)
{
    x = std::clamp(x, 0, 63);
    return x == 0 ? 0.0f : static_cast<float>(255 - static_cast<int>(static_cast<float>(x) / 63.0f * 255.0f)) / 255.0f;
}

// The point light's cube cookie: one alpha per face (+x, -x, +y, -y, +z, -z).
const std::uint8_t kCookieFaces[6] = {255, 200, 150, 100, 230, 60};
// The directional light's cookie spans its spot angle (world units) about the light's origin.
constexpr float kDirectionalCookieSize = 2.0f;

enum class Lamp
{
    Directional,
    Point,
    Spot,
    DirectionalCookie,
    PointCookie
};

// The cookie's alpha at texture coordinates (point filtered, clamped), or nothing near a
// texel's edge.
std::optional<float> CookieAlpha(float u, float v)
{
    const float coordinates[2] = {u, v};
    int texel[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const float x = coordinates[i] * kCookie;
        if (std::fabs(x - std::round(x)) < 0.15f && x > -1.0f && x < kCookie + 1.0f)
            return std::nullopt;
        texel[i] = std::clamp(static_cast<int>(std::floor(x)), 0, kCookie - 1);
    }
    return CookieTexel(texel[0], texel[1]).a / 255.0f;
}

// The cube cookie's alpha for a light-space direction, or nothing where two components are
// too close to tell the face.
std::optional<float> CubeCookieAlpha(const Vector3f& direction)
{
    const float c[3] = {direction.x, direction.y, direction.z};
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[axis]))
            axis = i;
    for (int i = 0; i < 3; ++i)
        if (i != axis && std::fabs(c[i]) > 0.95f * std::fabs(c[axis]))
            return std::nullopt;
    return kCookieFaces[2 * axis + (c[axis] < 0 ? 1 : 0)] / 255.0f;
}

// What a row's material holds and how its colour comes about.
struct Family
{
    bool specular = false, bumped = false, parallax = false, detail = false, illum = false, reflective = false,
         decal = false;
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
// The spot light's attenuation at a point, or nothing near the edge of a cookie's texel (where
// the sampled texel is not certain) or of the vertex lights' cone (which the vertices light
// on one side or the other).
std::optional<float> SpotAttenuation(const Vector3f& position, const SquareHit& hit, bool programs)
{
    const Vector3f axis = Unit(kSquareCentre - position);
    if (!programs)
    {
        const float cosine = std::clamp(-Dot(hit.toLight, axis), -1.0f, 1.0f);
        const float degrees = std::acos(cosine) * 180.0f / kPi;
        const float distance = hit.lightDistance / kSpotRange;
        const float falloff = 1.0f / (1.0f + 25.0f * distance * distance);
        // Where the cone's factor bends, the vertices light on one side or the other.
        const bool direct3D = IsD3D9PixelDevice();
        if (std::fabs(degrees - kSpotAngle * 0.5f) < 2.5f || (direct3D && std::fabs(degrees - kSpotAngle * 0.25f) < 2.5f))
            return std::nullopt;
        if (degrees > kSpotAngle * 0.5f)
            return 0.0f;
        if (direct3D)
        {
            const float outer = std::cos(kSpotAngle * 0.5f * kPi / 180.0f);
            const float inner = std::cos(kSpotAngle * 0.25f * kPi / 180.0f);
            return std::clamp((cosine - outer) / (inner - outer), 0.0f, 1.0f) * falloff;
        }
        return std::pow(cosine, 18.0f - kSpotAngle * 0.1f) * falloff;
    }
    const Vector3f local =
        RotateVectorByQuat(Conjugate(FromToRotation(Vector3f{0, 0, 1}, axis)), hit.point - position);
    const float cotangent = 1.0f / std::tan(kSpotAngle * 0.5f * kPi / 180.0f);
    const float coordinates[2] = {0.5f + 0.5f * cotangent * local.x / local.z,
                                  0.5f + 0.5f * cotangent * local.y / local.z};
    const std::optional<float> cookie = CookieAlpha(coordinates[0], coordinates[1]);
    if (!cookie)
        return std::nullopt;
    const float s = local.z / kSpotRange * 64.0f - 0.5f;
    const int below = static_cast<int>(std::floor(s));
    const float blend = s - static_cast<float>(below);
    return *cookie * (RampTexel(below) * (1.0f - blend) + RampTexel(below + 1) * blend);
}

// The light's attenuation at a point of the square (see the top of the file).
std::optional<float> Attenuation(Lamp lamp, const Vector3f& position, const SquareHit& hit, bool programs)
{
    const float distance = hit.lightDistance / kPointRange;
    const float falloff = 1.0f / (1.0f + 25.0f * distance * distance);
    switch (lamp)
    {
    case Lamp::Point:
        return falloff;
    case Lamp::PointCookie: {
        if (!programs)
            return falloff;
        const std::optional<float> cookie = CubeCookieAlpha(hit.point - position);
        return cookie ? std::optional<float>(*cookie * falloff) : std::nullopt;
    }
    case Lamp::Spot:
        return SpotAttenuation(position, hit, programs);
    case Lamp::DirectionalCookie: {
        if (!programs)
            return 1.0f;
        // The light sits at the origin, turned from +z to shine away from `position`.
        const Vector3f local = RotateVectorByQuat(Conjugate(FromToRotation(Vector3f{0, 0, 1}, -Unit(position))), hit.point);
        return CookieAlpha(0.5f + 0.5f * local.x / kDirectionalCookieSize,
                           0.5f + 0.5f * local.y / kDirectionalCookieSize);
    }
    default:
        return 1.0f;
    }
}

ExpectedColor ExpectedColour(const Family& family, Lamp lamp, const Vector3f& lightPosition, const SquareHit& hit,
                             bool programs)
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
    const std::optional<float> lightAttenuation = Attenuation(lamp, lightPosition, hit, programs);
    if (!lightAttenuation)
        return std::nullopt;
    const float attenuation = *lightAttenuation;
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
    if (family.decal)
    {
        const ColorRGBAf decal = TexelColor(kDecalTexel);
        albedo = Add(Scale(albedo, 1 - decal.a), Scale(decal, decal.a));
    }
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
        // With programs and without, the face the skybox shows in the reflected direction:
        // without programs the eye-space reflection is turned back into the world by
        // _Reflection. The rows turn the square so that the view reflects towards +x, -x,
        // +y, -y and -z.
        const ExpectedColor texel = CubeTexel(reflected);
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
    // Towards the light (a point or spot light's position), and the square's turn (degrees)
    // about an axis: the reflective rows turn it about each axis so that the view reflects
    // towards each pair of faces.
    Vector3f toLight;
    float turn;
    Vector3f axis{0, 1, 0};
    Lamp lamp = Lamp::Directional;
};

const Row kRows[] = {
    {"Normal-VertexLit.shader", {.vertexLit = true}, {0.3f, 0.4f, -1}, 0},
    {"Normal-Diffuse.shader", {}, {0.3f, 0.4f, -1}, 0},
    {"Normal-Diffuse.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::Point},
    {"Normal-DiffuseFast.shader", {}, {0.3f, 0.4f, -1}, 0},
    {"Normal-DiffuseFast.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::Point},
    {"Normal-Glossy.shader", {.specular = true}, {0.3f, 0.2f, -1}, 0},
    {"Normal-Diffuse.shader", {}, {0.5f, 0.3f, -0.6f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-Glossy.shader", {.specular = true}, {-0.4f, 0.5f, -0.5f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.5f, -0.3f, -0.4f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {-0.5f, -0.4f, -0.6f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-Parallax.shader", {.bumped = true, .parallax = true}, {0.5f, 0.3f, -0.6f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-Diffuse.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::PointCookie},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::PointCookie},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {-0.5f, 0.3f, 0.6f}, 0, {0, 1, 0}, Lamp::PointCookie},
    {"Normal-Diffuse.shader", {}, {0.3f, 0.4f, -1}, 0, {0, 1, 0}, Lamp::DirectionalCookie},
    {"Normal-DiffuseFast.shader", {}, {0.5f, 0.3f, -0.6f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Normal-DiffuseFast.shader", {}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::PointCookie},
    {"Normal-DiffuseFast.shader", {}, {0.3f, 0.4f, -1}, 0, {0, 1, 0}, Lamp::DirectionalCookie},
    {"Normal-Glossy.shader", {.specular = true}, {0.3f, 0.2f, -1}, 0, {0, 1, 0}, Lamp::DirectionalCookie},
    {"Normal-Parallax.shader", {.bumped = true, .parallax = true}, {0.2f, 0.1f, -1}, 0, {0, 1, 0}, Lamp::DirectionalCookie},
    {"Normal-Bumped.shader", {.bumped = true}, {0.9f, 0.1f, -1}, 0},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.2f, -1}, 0},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::Point},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {-0.5f, 0.3f, 0.6f}, 0, {0, 1, 0}, Lamp::Point},
    {"Normal-Parallax.shader", {.bumped = true, .parallax = true}, {0.2f, 0.1f, -1}, 50},
    {"Normal-ParallaxSpec.shader", {.specular = true, .bumped = true, .parallax = true}, {0.2f, 0.1f, -1}, 50},
    {"Normal-DiffuseDetail.shader", {.detail = true}, {0.3f, 0.4f, -1}, 0},
    {"Decal.shader", {.decal = true}, {0.3f, 0.4f, -1}, 0},
    {"Decal.shader", {.decal = true}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::Point},
    {"Decal.shader", {.decal = true}, {0.5f, 0.3f, -0.6f}, 0, {0, 1, 0}, Lamp::Spot},
    {"Decal.shader", {.decal = true}, {0.6f, 0.5f, 0.4f}, 0, {0, 1, 0}, Lamp::PointCookie},
    {"Decal.shader", {.decal = true}, {0.3f, 0.4f, -1}, 0, {0, 1, 0}, Lamp::DirectionalCookie},
    {"Illumin-VertexLit.shader", {.illum = true}, {0.3f, 0.4f, -1}, 0},
    {"Illumin-Diffuse.shader", {.illum = true}, {0.3f, 0.4f, -1}, 0},
    {"Illumin-Glossy.shader", {.specular = true, .illum = true}, {0.3f, 0.2f, -1}, 0},
    {"Illumin-Bumped.shader", {.bumped = true, .illum = true}, {0.9f, 0.1f, -1}, 0},
    {"Illumin-BumpSpec.shader", {.specular = true, .bumped = true, .illum = true}, {0.6f, 0.2f, -1}, 0},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 0},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
    {"Reflect-VertexLit.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50, {1, 0, 0}},
    {"Reflect-Diffuse.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-Bumped.shader", {.bumped = true, .reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-Bumped.shader", {.bumped = true, .reflective = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
    {"Reflect-Glossy.shader", {.specular = true, .reflective = true}, {0.3f, 0.2f, -1}, -50, {1, 0, 0}},
    {"Reflect-BumpSpec.shader", {.specular = true, .bumped = true, .reflective = true}, {0.6f, 0.2f, -1}, 50},
    {"Reflect-BumpVertexLit.shader", {.bumped = true, .reflective = true, .vertexLit = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-BumpNolight.shader", {.bumped = true, .reflective = true, .unlit = true}, {0.3f, 0.4f, -1}, 50},
};

// Rows drawn with fog: directional and point lights, diffuse and bumped specular, a pixel
// pass lit at the vertices (the fast diffuse), a base pass of its own colour
// (self-illumination) and both reflection passes.
const Row kFogRows[] = {
    {"Normal-Diffuse.shader", {}, {0.3f, 0.4f, -1}, 50},
    {"Normal-Diffuse.shader", {}, {0.6f, 0.5f, 0.4f}, 50, {0, 1, 0}, Lamp::Point},
    {"Normal-DiffuseFast.shader", {}, {0.6f, 0.5f, 0.4f}, 50, {0, 1, 0}, Lamp::Point},
    {"Normal-Glossy.shader", {.specular = true}, {-0.4f, 0.5f, -0.5f}, -40, {1, 0, 0}, Lamp::Spot},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.2f, -1}, 50},
    {"Normal-BumpSpec.shader", {.specular = true, .bumped = true}, {0.6f, 0.5f, 0.4f}, 50, {0, 1, 0}, Lamp::Point},
    {"Illumin-Diffuse.shader", {.illum = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
    {"Reflect-Diffuse.shader", {.reflective = true}, {0.3f, 0.4f, -1}, 50},
    {"Reflect-Bumped.shader", {.bumped = true, .reflective = true}, {0.3f, 0.4f, -1}, -50, {1, 0, 0}},
};

// The fog of the fog rows: dense enough that f runs from about 0.9 to 0.4 over the turned
// square.
constexpr float kFogDensity = 0.4f;
const ColorRGBAf kFogColor{0.3f, 0.5f, 0.7f, 1};

ExpectedColor Fogged(const ExpectedColor& colour, const SquareHit& hit)
{
    if (!colour)
        return std::nullopt;
    // The camera looks down +z from the origin: the eye depth is the point's z.
    const float x = kFogDensity * hit.point.z;
    const float f = std::exp(-x * x);
    return Add(Scale(*colour, f), Scale(kFogColor, 1 - f));
}

class BuiltinLitShaderPixelTest : public OnPixelDevices<BuiltinShaderPixelTest>
{
protected:
    void SetUp() override
    {
        BuiltinShaderPixelTest::SetUp();
        // A 32-pixel picture: every formula's features span several pixels at that size.
        m_ViewSize = 32;
    }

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
        if (family.decal)
            material->SetTexture(Id("_DecalTex"), MakeSolidTexture(kDecalTexel));
        if (family.illum)
            material->SetTexture(Id("_Illum"), MakeSolidTexture({255, 255, 255, 64}));
        if (family.reflective)
        {
            material->SetColor(Id("_ReflectColor"), kReflectColor);
            material->SetTexture(Id("_Cube"), MakeFaceCube(kFaces));
        }
        return material;
    }

    // The spot rows' cookie, clamped at its edges.
    Texture2D* Cookie()
    {
        Texture2D* cookie = MakeTexture(kCookie, kCookie, CookieTexel);
        cookie->SetWrapMode(1);
        return cookie;
    }

    // The point light's cube cookie, one alpha per face.
    Cubemap* CubeCookie()
    {
        ColorRGBA32 faces[6];
        for (int face = 0; face < 6; ++face)
            faces[face] = {255, 255, 255, kCookieFaces[face]};
        return MakeFaceCube(faces);
    }

    // Draws each row and compares its square with its formula, fogged when `fog` is set.
    template <std::size_t Count>
    void RunRows(const Row (&rows)[Count], bool programs, bool fog = false)
    {
        if (fog)
        {
            m_Settings->SetFogColor(kFogColor);
            m_Settings->SetFogDensity(kFogDensity);
            m_Settings->SetFog(true);
        }
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.file << ", lamp " << static_cast<int>(row.lamp) << ", light at "
                                            << row.toLight.x << ", " << row.toLight.y << ", " << row.toLight.z);
            Material* material = RowMaterial(row, programs);
            MakeMeshSquare(material, kSquareCentre, AxisAngleToQuaternion(row.axis, row.turn * kPi / 180.0f), 1.0f);
            if (row.lamp == Lamp::Spot)
                ASSERT_NE(MakeSpotLight(row.toLight, kSquareCentre - row.toLight, kSpotRange, kSpotAngle,
                                        Cookie(), kLightColor),
                          nullptr);
            else if (row.lamp == Lamp::Point || row.lamp == Lamp::PointCookie)
            {
                Light* light = MakePointLight(row.toLight, kPointRange, kLightColor);
                ASSERT_NE(light, nullptr);
                if (row.lamp == Lamp::PointCookie)
                    light->SetCookie(CubeCookie());
            }
            else
            {
                Light* light = MakeDirectionalLight(row.toLight, kLightColor);
                ASSERT_NE(light, nullptr);
                if (row.lamp == Lamp::DirectionalCookie)
                {
                    light->SetCookie(Cookie());
                    light->SetSpotAngle(kDirectionalCookieSize);
                }
            }
            const Family family = row.family;
            EXPECT_TRUE(RenderedSquareMatches(
                ColorRGBAf{0, 0, 0, 1},
                [&](const SquareHit& hit) {
                    const ExpectedColor colour = ExpectedColour(family, row.lamp, row.toLight, hit, programs);
                    return fog ? Fogged(colour, hit) : colour;
                },
                programs ? 3 : 4));
            DestroyScene();
        }
    }
};

TEST_P(BuiltinLitShaderPixelTest, EachFamilyLightsItsSquareAsItsFormulaSaysWithPrograms)
{
    RunRows(kRows, true);
}

TEST_P(BuiltinLitShaderPixelTest, EachFamilyFallsBackToItsFixedFunctionColourWithoutPrograms)
{
    RunRows(kRows, false);
}

TEST_P(BuiltinLitShaderPixelTest, FogFadesEveryPassOfEachFamilyByItsDepthWithPrograms)
{
    RunRows(kFogRows, true, true);
}

TEST_P(BuiltinLitShaderPixelTest, FogFadesEachFamilyByItsDepthWithoutPrograms)
{
    RunRows(kFogRows, false, true);
}

// A texture property left at its default "white" samples the built-in white texture: the
// built-in textures are bound by name among the shader system's global textures, where
// materials look their defaults up.
TEST_P(BuiltinLitShaderPixelTest, ATexturePropertyLeftAtItsWhiteDefaultSamplesWhite)
{
    Material* material = MakeMaterial("Shader \"Test/WhiteDefault\" { Properties { _MainTex (\"Base\", 2D) = "
                                      "\"white\" {} } SubShader { Pass { SetTexture [_MainTex] { Combine texture } } } }");
    MakeMeshSquare(material, kSquareCentre, Quaternionf::identity, 1.0f);
    EXPECT_TRUE(RenderedSquareMatches(ColorRGBAf{0, 0, 0, 1},
                                      [](const SquareHit&) { return ExpectedColor(ColorRGBAf{1, 1, 1, 1}); }, 0));
}

// The fragment program each family's pixel-light pass picks for a light and shadow keyword,
// as the render loop leaves them enabled: an unshadowed point light takes the program of an
// unshadowed directional light (not the shadowed point variant, which its light keyword
// alone would match), and on the shadow-receiving family a shadowed point light still
// takes the shadowed one.
TEST_P(BuiltinLitShaderPixelTest, UnshadowedLightsOfEveryTypeShareTheUnshadowedFragmentProgram)
{
    const int cube = GetShaderKeywordIndex("SHADOWS_CUBE");
    const int touched[] = {GetShaderKeywordIndex("DIRECTIONAL"), GetShaderKeywordIndex("POINT"),
                           GetShaderKeywordIndex("SHADOWS_OFF"), cube};
    const std::uint64_t before = GetEnabledShaderKeywords();
    const auto choose = [&](ProgramSet& set, const char* light, const char* shadows) {
        for (int index : touched)
            DisableShaderKeyword(index);
        EnableShaderKeyword(GetShaderKeywordIndex(light));
        EnableShaderKeyword(GetShaderKeywordIndex(shadows));
        return set.SelectVariant(kGpuProgramStageFragment);
    };
    const auto hasCube = [&](const PassProgram* program) {
        return std::find(program->keywords.begin(), program->keywords.end(), cube) != program->keywords.end();
    };
    const struct
    {
        const char* file;
        bool receivesShadows;
    } families[] = {{"Normal-Diffuse.shader", true}, {"Normal-Glossy.shader", false}, {"Normal-BumpSpec.shader", false}};
    for (const auto& family : families)
    {
        SCOPED_TRACE(family.file);
        Material* material = BuiltinMaterial(family.file, true);
        ASSERT_NE(material->GetShader()->GetParsedShader(), nullptr);
        ProgramSet* set = nullptr;
        for (Pass* pass : material->GetShader()->GetParsedShader()->GetActiveSubShader().GetPasses())
            if (pass->GetLightMode() == kLightModePixel)
                set = pass->fragmentPrograms.get();
        ASSERT_NE(set, nullptr);
        const PassProgram* directional = choose(*set, "DIRECTIONAL", "SHADOWS_OFF");
        const PassProgram* point = choose(*set, "POINT", "SHADOWS_OFF");
        const PassProgram* shadowedPoint = choose(*set, "POINT", "SHADOWS_CUBE");
        ASSERT_TRUE(directional != nullptr && point != nullptr && shadowedPoint != nullptr);
        EXPECT_EQ(point, directional);
        EXPECT_FALSE(hasCube(point));
        EXPECT_EQ(hasCube(shadowedPoint), family.receivesShadows);
    }
    for (int index : touched)
    {
        if ((before >> index & 1) != 0)
            EnableShaderKeyword(index);
        else
            DisableShaderKeyword(index);
    }
}

INSTANTIATE_PIXEL_DEVICE_SUITE(BuiltinLitShaderPixelTest);
} // namespace
