/*
 * Draws a square with a built-in shader and checks the picture pixel by pixel against a colour
 * worked out on the CPU. A test makes a material, then a square and usually a light. Those calls
 * build the scene objects and also record the square's placement and the light in members.
 * RenderedSquareMatches renders a frame, rebuilds from those members where each pixel's ray lands,
 * and hands that point to the test's formula. The members hold one square and one light, so the
 * last ones made are what the comparison describes. DestroyScene empties the scene between table
 * rows while shaders, textures and meshes stay.
 */
#include "Tests/Runtime/Shaders/opengl/BuiltinShaderPixelScene.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/Camera/opengl/PixelTestLight.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// The tangent of 30 degrees, half the camera's 60 degree view: a ray with z = 1 reaches this far
// in x or y at the edge of the picture.
constexpr float kTangentOfHalfView = 0.57735027f;

// The vector must not be zero: its length is divided by without a check, and the result would be
// NaN.
Vector3f Normalized(const Vector3f& v)
{
    return v * (1.0f / std::sqrt(Dot(v, v)));
}
} // namespace

void BuiltinShaderPixelTest::SetUp()
{
    CameraPixelScene::SetUp();
    // The render settings write ambient light and fog into the shaders' global properties,
    // which exist once the shader system has started: in a process's first test, before
    // any shader was made, they would reach nothing.
    EnsureShaderSystem();
    // The light textures (a spot light's falloff ramp, a point light's falloff lookups) and
    // the named defaults ("white", "bump", ...), which go among those global properties too.
    InitializeBuiltinTextures();
    // With black ambient a lit shader's colour comes from the test's light alone, so the expected
    // formulas need no ambient term.
    m_Settings->SetAmbientLight(ColorRGBAf{0, 0, 0, 1});
    // The square as a grid of cells, each corner with its normal, tangent (texture unit 2,
    // where the shaders bind the mesh's tangents) and texture coordinates.
    TestBoxRenderer::onRender = [this](TestBoxRenderer&, int) {
        // The hook reads m_GridCells and m_Half when it draws, not when it is installed, so one
        // hook serves squares of whatever size MakeSquare sets later.
        GfxDevice& device = GetGfxDevice();
        const int cells = m_GridCells;
        // Maps grid indices 0..cells to -1..1: with 48 cells, i = 12 gives x = -0.5 and u = 0.25.
        // v falls as y rises, from 1 at y = -1 to 0 at y = 1. RenderedSquareMatches computes u and
        // v by the same rule, so the two must change together.
        const auto corner = [&](int i, int j) {
            const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(cells);
            const float y = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(cells);
            device.ImmediateNormal(0, 0, -1);
            // The call for all units comes before the one for unit 2, or it would overwrite the
            // tangent there.
            device.ImmediateTexCoordAll((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f, 0);
            device.ImmediateTexCoord(2, 1, 0, 0);
            device.ImmediateVertex(x * m_Half, y * m_Half, 0);
        };
        device.ImmediateBegin(kPrimitiveQuads);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
            {
                // Bottom left, top left, top right, bottom right: clockwise for a viewer on the -z
                // side, where the normal points. MakeMeshSquare keeps the same winding.
                corner(i, j);
                corner(i, j + 1);
                corner(i + 1, j + 1);
                corner(i + 1, j);
            }
        device.ImmediateEnd();
    };
}

void BuiltinShaderPixelTest::TearDown()
{
    CameraPixelScene::TearDown();
}

Material* BuiltinShaderPixelTest::BuiltinMaterial(const std::string& file, bool programs)
{
    // The expanded text of each file is read once a process, the shader parsed once a test
    // for each of the two choices: tables draw the same file many times.
    static std::map<std::string, std::string> texts;
    // The choice of programs is part of the key because the same text can settle on a different
    // subshader when the capabilities are off.
    const auto known = m_BuiltinShaders.find({file, programs});
    if (known != m_BuiltinShaders.end())
    {
        // The map holds instance IDs, not pointers, so a shader destroyed in the meantime comes
        // back as null and the file is parsed again below.
        if (auto* shader = dynamic_instanceID_cast<Shader>(known->second))
        {
            Material* material = Material::CreateWithShader(shader, 0);
            m_Assets.push_back(material->GetInstanceID());
            return material;
        }
    }
    auto text = texts.find(file);
    if (text == texts.end())
    {
        std::string read, error;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a method that
        // returns a value.
        EXPECT_TRUE(ReadShaderFileText(std::string(BUILTIN_SHADER_FOLDER) + "/" + file, read, error)) << error;
        text = texts.emplace(file, std::move(read)).first;
    }
    // The parser sees the device's abilities through this global, so clearing the three flags
    // steers it to a subshader without programs. The whole structure is saved and put back
    // straight after parsing, or later materials and the rendering itself would also see a device
    // without programs.
    GraphicsCaps& caps = gGraphicsCaps;
    const GraphicsCaps saved = caps;
    if (!programs)
        caps.hasVertexPrograms = caps.hasFragmentPrograms = caps.hasGLSL = false;
    Material* material = MakeMaterial(text->second);
    caps = saved;
    // A material left without a shader is not remembered, so the next request parses the text
    // anew.
    if (material->GetShader() != nullptr)
        m_BuiltinShaders[{file, programs}] = material->GetShader()->GetInstanceID();
    return material;
}

Texture2D* BuiltinShaderPixelTest::MakeTexture(int width, int height,
                                               const std::function<ColorRGBA32(int x, int y)>& texel)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(texture->GetInstanceID());
    // InitTexture has to come before the loop, which writes straight into the storage it sets up.
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const ColorRGBA32 c = texel(x, y);
            // Four bytes a texel, rows packed without padding and row 0 first: in a texture 4
            // wide, texel (1, 2) starts at byte 4 * (2 * 4 + 1) = 36.
            std::uint8_t* out = texture->GetRawImageData() + 4 * (y * width + x);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    // Without blending between neighbours each sample is exactly one texel's colour, which a test
    // can name from u and v.
    texture->SetFilterMode(0);
    // Has to follow the writes: the loop only changed the copy in memory.
    texture->UpdateImageData();
    return texture;
}

