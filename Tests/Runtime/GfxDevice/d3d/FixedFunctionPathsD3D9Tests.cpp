// The device's two fixed-function paths on the same engine state: the generated vertex
// shader (run by the stand-in's interpreter) and Direct3D's render-state pipeline (run by the
// reference rasteriser's fixed-function vertex stage) give each vertex the same colours and
// texture coordinates.

#include "PlatformDependent/ReferenceRasterizer/ReferenceFixedVertex.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Tests/Runtime/GfxDevice/d3d/GfxDeviceD3D9TestFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Interleaved as the vertex buffer source reads it: position at byte 0, normal at 12, colour at 24
// and the UV sets at 28 and 36, with 44 bytes from one vertex to the next.
struct PathVertex
{
    float position[3], normal[3];
    std::uint32_t color;
    float uv0[2], uv1[2];
};

// One engine state to draw with. texGens and identities run in parallel, one entry a texture unit,
// so they need the same length; the index in lightTypes also goes into PathLight to vary the
// light.
struct PathCase
{
    const char* name;
    bool lighting, specular;
    int colorMaterial;
    std::vector<int> lightTypes;
    // Texture units: coordinate source (texgen mode) and whether the matrix is the identity.
    std::vector<int> texGens;
    std::vector<bool> identities;
    bool projective;
};

// Builds a light that depends on its index, so that two of one type in a case differ. For index 1
// a directional light gets position (0.1, -0.5, -1) and colour (0.8, 0.8, 0.7).
LightData PathLight(int type, int index)
{
    LightData light;
    light.type = type;
    const float k = static_cast<float>(index);
    if (type == kLightDirectional)
    {
        // Directions of any length: Direct3D takes a light's direction as the unit vector
        // along it, and so must the generated shader.
        light.position[0] = 0.3f - 0.2f * k, light.position[1] = -0.5f, light.position[2] = -1.0f;
    }
    else
    {
        light.position[0] = 0.5f - 0.4f * k, light.position[1] = 1.0f, light.position[2] = -1.5f - 0.3f * k;
        light.position[3] = 1.0f;
        // About 2.56 long, so a spot's direction too has to be normalised before its cone is
        // tested.
        light.spotDirection[0] = 0.25f, light.spotDirection[1] = -0.5f, light.spotDirection[2] = -2.5f;
    }
    light.color = {0.9f - 0.1f * k, 0.8f, 0.6f + 0.1f * k, 1.0f};
    light.range = 6.0f;
    light.quadraticAttenuation = 0.3f;
    light.spotAngle = type == kLightSpot ? 70.0f : -1.0f;
    return light;
}

// A rotation with a translation, as the modelview.
Matrix4x4f PathModelview()
{
    Matrix4x4f m;
    m.SetIdentity();
    const float a = 0.6f, b = -0.3f;
    // A turn by 0.6 about x, then one by -0.3 about y. With no scaling, unit normals stay unit
    // length in camera space.
    m.Get(0, 0) = std::cos(b), m.Get(0, 1) = std::sin(b) * std::sin(a), m.Get(0, 2) = std::sin(b) * std::cos(a);
    m.Get(1, 1) = std::cos(a), m.Get(1, 2) = -std::sin(a);
    m.Get(2, 0) = -std::sin(b), m.Get(2, 1) = std::cos(b) * std::sin(a), m.Get(2, 2) = std::cos(b) * std::cos(a);
    // Puts the mesh about 3 units down the negative z axis, the side the engine's camera looks
    // along.
    m.Get(0, 3) = 0.2f, m.Get(1, 3) = -0.1f, m.Get(2, 3) = -3.0f;
    return m;
}

// Builds a turn in the xy plane plus a shift, by 0.4 radians for unit 0 and 0.8 for unit 1, so
// swapped matrices would show. The projective form gives w = 0.5 z + 2, which is 2 for a UV set,
// whose z is 0, and varies for generated coordinates with a changing z.
Matrix4x4f PathTextureMatrix(int unit, bool projective)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float angle = 0.4f * static_cast<float>(unit + 1);
    m.Get(0, 0) = std::cos(angle), m.Get(0, 1) = -std::sin(angle), m.Get(1, 0) = std::sin(angle);
    m.Get(1, 1) = std::cos(angle);
    m.Get(0, 3) = 0.25f, m.Get(1, 3) = -0.5f, m.Get(2, 3) = 0.125f;
    if (projective)
        m.Get(3, 2) = 0.5f, m.Get(3, 3) = 2.0f;
    return m;
}

