// GPU programs on Mesa's software rasterizer: the text cache and its diagnostics, ARB
// and GLSL creation with the driver's real compilers, and parameters reaching pixels.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLDrawingTest.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/TestShaderState.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace
{
// Writes program local 0 straight to the colour, so the pixel read back is the parameter that was
// sent.
const char kFragmentLocal[] = "!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n";
// Reads local 1 instead of 0, so a parameter sent to the wrong register shows up as a wrong
// colour.
const char kFragmentTwoLocals[] = "!!ARBfp1.0\nPARAM c = program.local[1];\nMOV result.color, c;\nEND\n";
// Local 6 lies inside the four registers that a matrix added at register 4 takes (4 to 7), so this
// text shows one row of it.
const char kFragmentMatrixRow[] =
    "!!ARBfp1.0\nPARAM r = program.local[6];\nMOV result.color, r;\nEND\n";
// One GLSL text holds both stages, and each is compiled with either VERTEX or FRAGMENT defined.
// The fragment stage returns the uniform unchanged, so it can be compared with a pixel.
const char kGLSLUniform[] = "!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = ftransform(); }\n#endif\n"
                            "#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n#endif\n";
// The uniform's "_ST" ending is what matters here: it ties the vector to the texture property
// named before the suffix, and the shader shows the vector as a colour.
const char kGLSLScaleOffset[] =
    "!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = ftransform(); }\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _MainTex_ST;\nvoid main() { gl_FragColor = _MainTex_ST; }\n#endif\n";
// Multiplying the two samples keeps both samplers active after linking, and the result depends on
// both textures. The second is sampled at a fixed point, so only the first needs texture
// coordinates from the quad.
const char kGLSLSampler[] =
    "!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform sampler2D _Detail;\n"
    "void main() { gl_FragColor = texture2D(_MainTex, gl_TexCoord[0].xy) * texture2D(_Detail, vec2(0.5)); }\n"
    "#endif\n";

// Creates programs, draws with them and checks the centre pixel. The usual order in the drawing
// tests is create, select on the device, apply parameters, draw, compare and release.
class GpuProgramsGL : public GLDrawingTest
{
protected:
    // Tests release their programs while these are still selected on the device, so both stages
    // are set back to no program here. A kind of -1 with id 0 stands for an empty stage.
    void TearDown() override { device().SetGpuPrograms(-1, 0, -1, 0); }

    // A program of the text with a new reference; the test releases it.
    GpuProgram* Create(const std::string& text)
    {
        // The parameters and channels that creation fills in are dropped on return. Tests that
        // look at reflected uniforms or attributes call CreateGpuProgram themselves. The result is
        // null when the text is not accepted.
        GpuProgramParameters params;
        ChannelAssigns channels;
        return CreateGpuProgram(text, params, channels);
    }

    // Draws one quad with corners at 0 and kGLTestWindowSize, using whatever programs and
    // parameters are current.
    void DrawQuad()
    {
        GfxDeviceGL& d = device();
        d.ImmediateBegin(kPrimitiveQuads);
        // Set before the vertices because immediate mode gives each vertex the current texture
        // coordinate. All four corners share (0.5, 0.5), so the interpolated coordinate is the
        // same over the whole quad.
        d.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
        d.ImmediateVertex(0, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, kGLTestWindowSize, 0);
        d.ImmediateVertex(0, kGLTestWindowSize, 0);
        d.ImmediateEnd();
    }

    // The centre pixel's red, green and blue against the colour, within one step.
    void ExpectCentre(float r, float g, float b)
    {
        // Alpha is read but not compared. The tolerance of one step absorbs rounding to 8 bits:
        // 0.25 becomes 63.75 and is stored as 64, while 0.5 becomes 127.5 and may land on 127 or
        // 128.
        std::uint8_t rgba[4] = {};
        device().ReadPixels(kGLTestWindowSize / 2, kGLTestWindowSize / 2, 1, 1, rgba);
        EXPECT_NEAR(rgba[0], r * 255.0f, 1.0f);
        EXPECT_NEAR(rgba[1], g * 255.0f, 1.0f);
        EXPECT_NEAR(rgba[2], b * 255.0f, 1.0f);
    }

    // Makes a 1x1 texture, so sampling gives the same colour at whatever coordinate the shader
    // uses. The caller owns the name and deletes it through the device.
    GLuint MakeTexture(std::array<std::uint8_t, 4> rgba)
    {
        GLuint name = 0;
        gGL.glGenTextures(1, &name);
        gGL.glBindTexture(GL_TEXTURE_2D, name);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // OpenGL copies the texel during this call, so passing the address of the by-value
        // argument is fine.
        gGL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The binding above went directly to OpenGL and not through the device, so state the
        // device remembers about bound textures may no longer match.
        device().InvalidateState();
        return name;
    }
};

TEST_F(GpuProgramsGL, IdenticalTextsShareOneProgramUntilTheLastRelease)
{
    // The cache outlives a single test and may already hold entries, so sizes are compared with
    // this starting value and not with fixed numbers.
    const std::size_t before = GetGpuProgramCacheSize();
    GpuProgram* first = Create(kFragmentLocal);
    GpuProgram* second = Create(kFragmentLocal);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Each creation adds a reference, even when it returns an existing program, so every Create
    // needs its own Release.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_TRUE(first->IsSupported());
    EXPECT_EQ(first->GetKind(), kGpuProgramFragmentARB);
    EXPECT_EQ(first->GetShaderStages(), kGpuProgramStageFragment);
    EXPECT_EQ(GetGpuProgramCacheSize(), before + 1);
    first->Release();
    // One of the two references is still held here, so the entry has to stay; only the second
    // release removes it.
    EXPECT_EQ(GetGpuProgramCacheSize(), before + 1);
    second->Release();
    EXPECT_EQ(GetGpuProgramCacheSize(), before);
}

TEST_F(GpuProgramsGL, TextKindsByPrefix)
{
    // Each row gives a text and the expected classification. A "3.0-" marker leaves the kind as it
    // is and only sets level30. Silent rows are texts that are recognized but have no program
    // kind.
    const struct
    {
        const char* text;
        int kind;
        int renderer;
        bool silent;
        bool level30;
    } cases[] = {
        {"!!ARBvp1.0 x", kGpuProgramVertexARB, kGfxRendererOpenGL, false, false},
        {"3.0-!!ARBvp1.0 x", kGpuProgramVertexARB, kGfxRendererOpenGL, false, true},
        {"!!ARBfp1.0", kGpuProgramFragmentARB, kGfxRendererOpenGL, false, false},
        {"3.0-!!ARBfp1.0", kGpuProgramFragmentARB, kGfxRendererOpenGL, false, true},
        {"!!GLSL void main(){}", kGpuProgramGLSL, kGfxRendererOpenGL, false, false},
        {"!!ATIfs1.0", kGpuProgramFragmentATI, kGfxRendererOpenGL, false, false},
        {"vs_1_1", kGpuProgramVertexD3D9, kGfxRendererD3D9, false, false},
        {"vs_3_0", kGpuProgramVertexD3D9, kGfxRendererD3D9, false, false},
        {"ps_2_0", kGpuProgramPixelD3D9, kGfxRendererD3D9, false, false},
        {"!!TS1.0", kGpuProgramNone, kGfxRendererNull, true, false},
        {"!!RC1.0", kGpuProgramNone, kGfxRendererNull, true, false},
    };
    for (const auto& c : cases)
    {
        const GpuProgramTextKind kind = RecognizeGpuProgramText(c.text);
        EXPECT_TRUE(kind.recognized) << c.text;
        EXPECT_EQ(kind.kind, c.kind) << c.text;
        EXPECT_EQ(kind.silent, c.silent) << c.text;
        EXPECT_EQ(kind.needsShaderLevel30, c.level30) << c.text;
        // For silent texts only the kind and the flags are checked; the renderer column of those
        // rows is not compared.
        if (!c.silent)
        {
            EXPECT_EQ(kind.renderer, c.renderer) << c.text;
        }
    }
    // Prefix matching is case sensitive, and an empty text is not recognized at all.
    EXPECT_FALSE(RecognizeGpuProgramText("!!arbfp1.0").recognized);
    EXPECT_FALSE(RecognizeGpuProgramText("").recognized);
}

TEST_F(GpuProgramsGL, UnknownTextsAreReportedOnceAndSilentOnesNever)
{
    TestShaderState shaderState;
    CapturedOutput output;
    // Every text here is refused with a null result, and repeated ones are there to show that the
    // second attempt adds no message. This one is reported in the log, not in the shader error
    // list.
    EXPECT_EQ(Create("garbage!!error here"), nullptr);
    EXPECT_EQ(Create("garbage!!error here"), nullptr);
    EXPECT_EQ(Create("!!RC1.0 anything"), nullptr);
    EXPECT_EQ(Create("!!TS1.0 anything"), nullptr);
    // A Direct3D text is recognized but cannot be used on this device. It gives null and adds
    // nothing to the error list, which is why only two errors are expected below.
    EXPECT_EQ(Create("vs_2_0 mov oPos, v0"), nullptr);
    EXPECT_EQ(Create("SomethingElse entirely"), nullptr);
    EXPECT_EQ(Create("SomethingElse entirely"), nullptr);
    EXPECT_EQ(Create(""), nullptr);
    const std::string log = output.Text();
    const std::string line = "Shader had programs with errors, disabling subshader";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The second search starts one character after the first hit, so finding nothing proves that
    // the line was logged exactly once.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    // Five texts are silent or reported elsewhere, the repeated "SomethingElse entirely" counts
    // once and the empty text once, which leaves two. The first message quotes only the first ten
    // characters of its text.
    ASSERT_EQ(shaderState.errors.size(), 2u);
    EXPECT_EQ(shaderState.errors[0], "Unrecognized program string: SomethingE ...");
    EXPECT_EQ(shaderState.errors[1], "Empty program string");
}

TEST_F(GpuProgramsGL, ALevel30ProgramBelowLevel30FailsWithoutAMessage)
{
    const int saved = gGraphicsCaps.shaderCaps;
    gGraphicsCaps.shaderCaps = 20;
    TestShaderState shaderState;
    CapturedOutput output;
    GpuProgram* program = Create(std::string("3.0-") + kFragmentTwoLocals);
    // The capability is global, so it is restored before the first ASSERT. A failing ASSERT
    // returns from the test at once and would otherwise leave later tests running at level 20.
    gGraphicsCaps.shaderCaps = saved;
    ASSERT_NE(program, nullptr);
    // Too low a shader level still yields a program object, unlike an unknown text, which yields
    // null. It is marked unsupported, has no OpenGL id and still has to be released.
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetProgramID(), 0u);
    EXPECT_EQ(output.Text(), "");
    EXPECT_TRUE(shaderState.errors.empty());
    program->Release();
}

