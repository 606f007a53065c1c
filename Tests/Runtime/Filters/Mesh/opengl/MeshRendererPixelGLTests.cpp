// Mesh renderers drawn by a camera on each device (OpenGL on Mesa's software rasterizer,
// Direct3D 9 on the reference rasteriser): the pixels read
// back are compared with the colour of the material, the silhouette that the camera's
// projection gives the mesh's corners, vertex lighting and exponential squared fog computed
// from their formulas, a mesh stretched by its parent's scale, a second camera's picture
// shown on a mesh, a movie's frame shown on a mesh, meshes with 32-bit indices or combined
// from others, the built-in diffuse shader under a pixel light, and a draw-once cube whose
// object built-ins colour it as they colour a mesh renderer. Colours within 2/255, edges
// within one pixel.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/YUVToRGB.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/Runtime/Camera/TestRenderSettings.h"
#include "Tests/Runtime/Camera/opengl/PixelColourChecks.h"
#include "Tests/Runtime/Camera/opengl/PixelTestLight.h"
#include "Tests/Runtime/Camera/opengl/RenderedFrame.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = kPixelTargetSize;

// A box of the given half size around the origin: eight corners, twelve triangles.
void FillBox(Mesh& mesh, float half)
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    mesh.SetVertices(corners.data(), 8);
    const std::uint32_t triangles[] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                       2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    mesh.SetTriangles(triangles, 36, 0, false);
    mesh.RecalculateBounds();
}

// A square of the given half size in the xy plane, facing -z (towards a camera at the
// origin looking down +z), with normals.
void FillSquare(Mesh& mesh, float half)
{
    const Vector3f corners[] = {{-half, -half, 0}, {-half, half, 0}, {half, half, 0}, {half, -half, 0}};
    const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh.SetVertices(corners, 4);
    mesh.SetNormals(normals, 4);
    const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    mesh.SetTriangles(triangles, 6, 0, false);
    mesh.RecalculateBounds();
}

std::string BuiltinShaderText(int pathID);

class MeshRendererPixelTest : public RendererSceneTest, public testing::WithParamInterface<PixelDevice>
{
protected:
    static void TearDownTestSuite()
    {
        CleanupShaderSystem();
        ReleasePixelDevice();
    }

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        ASSERT_TRUE(UsePixelDevice(GetParam()));
        m_Manager = MakeTestRenderManager(kSize, kSize);
        m_Settings = MakeTestRenderSettings();
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
        device.SetViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
        ExpectNoRefusedCalls();
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            DestroySingleObject(DereferencePPtr(*id));
        DestroyTestRenderSettings(m_Settings);
        DestroyTestRenderManager(m_Manager);
    }

    template <class T>
    T* MakeAsset()
    {
        auto* asset = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }

    void RenderFrame() { RenderOnscreenCameras(*m_Manager); }

    // The built-in diffuse shader on a white main texture: its pixel pass samples the
    // texture in a fragment program, and this fixture has no built-in default textures.
    Material* MakeBuiltinDiffuse()
    {
        const std::string text = BuiltinShaderText(7);
        EXPECT_FALSE(text.empty());
        Material* material = MakeMaterial(text);
        auto* white = MakeAsset<Texture2D>();
        EXPECT_TRUE(white->InitTexture(2, 2, kTexFormatRGBA32));
        std::fill(white->GetRawImageData(), white->GetRawImageData() + 16, std::uint8_t{255});
        white->UpdateImageData();
        material->SetTexture(FastPropertyName("_MainTex").index, white);
        return material;
    }

    Material* MakeMaterial(const std::string& text)
    {
        auto* shader = MakeAsset<Shader>();
        EXPECT_TRUE(shader->SetScriptText(text)) << text;
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        return material;
    }

    Camera& MakeCamera(const ColorRGBAf& background)
    {
        GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(cameraObject.GetInstanceID());
        auto* camera = cameraObject.QueryComponent<Camera>();
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(background);
        return *camera;
    }

    // A game object at the position drawing the mesh with the material.
    GameObject& MakeMeshObject(const char* name, Mesh& mesh, Material& material, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        gameObject.QueryComponent<MeshFilter>()->SetMesh(&mesh);
        auto* renderer = gameObject.QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Material>(&material));
        return gameObject;
    }

    static RGB Pixel(int x, int y) { return ReadPixelRGB(x, y); }

    PixelTargetScreen m_Screen;
    RenderManager* m_Manager = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<std::int32_t> m_Assets;
};