// Draw leaves its state on the device and BeginHeldPipeline reads that live state back, so the
// render-state draw to be checked has to be the last thing the device did.
struct FixedFunctionPathsTest : GfxDeviceD3D9Test
{
    // Sets the engine state of the case and draws the mesh once; the draw's record.
    StandInDrawRecord Draw(const PathCase& c, const std::vector<PathVertex>& mesh, const std::vector<std::uint16_t>& indices)
    {
        std::vector<LightData> lights;
        for (int light = 0; light < static_cast<int>(c.lightTypes.size()); ++light)
            lights.push_back(PathLight(c.lightTypes[light], light));
        StartFixedFunctionDraw(lights);
        Matrix4x4f projection;
        projection.SetIdentity();
        // Clip z becomes -1.02 z - 1 and w becomes -z, so camera z = -3 gives 2.06 over 3. The
        // identity's 1 in the corner has to go, or w would be one too large.
        projection.Get(2, 2) = -1.02f, projection.Get(2, 3) = -1.0f, projection.Get(3, 2) = -1.0f;
        projection.Get(3, 3) = 0.0f;
        device->SetProjectionMatrix(projection);
        device->SetModelviewMatrix(PathModelview());
        device->SetLighting(c.lighting, c.specular);
        device->SetMaterial({0.2f, 0.3f, 0.4f, 1.0f}, {0.8f, 0.6f, 0.5f, 0.7f}, {0.5f, 0.9f, 0.3f, 1.0f},
                            {0.05f, 0.1f, 0.0f, 0.0f}, 0.2f);
        // On the render-state path 0.3 * 255 = 76.5 has to round, which costs about 0.002, while
        // 0.2 and 0.6 fall on 51 and 153. The diffuse tolerance of 3e-3 leaves room for this.
        const float ambient[4] = {0.3f, 0.2f, 0.6f, 1.0f};
        device->SetAmbient(ambient);
        device->SetColorMaterial(c.colorMaterial);
        SetFixedFunctionTextureUnits(c.texGens, c.identities,
                                     [&](int unit) { return PathTextureMatrix(unit, c.projective); });

        VertexStreamSource source;
        source.channels[kShaderChannelVertex] = const_cast<float*>(mesh[0].position);
        source.channels[kShaderChannelNormal] = const_cast<float*>(mesh[0].normal);
        source.channels[kShaderChannelColor] = const_cast<std::uint32_t*>(&mesh[0].color);
        source.channels[kShaderChannelTexCoord0] = const_cast<float*>(mesh[0].uv0);
        source.channels[kShaderChannelTexCoord1] = const_cast<float*>(mesh[0].uv1);
        for (const ShaderChannel channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor,
                                            kShaderChannelTexCoord0, kShaderChannelTexCoord1})
            source.strides[channel] = sizeof(PathVertex);
        // The buffer dies when Draw returns, so later checks take vertices and declaration from
        // the returned record.
        std::unique_ptr<VBO> vbo =
            MakeFilledVBO(source, static_cast<int>(mesh.size()), indices.data(), static_cast<int>(indices.size()));
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelColor, kVertexCompColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        channels.Bind(kShaderChannelTexCoord1, static_cast<VertexComponent>(kVertexCompTexCoord0 + 1));
        vbo->DrawVBO(channels, 0, static_cast<int>(indices.size()), false, static_cast<int>(indices.size() / 3), 0,
                     static_cast<int>(mesh.size()));
        // A fatal assertion can't be used in a function that returns a value, so a missing draw is
        // noted here and an empty record returned instead of reading past the end.
        EXPECT_EQ(Recorder().draws.size(), 1u);
        return Recorder().draws.empty() ? StandInDrawRecord() : Recorder().draws[0];
    }

    // Direct3D's render-state pipeline over the states the stand-in holds now, for a draw
    // it recorded.
    struct HeldPipeline
    {
        // draw holds pointers to these arrays and to fixed, so a filled object must stay where it
        // is; a copy would still point into the old one.
        DWORD states[StandInDevice::kRenderStates];
        DWORD stageStates[kReferenceStages][kReferenceStageStates];
        ReferenceFixedFunction fixed;
        ReferenceDrawState draw;
        ReferenceFixedVertexPipeline pipeline;
    };
    // Copies states, transforms, material and lights out of the device and starts the reference
    // pipeline on them, returning what Begin returns. held has to be new, since lights are
    // appended, and record has to outlive it, since its vertices and declaration are used in
    // place.
    bool BeginHeldPipeline(const StandInDrawRecord& record, HeldPipeline& held)
    {
        for (DWORD s = 0; s < StandInDevice::kRenderStates; ++s)
            held.states[s] = StandIn().GetRenderState(static_cast<D3DRENDERSTATETYPE>(s));
        for (int stage = 0; stage < kReferenceStages; ++stage)
            for (int type = 0; type < kReferenceStageStates; ++type)
                held.stageStates[stage][type] =
                    StandIn().GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type));
        held.fixed.world = StandIn().GetTransform(D3DTS_WORLD);
        held.fixed.view = StandIn().GetTransform(D3DTS_VIEW);
        held.fixed.projection = StandIn().GetTransform(D3DTS_PROJECTION);
        for (int stage = 0; stage < kReferenceStages; ++stage)
            held.fixed.textures[stage] =
                StandIn().GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage));
        held.fixed.material = StandIn().GetMaterial();
        for (DWORD light = 0; light < 8; ++light)
        {
            // Enabled lights are packed together in index order, so a gap in the device's slots
            // leaves none in the list; a disabled slot's light isn't read.
            if (StandIn().IsLightEnabled(light))
                held.fixed.lights.push_back(*StandIn().GetLight(light));
        }
        held.draw.renderStates = held.states;
        held.draw.declaration = &record.declaration;
        held.draw.vertices = record.vertices.data();
        held.draw.vertexBytes = record.vertices.size();
        held.draw.stride = record.stride;
        held.draw.fixedFunction = &held.fixed;
        held.draw.stageStates = held.stageStates;
        return held.pipeline.Begin(held.draw);
    }
};