Texture2D* BuiltinShaderPixelTest::MakeSolidTexture(const ColorRGBA32& colour)
{
    return MakeTexture(2, 2, [colour](int, int) { return colour; });
}

Cubemap* BuiltinShaderPixelTest::MakeFaceCube(const ColorRGBA32 (&faces)[6])
{
    auto* cube = static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Assets.push_back(cube->GetInstanceID());
    constexpr int kFace = 4;
    // The faces go through SetPixel with float colours, so the channel order of this format need
    // not be handled here as it is for the raw bytes in MakeTexture.
    EXPECT_TRUE(cube->InitTexture(kFace, kFace, kTexFormatARGB32, 0));
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < kFace; ++y)
            for (int x = 0; x < kFace; ++x)
                cube->SetPixel(face, x, y, TexelColor(faces[face]));
    cube->SetFilterMode(0);
    cube->UpdateImageData();
    return cube;
}

void BuiltinShaderPixelTest::MakeSquare(Material* material, const Vector3f& centre, const Quaternionf& turn, float half)
{
    // The render hook takes m_Half from here, and RenderedSquareMatches takes all three to find
    // where each ray lands.
    m_Centre = centre;
    m_Turn = turn;
    m_Half = half;
    TestBoxRenderer* box = CameraPixelScene::MakeSquare("square", centre, material);
    box->GetGameObject()->QueryComponent<Transform>()->SetRotation(turn);
    // The geometry comes from the hook, so the bounds are set by hand to the same extent in x and
    // y, with a little depth because the square is flat.
    box->localBounds = AABB{Vector3f::zero, Vector3f{half, half, 0.1f}};
}

