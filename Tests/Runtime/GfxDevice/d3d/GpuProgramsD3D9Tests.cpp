// Direct3D 9 programs: assembled and created through the stand-in, bound by identifier,
// with the engine's built-in values reaching their registers before each draw; run by the
// stand-in's interpreter on the vertices the draw sent.

#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VertexBuffer.h"
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"
#include "Tests/Runtime/GfxDevice/d3d/GfxDeviceD3D9TestFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/TestShaderState.h"

#include <cmath>

namespace
{
// The device as the process's device, for the programs' parameter uploads.
struct CurrentDevice
{
    // The global pointer is set only for this object's lifetime and goes back to null, not to an
    // earlier value, so two of these must not overlap. Each test declares it before its programs.
    // Locals are destroyed in reverse order, so the programs are gone before the pointer is
    // cleared.
    explicit CurrentDevice(GfxDevice* device) { gGfxDevice = device; }
    ~CurrentDevice() { gGfxDevice = nullptr; }
};

// The register numbers here must match the AddMatrixParam and AddVectorParam calls in the first
// test. The matrix takes c0 to c3, one row for each dp4, and c4 holds scale in xy and offset in
// zw. Registers c5 to c8 are copied straight to outputs, so the interpreter's results show what
// was uploaded.
const char* const kProgramText = "vs_2_0\n"
                                 "dcl_position v0\n"
                                 "dcl_texcoord0 v1\n"
                                 "dp4 oPos.x, v0, c0\n"
                                 "dp4 oPos.y, v0, c1\n"
                                 "dp4 oPos.z, v0, c2\n"
                                 "dp4 oPos.w, v0, c3\n"
                                 "mad oT0.xy, v1, c4, c4.zwzw\n"
                                 "mov oD0, c5\n"
                                 "mov oD1, c6\n"
                                 "mov oT1, c7\n"
                                 "mov oT2, c8\n";
} // namespace

