// The generated fixed-function vertex shaders, run by the stand-in's interpreter on the
// vertices each draw sent with the constants it set, against Direct3D 9's fixed-function
// formulas computed here from the engine's inputs.

#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"
#include "Tests/Runtime/GfxDevice/d3d/GfxDeviceD3D9TestFixture.h"

#include <algorithm>
#include <cmath>

namespace
{
// The zero defaults let an empty brace list stand for the origin, which the test uses for
// directions a point light lacks and for removing a translation from transformed normals.
struct V3
{
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not have zero length, since the division has no guard.
V3 Normalize(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

// Treats the point as having w = 1 and ignores the matrix's last row, so it suits affine matrices
// only. The difference of two results cancels the translation, which is how the test transforms
// normals.
V3 TransformPoint3(const Matrix4x4f& m, V3 p)
{
    return {m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
            m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
            m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)};
}

// Multiplies the matrix by a column vector, with Get taking row then column. The arrays must not
// overlap, because out is written while in is still being read.
void Transform4(const Matrix4x4f& m, const float in[4], float out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * in[0] + m.Get(row, 1) * in[1] + m.Get(row, 2) * in[2] + m.Get(row, 3) * in[3];
}

// A rotation about a tilted axis followed by a translation: no scale, so normals keep
// their length.
Matrix4x4f Modelview()
{
    Matrix4x4f rotation;
    rotation.SetIdentity();
    const float a = 0.7f;
    const float b = -0.4f;
    // Rotation about x by a, then about y by b.
    Matrix4x4f rx;
    rx.SetIdentity();
    rx.Get(1, 1) = std::cos(a), rx.Get(1, 2) = -std::sin(a), rx.Get(2, 1) = std::sin(a), rx.Get(2, 2) = std::cos(a);
    Matrix4x4f ry;
    ry.SetIdentity();
    ry.Get(0, 0) = std::cos(b), ry.Get(0, 2) = std::sin(b), ry.Get(2, 0) = -std::sin(b), ry.Get(2, 2) = std::cos(b);
    MultiplyMatrices4x4(rotation, ry, rx);
    // The last column holds the translation. No mesh vertex is more than about 1.28 from the
    // origin, so with -3 here eye-space z stays between about -4.3 and -1.7, inside the frustum
    // that Perspective builds.
    rotation.Get(0, 3) = 0.3f, rotation.Get(1, 3) = -0.2f, rotation.Get(2, 3) = -3.0f;
    return rotation;
}

Matrix4x4f Perspective()
{
    // OpenGL's frustum for a 60 degree field, aspect 2, near 0.5, far 50.
    Matrix4x4f p;
    // Only five elements are assigned below, and the formulas need the other eleven to be zero.
    std::fill(p.m_Data, p.m_Data + 16, 0.0f);
    const float f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    p.Get(0, 0) = f / 2.0f;
    p.Get(1, 1) = f;
    // With the next element this maps eye z = -0.5 to clip z = -0.5 with w = 0.5, and z = -50 to
    // 50 with w = 50, so depth spans -w to w.
    p.Get(2, 2) = (50.0f + 0.5f) / (0.5f - 50.0f);
    p.Get(2, 3) = 2.0f * 50.0f * 0.5f / (0.5f - 50.0f);
    p.Get(3, 2) = -1.0f;
    return p;
}

struct Mesh
{
    static constexpr int kVertices = 4;
    // The first vertex is the origin, so its eye position is the modelview's translation alone.
    float positions[kVertices][3] = {{0, 0, 0}, {1, 0.5f, -0.25f}, {-0.5f, 1, 0.5f}, {0.25f, -0.75f, 1}};
    float normals[kVertices][3];
    // Red is the lowest byte and alpha the highest: the first entry has red 0x20, green 0x40, blue
    // 0xFF and alpha 0x80.
    std::uint32_t colors[kVertices] = {0x80FF4020u, 0xFF2080C0u, 0x40A0A0A0u, 0xFF10F010u};
    float uv0[kVertices][2] = {{0, 0}, {1, 0.25f}, {0.5f, 1}, {0.75f, 0.5f}};
    float uv1[kVertices][2] = {{0.1f, 0.9f}, {0.2f, 0.3f}, {0.6f, 0.4f}, {0.9f, 0.1f}};
    std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