void BuiltinShaderPixelTest::MakeMeshSquare(Material* material, const Vector3f& centre, const Quaternionf& turn,
                                            float half)
{
    m_Centre = centre;
    m_Turn = turn;
    m_Half = half;
    // The half size is baked into the vertices, so the mesh is reused only for the same half;
    // another size builds a new one. Position and turn come from the transform and need no new
    // mesh.
    if (m_GridMesh == nullptr || m_GridMeshHalf != half)
    {
        // The immediate-mode square's grid: corner (i, j) at x, y = -1 + 2 (i, j) / cells,
        // each cell's two triangles wound as its quad is.
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        // Recorded as an asset, not as a scene object, so the cached pointer stays usable after
        // DestroyScene.
        m_Assets.push_back(mesh->GetInstanceID());
        // One more vertex than cells along each side: 16 cells give 17 * 17 = 289 vertices shared
        // by 512 triangles.
        const int cells = m_MeshCells, side = cells + 1;
        std::vector<Vector3f> vertices, normals;
        std::vector<Vector4f> tangents;
        std::vector<Vector2f> uv;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
            {
                const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(cells);
                const float y = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(cells);
                vertices.push_back({x * half, y * half, 0});
                normals.push_back({0, 0, -1});
                tangents.push_back({1, 0, 0, 1});
                uv.push_back({(x + 1.0f) * 0.5f, (1.0f - y) * 0.5f});
            }
        std::vector<std::uint32_t> triangles;
        // Matches the order in which the vertices were pushed, i outside and j inside: corner (1,
        // 0) is index 17 when a side has 17 vertices.
        const auto corner = [side](int i, int j) { return static_cast<std::uint32_t>(i * side + j); };
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
                triangles.insert(triangles.end(), {corner(i, j), corner(i, j + 1), corner(i + 1, j + 1), corner(i, j),
                                                   corner(i + 1, j + 1), corner(i + 1, j)});
        const int count = static_cast<int>(vertices.size());
        // The vertices go first and the triangles, which index them, last; the first call that
        // fails skips the rest and fails the expectation.
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), count) && mesh->SetNormals(normals.data(), count) &&
                    mesh->SetTangents(tangents.data(), count) && mesh->SetUV(uv.data(), count) &&
                    mesh->SetUV1(uv.data(), count) &&
                    mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false));
        mesh->RecalculateBounds();
        m_GridMesh = mesh;
        m_GridMeshHalf = half;
    }
    GameObject& square = CreateGameObject("square", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    // Recorded so that DestroyScene removes the square; the mesh and material it uses are left
    // alone.
    m_Objects.push_back(square.GetInstanceID());
    Transform* transform = square.QueryComponent<Transform>();
    transform->SetPosition(centre);
    transform->SetRotation(turn);
    square.QueryComponent<MeshFilter>()->SetMesh(m_GridMesh);
    auto* renderer = square.QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, PPtr<Material>(material));
}

Light* BuiltinShaderPixelTest::MakeDirectionalLight(const Vector3f& toLight, const ColorRGBAf& colour)
{
    m_ToLight = Normalized(toLight);
    // Clearing the position tells RenderedSquareMatches to use the constant m_ToLight for every
    // pixel and leave the light distance at 0.
    m_LightPosition.reset();
    Light* light = AddTestLight(m_Objects, kLightDirectional, kLightRenderModeForcePixel);
    if (light == nullptr)
        return nullptr;
    light->SetColor(colour);
    // A directional light shines along +z of its rotation.
    light->GetGameObject()->QueryComponent<Transform>()->SetRotation(FromToRotation(Vector3f{0, 0, 1}, -m_ToLight));
    return light;
}

Light* BuiltinShaderPixelTest::MakePointLight(const Vector3f& position, float range, const ColorRGBAf& colour)
{
    // A stored position makes RenderedSquareMatches work out direction and distance for each
    // pixel, in place of m_ToLight.
    m_LightPosition = position;
    Light* light = AddTestLight(m_Objects, kLightPoint, kLightRenderModeForcePixel);
    if (light == nullptr)
        return nullptr;
    light->SetColor(colour);
    light->SetRange(range);
    light->SetAttenuate(true);
    light->GetGameObject()->QueryComponent<Transform>()->SetPosition(position);
    return light;
}