TEST_F(GpuProgramsGL, ALevel30ProgramLoadsWithoutItsMarker)
{
    ASSERT_GE(gGraphicsCaps.shaderCaps, 30);
    // An ARB program string has to begin with its "!!ARBfp1.0" header. A supported program with a
    // nonzero id therefore means that "3.0-" was removed before the text reached the driver.
    GpuProgram* program = Create(std::string("3.0-") + kFragmentMatrixRow);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_NE(program->GetProgramID(), 0u);
    program->Release();
}

TEST_F(GpuProgramsGL, ATextFragmentShadersAreUnsupportedOnMesa)
{
    ASSERT_FALSE(gGraphicsCaps.hasATIFragmentShader);
    GpuProgram* program = Create("!!ATIfs1.0\nStartConstants;\nEndConstants;\nEndPass;\n");
    // The text's kind is recognized, so creation returns an object; it is the absent extension
    // that makes it unsupported.
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    program->Release();
}

TEST_F(GpuProgramsGL, AnARBCompileErrorIsLoggedWithTheWholeText)
{
    const std::string text = "!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n";
    CapturedOutput output;
    GpuProgram* program = Create(text);
    const std::string log = output.Text();
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetProgramID(), 0u);
    EXPECT_NE(log.find("ARB shader compile error: "), std::string::npos) << log;
    // The message ends with the text as it was passed in, header included, so the failing program
    // can be identified from the log alone.
    EXPECT_NE(log.find(" for " + text), std::string::npos) << log;
    // A rejected ARB program string raises an OpenGL error. Creation has to consume it, or it
    // would surface at some later, unrelated error check.
    EXPECT_EQ(gGL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    program->Release();
}