// The mesh of the path tests: a 3 x 3 grid, bent, with normals, colours and two UV sets.
std::vector<PathVertex> PathMesh()
{
    std::vector<PathVertex> mesh;
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 3; ++i)
        {
            PathVertex v = {};
            // Vertices are stored row by row, so (i, j) is number 3 j + i. Number 2, for example,
            // lies at (0.6, -0.5, 0.4).
            v.position[0] = 0.6f * i - 0.6f, v.position[1] = 0.5f * j - 0.5f, v.position[2] = 0.2f * (i - j);
            const float n[3] = {0.3f * (i - 1), -0.25f * (j - 1), 1.0f};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < 3; ++k)
                v.normal[k] = n[k] / length;
            // Bits 16 to 23 step with i and bits 8 to 15 with j. The centre vertex gets 120 and
            // 150, so 0x80789640.
            v.color = 0x80000000u | static_cast<std::uint32_t>(60 + 60 * i) << 16 |
                      static_cast<std::uint32_t>(200 - 50 * j) << 8 | 0x40u;
            v.uv0[0] = 0.5f * i, v.uv0[1] = 0.5f * j;
            // Here u follows the row and v the column, the other way round from uv0, so a unit
            // reading the wrong set is noticed.
            v.uv1[0] = 0.9f - 0.3f * j, v.uv1[1] = 0.1f + 0.4f * i;
            mesh.push_back(v);
        }
    }
    return mesh;
}
} // namespace