Light* BuiltinShaderPixelTest::MakeSpotLight(const Vector3f& position, const Vector3f& direction, float range,
                                             float angle, Texture2D* cookie, const ColorRGBAf& colour)
{
    // Only the position is kept for the comparison. The cone, range and cookie do not reach
    // SquareHit, so the test's own function has to account for them.
    m_LightPosition = position;
    Light* light = AddTestLight(m_Objects, kLightSpot, kLightRenderModeForcePixel);
    if (light == nullptr)
        return nullptr;
    light->SetColor(colour);
    light->SetRange(range);
    light->SetSpotAngle(angle);
    light->SetAttenuate(true);
    light->SetCookie(cookie);
    Transform* transform = light->GetGameObject()->QueryComponent<Transform>();
    transform->SetPosition(position);
    // The shortest turn from +z also fixes the roll about the beam, and with it which way up the
    // cookie lies.
    transform->SetRotation(FromToRotation(Vector3f{0, 0, 1}, Normalized(direction)));
    return light;
}

testing::AssertionResult BuiltinShaderPixelTest::RenderedSquareMatches(
    const ColorRGBAf& background, const std::function<ExpectedColor(const SquareHit&)>& expected, int tolerance)
{
    // Each call makes another camera, so a table calls DestroyScene before its next row.
    Camera* camera = MakeCamera("camera", kClearSolidColor, background);
    const int size = m_ViewSize;
    // The camera's picture in the target's bottom-left corner (the whole target by default).
    camera->SetNormalizedViewportRect(Rectf{0, 0, static_cast<float>(size) / kSize, static_cast<float>(size) / kSize});
    RenderFrame();
    // The whole target is read even when the view is smaller, so rows in the frame are kSize
    // pixels apart, not m_ViewSize.
    const std::vector<std::uint8_t> frame = ReadPixelRect(0, 0, kSize, kSize);
    if (frame.size() != static_cast<std::size_t>(kSize * kSize * 4))
        return testing::AssertionFailure() << "the frame could not be read";
    // The same local axes the square is drawn with, turned into world space. The binormal is -y
    // because v grows downwards, and it equals the normal crossed with the tangent.
    const Vector3f normal = RotateVectorByQuat(m_Turn, Vector3f{0, 0, -1});
    const Vector3f tangent = RotateVectorByQuat(m_Turn, Vector3f{1, 0, 0});
    const Vector3f binormal = RotateVectorByQuat(m_Turn, Vector3f{0, -1, 0});
    int compared = 0, wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float half = static_cast<float>(size) * 0.5f;
            const PixelCentrePoint centre = PixelCentreOf(x, y);
            // Pixel positions become -1..1 across the view and are scaled to the view's slope. z
            // is 1, so the ray is not of unit length and the distance below is a depth along +z.
            const Vector3f ray{(centre.x - half) / half * kTangentOfHalfView,
                               (centre.y - half) / half * kTangentOfHalfView, 1.0f};
            // The ray from the origin meets the square's plane where ray * t has the same dot
            // product with the normal as the centre. For a centre (0, 0, 5) and normal (0, 0, -1)
            // that is -5 / -1 = 5 for every ray; a negative result lies behind the camera.
            const float distance = Dot(m_Centre, normal) / Dot(ray, normal);
            SquareHit hit;
            hit.point = ray * distance;
            const Vector3f local = hit.point - m_Centre;
            // Position on the square in -1..1, undoing centre, turn and size. With a half size of
            // 2, a point 1 along the tangent has sx = 0.5 and so u = 0.75.
            const float sx = Dot(local, tangent) / m_Half;
            const float sy = -Dot(local, binormal) / m_Half;
            // Pixels near the square's edges are left to the rasterizer's edge rules.
            if (distance <= 0 || std::fabs(sx) > 0.97f || std::fabs(sy) > 0.97f)
                continue;
            hit.normal = normal;
            hit.tangent = tangent;
            hit.binormal = binormal;
            hit.u = (sx + 1.0f) * 0.5f;
            hit.v = (1.0f - sy) * 0.5f;
            // The camera sits at the origin, so the way to the eye is the point negated.
            hit.toEye = Normalized(-hit.point);
            hit.toLight = m_ToLight;
            if (m_LightPosition)
            {
                // Taken from the pixel's own point, since near a point or spot light both
                // direction and distance change across the square.
                const Vector3f toLight = *m_LightPosition - hit.point;
                hit.lightDistance = std::sqrt(Dot(toLight, toLight));
                hit.toLight = toLight * (1.0f / hit.lightDistance);
            }
            // An empty answer leaves the pixel out of the count as well, so a test that skips too
            // many fails the quarter check below.
            const ExpectedColor colour = expected(hit);
            if (!colour)
                continue;
            ++compared;
            // The target cannot hold values outside 0..1, so a sum such as 1.3 has to be compared
            // as 255.
            const RGB want = ToBytes(std::clamp(colour->r, 0.0f, 1.0f), std::clamp(colour->g, 0.0f, 1.0f),
                                     std::clamp(colour->b, 0.0f, 1.0f));
            const std::uint8_t* pixel = &frame[static_cast<std::size_t>(4 * (y * kSize + x))];
            const RGB got{pixel[0], pixel[1], pixel[2]};
            bool near = true;
            // The tolerance is inclusive and applies to each of red, green and blue; alpha is not
            // compared.
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(got[c] - want[c]) <= tolerance;
            // The counter goes up only for a pixel that differs, and keeps counting after the
            // fourth, though only the first four are written out.
            if (!near && ++wrong <= 4)
                first << " at " << x << ", " << y << ": (" << got[0] << ", " << got[1] << ", " << got[2]
                      << ") instead of (" << want[0] << ", " << want[1] << ", " << want[2] << ");";
        }
    // Checked before the result, so that a square out of view or nearly all skipped cannot pass: a
    // view of 64 by 64 needs at least 1024 compared pixels.
    if (compared < size * size / 4)
        return testing::AssertionFailure() << "only " << compared << " pixels compared";
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " of " << compared << " pixels differ;" << first.str();
}