TEST_F(GpuProgramsGL, AGLSLCompileErrorInMesasFormFailsTheProgramWithItsLine)
{
    TestShaderState shaderState;
    GpuProgram* program = Create("!!GLSL\n#ifdef FRAGMENT\nvoid main() {\n  gl_FragColor = undeclared;\n}\n#endif\n");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    // An ASSERT, because the checks below index the first error.
    ASSERT_FALSE(shaderState.errors.empty());
    // The text has "#define FRAGMENT" before it, so its line 4 is the stage's line 5.
    EXPECT_EQ(shaderState.errors[0].rfind("GLSL: error: ", 0), 0u) << shaderState.errors[0];
    EXPECT_NE(shaderState.errors[0].find("undeclared"), std::string::npos) << shaderState.errors[0];
    EXPECT_NE(shaderState.errors[0].find(" at line 5"), std::string::npos) << shaderState.errors[0];
    program->Release();
}

TEST_F(GpuProgramsGL, GLSLAttributesBindChannelsAndTheThirdTexCoordSetIsUnknown)
{
    TestShaderState shaderState;
    GpuProgramParameters params;
    ChannelAssigns channels;
    CapturedOutput output;
    // The vertex stage adds all its inputs into the position, so the linker cannot drop any of
    // them as unused and each is reported as an active attribute.
    GpuProgram* program = CreateGpuProgram(
        "!!GLSL\n#ifdef VERTEX\nattribute vec4 tangent;\nvoid main() {\n"
        "  gl_Position = gl_Vertex + vec4(gl_Normal, 0.0) + gl_MultiTexCoord0 + gl_MultiTexCoord3 + tangent;\n"
        "}\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
        params, channels);
    const std::string log = output.Text();
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);
    // Texture coordinate set 3 has no matching channel, so its target stays unassigned at -1. The
    // program still counts as supported; the log message is the only trace.
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0 + 3), -1);
    EXPECT_NE(log.find("Unrecognized vertex attribute: TexCoord3"), std::string::npos) << log;
    // "tangent" names its own channel, which exists, at slot 13 + its location.
    const int location = gGL.glGetAttribLocationARB(program->GetProgramID(), "tangent");
    // OpenGL returns -1 for an attribute that is not active. As the location is used as an offset
    // below, the test must stop here in that case.
    ASSERT_GE(location, 0);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompAttrib0 + location), kShaderChannelTangent);
    program->Release();
}