TEST_P(MeshRendererPixelTest, AFlatColouredCubeCoversTheSilhouetteOfItsProjectedCorners)
{
    GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(cameraObject.GetInstanceID());
    auto* camera = cameraObject.QueryComponent<Camera>();
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0, 0, 0.5f, 1});

    auto* shader = MakeAsset<Shader>();
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/Green\" { SubShader { Pass { Color (0, 1, 0, 1) Cull Off } } }"));
    Material* green = Material::CreateWithShader(shader, 0);
    m_Assets.push_back(green->GetInstanceID());
    auto* mesh = MakeAsset<Mesh>();
    FillBox(*mesh, 0.5f);

    // Off the view axis, so that the near face and two side faces make the silhouette:
    // x 0.5..1.5, y -0.2..0.8, z 4.5..5.5 in front of the camera at the origin.
    GameObject& cube = CreateGameObject("cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(cube.GetInstanceID());
    cube.QueryComponent<Transform>()->SetPosition({1.0f, 0.3f, 5.0f});
    cube.QueryComponent<MeshFilter>()->SetMesh(mesh);
    auto* renderer = cube.QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, PPtr<Material>(green));

    RenderFrame();
    const TargetImage frame;

    // Field of view 60, square window: a point (x, y, z) lands at 32 + 32·(x/z)/tan 30°.
    const float scale = 32.0f / std::tan(3.14159265f / 6.0f);
    const auto project = [&](float coordinate, float depth) { return 32.0f + scale * coordinate / depth; };
    const auto at = [](float position) { return static_cast<int>(std::floor(position)); };
    const float left = project(0.5f, 5.5f);   // the far left edge
    const float right = project(1.5f, 4.5f);  // the near right edge
    const float bottom = project(-0.2f, 4.5f); // the near bottom edge
    const float top = project(0.8f, 4.5f);     // the near top edge
    // Rows and columns that cross the middle of the edge that bounds each side.
    const int leftRow = at(project(0.3f, 5.5f));
    const int nearRow = at(project(0.3f, 4.5f));
    const int nearColumn = at(project(1.0f, 4.5f));

    const RGB cubeColour{0, 255, 0};
    const RGB clearColour{0, 0, 128};
    struct Probe
    {
        int x, y;
        RGB expected;
    };
    const Probe probes[] = {
        {at(left + 1), leftRow, cubeColour},    {at(left - 1), leftRow, clearColour},
        {at(right - 1), nearRow, cubeColour},   {at(right + 1), nearRow, clearColour},
        {nearColumn, at(bottom + 1), cubeColour}, {nearColumn, at(bottom - 1), clearColour},
        {nearColumn, at(top - 1), cubeColour},    {nearColumn, at(top + 1), clearColour},
        {5, 60, clearColour},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(Near(frame.Pixel(probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
}

TEST_P(MeshRendererPixelTest, ADirectionalLightLightsAMeshAtItsVertices)
{
    // Each channel: min(1, 0.5 * ambient + max(0, n . l) * light colour) for a white material
    // (the device is given half the ambient).
    const std::vector<DirectionalLightCase> cases = {
        {{0.2f, 0.4f, 0.6f, 1}, {1.0f, 0.5f, 0.25f, 1}, 60.0f},
        {{0.1f, 0.0f, 0.3f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0.0f},
        {{0.8f, 0.8f, 0.8f, 1}, {1.0f, 0.9f, 0.2f, 1}, 30.0f},
        {{0.4f, 0.2f, 0.6f, 1}, {1.0f, 1.0f, 1.0f, 1}, 120.0f},
    };
    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* white = MakeMaterial("Shader \"Test/VertexLit\" { SubShader { Pass { Lighting On "
                                   "Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } } } }");
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 1.0f);
    MakeMeshObject("square", *square, *white, {0, 0, 5});
    Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForceVertex);
    ASSERT_NE(light, nullptr);
    ExpectDirectionalLightCases(cases, *m_Settings, *light, [this] { RenderFrame(); }, {{32, 32}, {24, 40}});
}

// The distance attenuation of a point or spot light: 1 / (1 + 25 d² / range²) with
// attenuation on, 1 with it off.
float Attenuation(float distanceSquared, float range, bool attenuate)
{
    return attenuate ? 1.0f / (1.0f + 25.0f * distanceSquared / (range * range)) : 1.0f;
}

TEST_P(MeshRendererPixelTest, PointAndSpotLightsAttenuateAtTheMeshsVertices)
{
    // A 6 x 6 grid of vertices at depth 5 facing -z, each placed where the camera projects it
    // onto the device's pixel centre, so that pixel shows the lighting computed at that
    // vertex (the right column and one edge row only close the grid: a pixel centre on a
    // triangle's right edge is not drawn, nor on its top edge on OpenGL, whose window rows
    // run up, nor on its bottom edge on Direct3D 9, whose rows run down):
    // min(1, 0.5 * ambient + attenuation * spot * max(0, n . l) * colour) for a white
    // material. The devices differ in the cone and the range: on OpenGL a spot light of
    // angle a lights vertices within a / 2 of its axis by cos(angle to the axis) ^
    // (18 - a / 10), others not at all, and a light reaches every distance; on Direct3D 9
    // the cone is 1 within a / 4 of the axis, 0 beyond a / 2 and rises linearly in the
    // cosine between cos(a / 2) and cos(a / 4), and nothing beyond the range is lit.
    const int pixels[] = {8, 20, 32, 44, 56, 62};
    constexpr std::uint32_t kColumns = 6;
    constexpr float kDepth = 5.0f;
    const float tangent = std::tan(3.14159265f / 6.0f);
    // The device's pixel centre of a column or row, in window coordinates.
    const auto toWorld = [&](float centre) { return (centre - 32.0f) * kDepth * tangent / 32.0f; };
    std::vector<Vector3f> vertices;
    for (int row : pixels)
        for (int column : pixels)
            vertices.push_back({toWorld(PixelCentreOf(column, row).x), toWorld(PixelCentreOf(column, row).y), kDepth});
    const std::vector<Vector3f> normals(vertices.size(), Vector3f{0, 0, -1});
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t row = 0; row + 1 < kColumns; ++row)
        for (std::uint32_t column = 0; column + 1 < kColumns; ++column)
        {
            const std::uint32_t corner = row * kColumns + column;
            triangles.insert(triangles.end(), {corner, corner + kColumns, corner + kColumns + 1, corner,
                                               corner + kColumns + 1, corner + 1});
        }
    auto* grid = MakeAsset<Mesh>();
    grid->SetVertices(vertices.data(), static_cast<int>(vertices.size()));
    grid->SetNormals(normals.data(), static_cast<int>(normals.size()));
    grid->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
    grid->RecalculateBounds();
    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* white = MakeMaterial("Shader \"Test/VertexLit\" { SubShader { Pass { Lighting On "
                                   "Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } } } }");
    MakeMeshObject("grid", *grid, *white, {0, 0, 0});
    Light* light = AddTestLight(m_Objects, kLightPoint, kLightRenderModeForceVertex);
    ASSERT_NE(light, nullptr);
    GameObject& lightObject = *light->GetGameObject();

    // Spot lights shine down +z; no vertex lies within 2 degrees of a spot's cone edge.
    const struct
    {
        const char* name;
        int type;
        Vector3f position;
        float range, spotAngle;
        bool attenuate;
        ColorRGBAf ambient, colour;
    } cases[] = {
        {"near point", kLightPoint, {0.5f, 0.3f, 3.0f}, 10.0f, 30.0f, true, {0.2f, 0.1f, 0.0f, 1}, {1.0f, 0.8f, 0.6f, 1}},
        {"far point", kLightPoint, {-1.0f, 1.0f, 1.0f}, 6.0f, 30.0f, true, {0.0f, 0.2f, 0.4f, 1}, {0.9f, 0.9f, 0.3f, 1}},
        {"unattenuated point", kLightPoint, {0.0f, -1.0f, 2.0f}, 10.0f, 30.0f, false, {0, 0, 0, 1}, {0.5f, 0.7f, 0.9f, 1}},
        {"axial spot", kLightSpot, {0.0f, 0.0f, 2.0f}, 10.0f, 60.0f, true, {0.1f, 0.1f, 0.1f, 1}, {1.0f, 1.0f, 1.0f, 1}},
        {"offset spot", kLightSpot, {0.6f, -0.4f, 1.5f}, 8.0f, 40.0f, true, {0, 0, 0, 1}, {1.0f, 0.5f, 0.8f, 1}},
    };
    const bool direct3D = IsD3D9PixelDevice();
    const int edgeRow = direct3D ? pixels[0] : pixels[kColumns - 1];
    for (const auto& c : cases)
    {
        m_Settings->SetAmbientLight(c.ambient);
        light->SetType(c.type);
        light->SetRange(c.range);
        light->SetSpotAngle(c.spotAngle);
        light->SetAttenuate(c.attenuate);
        light->SetColor(c.colour);
        lightObject.QueryComponent<Transform>()->SetPosition(c.position);
        RenderFrame();
        const TargetImage frame;
        const float cutoff = std::cos(c.spotAngle * 0.5f * 3.14159265f / 180.0f);
        const float exponent = 18.0f - c.spotAngle * 0.1f;
        const float innerCutoff = std::cos(c.spotAngle * 0.25f * 3.14159265f / 180.0f);
        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            const int x = pixels[i % kColumns];
            const int y = pixels[i / kColumns];
            if (x == pixels[kColumns - 1] || y == edgeRow)
                continue;
            const Vector3f toVertex = vertices[i] - c.position;
            const float distanceSquared = Dot(toVertex, toVertex);
            const float distance = std::sqrt(distanceSquared);
            // The normal is -z; the direction to the light is -toVertex / distance.
            const float lambert = std::max(0.0f, toVertex.z / distance);
            float spot = 1.0f;
            const float axisCosine = toVertex.z / distance;
            if (c.type == kLightSpot && !direct3D)
                spot = axisCosine < cutoff ? 0.0f : std::pow(axisCosine, exponent);
            if (c.type == kLightSpot && direct3D)
                spot = std::clamp((axisCosine - cutoff) / (innerCutoff - cutoff), 0.0f, 1.0f);
            if (direct3D && distance > c.range)
                spot = 0.0f;
            const float scale = Attenuation(distanceSquared, c.range, c.attenuate) * spot * lambert;
            const auto channel = [&](float a, float l) { return std::min(1.0f, 0.5f * a + scale * l); };
            const RGB expected = ToBytes(channel(c.ambient.r, c.colour.r), channel(c.ambient.g, c.colour.g),
                                         channel(c.ambient.b, c.colour.b));
            EXPECT_TRUE(Near(frame.Pixel(x, y), expected)) << c.name << " at " << x << ", " << y;
        }
    }
}