void BuiltinShaderPixelTest::DestroyScene()
{
    // Newest first, and looked up by ID, so an object already destroyed along with its parent is
    // passed over. The cast relies on m_Objects holding IDs of game objects only.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
    m_Objects.clear();
}

ColorRGBAf TexelColor(const ColorRGBA32& texel)
{
    return texel.ToColorRGBAf();
}

float BlinnPhongTerm(const Vector3f& normal, const Vector3f& toLight, const Vector3f& toEye, float shininess)
{
    // A surface facing away gets no highlight even where the half vector would still give a
    // positive cosine. All three directions must be unit vectors.
    if (Dot(normal, toLight) <= 0)
        return 0;
    const Vector3f halfway = Normalized(toLight + toEye);
    // The cosine is held at 0 because a negative base with a fractional exponent gives NaN. A
    // shininess of 0.5 means the power 64, so a cosine of 0.99 gives about 0.53.
    return std::pow(std::max(0.0f, Dot(normal, halfway)), shininess * 128.0f);
}

Vector3f DecodeNormal(const ColorRGBA32& texel)
{
    // No byte maps to exactly 0: 128 gives about 0.004. Normalizing takes out the length error
    // that rounding leaves.
    return Normalized(Vector3f{texel.r / 255.0f * 2 - 1, texel.g / 255.0f * 2 - 1, texel.b / 255.0f * 2 - 1});
}

ColorRGBA32 EncodeNormal(const Vector3f& normal)
{
    // Maps -1 to 0 and 1 to 255; 0 gives 127.5, which lround takes up to 128. Components must lie
    // in -1..1 to fit a byte. Since rounding loses precision, DecodeNormal of the result is close
    // to the input but not equal to it.
    const auto byte = [](float c) { return static_cast<std::uint8_t>(std::lround((c + 1.0f) * 0.5f * 255.0f)); };
    return ColorRGBA32{byte(normal.x), byte(normal.y), byte(normal.z), 255};
}
