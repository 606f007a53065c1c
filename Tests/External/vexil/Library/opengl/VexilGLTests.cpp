/*
 * Runs environments and passes against a real OpenGL context and checks what arrives there, by
 * counting calls, querying GL state or reading back a pixel. Each suite creates its device once,
 * starts the shader system after it and takes both down in reverse order. Tests that call gGL
 * directly go past the device's cached state, so that cache has to be invalidated before the
 * device is relied on again.
 */
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/TexEnv.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLDrawingTest.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class VexilGL : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GLTestDevice::Create();
        InitializeShaderSystem();
    }
    static void TearDownTestSuite()
    {
        CleanupShaderSystem();
        GLTestDevice::Destroy();
    }
    // The device is shared by the suite, so what it remembers from the previous test is dropped.
    void SetUp() override { Device().InvalidateState(); }

    static GfxDeviceGL& Device() { return GLTestDevice::Device(); }

    static GLint Integer(GLenum name)
    {
        GLint value = 0;
        gGL.glGetIntegerv(name, &value);
        return value;
    }

    // A 2x2 white texture under the id.
    static void UploadTexture(int textureID)
    {
        // Four texels of four bytes, 16 bytes in all, each 255.
        const std::vector<std::uint8_t> pixels(2 * 2 * 4, 255);
        Device().UploadTexture2D(textureID, 2, pixels.data(), 2, 2, kTexFormatRGBA32, 1, true, 0);
    }
};

TEST_F(VexilGL, AnUnchangedEnvironmentCostsAUnitSelectionAndNothingElse)
{
    constexpr int kTextureID = 9001;
    UploadTexture(kTextureID);
    TexEnv environment;
    // Instance ID 0 with a device texture: the environment binds the raw texture and has no
    // texture object to follow.
    environment.SetTexture(0, kTextureID, 2);
    environment.SetScale(2.0f, 4.0f);
    environment.ApplyTexture(1, -1);
    EXPECT_EQ(Device().GetCachedState().units[1].textureID, kTextureID);

    {
        GLCallCounter counter;
        // Moves away from unit 1 so that the next application may have to select it again. The
        // reset that follows keeps this switch out of the count.
        Device().SelectTextureUnit(0);
        counter.Reset();
        environment.ApplyTexture(1, -1);
        // Equal totals mean that every call made was a unit selection. The next check limits those
        // to one.
        EXPECT_EQ(counter.TotalGLCalls(), counter.Calls(kGLEntry_glActiveTextureARB));
        EXPECT_LE(counter.TotalGLCalls(), 1);
        // A change sends the environment again.
        environment.SetOffset(0.5f, 0.0f);
        counter.Reset();
        environment.ApplyTexture(1, -1);
        // More calls than unit selections means that some state was really sent.
        EXPECT_GT(counter.TotalGLCalls(), counter.Calls(kGLEntry_glActiveTextureARB));
    }

    // The unit's texture matrix is the environment's: scale (2, 4), offset (0.5, 0).
    gGL.glActiveTextureARB(GL_TEXTURE1_ARB);
    float matrix[16] = {};
    // GL returns the matrix of the active unit, column by column: elements 0 and 5 are the x and y
    // scale, and 12 is the x translation.
    gGL.glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[0], 2.0f);
    EXPECT_FLOAT_EQ(matrix[5], 4.0f);
    EXPECT_FLOAT_EQ(matrix[12], 0.5f);
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    // The unit was switched directly through gGL, which the device's cache knows nothing about.
    Device().InvalidateState();
    Device().DeleteTexture(kTextureID);
}

TEST_F(VexilGL, APassAppliesItsStateToOpenGL)
{
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "S" { SubShader { Pass { ZTest Greater ZWrite Off Cull Front Blend SrcAlpha OneMinusSrcAlpha
                                        AlphaTest Less [_Cutoff] ColorMask RG } } })");
    ASSERT_NE(shader, nullptr);
    // The alpha reference is written as [_Cutoff], so its value is looked up when the pass is
    // applied. The shader declares no such property, and the global sheet supplies it.
    GetGlobalPropertySheet(0)->SetFloat(FastPropertyName("_Cutoff").index, 0.25f);
    SetCurrentShader(shader.get());
    // The current shader is set only around the application. The queries below read what the pass
    // left in GL.
    EXPECT_TRUE(shader->GetSubShaders()[0]->GetPasses()[0]->ApplyPass());
    SetCurrentShader(nullptr);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(gGL.glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(gGL.glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_LESS);
    float reference = 0.0f;
    gGL.glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_FLOAT_EQ(reference, 0.25f);
    GLboolean mask[4] = {};
    gGL.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // ColorMask RG opens red and green and closes blue and alpha.
    EXPECT_EQ((std::vector<int>{mask[0], mask[1], mask[2], mask[3]}), (std::vector<int>{1, 1, 0, 0}));
}