TEST_P(MeshRendererPixelTest, ExponentialSquaredFogBlendsByTheMeshesViewDepth)
{
    // f = e^-(density * z)^2 at the square's depth z; the pixel is f * colour + (1 - f) * fog.
    const ColorRGBAf colour{0.9f, 0.6f, 0.1f, 1};
    const ColorRGBAf fog{0.2f, 0.3f, 0.8f, 1};
    const struct
    {
        float density, depth;
    } cases[] = {{0.1f, 5.0f}, {0.2f, 5.0f}, {0.05f, 12.0f}, {0.0f, 5.0f}};
    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* flat = MakeMaterial("Shader \"Test/Flat\" { SubShader { Pass { Color (0.9, 0.6, 0.1, 1) } } }");
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 3.0f);
    GameObject& object = MakeMeshObject("square", *square, *flat, {0, 0, 5});
    m_Settings->SetFog(true);
    m_Settings->SetFogColor(fog);

    for (const auto& c : cases)
    {
        m_Settings->SetFogDensity(c.density);
        object.QueryComponent<Transform>()->SetPosition({0, 0, c.depth});
        RenderFrame();
        const TargetImage frame;
        const float f = std::exp(-(c.density * c.depth) * (c.density * c.depth));
        const auto channel = [f](float surface, float fogChannel) { return f * surface + (1 - f) * fogChannel; };
        const RGB expected =
            ToBytes(channel(colour.r, fog.r), channel(colour.g, fog.g), channel(colour.b, fog.b));
        EXPECT_TRUE(Near(frame.Pixel(32, 32), expected)) << "density " << c.density << " at " << c.depth;
    }
}