TEST_F(GpuProgramsGL, TheVertexStageIsBuiltWhenTheTextBeginsWithIt)
{
    GpuProgramParameters params;
    ChannelAssigns channels;
    // No newline separates the prefix from "#ifdef". A preprocessor directive must be the first
    // thing on its line, so anything placed before the remaining text has to end with a newline,
    // or the vertex stage would not be selected.
    GpuProgram* program = CreateGpuProgram("!!GLSL#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
                                           "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                                           params, channels);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    // gl_Vertex is active only when the vertex stage was linked.
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    program->Release();
}

TEST_F(GpuProgramsGL, ALocalParameterReachesThePixels)
{
    GpuProgram* program = Create(kFragmentLocal);
    ASSERT_NE(program, nullptr);
    GpuProgramParameters params;
    VectorOrProperty value;
    const float literal[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i)
        value.components[i].SetLiteral(literal[i]);
    // Register 0 with dimension 4, matching the program.local[0] that the text reads. The value is
    // four literals, so no shader property is looked up.
    params.AddVectorParam(0, 4, "_Color", value);
    // The program is selected before its parameters are applied, because ARB local parameters are
    // written to the currently bound program.
    device().SetGpuPrograms(-1, 0, kGpuProgramFragmentARB, static_cast<int>(program->GetProgramID()));
    program->ApplyParameters(params);
    DrawQuad();
    ExpectCentre(0.25f, 0.5f, 0.75f);
    program->Release();
}

TEST_F(GpuProgramsGL, ALocalParameterIsSentAgainOnlyWhenItsValueChanges)
{
    GpuProgram* program = Create(kFragmentLocal);
    ASSERT_NE(program, nullptr);
    device().SetGpuPrograms(-1, 0, kGpuProgramFragmentARB, static_cast<int>(program->GetProgramID()));
    // Builds a new parameter object for every step, so an unchanged value has to be detected by
    // its contents and not by the object being the same one.
    const auto paramsOf = [](float r, float g, float b) {
        GpuProgramParameters params;
        VectorOrProperty value;
        const float literal[4] = {r, g, b, 1.0f};
        for (int i = 0; i < 4; ++i)
            value.components[i].SetLiteral(literal[i]);
        params.AddVectorParam(0, 4, "_Color", value);
        return params;
    };
    // Each step: the colour applied, whether OpenGL must hear of it.
    const struct
    {
        // The steps build on each other: a repeat sends nothing, and returning to an earlier
        // colour is sent again because only the last value counts. The final two differ only in
        // the sign of zero. They compare equal as floats yet must still be sent, so the comparison
        // has to tell the bit patterns apart.
        float r, g, b;
        int calls;
    } steps[] = {{0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 0}, {1.0f, 0.0f, 0.5f, 1}, {0.25f, 0.5f, 0.75f, 1},
                 {-0.0f, 0.5f, 0.75f, 1}, {0.0f, 0.5f, 0.75f, 1}};
    GLCallCounter counter;
    for (const auto& step : steps)
    {
        // Clears the count so that each step sees only its own calls, not those of earlier steps
        // or draws.
        counter.Reset();
        program->ApplyParameters(paramsOf(step.r, step.g, step.b));
        EXPECT_EQ(counter.Calls(kGLEntry_glProgramLocalParameter4fARB), step.calls) << step.r << " " << step.g;
        // Drawing at every step also covers the skipped send: the pixel must still show the value
        // OpenGL kept from before.
        DrawQuad();
        ExpectCentre(std::max(step.r, 0.0f), step.g, step.b);
    }
    program->Release();
}

TEST_F(GpuProgramsGL, AMatrixPropertyArrivesAsFourRows)
{
    TestShaderState shaderState;
    Matrix4x4f matrix;
    // Sixteen different values from 0 to 15/16 make a wrong row or a transposed matrix visible,
    // and all stay below 1, so none is clamped in the colour buffer.
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i) / 16.0f;
    shaderState.SetMatrix("_Matrix", matrix);
    GpuProgram* program = Create(kFragmentMatrixRow);
    ASSERT_NE(program, nullptr);
    GpuProgramParameters params;
    // Register 4 is the first of four consecutive ones, one for each row, so local 6 holds row 4 +
    // 2.
    params.AddMatrixParam(4, shaderState.GetPropertyID("_Matrix"));
    device().SetGpuPrograms(-1, 0, kGpuProgramFragmentARB, static_cast<int>(program->GetProgramID()));
    program->ApplyParameters(params);
    DrawQuad();
    // Local 6 is row 2: elements (2, 0), (2, 1), (2, 2).
    ExpectCentre(matrix.Get(2, 0), matrix.Get(2, 1), matrix.Get(2, 2));
    program->Release();
}