    // Fills the normals with unit vectors. As Modelview keeps lengths, the expected eye-space
    // normal is the same whether or not a shader normalizes it again.
    Mesh()
    {
        const V3 directions[kVertices] = {{0.2f, 0.3f, 1}, {-0.5f, 0.4f, 0.8f}, {0.1f, -0.9f, 0.4f}, {0.7f, 0.7f, -0.1f}};
        for (int i = 0; i < kVertices; ++i)
        {
            const V3 n = Normalize(directions[i]);
            normals[i][0] = n.x, normals[i][1] = n.y, normals[i][2] = n.z;
        }
    }
    float Color(int vertex, int channel) const
    {
        // The engine's colours are red, green, blue, alpha bytes in memory order.
        static const int kShift[4] = {0, 8, 16, 24};
        // For vertex 0, channel 0 gives 0x20 / 255, about 0.125, and channel 3 gives 0x80 / 255,
        // about 0.502.
        return static_cast<float>((colors[vertex] >> kShift[channel]) & 0xFF) / 255.0f;
    }
};

struct Light
{
    LightData data;
    bool enabled = true;
};

// One draw's settings. The expected values read colorMaterial as the material colour that the
// vertex colour replaces: 0 none, 1 ambient, 2 diffuse, 3 specular, 4 emissive, 5 ambient and
// diffuse. It has no effect when vertexColor is false.
struct Case
{
    const char* name;
    bool lighting = false;
    bool specular = false;
    bool vertexColor = true;
    int colorMaterial = 0;
    std::vector<LightData> lights;
    // Units: coordinate source (texgen mode) and whether the matrix is the identity.
    std::vector<int> texGens;
    // Runs parallel to texGens and must have the same length, since both are indexed by unit.
    std::vector<bool> identities;
    bool projective = false;
};

// A directional light keeps the direction its light travels in the position field and ignores the
// position argument. Other kinds store a position with w = 1 and put the direction in
// spotDirection, where the expected values read it only for spots.
LightData MakeLight(int type, V3 position, V3 direction, ColorRGBAf color)
{
    LightData light;
    light.type = type;
    if (type == kLightDirectional)
    {
        light.position[0] = direction.x, light.position[1] = direction.y, light.position[2] = direction.z;
    }
    else
    {
        light.position[0] = position.x, light.position[1] = position.y, light.position[2] = position.z;
        light.position[3] = 1.0f;
        light.spotDirection[0] = direction.x, light.spotDirection[1] = direction.y;
        light.spotDirection[2] = direction.z;
    }
    light.color = color;
    // Set for every kind, but the expected values use range and attenuation for point and spot
    // lights only. At distance 2 the attenuation is 1 / (1 + 0.3 * 4), about 0.45.
    light.range = 6.0f;
    light.quadraticAttenuation = 0.3f;
    light.spotAngle = type == kLightSpot ? 70.0f : -1.0f;
    return light;
}

// The diffuse alpha of 0.7 differs from the alpha of the other colours, so an output alpha taken
// from the wrong one would show up.
struct Material
{
    ColorRGBAf ambient = {0.2f, 0.3f, 0.4f, 1.0f};
    ColorRGBAf diffuse = {0.8f, 0.6f, 0.5f, 0.7f};
    ColorRGBAf specular = {0.5f, 0.9f, 0.3f, 1.0f};
    ColorRGBAf emissive = {0.05f, 0.1f, 0.0f, 0.0f};
    // Scaled by 128 to get the specular exponent, so 0.25 means a power of 32.
    float shininess = 0.25f;
    float ambientLight[4] = {0.3f, 0.2f, 0.6f, 1.0f};
};

// The texture matrix of unit u: a rotation of the coordinates with a translation, and for
// the projective case a last row that is not (0, 0, 0, 1).
Matrix4x4f TextureMatrix(int unit, bool projective)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Each unit turns by its own angle, 0.3 for unit 0 and 2.4 for unit 7, so a shader that
    // applied another unit's matrix would give different coordinates.
    const float angle = 0.3f * static_cast<float>(unit + 1);
    m.Get(0, 0) = std::cos(angle), m.Get(0, 1) = -std::sin(angle), m.Get(1, 0) = std::sin(angle);
    m.Get(1, 1) = std::cos(angle);
    m.Get(0, 3) = 0.25f, m.Get(1, 3) = -0.5f, m.Get(2, 3) = 0.125f * static_cast<float>(unit);
    // The resulting w is 0.5 * z + 2, which is 2 for a UV source because its z is 0.
    if (projective)
        m.Get(3, 2) = 0.5f, m.Get(3, 3) = 2.0f;
    return m;
}

constexpr float kRelative = 1e-5f;

// The tolerance is 4e-5 for expected values up to 1 in size and grows in proportion above that: 50
// allows 2e-3.
void ExpectNear(float actual, float expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, kRelative * std::max(1.0f, std::fabs(expected)) * 4.0f) << what;
}
} // namespace