TEST_F(FixedFunctionPathsTest, TheGeneratedShaderAndTheRenderStatePipelineAgreeAtEveryVertex)
{
    // After the name come lighting, specular, colour-material mode, light types, coordinate
    // sources, identity flags and the projective switch. A case without units compares positions
    // and colours alone.
    const std::vector<PathCase> cases = {
        {"unlit vertex colours", false, false, 0, {}, {}, {}, false},
        {"directional, point and spot lights", true, false, 0, {kLightDirectional, kLightPoint, kLightSpot}, {}, {},
         false},
        {"lights with specular", true, true, 0, {kLightSpot, kLightPoint, kLightDirectional, kLightPoint}, {}, {},
         false},
        {"colour material: ambient", true, true, 1, {kLightDirectional, kLightPoint}, {}, {}, false},
        {"colour material: diffuse", true, true, 2, {kLightDirectional, kLightSpot}, {}, {}, false},
        {"colour material: specular", true, true, 3, {kLightPoint, kLightSpot}, {}, {}, false},
        {"colour material: emission", true, true, 4, {kLightDirectional}, {}, {}, false},
        {"colour material: ambient and diffuse", true, true, 5, {kLightDirectional, kLightPoint}, {}, {}, false},
        {"UV sets through matrices and eye-linear coordinates", false, false, 0, {}, {0, 0, 3}, {true, false, false},
         false},
        {"object-linear, cube reflection and cube normal", true, false, 0, {kLightPoint}, {2, 4, 5},
         {false, false, false}, false},
        {"projective matrices on eye- and object-linear coordinates", false, false, 0, {}, {3, 2},
         {false, false}, true},
        {"projective matrices on both UV sets", false, false, 0, {}, {0, 0}, {false, false}, true},
        {"sphere map", false, false, 0, {}, {1}, {true}, false},
        {"spot lights alone, with and without specular", true, true, 0, {kLightSpot, kLightSpot}, {}, {}, false},
    };
    const std::vector<PathVertex> mesh = PathMesh();
    // Four triangles that leave out vertices 2 and 6. The comparison below runs over the whole
    // vertex buffer, so it covers these two as well.
    const std::vector<std::uint16_t> indices = {0, 1, 3, 1, 4, 3, 4, 5, 8, 4, 8, 7};

    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gGraphicsCaps.d3dHasVertexShader20 = true;
        const StandInDrawRecord shaderDraw = Draw(c, mesh, indices);
        ASSERT_NE(shaderDraw.vertexShader, nullptr);
        // The capability flag chooses the path, as the two null checks confirm. The render-state
        // draw comes second because the held pipeline is filled from what the device holds after
        // the last draw.
        gGraphicsCaps.d3dHasVertexShader20 = false;
        const StandInDrawRecord stateDraw = Draw(c, mesh, indices);
        ASSERT_EQ(stateDraw.vertexShader, nullptr);

        // The render-state pipeline's input: the state the device now holds.
        auto held = std::make_unique<HeldPipeline>();
        ASSERT_TRUE(BeginHeldPipeline(stateDraw, *held));
        const ReferenceDrawState& draw = held->draw;
        ReferenceFixedVertexPipeline& pipeline = held->pipeline;
        const auto& stageStates = held->stageStates;

        for (UINT vertex = 0; vertex < mesh.size(); ++vertex)
        {
            SCOPED_TRACE("vertex " + std::to_string(vertex));
            ShaderRun run;
            ASSERT_TRUE(RunDrawVertexShader(shaderDraw, vertex, run)) << run.error;
            ReferenceVertex out;
            pipeline.Shade(draw, vertex, out);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out.position[k], run.position[k], 1e-4f) << "position " << k;
            // The render-state path sends AMBIENT as a D3DCOLOR: half a step of 1/255.
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out.attributes[kReferenceDiffuse + k], std::clamp(run.colors[0][k], 0.0f, 1.0f), 3e-3f)
                    << "diffuse " << k;
            // Specular has no rounded ambient in it, so the tighter 1e-3 is enough.
            if (c.specular)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out.attributes[kReferenceSpecular + k], std::clamp(run.colors[1][k], 0.0f, 1.0f),
                                1e-3f)
                        << "specular " << k;
            }
            for (std::size_t unit = 0; unit < c.texGens.size(); ++unit)
            {
                // The low byte of the flags is the number of transformed coordinates and
                // D3DTTFF_PROJECTED a separate higher bit. A count of 0 means that the transform
                // is off, and then the two plain UV coordinates are compared.
                const DWORD flags = stageStates[unit][D3DTSS_TEXTURETRANSFORMFLAGS];
                const int count = (flags & 0xFF) == 0 ? 2 : static_cast<int>(flags & 0xFF);
                for (int k = 0; k < count && k < 3; ++k)
                    EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * unit + k], run.texcoords[unit][k], 1e-4f)
                        << "unit " << unit << " coordinate " << k;
                if ((flags & D3DTTFF_PROJECTED) != 0)
                {
                    EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * unit + 3], run.texcoords[unit][3], 1e-4f)
                        << "unit " << unit << " divisor";
                }
                // A UV set through its matrix, as the engine means it: M (u, v, 0, 1).
                if (c.texGens[unit] == kTexGenDisabled && !c.identities[unit])
                {
                    const float* uv = unit == 0 ? mesh[vertex].uv0 : mesh[vertex].uv1;
                    const Matrix4x4f m = PathTextureMatrix(static_cast<int>(unit), c.projective);
                    // Column 2 is missing since z is 0, and column 3 counts in full since w is 1.
                    // For unit 0 at uv (0.5, 0), angle 0.4 gives 0.921 * 0.5 + 0.25, about 0.711,
                    // in row 0.
                    auto row = [&](int k) { return m.Get(k, 0) * uv[0] + m.Get(k, 1) * uv[1] + m.Get(k, 3); };
                    for (int k = 0; k < count && k < 3; ++k)
                        EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * unit + k], row(k), 1e-4f)
                            << "unit " << unit << " coordinate " << k << " by the matrix";
                    if ((flags & D3DTTFF_PROJECTED) != 0)
                    {
                        // With four coordinates this is row(3), 0.5 * 0 + 2 = 2 at every vertex.
                        EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * unit + 3], row(count - 1), 1e-4f)
                            << "unit " << unit << " divisor by the matrix";
                    }
                }
            }
        }
    }
}