// Values reach the registers by several paths: device state for the matrices, light and ambient,
// the texture transform for c4, and a plain property for c8. Two identical draws follow, and the
// second is run vertex by vertex and compared with the same arithmetic done on the CPU.
TEST_F(GfxDeviceD3D9Test, ProgramsReadTheBuiltinMatricesLightsAndTextureTransforms)
{
    CurrentDevice current(device.get());
    TestShaderState shaderState;
    CapturedOutput output;
    D3D9VertexGpuProgram program(kProgramText);
    ASSERT_FALSE(program.IsFailed()) << output.Text();
    ASSERT_GE(program.GetProgramID(), 2u);
    EXPECT_NE(FindD3D9Shader(static_cast<int>(program.GetProgramID())), nullptr);

    GpuProgramParameters params;
    // One matrix parameter at register 0 covers four registers, so the next free one is c4.
    params.AddMatrixParam(0, shaderState.GetPropertyID("glstate_matrix_mvp"));
    // The parameter names a property instead of carrying numbers. No value for _MainTex_ST has
    // been set on the shader state at this point.
    VectorOrProperty scaleOffset;
    scaleOffset.vectorProperty = shaderState.GetPropertyID("_MainTex_ST");
    params.AddVectorParam(4, 4, "_MainTex_ST", scaleOffset);
    // Makes a reference to a property by name, for engine values and plain properties alike. It
    // captures shaderState by reference, so it must not outlive this test body.
    auto builtin = [&](const char* name) {
        VectorOrProperty value;
        value.vectorProperty = shaderState.GetPropertyID(name);
        return value;
    };
    params.AddVectorParam(5, 4, "glstate_light0_diffuse", builtin("glstate_light0_diffuse"));
    params.AddVectorParam(6, 4, "glstate_lightmodel_ambient", builtin("glstate_lightmodel_ambient"));
    params.AddVectorParam(7, 4, "glstate_light0_position", builtin("glstate_light0_position"));
    // A plain property: uploaded once through the constant cache.
    shaderState.SetVector("_Tint", Vector4f{0.25f, 0.5f, 0.75f, 1.0f});
    params.AddVectorParam(8, 4, "_Tint", builtin("_Tint"));

    Matrix4x4f identity;
    identity.SetIdentity();
    // With the identity in place while the light is set, the light's given position is also its
    // view-space position. The translation set further down must then leave (1, 2, -3) unchanged
    // in c7.
    device->SetModelviewMatrix(identity);
    LightData light;
    light.type = kLightPoint;
    light.position[0] = 1.0f, light.position[1] = 2.0f, light.position[2] = -3.0f, light.position[3] = 1.0f;
    light.color = {0.9f, 0.6f, 0.3f, 1.0f};
    light.range = 10.0f;
    device->SetLight(0, light, false);
    device->EnableLight(0);
    // Two components lie outside 0 to 1 on purpose: clamping would turn 1.5 into 1 and -0.5 into
    // 0, and the colour check below would fail.
    const float ambient[4] = {1.5f, 0.25f, -0.5f, 1.0f};
    device->SetAmbient(ambient);
    Matrix4x4f modelview;
    modelview.SetTranslate(Vector3f{0.5f, -0.25f, -4.0f});
    device->SetModelviewMatrix(modelview);
    Matrix4x4f projection;
    // Only five entries are written after this, so the other eleven must be zeroed first. The -1
    // in the bottom row makes clip w the negated eye z.
    std::fill(projection.m_Data, projection.m_Data + 16, 0.0f);
    projection.Get(0, 0) = 1.5f, projection.Get(1, 1) = 2.0f, projection.Get(2, 2) = -1.02f;
    projection.Get(2, 3) = -0.202f, projection.Get(3, 2) = -1.0f;
    device->SetProjectionMatrix(projection);

    device->SetGpuPrograms(kGpuProgramVertexD3D9, static_cast<int>(program.GetProgramID()), kGpuProgramNone, 0);
    EXPECT_TRUE(device->IsShaderActive(kGpuProgramStageVertex));
    EXPECT_EQ(StandIn().GetVertexShader(), FindD3D9Shader(static_cast<int>(program.GetProgramID())));
    // Applied while the program is bound and before the texture transform is set, so the transform
    // has a waiting parameter to fill.
    program.ApplyParameters(params);
    // The texture's transform fills the queued scale and offset.
    const float mainTexST[4] = {2.0f, 3.0f, 0.5f, 0.25f};
    // The call passes the texture's own property, _MainTex, while the program asked for
    // _MainTex_ST. The four floats are scale x, scale y, offset x and offset y, the order that the
    // mad instruction reads from c4.
    device->SetTextureTransform(0, kTexDim2D, 0, true, identity, shaderState.GetPropertyID("_MainTex"), mainTexST);

    const float positions[3][3] = {{0, 0, 0}, {1, 0.5f, -1}, {-0.5f, 1, 0.25f}};
    const float uvs[3][2] = {{0, 0}, {1, 0.5f}, {0.25f, 1}};
    std::uint16_t indices[3] = {0, 1, 2};
    VertexStreamSource source;
    source.channels[kShaderChannelVertex] = const_cast<float*>(&positions[0][0]);
    source.channels[kShaderChannelTexCoord0] = const_cast<float*>(&uvs[0][0]);
    std::unique_ptr<VBO> vbo = MakeFilledVBO(source, 3, indices, 3);
    // These two bindings feed the program's declared inputs: position for v0 and the first texture
    // coordinate for v1.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    // Counted after the first draw, so the difference taken below covers the second draw alone.
    const int constantCalls = Calls("SetVertexShaderConstantF");
    vbo->DrawVBO(channels, 0, 3, false, 1, 0, 3);
    // Again: only the matrix (always) is sent; unchanged vectors are not.
    EXPECT_EQ(Calls("SetVertexShaderConstantF") - constantCalls, 1);
    // Fatal on failure, because the loop indexes draws[1].
    ASSERT_EQ(Recorder().draws.size(), 2u);

    for (int vertex = 0; vertex < 3; ++vertex)
    {
        ShaderRun run;
        // The second draw is the one examined. It sent no vectors, so correct results also prove
        // that the earlier constants stayed in their registers.
        ASSERT_TRUE(RunDrawVertexShader(Recorder().draws[1], static_cast<UINT>(vertex), run)) << run.error;
        // Zero means that each constant the program read, c0 to c8, had been set before the draw.
        EXPECT_EQ(run.unsetConstantReads, 0);
        // OpenGL's clip position with depth from -w..w moved to 0..w.
        const float object[4] = {positions[vertex][0], positions[vertex][1], positions[vertex][2], 1.0f};
        float eye[4] = {};
        float clip[4] = {};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                eye[row] += modelview.Get(row, k) * object[k];
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                clip[row] += projection.Get(row, k) * eye[k];
        EXPECT_NEAR(run.position[0], clip[0], 1e-5f);
        EXPECT_NEAR(run.position[1], clip[1], 1e-5f);
        // For vertex 1, object (1, 0.5, -1) becomes eye (1.5, 0.25, -5). Clip z is 5.1 - 0.202 =
        // 4.898 and w is 5, so the expected depth is (4.898 + 5) / 2 = 4.949.
        EXPECT_NEAR(run.position[2], (clip[2] + clip[3]) * 0.5f, 1e-5f);
        EXPECT_NEAR(run.position[3], clip[3], 1e-5f);
        // Vertex 1 has uv (1, 0.5), which gives 1 * 2 + 0.5 = 2.5 here and 0.5 * 3 + 0.25 = 1.75
        // on the next line.
        EXPECT_FLOAT_EQ(run.texcoords[0][0], uvs[vertex][0] * 2.0f + 0.5f);
        EXPECT_FLOAT_EQ(run.texcoords[0][1], uvs[vertex][1] * 3.0f + 0.25f);
        for (int ch = 0; ch < 4; ++ch)
        {
            // Indexing from the red member relies on the colour's four floats lying next to each
            // other in r, g, b, a order.
            EXPECT_FLOAT_EQ(run.colors[0][ch], (&light.color.r)[ch]);
            // The ambient colour as set, not clamped.
            EXPECT_FLOAT_EQ(run.colors[1][ch], ambient[ch]);
        }
        // The light's view-space position, w 1 for a positional light.
        EXPECT_FLOAT_EQ(run.texcoords[1][0], 1.0f);
        EXPECT_FLOAT_EQ(run.texcoords[1][1], 2.0f);
        EXPECT_FLOAT_EQ(run.texcoords[1][2], -3.0f);
        EXPECT_FLOAT_EQ(run.texcoords[1][3], 1.0f);
        // The third component of _Tint, read back through c8 and oT2.
        EXPECT_FLOAT_EQ(run.texcoords[2][2], 0.75f);
    }

    // Back to fixed function: the shader is unbound and the built-in registers forgotten.
    device->SetGpuPrograms(kGpuProgramNone, 0, kGpuProgramNone, 0);
    EXPECT_FALSE(device->IsShaderActive(kGpuProgramStageVertex));
    // A register of -1 means that no program wants the matrix, so a later draw has nowhere to send
    // it.
    EXPECT_EQ(device->GetBuiltinParams().matrixRegisters[D3D9BuiltinParams::kMatrixMVP], -1);
}