class VexilGLDrawing : public GLDrawingTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base class sets up the drawing device first, since the shader system is started on
        // top of it.
        GLDrawingTest::SetUpTestSuite();
        InitializeShaderSystem();
    }
    static void TearDownTestSuite()
    {
        CleanupShaderSystem();
        GLDrawingTest::TearDownTestSuite();
    }

    // A quad over the whole window with the pass applied; the centre pixel's RGB.
    static std::vector<int> DrawWith(IntShader& shader)
    {
        SetCurrentShader(&shader);
        // Only the first pass of the first subshader is used, so the shaders given here need
        // nothing more.
        shader.GetSubShaders()[0]->GetPasses()[0]->ApplyPass();
        SetCurrentShader(nullptr);
        GfxDeviceGL& d = device();
        d.ImmediateBegin(kPrimitiveQuads);
        // The corners are given in window pixels, from 0 to the window size, so the quad covers
        // the centre pixel read below.
        d.ImmediateVertex(0, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, kGLTestWindowSize, 0);
        d.ImmediateVertex(0, kGLTestWindowSize, 0);
        d.ImmediateEnd();
        std::uint8_t rgba[4] = {};
        d.ReadPixels(kGLTestWindowSize / 2, kGLTestWindowSize / 2, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

TEST_F(VexilGLDrawing, TheVariantOfTheEnabledKeywordsIsTheOneDrawn)
{
    // The two opengl variants differ only in their keyword and their constant colour, so a single
    // pixel tells which was drawn. The d3d9 entry comes first but must not be chosen on this
    // device. ZTest Always and Cull Off keep depth and winding from hiding the quad.
    std::unique_ptr<IntShader> shader = ParseShader(R"(Shader "Variants" { SubShader { Pass { ZTest Always Cull Off
        Program "" {
            SubProgram "d3d9" { "ps_2_0 never made here" }
            SubProgram "opengl" { Keywords { "TEST_TINT_RED" } "!!GLSL
                #ifdef VERTEX
                void main() { gl_Position = ftransform(); }
                #endif
                #ifdef FRAGMENT
                void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }
                #endif" }
            SubProgram "opengl" { Keywords { "TEST_TINT_GREEN" } "!!GLSL
                #ifdef VERTEX
                void main() { gl_Position = ftransform(); }
                #endif
                #ifdef FRAGMENT
                void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }
                #endif" } } } } })");
    ASSERT_NE(shader, nullptr);
    const int red = GetShaderKeywordIndex("TEST_TINT_RED");
    const int green = GetShaderKeywordIndex("TEST_TINT_GREEN");
    // Green is asked for again at the end, after red has been drawn twice, so a choice kept from
    // an earlier draw would show.
    const struct
    {
        std::vector<int> enabled;
        std::vector<int> rgb;
    } cases[] = {
        {{green}, {0, 255, 0}},
        {{red}, {255, 0, 0}},
        // No keyword scores: the first variant is drawn.
        {{}, {255, 0, 0}},
        {{green}, {0, 255, 0}},
    };
    for (const auto& c : cases)
    {
        // Keywords are global, so both are switched off first and each case starts from none.
        DisableShaderKeyword(red);
        DisableShaderKeyword(green);
        for (int index : c.enabled)
            EnableShaderKeyword(index);
        EXPECT_EQ(DrawWith(*shader), c.rgb);
    }
    // The last case left only green enabled. The programs are unbound as well, because the shader
    // that owns them ends with this test.
    DisableShaderKeyword(green);
    device().SetGpuPrograms(-1, 0, -1, 0);
}
} // namespace