// Immediate-mode vertices take the render-state path on vertex shader 2.0 boards too: their
// camera-space coordinates (eye-linear, cube reflection, cube normal, through the identity
// or a matrix) come out as the generated shader gives them for a buffer draw on that board,
// the render-state path turning Direct3D's camera space (z forward) into the engine's.
TEST_F(FixedFunctionPathsTest, OnVertexShader20BoardsImmediateModeCameraSpaceCoordinatesMatchTheGeneratedShader)
{
    const std::vector<PathVertex> mesh = PathMesh();
    const std::vector<std::uint16_t> indices = {0, 1, 3, 1, 4, 3, 4, 5, 8, 4, 8, 7};
    const PathCase cases[] = {
        {"through the identity", false, false, 0, {}, {3, 4, 5}, {true, true, true}, false},
        {"through matrices", false, false, 0, {}, {3, 4, 5}, {false, false, false}, false},
    };
    // Stays on for the whole test, so the immediate draw takes render states although the board
    // could run the shader.
    gGraphicsCaps.d3dHasVertexShader20 = true;
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StandInDrawRecord shaderDraw = Draw(c, mesh, indices);
        ASSERT_NE(shaderDraw.vertexShader, nullptr);

        // The same triangles, vertex by vertex, in immediate mode on the same state.
        Recorder().draws.clear();
        // Draw has left the case's state on the device, so none is set again here.
        device->ImmediateBegin(kPrimitiveTriangles);
        for (const std::uint16_t index : indices)
        {
            const PathVertex& v = mesh[index];
            // Colour and UVs are left out, as the three coordinate sources need position and
            // normal alone.
            device->ImmediateNormal(v.normal[0], v.normal[1], v.normal[2]);
            device->ImmediateVertex(v.position[0], v.position[1], v.position[2]);
        }
        device->ImmediateEnd();
        ASSERT_EQ(Recorder().draws.size(), 1u);
        const StandInDrawRecord immediateDraw = Recorder().draws[0];
        ASSERT_EQ(immediateDraw.vertexShader, nullptr);
        auto held = std::make_unique<HeldPipeline>();
        ASSERT_TRUE(BeginHeldPipeline(immediateDraw, *held));

        // Immediate mode unrolls the indices into 12 vertices, so vertex 5 here is mesh vertex
        // indices[5] = 3 in the buffer draw. The shader runs on the mesh number, the pipeline on
        // the unrolled one.
        for (UINT vertex = 0; vertex < indices.size(); ++vertex)
        {
            SCOPED_TRACE("vertex " + std::to_string(vertex));
            ShaderRun run;
            ASSERT_TRUE(RunDrawVertexShader(shaderDraw, indices[vertex], run)) << run.error;
            ReferenceVertex out;
            held->pipeline.Shade(held->draw, vertex, out);
            for (std::size_t unit = 0; unit < c.texGens.size(); ++unit)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * unit + k], run.texcoords[unit][k], 1e-4f)
                        << "unit " << unit << " coordinate " << k;
        }
    }
}
