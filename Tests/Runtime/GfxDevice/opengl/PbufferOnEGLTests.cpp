// The window system's pixel buffers through their WGL slots, beneath the render textures:
// what binding one as a texture refuses, and that the pixels drawn before its first bind
// are the texture's after it.

#include "PlatformDependent/Win/opengl/PbufferOnEGL.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The value of ERROR_INVALID_DATA among the Win32 error codes.
const int kErrorInvalidData = 13;

class PbufferOnEGLTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }

    void SetUp() override
    {
        // A test may have stopped at a failed ASSERT with another context current, so each one
        // starts by returning to the window's.
        ActivateGraphicsContext(GLTestDevice::WindowContext(), 0);
        // The result is dropped on purpose: the call is made so that an error from an earlier test
        // is not taken for one of this test.
        GetLastPbufferError();
    }

    void TearDown() override
    {
        // Texture names are deleted in the current context, so the window's context, where
        // NewTexture is called, has to be current first.
        ActivateGraphicsContext(GLTestDevice::WindowContext(), 0);
        for (GLuint texture : m_Textures)
            gGL.glDeleteTextures(1, &texture);
    }

    // A pixel buffer with 8-bit RGBA and no depth, with these pixel-buffer attributes.
    static void* MakePbuffer(int width, int height, const int* attributes)
    {
        // Attribute lists are name and value pairs ended by a single 0; without that 0 the reader
        // would run past the array.
        const int formatAttributes[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8,
                                        WGL_BLUE_BITS_ARB, 8, WGL_ALPHA_BITS_ARB, 8, 0};
        int format = 0;
        unsigned int count = 0;
        void* deviceContext = MasterGraphicsContext()->deviceContext;
        // Choosing can succeed and still find no matching format, so the count is checked as well
        // as the result.
        if (gGL.wglChoosePixelFormatARB(deviceContext, formatAttributes, nullptr, 1, &format, &count) == 0 ||
            count == 0)
            return nullptr;
        // The caller owns the pixel buffer and gives it back with wglDestroyPbufferARB. A null
        // result can mean either no format or a refused creation.
        return gGL.wglCreatePbufferARB(deviceContext, format, width, height, attributes);
    }

    // Leaves the new texture bound, which the callers depend on: wglBindTexImageARB takes the
    // texture bound at the pixel buffer's target. TearDown deletes it.
    GLuint NewTexture(GLenum target)
    {
        GLuint texture = 0;
        gGL.glGenTextures(1, &texture);
        gGL.glBindTexture(target, texture);
        m_Textures.push_back(texture);
        return texture;
    }

private:
    std::vector<GLuint> m_Textures;
};

TEST_F(PbufferOnEGLTest, BindingRefusesWhatItCannotServe)
{
    const int plain[] = {0};
    const int texture2D[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_2D_ARB,
                             0};
    void* withoutFormat = MakePbuffer(8, 8, plain);
    void* bindable = MakePbuffer(8, 8, texture2D);
    ASSERT_NE(withoutFormat, nullptr);
    ASSERT_NE(bindable, nullptr);

    // With a texture bound, the refusals that follow must come from the pixel buffer or the buffer
    // name, not from a missing texture.
    NewTexture(GL_TEXTURE_2D);
    EXPECT_EQ(gGL.wglBindTexImageARB(withoutFormat, WGL_FRONT_LEFT_ARB), 0);
    // Each error is read directly after the call that caused it, before another call can replace
    // it.
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);
    // Pixel buffers are single-buffered.
    EXPECT_EQ(gGL.wglBindTexImageARB(bindable, WGL_BACK_LEFT_ARB), 0);
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);
    EXPECT_EQ(gGL.wglReleaseTexImageARB(withoutFormat, WGL_FRONT_LEFT_ARB), 0);
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);
    // WGL_FRONT_LEFT_ARB names a colour buffer, not a cube face, so it is a wrong value for a
    // known attribute.
    const int badFace[] = {WGL_CUBE_MAP_FACE_ARB, WGL_FRONT_LEFT_ARB, 0};
    EXPECT_EQ(gGL.wglSetPbufferAttribARB(bindable, badFace), 0);
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);
    // Nothing bound at the pixel buffer's target: no texture to take the image.
    gGL.glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(gGL.wglBindTexImageARB(bindable, WGL_FRONT_LEFT_ARB), 0);
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);

    // Cube faces are square.
    const int cube[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_CUBE_MAP_ARB,
                        0};
    EXPECT_EQ(MakePbuffer(16, 8, cube), nullptr);
    EXPECT_EQ(GetLastPbufferError(), kErrorInvalidData);

    // The refused calls must leave both pixel buffers intact enough to be destroyed normally.
    EXPECT_EQ(gGL.wglDestroyPbufferARB(withoutFormat), 1);
    EXPECT_EQ(gGL.wglDestroyPbufferARB(bindable), 1);
}

