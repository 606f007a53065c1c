#pragma once
// The scene of the built-in shaders' pixel tests on the device the suite names: a
// camera at the origin looking down +z (60 degrees), a flat square in front of it drawn as
// a fine grid (so that colours lit at the vertices are, between them, as close to the
// per-pixel colour as the test's tolerance), a directional light, materials made from the
// built-in shader files as the data writer reads them, with or without GPU programs, and
// textures and cube maps made in code. For each pixel the scene tells where its ray meets
// the square, so that a test can work out the expected colour from the formula.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Tests/Runtime/Camera/opengl/CameraPixelFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class Cubemap;
class Light;
class Mesh;
class Texture2D;

// Where a pixel's ray meets the square, in world space: the point, the square's normal
// (towards the camera), tangent (+u) and binormal (+v), the texture coordinates, the unit
// vectors from the point towards the eye and towards the light, and the light's distance
// (0 for a directional light).
struct SquareHit
{
    Vector3f point, normal, tangent, binormal, toEye, toLight;
    float u = 0, v = 0, lightDistance = 0;
};

// A colour in 0..1 per channel, or nothing for a pixel the test leaves out (one next to an
// edge of a texture's pattern, where the sampled texel is not certain).
using ExpectedColor = std::optional<ColorRGBAf>;

class BuiltinShaderPixelTest : public CameraPixelScene
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A material on the built-in shader of that file (its includes expanded). Without
    // programs the device claims no vertex, fragment or GLSL programs while the text is
    // parsed, so the shader takes its first subshader that needs none.
    Material* BuiltinMaterial(const std::string& file, bool programs);
    // A texture of the size whose texels the function gives (x right, y up the image, which
    // is +v), point filtered, repeated, without mip maps.
    Texture2D* MakeTexture(int width, int height, const std::function<ColorRGBA32(int x, int y)>& texel);
    // A one-colour texture.
    Texture2D* MakeSolidTexture(const ColorRGBA32& colour);
    // A cube map of one colour per face, in the order +x, -x, +y, -y, +z, -z.
    Cubemap* MakeFaceCube(const ColorRGBA32 (&faces)[6]);

    // The square of half size `half` at `centre`, turned, drawn with the material. Its
    // normal is -z of its rotation, u runs along +x and v along -y (so the binormal, the
    // normal crossed with the tangent, runs along +v).
    void MakeSquare(Material* material, const Vector3f& centre, const Quaternionf& turn, float half);
    // The same square drawn by a mesh renderer from a grid mesh whose vertices carry normals,
    // tangents (+u, w = 1) and both UV sets: what programs reading tangents need, which
    // immediate-mode vertices do not carry. The mesh is made once a test.
    void MakeMeshSquare(Material* material, const Vector3f& centre, const Quaternionf& turn, float half);
    // A directional light of the colour shining from the direction `toLight` (towards the
    // light), lit per pixel where the shader has pixel passes.
    Light* MakeDirectionalLight(const Vector3f& toLight, const ColorRGBAf& colour);
    // A point light of the colour and range at the position, with attenuation, lit per
    // pixel where the shader has pixel passes.
    Light* MakePointLight(const Vector3f& position, float range, const ColorRGBAf& colour);
    // A spot light of the colour, range, cone angle (degrees) and cookie at the position,
    // shining along `direction` (its rotation is the turn from +z to that direction), with
    // attenuation, lit per pixel where the shader has pixel passes.
    Light* MakeSpotLight(const Vector3f& position, const Vector3f& direction, float range, float angle,
                         Texture2D* cookie, const ColorRGBAf& colour);
    // Renders one frame with the camera (cleared to the colour) and compares every pixel
    // whose ray (through the device's sample point of the pixel) meets the square with the
    // colour the function computes, each channel within `tolerance` of 255. Fails when fewer
    // than a quarter of the pixels were compared.
    testing::AssertionResult RenderedSquareMatches(const ColorRGBAf& background,
                                                   const std::function<ExpectedColor(const SquareHit&)>& expected,
                                                   int tolerance);

    // Destroys the scene's game objects (square, light, camera), keeping the assets, so
    // that the next row of a table starts from an empty scene.
    void DestroyScene();

    // The side in pixels of the square picture RenderedSquareMatches renders and compares,
    // in the bottom-left corner of the target.
    int m_ViewSize = kSize;

private:
    Vector3f m_Centre;
    Quaternionf m_Turn;
    float m_Half = 1.0f;
    Vector3f m_ToLight{0, 0, -1};
    std::optional<Vector3f> m_LightPosition;
    int m_GridCells = 48;
    // The mesh's grid is coarser: fine enough for colours lit at the vertices to stay
    // within the lit shaders' tolerance of the per-pixel formula.
    int m_MeshCells = 16;
    Mesh* m_GridMesh = nullptr;
    float m_GridMeshHalf = 0.0f;
    // The shaders parsed in this test, by file and with or without programs.
    std::map<std::pair<std::string, bool>, std::int32_t> m_BuiltinShaders;
};

// A byte texel as the device samples it, each channel in 0..1.
ColorRGBAf TexelColor(const ColorRGBA32& texel);
// Blinn-Phong as the built-in shaders compute it: the cosine between the normal and the
// half vector of the directions towards the light and the eye, raised to shininess * 128,
// nothing where the normal faces away from the light.
float BlinnPhongTerm(const Vector3f& normal, const Vector3f& toLight, const Vector3f& toEye, float shininess);
// The unit normal a normal-map texel stands for: each channel mapped from 0..1 to -1..1.
Vector3f DecodeNormal(const ColorRGBA32& texel);
// The texel of a normal map that stands for the unit normal (rounded to bytes).
ColorRGBA32 EncodeNormal(const Vector3f& normal);