TEST_P(MeshRendererPixelTest, AParentsScaleStretchesTheMeshItDraws)
{
    MakeCamera(ColorRGBAf{0, 0, 0.5f, 1});
    Material* green = MakeMaterial("Shader \"Test/Green\" { SubShader { Pass { Color (0, 1, 0, 1) Cull Off } } }");
    auto* mesh = MakeAsset<Mesh>();
    FillBox(*mesh, 0.5f);
    // The parent at the view axis, scaled (2, 1, 1); the unit cube under it spans
    // x -1..1, y -0.5..0.5, z 4.5..5.5.
    GameObject& parent = CreateGameObject("parent", "Transform", nullptr);
    m_Objects.push_back(parent.GetInstanceID());
    parent.QueryComponent<Transform>()->SetPosition({0, 0, 5});
    GameObject& cube = MakeMeshObject("cube", *mesh, *green, {0, 0, 5});
    // Parenting keeps the child's world scale, so the parent is scaled once it holds the cube.
    cube.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
    parent.QueryComponent<Transform>()->SetLocalScale({2, 1, 1});

    RenderFrame();
    const TargetImage frame;

    // The near face bounds the silhouette of a box centred on the view axis.
    const float scale = 32.0f / std::tan(3.14159265f / 6.0f);
    const auto at = [](float position) { return static_cast<int>(std::floor(position)); };
    const float right = 32.0f + scale * 1.0f / 4.5f;
    const float left = 32.0f - scale * 1.0f / 4.5f;
    const float top = 32.0f + scale * 0.5f / 4.5f;
    const float bottom = 32.0f - scale * 0.5f / 4.5f;
    const RGB cubeColour{0, 255, 0};
    const RGB clearColour{0, 0, 128};
    const struct
    {
        int x, y;
        RGB expected;
    } probes[] = {
        {at(right - 1), 32, cubeColour}, {at(right + 1), 32, clearColour}, {at(left + 1), 32, cubeColour},
        {at(left - 1), 32, clearColour}, {32, at(top - 1), cubeColour},    {32, at(top + 1), clearColour},
        {32, at(bottom + 1), cubeColour}, {32, at(bottom - 1), clearColour},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(Near(frame.Pixel(probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
}

// Colours a mesh by its object-space camera position and by the world-to-object matrix
// applied to a fixed world point: 0.5 + 0.03 c + 0.01 (W q), with q 4 above the camera of
// the test below, in the same arithmetic on each device.
const char kObjectBuiltinsShader[] = R"(Shader "Test/ObjectBuiltins" { SubShader { Pass { Cull Off Fog { Mode Off }
  Program "" { SubProgram "opengl" {
    Bind "vertex", vertex
    Local 0, [_ObjectSpaceCameraPos]
    Matrix 1, [_World2Object]
"!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM camera = program.local[0];
PARAM toObject[4] = { program.local[1..4] };
PARAM point = { 5000, -2996, 7000, 1 };
PARAM k = { 0.01, 0.03, 0.5, 1 };
TEMP q, c;
DP4 q.x, toObject[0], point;
DP4 q.y, toObject[1], point;
DP4 q.z, toObject[2], point;
MUL q, q, k.x;
MAD c, camera, k.y, q;
ADD result.color.xyz, c, k.z;
MOV result.color.w, k.w;
END
"
  }
  SubProgram "d3d9" {
    Bind "vertex", vertex
    Matrix 0, [glstate_matrix_mvp]
    Local 4, [_ObjectSpaceCameraPos]
    Matrix 5, [_World2Object]
"vs_1_1
def c9, 5000, -2996, 7000, 1
def c10, 0.01, 0.03, 0.5, 1
dcl_position v0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mov r0, c9
dp4 r1.x, c5, r0
dp4 r1.y, c6, r0
dp4 r1.z, c7, r0
mul r1.xyz, r1, c10.x
mov r2, c4
mad r2.xyz, r2, c10.y, r1
add oD0.xyz, r2, c10.z
mov oD0.w, c10.w
"
  } } } } })";