TEST_F(PbufferOnEGLTest, QueriesAnswerWithTheAttributesGiven)
{
    const int attributes[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB,
                              WGL_TEXTURE_CUBE_MAP_ARB, WGL_MIPMAP_TEXTURE_ARB, 1, 0};
    void* pbuffer = MakePbuffer(8, 8, attributes);
    ASSERT_NE(pbuffer, nullptr);
    // Face and level are changed after creation, so the queries below cover both attributes given
    // at creation and attributes set later.
    const int face[] = {WGL_CUBE_MAP_FACE_ARB, WGL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB, WGL_MIPMAP_LEVEL_ARB, 2, 0};
    ASSERT_EQ(gGL.wglSetPbufferAttribARB(pbuffer, face), 1);
    const struct
    {
        int attribute, value;
    } cases[] = {{WGL_PBUFFER_WIDTH_ARB, 8},
                 {WGL_PBUFFER_HEIGHT_ARB, 8},
                 {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB},
                 {WGL_TEXTURE_TARGET_ARB, WGL_TEXTURE_CUBE_MAP_ARB},
                 {WGL_MIPMAP_TEXTURE_ARB, 1},
                 {WGL_CUBE_MAP_FACE_ARB, WGL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB},
                 {WGL_MIPMAP_LEVEL_ARB, 2}};
    for (const auto& c : cases)
    {
        // No case expects -1, so a query that reports success without writing its answer is
        // caught.
        int value = -1;
        EXPECT_EQ(gGL.wglQueryPbufferARB(pbuffer, c.attribute, &value), 1) << std::hex << c.attribute;
        EXPECT_EQ(value, c.value) << std::hex << c.attribute;
    }
    EXPECT_EQ(gGL.wglDestroyPbufferARB(pbuffer), 1);
}

// Drawn into before any bind, the pixel buffer's pixels live in storage of its own; the
// first bind moves them into the texture, and later drawing goes straight into it.
TEST_F(PbufferOnEGLTest, PixelsDrawnBeforeTheFirstBindAreTheTexturesAfterIt)
{
    const int attributes[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB,
                              WGL_TEXTURE_2D_ARB, 0};
    void* pbuffer = MakePbuffer(8, 4, attributes);
    ASSERT_NE(pbuffer, nullptr);
    GLWindowSystem& windowSystem = *GetGLWindowSystem();
    GraphicsContextHandle context;
    context.deviceContext = gGL.wglGetPbufferDCARB(pbuffer);
    context.renderContext =
        windowSystem.CreatePbufferRenderContext(pbuffer, MasterGraphicsContext()->renderContext);
    ASSERT_NE(context.renderContext, nullptr);

    // Ends with the window's context current, because binding and reading back happen there. A
    // failed ASSERT in here leaves just the lambda, not the test.
    auto fill = [&](float red, float green) {
        ASSERT_TRUE(windowSystem.MakeCurrent(&context));
        gGL.glClearColor(red, green, 0, 1);
        gGL.glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(windowSystem.MakeCurrent(GLTestDevice::WindowContext()));
    };
    fill(1, 0);
    // The texture is made after the red fill and gets no image from the test, so the size and
    // pixels read later can come from the bind alone.
    NewTexture(GL_TEXTURE_2D);
    ASSERT_NE(gGL.glCopyImageSubData, nullptr);
    // GL hands out stored errors one per call, so they are drained until none is left; the check
    // after the bind then sees the bind's own errors.
    while (gGL.glGetError() != GL_NO_ERROR) {}
    ASSERT_EQ(gGL.wglBindTexImageARB(pbuffer, WGL_FRONT_LEFT_ARB), 1);
    EXPECT_EQ(gGL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    TextureLevel level = ReadBoundLevel(GL_TEXTURE_2D, 0);
    ASSERT_EQ(level.width, 8);
    ASSERT_EQ(level.height, 4);
    EXPECT_EQ(level.rgba[0], 255);
    EXPECT_EQ(level.rgba[1], 0);

    // The image is released before the pixel buffer is drawn into again. There is no second bind
    // afterwards, so green in the texture shows that the drawing reached its storage directly.
    ASSERT_EQ(gGL.wglReleaseTexImageARB(pbuffer, WGL_FRONT_LEFT_ARB), 1);
    fill(0, 1);
    level = ReadBoundLevel(GL_TEXTURE_2D, 0);
    EXPECT_EQ(level.rgba[0], 0);
    EXPECT_EQ(level.rgba[1], 255);

    // The context draws into the pixel buffer, so it goes first.
    windowSystem.DeleteRenderContext(context);
    EXPECT_EQ(gGL.wglDestroyPbufferARB(pbuffer), 1);
}
} // namespace