TEST_F(GpuProgramsGL, AGLSLUniformTakesItsProperty)
{
    TestShaderState shaderState;
    shaderState.SetVector("_Color", Vector4f{0.2f, 0.4f, 0.6f, 1.0f});
    GpuProgramParameters params;
    ChannelAssigns channels;
    GpuProgram* program = CreateGpuProgram(kGLSLUniform, params, channels);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // The list was empty before creation, so its single entry is the _Color uniform found in the
    // linked program. With no "_ST" ending it has no texture key, hence -1 below.
    ASSERT_EQ(params.GetVectorParams().size(), 1u);
    EXPECT_EQ(params.GetVectorParams()[0].dimension, 4);
    EXPECT_EQ(params.GetVectorParams()[0].textureKey, -1);
    // A GLSL program covers both stages, so the same kind and id are passed for vertex and
    // fragment.
    device().SetGpuPrograms(kGpuProgramGLSL, static_cast<int>(program->GetProgramID()), kGpuProgramGLSL,
                            static_cast<int>(program->GetProgramID()));
    program->ApplyParameters(params);
    DrawQuad();
    ExpectCentre(0.2f, 0.4f, 0.6f);
    program->Release();
}

TEST_F(GpuProgramsGL, EveryCallerOfAGLSLTextGetsItsUniformsAndAttributes)
{
    GpuProgramParameters firstParams;
    ChannelAssigns firstChannels;
    GpuProgram* first = CreateGpuProgram(kGLSLUniform, firstParams, firstChannels);
    // The second is served from the cache, without linking again.
    GpuProgramParameters secondParams;
    ChannelAssigns secondChannels;
    GpuProgram* second = CreateGpuProgram(kGLSLUniform, secondParams, secondChannels);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Checked before indexing. A cached program does not link again, yet the second caller's own
    // objects must be filled with the same registers, properties and channels as the first
    // caller's.
    ASSERT_EQ(secondParams.GetVectorParams().size(), 1u);
    EXPECT_EQ(secondParams.GetVectorParams()[0].registerIndex, firstParams.GetVectorParams()[0].registerIndex);
    EXPECT_EQ(secondParams.GetVectorParams()[0].value.vectorProperty,
              firstParams.GetVectorParams()[0].value.vectorProperty);
    EXPECT_EQ(secondChannels, firstChannels);
    // Both pointers refer to the same program, but each creation took a reference, so two releases
    // are needed.
    first->Release();
    second->Release();
}