TEST_P(MeshRendererPixelTest, ADrawOnceCubeFarFromTheOriginSeesTheObjectBuiltinsOfAMeshRenderer)
{
    // The camera and the cube far from the origin, the cube turned 30 degrees about y, 10
    // in front of the camera. Unscaled: a mesh renderer's built-ins leave the scale out of
    // the object's matrices, a draw-once renderer's keep the whole matrix.
    const Vector3f cameraPosition{5000, -3000, 7000};
    const Vector3f position = cameraPosition + Vector3f{0, 0, 10};
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f{0, 1, 0}, 3.14159265f / 6.0f);
    const ColorRGBAf background{0, 0, 0.5f, 1};
    MakeCamera(background).GetGameObject()->QueryComponent<Transform>()->SetPosition(cameraPosition);
    Material* material = MakeMaterial(kObjectBuiltinsShader);
    auto* mesh = MakeAsset<Mesh>();
    FillBox(*mesh, 2.0f);
    Matrix4x4f objectToWorld;
    objectToWorld.SetTR(position, rotation);

    const auto readScreen = [] {
        const TargetImage screen;
        std::vector<RGB> pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels.push_back(screen.Pixel(x, y));
        return pixels;
    };
    QueueDrawOnceRenderer(new DrawOnceRenderer(objectToWorld, mesh, PPtr<Material>(material), 0, false, false, 0),
                          nullptr);
    RenderFrame();
    const std::vector<RGB> drawnOnce = readScreen();
    m_Scene->ClearDrawOnceRenderers();

    GameObject& cube = MakeMeshObject("cube", *mesh, *material, position);
    cube.QueryComponent<Transform>()->SetRotation(rotation);
    RenderFrame();
    const std::vector<RGB> rendered = readScreen();

    // The colour from the formula: the camera and the point in object space.
    Matrix4x4f worldToObject;
    ASSERT_TRUE(InvertMatrix4x4Full(objectToWorld, worldToObject));
    const Vector3f c = worldToObject.MultiplyPoint3(cameraPosition);
    const Vector3f q = worldToObject.MultiplyPoint3(cameraPosition + Vector3f{0, 4, 0});
    const Vector3f expected = Vector3f{0.5f, 0.5f, 0.5f} + c * 0.03f + q * 0.01f;
    EXPECT_TRUE(Near(rendered[kSize / 2 * kSize + kSize / 2], ToBytes(expected.x, expected.y, expected.z)));

    const RGB clear = ToBytes(background.r, background.g, background.b);
    int covered = 0;
    for (std::size_t i = 0; i < rendered.size(); ++i)
    {
        EXPECT_TRUE(Near(drawnOnce[i], rendered[i])) << "at " << i % kSize << ", " << i / kSize;
        if (!Near(rendered[i], clear))
            ++covered;
    }
    // The cube covers a good part of the picture and leaves the corners clear.
    EXPECT_GT(covered, kSize * kSize / 10);
    EXPECT_TRUE(Near(rendered[0], clear));
}