// Each case sets the device up, makes one draw, then runs the recorded vertex shader on each mesh
// vertex and compares position, colours and texture coordinates with values worked out here.
// Mismatches are reported and the loop goes on, while a missing draw, a missing shader or a failed
// run ends the test.
TEST_F(GfxDeviceD3D9Test, GeneratedFixedFunctionShadersComputeDirect3DsFormulas)
{
    const LightData directional = MakeLight(kLightDirectional, {}, Normalize({0.3f, -0.5f, -1.0f}), {0.9f, 0.8f, 0.7f, 1});
    const LightData point = MakeLight(kLightPoint, {0.5f, 1.0f, -1.5f}, {}, {0.4f, 0.9f, 0.6f, 1});
    const LightData nearPoint = MakeLight(kLightPoint, {-1.0f, 0.5f, -2.0f}, {}, {0.7f, 0.2f, 0.9f, 1});
    LightData farPoint = MakeLight(kLightPoint, {9.0f, 9.0f, 9.0f}, {}, {1, 1, 1, 1}); // beyond its range
    const LightData spot = MakeLight(kLightSpot, {0.2f, 0.4f, 0.5f}, Normalize({0.1f, -0.2f, -1.0f}), {0.8f, 0.5f, 1, 1});
    std::vector<Case> cases;
    auto add = [&](const char* name, bool lighting, bool specular, bool vertexColor, int colorMaterial,
                   std::vector<LightData> lights, std::vector<int> texGens = {}, std::vector<bool> identities = {},
                   bool projective = false) {
        Case c;
        c.name = name, c.lighting = lighting, c.specular = specular, c.vertexColor = vertexColor;
        c.colorMaterial = colorMaterial, c.lights = std::move(lights), c.texGens = std::move(texGens);
        c.identities = std::move(identities), c.projective = projective;
        cases.push_back(std::move(c));
    };
    add("unlit with vertex colour", false, false, true, 0, {});
    // With no colour channel bound, the expected output is opaque white.
    add("unlit white", false, false, false, 0, {});
    add("one directional", true, false, false, 0, {directional});
    add("one point and one beyond its range", true, false, false, 0, {point, farPoint});
    add("one spot", true, false, false, 0, {spot});
    // Lights take device units in list order, so here the kinds are interleaved rather than
    // grouped. The expected sums do not depend on that order.
    add("mixed kinds in mixed order with specular", true, true, false, 0, {point, spot, directional, nearPoint});
    // Eight lights occupy all the units StartFixedFunctionDraw sets. Repeated entries count as
    // separate lights, so each adds its contribution again.
    add("three of each kind", true, true, true, 0,
        {spot, point, directional, spot, point, directional, nearPoint, spot});
    // Every colour material mode runs with and without a colour channel. In the second run the
    // mode must make no difference, because there is no vertex colour to substitute.
    for (int mode = 0; mode <= 5; ++mode)
    {
        add("colour material with vertex colour", true, true, true, mode, {directional, point, spot});
        add("colour material without vertex colour", true, true, false, mode, {directional, point});
    }
    add("UV sets and eye-linear coordinates on three units", false, false, true, 0, {}, {0, 0, 3}, {true, false, false});
    add("object-linear, reflection, normal and sphere map", true, false, true, 0, {point}, {2, 4, 5, 1},
        {false, false, true, true});
    add("projective matrices on eight units", false, false, true, 0, {}, {0, 0, 3, 0, 0, 3, 0, 0},
        {false, false, false, false, false, false, false, false}, true);

    const Mesh mesh;
    const Material material;
    const Matrix4x4f modelview = Modelview();
    const Matrix4x4f projection = Perspective();
    int caseIndex = 0;
    for (const Case& c : cases)
    {
        // The colour material cases share their names, so the index and the mode are what identify
        // a failing one.
        SCOPED_TRACE(std::string(c.name) + " (case " + std::to_string(caseIndex++) + ", colour material " +
                     std::to_string(c.colorMaterial) + ")");
        // Must come before the modelview is set: it gives the lights to the device under an
        // identity modelview, so their positions and directions count as eye-space values and can
        // be compared with eye-space vertices below. It also clears the earlier draws.
        StartFixedFunctionDraw(c.lights);
        device->SetProjectionMatrix(projection);
        device->SetModelviewMatrix(modelview);
        device->SetLighting(c.lighting, c.specular);
        device->SetMaterial(material.ambient, material.diffuse, material.specular, material.emissive,
                            material.shininess);
        device->SetAmbient(material.ambientLight);
        device->SetColorMaterial(c.colorMaterial);
        // The callback is asked only for units not marked identity, and it yields the same
        // matrices the expected values use later.
        SetFixedFunctionTextureUnits(c.texGens, c.identities,
                                     [&](int unit) { return TextureMatrix(unit, c.projective); });

        VertexStreamSource source;
        source.channels[kShaderChannelVertex] = const_cast<float*>(&mesh.positions[0][0]);
        source.channels[kShaderChannelNormal] = const_cast<float*>(&mesh.normals[0][0]);
        // Without vertex colour the channel is left out both here and in the bindings below; the
        // two conditions must agree.
        if (c.vertexColor)
            source.channels[kShaderChannelColor] = const_cast<std::uint32_t*>(mesh.colors);
        source.channels[kShaderChannelTexCoord0] = const_cast<float*>(&mesh.uv0[0][0]);
        source.channels[kShaderChannelTexCoord1] = const_cast<float*>(&mesh.uv1[0][0]);
        std::unique_ptr<VBO> vbo = MakeFilledVBO(source, Mesh::kVertices, mesh.indices, 6);
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        if (c.vertexColor)
            channels.Bind(kShaderChannelColor, kVertexCompColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        // Unit 1 reads the second UV set.
        channels.Bind(kShaderChannelTexCoord1, static_cast<VertexComponent>(kVertexCompTexCoord0 + 1));
        vbo->DrawVBO(channels, 0, 6, false, 2, 0, Mesh::kVertices);
        // The recorded draws were cleared at the start of the case, so the single entry belongs to
        // this draw. The assertion also protects the indexing that follows.
        ASSERT_EQ(Recorder().draws.size(), 1u);
        const StandInDrawRecord& draw = Recorder().draws[0];
        ASSERT_NE(draw.vertexShader, nullptr) << "no generated shader was bound";

        for (int vertex = 0; vertex < Mesh::kVertices; ++vertex)
        {
            ShaderRun run;
            ASSERT_TRUE(RunDrawVertexShader(draw, static_cast<UINT>(vertex), run)) << run.error;
            EXPECT_EQ(run.unsetConstantReads, 0) << "the shader read a constant the device never set";
            const std::string at = " of vertex " + std::to_string(vertex);

            // Clip position: OpenGL's, with depth from -w..w moved to 0..w.
            const float object[4] = {mesh.positions[vertex][0], mesh.positions[vertex][1], mesh.positions[vertex][2],
                                     1.0f};
            float eye[4];
            Transform4(modelview, object, eye);
            float clip[4];
            Transform4(projection, eye, clip);
            ExpectNear(run.position[0], clip[0], "oPos.x" + at);
            ExpectNear(run.position[1], clip[1], "oPos.y" + at);
            // At the near plane z = -w gives 0, and at the far plane z = w gives w.
            ExpectNear(run.position[2], (clip[2] + clip[3]) * 0.5f, "oPos.z" + at);
            ExpectNear(run.position[3], clip[3], "oPos.w" + at);

            float vertexColor[4] = {1, 1, 1, 1};
            if (c.vertexColor)
                for (int ch = 0; ch < 4; ++ch)
                    vertexColor[ch] = mesh.Color(vertex, ch);
            const V3 p = {eye[0], eye[1], eye[2]};
            // Subtracting the transformed origin removes the translation and leaves only the
            // rotated normal. Using the upper 3 x 3 part directly is valid because the modelview
            // has no scale.
            const V3 n = Normalize(TransformPoint3(modelview, {mesh.normals[vertex][0], mesh.normals[vertex][1],
                                                               mesh.normals[vertex][2]}) -
                                   TransformPoint3(modelview, {}));
            // Points from the vertex to the eye at the origin and is computed per vertex, so
            // highlights and reflections vary with position. It cannot be zero, since every vertex
            // lies at negative eye z.
            const V3 view = Normalize(p * -1.0f);
            if (!c.lighting)
            {
                for (int ch = 0; ch < 4; ++ch)
                    ExpectNear(run.colors[0][ch], vertexColor[ch], "oD0 unlit" + at);
            }
            else
            {
                // Light contributions are summed without material colours; those are multiplied
                // in, and the result limited to 1, after the loop.
                float diffuseSum[3] = {};
                float specularSum[3] = {};
                for (const LightData& light : c.lights)
                {
                    V3 toLight;
                    float attenuation = 1.0f;
                    float spotFactor = 1.0f;
                    if (light.type == kLightDirectional)
                        toLight = Normalize({-light.position[0], -light.position[1], -light.position[2]});
                    else
                    {
                        const V3 offset = V3{light.position[0], light.position[1], light.position[2]} - p;
                        const float d2 = Dot(offset, offset);
                        toLight = Normalize(offset);
                        // Compares squares, so the range of 6 becomes 36. A light at exactly its
                        // range still counts, and one beyond it adds nothing.
                        attenuation = d2 > light.range * light.range
                                          ? 0.0f
                                          : 1.0f / (1.0f + light.quadraticAttenuation * d2);
                        if (light.type == kLightSpot)
                        {
                            const float angle = light.spotAngle * 3.14159265f / 180.0f;
                            const float rho = Dot(toLight, Normalize({-light.spotDirection[0], -light.spotDirection[1],
                                                                      -light.spotDirection[2]}));
                            // The angle is the full cone, so 70 degrees gives an outer cosine of
                            // cos 35, about 0.819, and an inner one of cos 17.5, about 0.954.
                            // Between them the factor is linear in the cosine: rho = 0.9 gives
                            // about 0.60.
                            const float outer = std::cos(angle / 2.0f);
                            const float inner = std::cos(angle / 4.0f);
                            spotFactor = std::clamp((rho - outer) / (inner - outer), 0.0f, 1.0f);
                        }
                    }
                    const float nDotL = Dot(n, toLight);
                    // A surface facing away gets neither diffuse nor specular. Without this skip
                    // the half vector could still produce a highlight on it.
                    if (nDotL <= 0.0f)
                        continue;
                    const float* colour = &light.color.r;
                    const V3 half = Normalize(toLight + view);
                    // The maximum keeps the base from going negative, and the clamped shininess
                    // keeps the exponent between 0 and 128.
                    const float power = std::pow(std::max(Dot(n, half), 0.0f),
                                                 std::clamp(material.shininess, 0.0f, 1.0f) * 128.0f);
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        diffuseSum[ch] += nDotL * attenuation * spotFactor * colour[ch];
                        // Unlike the diffuse term, the highlight is not scaled by nDotL; that
                        // value only decides whether the light counts.
                        specularSum[ch] += power * attenuation * spotFactor * colour[ch];
                    }
                }
                // Mode 0 selects the material's own colours for all four sources, as it must when
                // the mesh supplies no colour.
                const int mode = c.vertexColor ? c.colorMaterial : 0;
                const float* diffuseSource = (mode == 2 || mode == 5) ? vertexColor : &material.diffuse.r;
                const float* ambientSource = (mode == 1 || mode == 5) ? vertexColor : &material.ambient.r;
                const float* emissiveSource = mode == 4 ? vertexColor : &material.emissive.r;
                const float* specularSource = mode == 3 ? vertexColor : &material.specular.r;
                for (int ch = 0; ch < 3; ++ch)
                {
                    // Ambient is added once, not per light. In mode 0 with no light reaching the
                    // vertex, red is 0.05 + 0.3 * 0.2 = 0.11. Specular is left out because it has
                    // its own output, checked below.
                    const float expected = emissiveSource[ch] +
                                           std::clamp(material.ambientLight[ch], 0.0f, 1.0f) * ambientSource[ch] +
                                           diffuseSum[ch] * diffuseSource[ch];
                    ExpectNear(run.colors[0][ch], std::min(expected, 1.0f), "oD0 channel " + std::to_string(ch) + at);
                }
                // Alpha is the diffuse source's alone, in every mode.
                ExpectNear(run.colors[0][3], std::min(diffuseSource[3], 1.0f), "oD0 alpha" + at);
                if (c.specular)
                {
                    for (int ch = 0; ch < 3; ++ch)
                        ExpectNear(run.colors[1][ch], std::min(specularSum[ch] * specularSource[ch], 1.0f),
                                   "oD1 channel " + std::to_string(ch) + at);
                }
            }

            for (int unit = 0; unit < static_cast<int>(c.texGens.size()); ++unit)
            {
                // The coordinate source.
                float coordinates[4] = {0, 0, 0, 1};
                const int texGen = c.texGens[unit];
                // Mirrors the view vector about the normal. Both are unit vectors, so the result
                // has unit length too.
                const V3 reflection = n * (2.0f * Dot(n, view)) - view;
                switch (texGen)
                {
                    case 0: // the unit's UV set through the channels: unit 1 reads the second set
                    {
                        const float* uv = unit == 1 ? mesh.uv1[vertex] : mesh.uv0[vertex];
                        coordinates[0] = uv[0], coordinates[1] = uv[1];
                        break;
                    }
                    case 1: // sphere map
                    {
                        // A reflection of (0, 0, 1) gives m = 4 and lands at the centre of the
                        // map, (0.5, 0.5).
                        const float m = 2.0f * std::sqrt(reflection.x * reflection.x + reflection.y * reflection.y +
                                                         (reflection.z + 1.0f) * (reflection.z + 1.0f));
                        coordinates[0] = reflection.x / m + 0.5f, coordinates[1] = reflection.y / m + 0.5f;
                        // The sphere map's remaining components are the snippet's scratch values.
                        coordinates[2] = run.texcoords[unit][2], coordinates[3] = run.texcoords[unit][3];
                        break;
                    }
                    case 2: std::copy(object, object + 4, coordinates); break; // object linear
                    case 3: std::copy(eye, eye + 3, coordinates); break;       // eye linear
                    case 4: coordinates[0] = reflection.x, coordinates[1] = reflection.y, coordinates[2] = reflection.z;
                        // The fourth component is taken from the shader's output and so is not
                        // tested for an identity unit. With a matrix it is ignored, because the
                        // input below uses w = 1.
                        coordinates[3] = run.texcoords[unit][3];
                        break;
                    // Of the modes the cases use, only 5, the eye-space normal, reaches this
                    // branch.
                    default: coordinates[0] = n.x, coordinates[1] = n.y, coordinates[2] = n.z;
                        coordinates[3] = run.texcoords[unit][3];
                        break;
                }
                if (c.identities[unit])
                {
                    for (int ch = 0; ch < 4; ++ch)
                        ExpectNear(run.texcoords[unit][ch], coordinates[ch],
                                   "oT" + std::to_string(unit) + " channel " + std::to_string(ch) + at);
                    continue;
                }
                const Matrix4x4f matrix = TextureMatrix(unit, c.projective);
                // Two-component matrices read (u, v, 0, 1); the others (x, y, z, 1).
                const bool twoComponent = device->GetFixedFunctionKey().GetMatrixKind(unit) == kTexMatrixTwoComponent;
                // For unit 1 and vertex 0, the UV (0.1, 0.9) turned by 0.6 and moved by (0.25,
                // -0.5) becomes about (-0.176, 0.299).
                const float in[4] = {coordinates[0], coordinates[1], twoComponent ? 0.0f : coordinates[2], 1.0f};
                float expected[4];
                Transform4(matrix, in, expected);
                // With a two-component matrix only u and v are compared, and the other two outputs
                // are left unchecked.
                const int checked = twoComponent ? 2 : 4;
                for (int ch = 0; ch < checked; ++ch)
                    ExpectNear(run.texcoords[unit][ch], expected[ch],
                               "oT" + std::to_string(unit) + " channel " + std::to_string(ch) + at);
            }
        }
    }
    // One generated shader per distinct key, each created.
    EXPECT_GT(GetFixedFunctionVertexShaderCount(), 10u);
}