// Each block has its own CapturedOutput, so a message is matched only against the program made in
// that block. Failure is reported through IsFailed and the console, and the test goes on to the
// next program.
TEST_F(GfxDeviceD3D9Test, ProgramFailuresPrintTheirMessages)
{
    CurrentDevice current(device.get());
    {
        CapturedOutput output;
        D3D9VertexGpuProgram broken("vs_2_0\nmov oPos, q0\n");
        EXPECT_TRUE(broken.IsFailed());
        // The number in brackets is the line within the program text, and the whole text is echoed
        // after the error. The comparison is exact, line breaks included.
        EXPECT_EQ(output.Text(), "D3D shader assemble error: (2): error: unknown register 'q0'\n\n"
                                 "  for shader vs_2_0\nmov oPos, q0\n\n");
    }
    {
        // A warning fails the program too, with the same message.
        CapturedOutput output;
        D3D9VertexGpuProgram twice("vs_2_0\ndcl_position v0\ndcl_normal v0\nmov oPos, v0\n");
        EXPECT_TRUE(twice.IsFailed());
        EXPECT_EQ(output.Text().rfind("D3D shader assemble error: (3): warning: input declared twice 'v0'", 0), 0u)
            << output.Text();
    }
    {
        // 3.0 programs need shader level 30: silent failure on this board.
        CapturedOutput output;
        D3D9VertexGpuProgram later("vs_3_0\ndcl_position o0\nmov o0, c0\n");
        EXPECT_TRUE(later.IsFailed());
        EXPECT_EQ(output.Text(), "");
    }
    {
        // On a board whose vertex shaders stop at 1.1, 2.0 programs fail silently without a
        // creation the board would refuse; 1.1 programs are still made.
        CapturedOutput output;
        // The flag is global, so it is lowered just around the two constructions and raised again
        // before the checks. Later blocks build 2.0 programs and need it on.
        gGraphicsCaps.d3dHasVertexShader20 = false;
        const std::size_t before = GetD3D9ShaderCount();
        D3D9VertexGpuProgram newer("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
        D3D9VertexGpuProgram older("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
        gGraphicsCaps.d3dHasVertexShader20 = true;
        EXPECT_TRUE(newer.IsFailed());
        EXPECT_FALSE(older.IsFailed());
        // One new shader for two programs: only the 1.1 program was created.
        EXPECT_EQ(GetD3D9ShaderCount(), before + 1);
        EXPECT_EQ(output.Text(), "");
        EXPECT_EQ(Recorder().GetValidationErrors(), 0);
    }
    {
        // Assembled but refused at creation: c300 is past the board's 256 constants.
        CapturedOutput output;
        // The assembler accepts c300, so the failure comes from the device and prints a create
        // error, not an assemble error. That refusal counts as one validation error, cleared below
        // so it does not carry over.
        D3D9VertexGpuProgram outside("vs_2_0\nmov oPos, c300\n");
        EXPECT_TRUE(outside.IsFailed());
        EXPECT_NE(output.Text().find("D3D shader create error for shader vs_2_0\nmov oPos, c300\n"), std::string::npos)
            << output.Text();
        EXPECT_EQ(Recorder().GetValidationErrors(), 1);
        Recorder().ClearValidationErrors();
    }
    D3D9PixelGpuProgram pixel("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    EXPECT_FALSE(pixel.IsFailed());
    // Taken while pixel is alive, so the baseline includes it. The inner program must raise the
    // count by one and give it back when its destructor runs at the end of the block.
    const std::size_t shaders = GetD3D9ShaderCount();
    {
        D3D9PixelGpuProgram another("ps_2_0\nmov oC0, c0\n");
        EXPECT_EQ(GetD3D9ShaderCount(), shaders + 1);
    }
    EXPECT_EQ(GetD3D9ShaderCount(), shaders);
}