TEST_F(GpuProgramsGL, AScaleOffsetVectorTakesItsTexturesTransformAtDrawTime)
{
    TestShaderState shaderState;
    const float scaleOffset[4] = {0.1f, 0.3f, 0.5f, 0.7f};
    Matrix4x4f identity;
    identity.SetIdentity();
    const int key = shaderState.GetPropertyID("_MainTex");

    // An assembly program's "_ST" parameter from a property.
    GpuProgram* arb = Create(kFragmentTwoLocals);
    ASSERT_NE(arb, nullptr);
    GpuProgramParameters arbParams;
    VectorOrProperty fromProperty;
    // No value is ever set for this property in the test. The expected colour can therefore come
    // only from the texture transform given to the device later.
    fromProperty.vectorProperty = shaderState.GetPropertyID("_MainTex_ST");
    arbParams.AddVectorParam(1, 4, "_MainTex_ST", fromProperty);
    // The key is the id of "_MainTex", the parameter's name without its "_ST" suffix.
    EXPECT_EQ(arbParams.GetVectorParams()[0].textureKey, key);
    device().SetGpuPrograms(-1, 0, kGpuProgramFragmentARB, static_cast<int>(arb->GetProgramID()));
    arb->ApplyParameters(arbParams);
    // Applying the parameters leaves one entry pending on the device, to be resolved from the
    // texture's transform, which is set only after this point.
    EXPECT_EQ(device().builtInVectorParamCount, 1);
    device().SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, identity, key, scaleOffset);
    DrawQuad();
    ExpectCentre(0.1f, 0.3f, 0.5f);
    arb->Release();

    // A GLSL uniform of that name.
    GpuProgramParameters params;
    ChannelAssigns channels;
    GpuProgram* glsl = CreateGpuProgram(kGLSLScaleOffset, params, channels);
    ASSERT_NE(glsl, nullptr);
    ASSERT_EQ(params.GetVectorParams().size(), 1u);
    EXPECT_EQ(params.GetVectorParams()[0].textureKey, key);
    // Wipes the first half's quad, so the pixel read at the end must come from the GLSL draw.
    device().Clear(true, false, ColorRGBAf{0, 0, 0, 0}, 1.0f);
    device().SetGpuPrograms(kGpuProgramGLSL, static_cast<int>(glsl->GetProgramID()), kGpuProgramGLSL,
                            static_cast<int>(glsl->GetProgramID()));
    glsl->ApplyParameters(params);
    // Differs from the first transform, so a value left over from the assembly program would fail
    // the comparison.
    const float other[4] = {0.6f, 0.4f, 0.2f, 1.0f};
    device().SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, identity, key, other);
    DrawQuad();
    ExpectCentre(0.6f, 0.4f, 0.2f);
    glsl->Release();
}

TEST_F(GpuProgramsGL, SamplersTakeUnitsInOrderAndCountThem)
{
    TestShaderState shaderState;
    const GLuint main = MakeTexture({255, 128, 64, 255});
    const GLuint detail = MakeTexture({128, 255, 255, 255});
    shaderState.SetTexture("_MainTex", main, kTexDim2D);
    shaderState.SetTexture("_Detail", detail, kTexDim2D);
    GpuProgramParameters params;
    ChannelAssigns channels;
    GpuProgram* program = CreateGpuProgram(kGLSLSampler, params, channels);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(params.GetTextureParams().size(), 2u);
    // The count is reset so that the 2 expected below comes from this ApplyParameters alone, one
    // unit for each sampler.
    SetGpuProgramTextureUnitsUsed(0);
    device().SetGpuPrograms(kGpuProgramGLSL, static_cast<int>(program->GetProgramID()), kGpuProgramGLSL,
                            static_cast<int>(program->GetProgramID()));
    program->ApplyParameters(params);
    EXPECT_EQ(GetGpuProgramTextureUnitsUsed(), 2);
    EXPECT_EQ(shaderState.appliedKeys.size(), 2u);
    DrawQuad();
    // Per channel this is main times detail: red 255 x 128, green 128 x 255 and blue 64 x 255,
    // each divided by 255, giving 128, 128 and 64. If both samplers read the same unit, one colour
    // would be squared and the result would differ.
    ExpectCentre(1.0f * (128 / 255.0f), (128 / 255.0f) * 1.0f, (64 / 255.0f) * 1.0f);
    program->Release();
    device().DeleteTexture(static_cast<int>(main));
    device().DeleteTexture(static_cast<int>(detail));
}
} // namespace