TEST_P(MeshRendererPixelTest, ASecondCamerasPictureShowsOnAQuadMesh)
{
    // The second camera, 100 units to the side, sees a green cube 5 units ahead over a red
    // clear colour and renders into a 32 x 32 texture; the main camera sees only a square
    // textured with that picture: green at its middle, red near its edges, black around.
    auto* picture = MakeAsset<RenderTexture>();
    picture->SetWidth(32);
    picture->SetHeight(32);
    ASSERT_TRUE(picture->Create());
    GameObject& sideObject = CreateGameObject("side camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(sideObject.GetInstanceID());
    sideObject.QueryComponent<Transform>()->SetPosition({100, 0, 0});
    auto* side = sideObject.QueryComponent<Camera>();
    side->SetClearFlags(kClearSolidColor);
    side->SetBackgroundColor(ColorRGBAf{1, 0, 0, 1});
    side->SetTargetTexture(picture);
    MakeCamera(ColorRGBAf{0, 0, 0, 1});

    Material* green = MakeMaterial("Shader \"Test/Green\" { SubShader { Pass { Color (0, 1, 0, 1) } } }");
    auto* cubeMesh = MakeAsset<Mesh>();
    FillBox(*cubeMesh, 0.5f);
    MakeMeshObject("cube", *cubeMesh, *green, {100, 0, 5});
    Material* shown = MakeMaterial("Shader \"Test/Shown\" { Properties { _MainTex (\"Picture\", 2D) = \"white\" {} } "
                                   "SubShader { Pass { SetTexture [_MainTex] { Combine texture } } } }");
    shown->SetTexture(FastPropertyName("_MainTex").GetIndex(), picture);
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 1.0f);
    const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(square->SetUV(uv, 4));
    MakeMeshObject("screen", *square, *shown, {0, 0, 5});

    // Cameras with a target texture render before the others, as the player loop does.
    UpdateChangedRenderers();
    for (std::int32_t id : m_Manager->GetOffscreenCameras())
        if (RenderManagerCamera* camera = ResolveRenderManagerCamera(id))
        {
            camera->Cull(false);
            camera->Render(RenderManagerCamera::kRenderFlagSetRenderTarget, nullptr, "");
        }
    RenderFrame();
    const TargetImage frame;

    // The square spans 32 ± 32 / tan 30° / 5 pixels; in the picture the cube covers the
    // middle 6 of 32 texels, which land on the square's middle 4 pixels.
    const float halfSquare = 32.0f / std::tan(3.14159265f / 6.0f) / 5.0f;
    const int left = static_cast<int>(std::floor(32.0f - halfSquare));
    EXPECT_TRUE(Near(frame.Pixel(32, 32), RGB{0, 255, 0}));
    EXPECT_TRUE(Near(frame.Pixel(left + 2, 32), RGB{255, 0, 0})) << "at " << left + 2;
    EXPECT_TRUE(Near(frame.Pixel(32, left + 2), RGB{255, 0, 0})) << "at " << left + 2;
    EXPECT_TRUE(Near(frame.Pixel(left - 2, 32), RGB{0, 0, 0})) << "at " << left - 2;
    EXPECT_TRUE(Near(frame.Pixel(5, 60), RGB{0, 0, 0}));
    side->SetTargetTexture(nullptr);
}

double gMovieClock = 0.0;
double MovieClock()
{
    return gMovieClock;
}

TEST_P(MeshRendererPixelTest, AMovieFrameFillsAQuadMeshUpright)
{
    // A 6 x 5 movie sits in an 8 x 8 device texture; its UV scale, which the texture hands
    // the material's environment when the movie's video memory is made after the
    // assignment, fits the picture to the square's UVs 0..1. Each texel's centre on the
    // square shows that picture pixel of the frame due on the movie's clock, upright.
    constexpr int kWidth = 6, kHeight = 5;
    TestVideo video;
    video.width = kWidth;
    video.height = kHeight;
    video.framesPerSecond = 10;
    video.frames = 3;
    const std::vector<std::uint8_t> bytes = WriteTestVideo(video);
    const std::vector<DecodedTestFrame> frames = DecodeTestVideoFrames(bytes);
    ASSERT_EQ(frames.size(), 3u);

    // The movie's clock reads the time manager's real time, which the test steps.
    struct TestTime
    {
        TestTime()
            : manager(static_cast<TimeManager*>(
                  CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered)))
        {
            manager->SetRealtimeClock(&MovieClock);
            SetManagerInContext(ManagerContext::kTimeManager, manager);
        }
        ~TestTime()
        {
            SetManagerInContext(ManagerContext::kTimeManager, nullptr);
            DestroySingleObject(manager);
        }
        TimeManager* manager;
    } time;
    gMovieClock = 50.0;
    auto* movie = MakeAsset<MovieTexture>();
    movie->SetSerializedFields(bytes, false, PPtr<AudioClip>());

    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* shown = MakeMaterial("Shader \"Test/Movie\" { Properties { _MainTex (\"Movie\", 2D) = \"white\" {} } "
                                   "SubShader { Pass { SetTexture [_MainTex] { Combine texture } } } }");
    shown->SetTexture(FastPropertyName("_MainTex").GetIndex(), movie);
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 1.0f);
    const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(square->SetUV(uv, 4));
    MakeMeshObject("screen", *square, *shown, {0, 0, 5});

    ASSERT_TRUE(movie->EnsureLoaded());
    EXPECT_FLOAT_EQ(movie->GetUVScaleX(), 0.75f);
    EXPECT_FLOAT_EQ(movie->GetUVScaleY(), 0.625f);
    movie->Play();
    // The clock runs in steps below the movie clock's 0.1-s cap per query until a frame
    // is shown; which one the movie's clock made due is read back from its pixel buffer.
    bool frameShown = false;
    for (int step = 0; step < 20 && !frameShown; ++step)
    {
        gMovieClock += 0.02;
        frameShown = movie->GetPlayback().Update();
    }
    ASSERT_TRUE(frameShown);
    movie->UploadFrame();
    RenderFrame();
    const TargetImage frame;

    // Bottom-up rows of alpha, red, green, blue, as the movie's buffer holds them.
    const int stride = movie->GetBufferWidth() * 4;
    std::vector<std::uint8_t> argb;
    int due = -1;
    for (std::size_t k = 0; k < frames.size() && due < 0; ++k)
    {
        YUVPlane planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = {frames[k].planes[p].width, frames[k].planes[p].height, frames[k].planes[p].width,
                         frames[k].planes[p].rows.data()};
        argb.assign(static_cast<std::size_t>(stride) * kHeight, 255);
        ASSERT_TRUE(
            ConvertYUVPicture(planes, frames[k].pictureX, frames[k].pictureY, kWidth, kHeight, argb.data(), stride));
        bool same = true;
        for (int row = 0; row < kHeight; ++row)
            same = same && std::memcmp(&argb[static_cast<std::size_t>(row) * stride],
                                       movie->GetImageBuffer() + static_cast<std::size_t>(row) * stride,
                                       kWidth * 4) == 0;
        if (same)
            due = static_cast<int>(k);
    }
    ASSERT_GE(due, 0) << "the movie's buffer holds none of its frames";
    // The device texture, clamped and filtered bilinearly: the movie's buffer in its lower
    // left corner, blank beyond it.
    const int bufferWidth = movie->GetBufferWidth(), bufferHeight = movie->GetBufferHeight();
    const int textureWidth = movie->GetGLWidth(), textureHeight = movie->GetGLHeight();
    const auto texel = [&](int i, int j, int channel) -> float {
        i = std::clamp(i, 0, textureWidth - 1);
        j = std::clamp(j, 0, textureHeight - 1);
        if (i >= bufferWidth || j >= bufferHeight)
            return 0.0f;
        return movie->GetImageBuffer()[static_cast<std::size_t>(j) * stride + i * 4 + 1 + channel];
    };
    // The square spans 32 ± 32 / tan 30° / 5 pixels both ways, the picture's left column at
    // the left and its bottom row at the bottom. Each picture pixel is checked at the screen
    // pixel whose sample point lies nearest its centre, against the filtered texture there.
    const float halfSquare = 32.0f / std::tan(3.14159265f / 6.0f) / 5.0f;
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column)
        {
            const float centreX = 32.0f - halfSquare + (column + 0.5f) * 2.0f * halfSquare / kWidth;
            const float centreY = 32.0f - halfSquare + (row + 0.5f) * 2.0f * halfSquare / kHeight;
            const auto [x, y] = PixelNearest(centreX, centreY);
            const PixelCentrePoint sample = PixelCentreOf(x, y);
            // Texel coordinates of the sample, less half a texel: the bilinear footprint.
            const float u = (sample.x - (32.0f - halfSquare)) / (2.0f * halfSquare) * kWidth - 0.5f;
            const float v = (sample.y - (32.0f - halfSquare)) / (2.0f * halfSquare) * kHeight - 0.5f;
            const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
            const float fu = u - i, fv = v - j;
            std::array<float, 3> expected{};
            for (int c = 0; c < 3; ++c)
                expected[c] = ((1 - fu) * (1 - fv) * texel(i, j, c) + fu * (1 - fv) * texel(i + 1, j, c) +
                               (1 - fu) * fv * texel(i, j + 1, c) + fu * fv * texel(i + 1, j + 1, c)) /
                              255.0f;
            EXPECT_TRUE(Near(frame.Pixel(x, y), ToBytes(expected[0], expected[1], expected[2])))
                << "frame " << due << ", picture column " << column << ", row " << row << " from the bottom, at " << x
                << ", " << y;
        }
}

