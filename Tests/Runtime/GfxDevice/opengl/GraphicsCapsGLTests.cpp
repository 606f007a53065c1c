/*
 * Checks the global capability record, filled when a GL test device is created, against the live
 * driver and against the text logged during that creation. The fixture makes one device for its
 * suite and keeps the log in a static string; its tests compare gGraphicsCaps with strings, limits
 * and extensions asked of GL at that moment, so the device must still be alive. A separate test
 * makes two devices in a row. It stands between two fixture tests in the source, but googletest
 * runs the tests of a suite together, so it does not meet the shared device.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Needs a current context: glGetString returns null without one, and a std::string cannot be built
// from null. The result is a copy, independent of the driver's memory.
std::string GLText(GLenum name)
{
    return reinterpret_cast<const char*>(gGL.glGetString(name));
}


// The capability record on Mesa's software rasterizer, against what its own strings and
// limits say.
class GraphicsCapsOnLlvmpipe : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The capture has to start before Create, since the tests search for lines written while
        // the device comes up.
        CapturedOutput output;
        GLTestDevice::Create();
        log = new std::string(output.Text());
    }
    static void TearDownTestSuite()
    {
        GLTestDevice::Destroy();
        delete log;
    }
    static std::string* log;
};
std::string* GraphicsCapsOnLlvmpipe::log = nullptr;

TEST_F(GraphicsCapsOnLlvmpipe, StringsAndVersionComeFromTheDriver)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ(caps.versionString, GLText(GL_VERSION));
    EXPECT_EQ(caps.rendererString, GLText(GL_RENDERER));
    EXPECT_EQ(caps.vendorString, "Mesa/X.org");
    // With position 0, rfind can match at the very start alone, so this is a prefix test; the LLVM
    // version that follows differs between machines.
    EXPECT_EQ(caps.rendererString.rfind("llvmpipe (LLVM ", 0), 0u);
    int major = 0, minor = 0;
    const int version = ParseGLVersionNumber(caps.versionString.c_str(), major, minor);
    // For major 4 and minor 5 the expected text is "OpenGL 4.5 [", the driver's whole version
    // string and a closing bracket.
    EXPECT_EQ(caps.fullVersionString, "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " [" +
                                          caps.versionString + "]");
    EXPECT_GE(version, 21);

    // One search text spans several lines, so their order and spacing are checked along with the
    // values.
    EXPECT_NE(log->find("OpenGL:\n    Version:  " + caps.fullVersionString + "\n    Renderer: " +
                        caps.rendererString + "\n    Vendor:   Mesa/X.org\n"),
              std::string::npos)
        << *log;
    EXPECT_NE(log->find("    Extensions: " + GLText(GL_EXTENSIONS) + "\n"), std::string::npos);
    EXPECT_NE(log->find("    WGL extensions: WGL_ARB_pixel_format WGL_ARB_multisample WGL_EXT_swap_control "
                        "WGL_ARB_pbuffer WGL_ARB_render_texture WGL_NV_render_texture_rectangle "),
              std::string::npos);
    // The message's absence shows that the workarounds are on, which the framebuffer object checks
    // in the later test rely on.
    EXPECT_EQ(log->find("GL: disabling graphics workarounds"), std::string::npos);
}

// A device made after another one fetches its context's extension texts anew rather than
// answering from the texts of a context that is gone.
TEST(GraphicsCapsOfALaterDevice, FetchesAndLogsTheExtensionTextsAgain)
{
    ASSERT_TRUE(GLTestDevice::Create());
    GLTestDevice::Destroy();
    std::string log;
    {
        // Capturing starts at the second creation, so log lines of the first device cannot satisfy
        // the search.
        CapturedOutput output;
        ASSERT_TRUE(GLTestDevice::Create());
        log = output.Text();
    }
    GLTestDevice::Destroy();
    EXPECT_NE(log.find("    WGL extensions: WGL_ARB_pixel_format "), std::string::npos) << log;
}

TEST_F(GraphicsCapsOnLlvmpipe, FieldsFollowTheExtensionsAndLimits)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    const std::string extensions = GLText(GL_EXTENSIONS);
    auto has = [&](const char* name) { return HasExtensionName(extensions, name); };
    GLint value = 0;
    gGL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(caps.maxTextureSize, value);
    // The value is not queried again: render textures are expected to share the limit of ordinary
    // ones.
    EXPECT_EQ(caps.maxRenderTextureSize, value);
    gGL.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    // The record caps what the driver reports: 32 units would be recorded as 16, while 8 stay 8.
    EXPECT_EQ(caps.maxTexUnits, std::min(value, 16));
    gGL.glGetIntegerv(GL_MAX_LIGHTS, &value);
    EXPECT_EQ(caps.maxLights, std::min(value, 8));

    EXPECT_EQ(caps.hasMultitexture, has("GL_ARB_multitexture"));
    EXPECT_EQ(caps.hasVertexPrograms, has("GL_ARB_vertex_program"));
    EXPECT_EQ(caps.hasFragmentPrograms, has("GL_ARB_fragment_program"));
    EXPECT_EQ(caps.hasGLSL, has("GL_ARB_shader_objects") && has("GL_ARB_vertex_shader") &&
                                has("GL_ARB_fragment_shader"));
    EXPECT_EQ(caps.hasDot3, has("GL_ARB_texture_env_dot3"));
    EXPECT_EQ(caps.hasATICombine3, has("GL_ATI_texture_env_combine3"));
    EXPECT_EQ(caps.hasNVCombine4, has("GL_NV_texture_env_combine4"));
    EXPECT_EQ(caps.hasVBO, has("GL_ARB_vertex_buffer_object"));
    EXPECT_EQ(caps.hasBlendColor, has("GL_EXT_blend_color") || has("GL_ARB_imaging"));
    EXPECT_EQ(caps.hasAnisoFilter, has("GL_EXT_texture_filter_anisotropic"));
    EXPECT_EQ(caps.supportsRenderTextureFormat[kRTFormatDepth], has("GL_ARB_depth_texture"));
    // Version 2.1 and above switch on every version-gated field.
    EXPECT_TRUE(caps.has3DTexture && caps.hasEdgeClamp && caps.hasRescaleNormal && caps.hasSeparateSpecular &&
                caps.hasPackedPixelFormats && caps.hasMipLevelBias && caps.hasAutoMipMapGeneration);
    EXPECT_TRUE(caps.hasBorderColor && caps.hasProjectedTextures);
    EXPECT_FALSE(caps.usesBGRAVertexColors);

    // Our EGL forms: pixel formats, multisample, swap control and pixel buffers bound as
    // 2D, rectangle and cube-map textures.
    EXPECT_TRUE(caps.hasWGLPixelFormat);
    EXPECT_EQ(caps.hasMultisample, has("GL_ARB_multisample"));
    EXPECT_TRUE(caps.hasSwapControl);
    EXPECT_TRUE(caps.hasBindTexImage);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_TRUE(caps.hasNVRenderTextureRect);
    EXPECT_TRUE(caps.hasRenderToRectTexture);
    EXPECT_EQ(caps.hasRenderToCubemap, has("GL_ARB_texture_cube_map"));
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    // The workarounds always switch framebuffer objects off, and with them half floats.
    EXPECT_FALSE(caps.hasFramebufferObject);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatARGBHalf]);
    // Half a step of an 8-bit channel, downwards: about -0.00196.
    EXPECT_FLOAT_EQ(caps.rgbaEncodeBias, -0.5f / 255.0f);
    EXPECT_EQ(caps.additivePassDepthOffsetFactor, 0.0f);
    EXPECT_FALSE(caps.openGLBroken);
    // Everything a level 30 board has: all programs with their large native limits.
    EXPECT_EQ(caps.shaderCaps, 30);
}
} // namespace