TEST_P(MeshRendererPixelTest, MeshesWith32BitIndicesAndCombinedMeshesCoverTheirSquare)
{
    // A square of half size 1 at depth 5, built three ways: with 16-bit indices, with 32-bit
    // indices, and combined from two squares of half size 0.5 placed side by side twice
    // (one sub-mesh). Each covers the same pixels.
    MakeCamera(ColorRGBAf{0, 0, 0.5f, 1});
    Material* green = MakeMaterial("Shader \"Test/Green\" { SubShader { Pass { Color (0, 1, 0, 1) Cull Off } } }");
    auto* plain = MakeAsset<Mesh>();
    FillSquare(*plain, 1.0f);
    auto* wide = MakeAsset<Mesh>();
    wide->m_Use16BitIndices = 0;
    FillSquare(*wide, 1.0f);
    ASSERT_EQ(wide->GetIndexSize(), 4);
    auto* quarter = MakeAsset<Mesh>();
    FillSquare(*quarter, 0.5f);
    std::vector<CombineInstance> quarters;
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
        {
            CombineInstance instance;
            instance.mesh = quarter;
            instance.transform.SetTranslate({x, y, 0});
            quarters.push_back(instance);
        }
    auto* combined = MakeAsset<Mesh>();
    ASSERT_TRUE(CombineMeshes(quarters, *combined, true, true));

    const float halfSquare = 32.0f / std::tan(3.14159265f / 6.0f) / 5.0f;
    const auto at = [](float position) { return static_cast<int>(std::floor(position)); };
    const int inner = at(32.0f - halfSquare + 1), outer = at(32.0f - halfSquare - 1);
    const int innerFar = at(32.0f + halfSquare - 1), outerFar = at(32.0f + halfSquare + 1);
    const RGB squareColour{0, 255, 0}, clearColour{0, 0, 128};
    const struct
    {
        const char* name;
        Mesh* mesh;
    } cases[] = {{"16-bit", plain}, {"32-bit", wide}, {"combined", combined}};
    for (const auto& c : cases)
    {
        GameObject& object = MakeMeshObject(c.name, *c.mesh, *green, {0, 0, 5});
        RenderFrame();
        const TargetImage frame;
        const struct
        {
            int x, y;
            RGB expected;
        } probes[] = {{32, 32, squareColour},          {inner, inner, squareColour},     {innerFar, innerFar, squareColour},
                      {inner, innerFar, squareColour}, {outer, 32, clearColour},          {outerFar, 32, clearColour},
                      {32, outer, clearColour},        {32, outerFar, clearColour}};
        for (const auto& probe : probes)
            EXPECT_TRUE(Near(frame.Pixel(probe.x, probe.y), probe.expected)) << c.name << " at " << probe.x << ", " << probe.y;
        object.Deactivate(0);
    }
}

// The text of a shader of the built-in resource file's description, by its path ID: the
// shader file it names, beside the description, with its includes expanded as the data
// writer expands them.
std::string BuiltinShaderText(int pathID)
{
    std::ifstream file(BUILTIN_RESOURCES_DESCRIPTION);
    const nlohmann::json description = nlohmann::json::parse(file, nullptr, false);
    if (description.is_discarded())
        return "";
    for (const auto& object : description["files"]["quarn/quarn default resources"]["objects"])
    {
        if (object.value("pathID", 0) != pathID || !object.contains("shader"))
            continue;
        const std::filesystem::path folder = std::filesystem::path(BUILTIN_RESOURCES_DESCRIPTION).parent_path();
        std::string text, error;
        EXPECT_TRUE(ReadShaderFileText((folder / object["shader"].value("file", "")).string(), text, error)) << error;
        return text;
    }
    return "";
}

TEST_P(MeshRendererPixelTest, TheBuiltinDiffuseShaderAddsAPixelLightToTheAmbient)
{
    // Its ambient pass gives 0.5 * ambient, its pixel light pass adds max(0, n . l) * colour
    // for the white default colour; the sum saturates at 1.
    const std::vector<DirectionalLightCase> cases = {
        {{0.2f, 0.4f, 0.6f, 1}, {1.0f, 0.5f, 0.25f, 1}, 60.0f},
        {{0.1f, 0.0f, 0.3f, 1}, {0.3f, 0.6f, 0.9f, 1}, 0.0f},
        {{0.4f, 0.2f, 0.6f, 1}, {1.0f, 1.0f, 1.0f, 1}, 120.0f},
    };
    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* diffuse = MakeBuiltinDiffuse();
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 1.0f);
    const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(square->SetUV(uv, 4));
    MakeMeshObject("square", *square, *diffuse, {0, 0, 5});
    Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForcePixel);
    ASSERT_NE(light, nullptr);
    ExpectDirectionalLightCases(cases, *m_Settings, *light, [this] { RenderFrame(); }, {{32, 32}, {24, 40}});
}
TEST_P(MeshRendererPixelTest, SeveralPixelLightsAddUpOverTheAmbient)
{
    // The built-in diffuse shader draws one additive pass per pixel light over its ambient
    // pass: 0.5 * ambient + the sum of max(0, n . l) * colour over the lights, saturated.
    MakeCamera(ColorRGBAf{0, 0, 0, 1});
    Material* diffuse = MakeBuiltinDiffuse();
    auto* square = MakeAsset<Mesh>();
    FillSquare(*square, 1.0f);
    const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    ASSERT_TRUE(square->SetUV(uv, 4));
    MakeMeshObject("square", *square, *diffuse, {0, 0, 5});
    const ColorRGBAf ambient{0.2f, 0.1f, 0.3f, 1};
    m_Settings->SetAmbientLight(ambient);
    const struct
    {
        ColorRGBAf colour;
        float degrees;
    } lights[] = {{{0.3f, 0.1f, 0.2f, 1}, 0.0f}, {{0.2f, 0.4f, 0.1f, 1}, 60.0f}, {{0.1f, 0.2f, 0.5f, 1}, -45.0f}};
    float expected[3] = {0.5f * ambient.r, 0.5f * ambient.g, 0.5f * ambient.b};
    for (const auto& l : lights)
    {
        Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForcePixel);
        ASSERT_NE(light, nullptr);
        GameObject& lightObject = *light->GetGameObject();
        light->SetColor(l.colour);
        const float radians = l.degrees * 3.14159265f / 180.0f;
        lightObject.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion({1, 0, 0}, radians));
        const float lambert = std::max(0.0f, std::cos(radians));
        expected[0] += lambert * l.colour.r;
        expected[1] += lambert * l.colour.g;
        expected[2] += lambert * l.colour.b;
    }
    RenderFrame();
    const TargetImage frame;
    const RGB sum = ToBytes(std::min(1.0f, expected[0]), std::min(1.0f, expected[1]), std::min(1.0f, expected[2]));
    EXPECT_TRUE(Near(frame.Pixel(32, 32), sum));
    EXPECT_TRUE(Near(frame.Pixel(26, 38), sum));
}

INSTANTIATE_PIXEL_DEVICE_SUITE(MeshRendererPixelTest);
} // namespace
