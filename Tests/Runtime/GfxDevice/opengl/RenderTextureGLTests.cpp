// Render textures on Mesa's software rasterizer: pixel buffers (the only form while the
// driver workarounds are on) bound as their textures, or in copy mode on a board without
// binding, and framebuffer objects (the board's record changed as a driver rule would
// after InitGL), each drawn into and then sampled on screen.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace
{
// Integers in an array, so that a whole colour is compared, and printed on failure, in one
// expectation.
typedef std::array<int, 3> RGB;

// Runs its tests on one shared device and brackets each with a return to the window as target. The
// helpers cover the common path: NewTextureID picks an id, View prepares a target for drawing, and
// SampleOnScreen or ReadBoundLevel shows what reached the texture. Tests that alter gGraphicsCaps
// hold a ScopedCaps, so the change does not reach the next test.
class RenderTextureGLTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    static GfxDeviceGL& device() { return GLTestDevice::Device(); }

    void SetUp() override
    {
        device().SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
        // Tests and helpers also call GL directly, so state the device remembers from an earlier
        // test may no longer be true.
        device().InvalidateState();
    }
    // Also runs after a failed ASSERT, so a render texture left active there is not the target
    // when the next test begins.
    void TearDown() override { device().SetActiveRenderTexture(nullptr, kCubeFaceUnknown); }

    // An ortho view of width × height pixels with plain state.
    void View(int width, int height)
    {
        GfxDeviceGL& d = device();
        d.SetViewport(0, 0, width, height);
        Matrix4x4f projection;
        // One unit is one pixel, which is why SampleOnScreen can give its corners in window
        // pixels.
        projection.SetOrtho(0, static_cast<float>(width), 0, static_cast<float>(height), -100, 100);
        d.SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        d.SetModelviewMatrix(identity);
        d.SetCullMode(kCullOff);
        // One and zero write the source colour unchanged, so the read-back values can be compared
        // exactly.
        d.SetBlendFunc(kBlendOne, kBlendZero);
        d.SetLighting(false, false);
        // The depth mask also governs glClear. Writing therefore stays on although the depth test
        // is off; otherwise the depth clears would do nothing.
        d.SetDepthState(kDepthWriteOn, kFuncDisabled);
        d.SetGpuPrograms(-1, 0, -1, 0);
        // A texture left on some unit by earlier drawing would otherwise change the colours drawn
        // next.
        for (int unit = 0; unit < gGraphicsCaps.maxTexUnits; ++unit)
            d.DisableTextureUnit(unit);
    }

    // The window with the texture drawn over it at its centre texel, modulated by white.
    RGB SampleOnScreen(int textureID, int dimension, float s, float t)
    {
        GfxDeviceGL& d = device();
        // The target moves to the window before anything is drawn. It also ends drawing into the
        // render texture, which has to happen before the texture is sampled.
        d.SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
        View(kGLTestWindowSize, kGLTestWindowSize);
        // Black is the background, so a quad that was not drawn, or was sampled wrongly as empty,
        // cannot pass for the bright colours the tests use.
        d.Clear(true, true, ColorRGBAf{0, 0, 0, 1}, 1.0f);
        d.SetTexture(0, textureID, dimension, false);
        d.SetTextureParams(textureID, dimension, kTexFilterNearest, kTexWrapClamp, 0, false);
        d.SetTexture(0, textureID, dimension, false);
        // With GL_REPLACE the texture's colour is taken as it is, and the vertex colour has no
        // part in the result.
        gGL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        d.ImmediateBegin(kPrimitiveQuads);
        // All four corners share one coordinate, so the whole quad shows a single texel. Rectangle
        // textures take it in texels, the other textures from 0 to 1.
        d.ImmediateTexCoordAll(s, t, 0);
        d.ImmediateVertex(0, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, 0, 0);
        d.ImmediateVertex(kGLTestWindowSize, kGLTestWindowSize, 0);
        d.ImmediateVertex(0, kGLTestWindowSize, 0);
        d.ImmediateEnd();
        d.DisableTextureUnit(0);
        std::uint8_t rgba[4] = {};
        // Every pixel of the quad has the same colour, so one pixel from the middle is enough.
        d.ReadPixels(kGLTestWindowSize / 2, kGLTestWindowSize / 2, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }


    // Each face of a cube map cleared to its own colour, then read back from the texture.
    void DrawCubeFacesOneByOne()
    {
        // Six clears with distinct colours are read back after all of them are done, so a face
        // drawn over another one is noticed. The pixel buffer and the framebuffer object tests
        // both run this, differing in the capability record they set up beforehand.
        const int id = NewTextureID();
        int bytes = 0;
        RenderTextureHandle handle =
            device().CreateRenderTexture(id, 8, 8, kDepthFormatNone, true, true, false, kRTFormatARGB32, bytes);
        ASSERT_NE(handle, nullptr);
        // Six faces of 8 by 8 pixels at 4 bytes: 1536 bytes, with no depth buffer.
        EXPECT_EQ(bytes, 8 * 8 * 4 * 6);
        for (int face = 0; face < 6; ++face)
        {
            device().SetActiveRenderTexture(handle, face);
            EXPECT_EQ(device().GetActiveRenderTextureFace(), face);
            View(8, 8);
            // Red rises by a fifth per face while green falls. Face 2 is cleared to 0.4 and 0.6,
            // which read back as 102 and 153.
            const float value = static_cast<float>(face) / 5.0f;
            device().Clear(true, false, ColorRGBAf{value, 1.0f - value, 0.0f, 1.0f}, 1.0f);
        }
        // Leaving the last face finishes its drawing before the texture is read.
        device().SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
        for (int face = 0; face < 6; ++face)
        {
            const TextureLevel level = [&] {
                device().SetTexture(0, id, kTexDimCube, false);
                return ReadBoundLevel(GL_TEXTURE_CUBE_MAP_ARB, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face);
            }();
            // The tolerance of 1 allows for rounding when the driver turns the fractions into
            // bytes.
            EXPECT_NEAR(level.rgba[0], face * 51, 1) << face;
            EXPECT_NEAR(level.rgba[1], 255 - face * 51, 1) << face;
        }
        device().DestroyRenderTexture(handle, bytes);
    }

    // Finds an id the device does not know yet, but does not reserve it: two calls with no texture
    // created in between return the same number.
    int NewTextureID()
    {
        int id = 9000;
        while (device().IsTexture(id))
            ++id;
        return id;
    }
};

TEST_F(RenderTextureGLTest, EstimatesFollowTheFormats)
{
    ScopedCaps caps;
    gGraphicsCaps.hasAutoMipMapGeneration = true;
    // ARGB32 takes 4 bytes a pixel and ARGBHalf 8; 16-bit depth adds 2 and 24-bit depth 4, so 64
    // by 32 with 16-bit depth is 2048 * 6 = 12288. A cube has six colour faces but one depth
    // buffer: 6144 + 1024 = 7168. Mip maps add a third, rounded down: 65536 / 3 = 21845. An
    // unknown format or an empty side gives 0, and a size too large for an int stops at the
    // largest int.
    const struct
    {
        int width, height, depth;
        bool cube, mips;
        int format;
        int bytes;
    } cases[] = {
        {64, 32, kDepthFormatNone, false, false, kRTFormatARGB32, 64 * 32 * 4},
        {64, 32, kDepthFormat16, false, false, kRTFormatARGB32, 64 * 32 * 6},
        {64, 32, kDepthFormat24, false, false, kRTFormatARGBHalf, 64 * 32 * 12},
        {16, 16, kDepthFormat24, true, false, kRTFormatARGB32, 16 * 16 * 4 * 6 + 16 * 16 * 4},
        {64, 64, kDepthFormatNone, false, true, kRTFormatARGB32, 64 * 64 * 4 * 4 / 3},
        {64, 64, kDepthFormat24, false, false, kRTFormatDepth, 64 * 64 * 6},
        {64, 64, kDepthFormatNone, false, false, 7, 0},
        {0, 64, kDepthFormatNone, false, false, kRTFormatARGB32, 0},
        {65536, 65536, kDepthFormat24, false, false, kRTFormatARGBHalf, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device().EstimateRenderTextureSize(c.width, c.height, c.depth, c.cube, c.mips, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
    // Without automatic generation the request for mip maps adds nothing: 16384 bytes rather than
    // 21845.
    gGraphicsCaps.hasAutoMipMapGeneration = false;
    EXPECT_EQ(device().EstimateRenderTextureSize(64, 64, 0, false, true, kRTFormatARGB32), 64 * 64 * 4);
}

TEST_F(RenderTextureGLTest, RequestsTheBoardCannotServeAreRefused)
{
    // Each row aims at one reason for refusal and keeps the rest ordinary. The depth cube row
    // switches cube maps on, so that the format is what gets refused, not the lack of cube
    // support. The last size would need 65536 * 65536 * 4 = 17179869184 bytes, far beyond an int.
    const struct
    {
        const char* name;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*adjust)(GraphicsCaps&);
        int width, height;
        bool powerOfTwo, cube;
        int format;
    } cases[] = {
        {"no render to texture", [](GraphicsCaps& c) { c.hasRenderToTexture = false; }, 16, 16, true, false,
         kRTFormatARGB32},
        {"no rectangles", [](GraphicsCaps& c) { c.hasRenderToRectTexture = false; }, 15, 16, false, false,
         kRTFormatARGB32},
        {"no cube maps", [](GraphicsCaps& c) { c.hasRenderToCubemap = false; }, 16, 16, true, true, kRTFormatARGB32},
        {"depth cube", [](GraphicsCaps& c) { c.hasRenderToCubemap = true; }, 16, 16, true, true, kRTFormatDepth},
        {"format", [](GraphicsCaps& c) { c.supportsRenderTextureFormat[kRTFormatARGBHalf] = false; }, 16, 16, true,
         false, kRTFormatARGBHalf},
        {"format out of range", [](GraphicsCaps&) {}, 16, 16, true, false, 3},
        {"empty", [](GraphicsCaps&) {}, 0, 16, true, false, kRTFormatARGB32},
        {"negative", [](GraphicsCaps&) {}, 16, -16, true, false, kRTFormatARGB32},
        {"beyond 32-bit bytes", [](GraphicsCaps&) {}, 65536, 65536, true, false, kRTFormatARGB32},
    };
    for (const auto& c : cases)
    {
        // Made inside the loop, ahead of the adjustment, so each row starts from the board's own
        // record again.
        ScopedCaps caps;
        c.adjust(gGraphicsCaps);
        // Starting at -1 shows that a refusal writes 0 and does not merely leave the argument
        // alone.
        int bytes = -1;
        const int before = device().renderTextureBytes;
        RenderTextureHandle handle = device().CreateRenderTexture(NewTextureID(), c.width, c.height, kDepthFormatNone,
                                                                  c.powerOfTwo, c.cube, false, c.format, bytes);
        EXPECT_EQ(handle, nullptr) << c.name;
        EXPECT_EQ(bytes, 0) << c.name;
        EXPECT_EQ(device().renderTextureBytes, before) << c.name;
        // If a request is served against expectation, its texture is destroyed so that the
        // following rows still start without it.
        if (handle != nullptr)
            device().DestroyRenderTexture(handle, bytes);
    }
}

// With the workarounds on, framebuffer objects are off; a board that cannot bind pixel
// buffers as textures copies their pixels into the texture: a rectangle texture here.
TEST_F(RenderTextureGLTest, ACopyModePixelBufferIsSampledOnScreen)
{
    ASSERT_FALSE(gGraphicsCaps.hasFramebufferObject);
    ASSERT_TRUE(gGraphicsCaps.hasRenderToTexture);
    ScopedCaps caps;
    // Changed before creation, because the choice between binding and copying shows in the handle
    // as soon as it exists.
    gGraphicsCaps.hasBindTexImage = false;
    const int id = NewTextureID();
    int bytes = 0;
    const int before = device().renderTextureBytes;
    // With the power-of-two flag false the texture becomes a rectangle, addressed in texels.
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 24, 12, kDepthFormat24, false, false, false, kRTFormatARGB32, bytes);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->copyMode);
    EXPECT_EQ(handle->framebuffer, 0u);
    EXPECT_EQ(RenderTextureDimension(*handle), kTexDimRect);
    // Each pixel counts 4 bytes of colour and 4 of 24-bit depth: 288 * 8 = 2304.
    EXPECT_EQ(bytes, 24 * 12 * 8);
    EXPECT_EQ(device().renderTextureBytes, before + bytes);

    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    EXPECT_EQ(device().GetActiveRenderTexture(), handle);
    // Activation alone marks the texture as out of date, before anything has been drawn.
    EXPECT_TRUE(handle->needsCopy);
    View(24, 12);
    device().Clear(true, true, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f);
    const RGB sampled = SampleOnScreen(id, kTexDimRect, 12.0f, 6.0f);
    // By the time the texture has been sampled, the copy must have been made and the mark cleared.
    EXPECT_FALSE(handle->needsCopy);
    EXPECT_EQ(sampled, (RGB{0, 255, 0}));

    // The handle is set to null here, and the bytes added at creation come off the device's total.
    device().DestroyRenderTexture(handle, bytes);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(device().renderTextureBytes, before);
}

// The largest area copied from a framebuffer into a texture while it is counted.
int gLargestCopiedArea = 0;
// Holds the real entry point while a replacement stands in gGL. It is a global because the
// replacement has to be a plain function pointer and so cannot capture it.
decltype(GLEntryPoints::glCopyTexSubImage2D) gCopyTexSubImage2D = nullptr;

// The default board binds its pixel buffers as their textures: what is drawn into one is
// what the texture shows, each time, with no copy of the image between them.
TEST_F(RenderTextureGLTest, ABoundPixelBufferIsItsTexture)
{
    ASSERT_FALSE(gGraphicsCaps.hasFramebufferObject);
    ASSERT_TRUE(gGraphicsCaps.hasBindTexImage);
    const struct
    {
        int width, height;
        bool powerOfTwo;
        int dimension;
    } cases[] = {{24, 12, false, kTexDimRect}, {16, 16, true, kTexDim2D}};
    for (const auto& c : cases)
    {
        const int id = NewTextureID();
        int bytes = 0;
        RenderTextureHandle handle = device().CreateRenderTexture(id, c.width, c.height, kDepthFormat24,
                                                                  c.powerOfTwo, false, false, kRTFormatARGB32, bytes);
        ASSERT_NE(handle, nullptr) << c.width;
        EXPECT_FALSE(handle->copyMode);
        EXPECT_EQ(handle->framebuffer, 0u);
        EXPECT_EQ(RenderTextureDimension(*handle), c.dimension);
        // The middle of the image: 12 and 6 in texels for the 24 by 12 rectangle, 0.5 and 0.5 for
        // the ordinary texture.
        const float s = c.dimension == kTexDimRect ? c.width / 2.0f : 0.5f;
        const float t = c.dimension == kTexDimRect ? c.height / 2.0f : 0.5f;
        // Green and magenta share no channel, so the second round fails if the texture still shows
        // what the first one drew.
        for (const ColorRGBAf& color : {ColorRGBAf{0, 1, 0, 1}, ColorRGBAf{1, 0, 1, 1}})
        {
            GLCallCounter counter;
            gCopyTexSubImage2D = gGL.glCopyTexSubImage2D;
            gLargestCopiedArea = 0;
            // Passes every copy on unchanged and notes its area, so behaviour stays the same while
            // the size of the largest copy becomes known.
            gGL.glCopyTexSubImage2D = [](GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
                                         GLsizei width, GLsizei height) {
                gLargestCopiedArea = std::max(gLargestCopiedArea, width * height);
                gCopyTexSubImage2D(target, level, xOffset, yOffset, x, y, width, height);
            };
            device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
            EXPECT_FALSE(handle->needsCopy);
            View(c.width, c.height);
            device().Clear(true, true, color, 1.0f);
            const RGB sampled = SampleOnScreen(id, c.dimension, s, t);
            EXPECT_EQ(sampled, (RGB{static_cast<int>(color.r * 255), static_cast<int>(color.g * 255),
                                    static_cast<int>(color.b * 255)}))
                << c.width << "x" << c.height;
            // Put back before the counter goes out of scope. An ASSERT added between the
            // replacement and this line could return from the test with the replacement still in
            // place.
            gGL.glCopyTexSubImage2D = gCopyTexSubImage2D;
            // At most a texel, which the window system copies as it leaves the pixel buffer.
            EXPECT_LE(gLargestCopiedArea, 1);
            // The other way to copy an image is ruled out too; the area check above does not see
            // these calls.
            EXPECT_EQ(counter.Calls(kGLEntry_glCopyImageSubData), 0);
        }
        device().DestroyRenderTexture(handle, bytes);
    }
}

TEST_F(RenderTextureGLTest, ABoundPixelBufferGeneratesItsMipMapsWhenBoundAgain)
{
    const int id = NewTextureID();
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 16, 16, kDepthFormatNone, true, false, true, kRTFormatARGB32, bytes);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->copyMode);
    EXPECT_TRUE(handle->mipMap);
    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    View(16, 16);
    device().Clear(true, false, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f);
    // Moving the target back to the window and binding the texture are the steps after which its
    // smaller levels must be filled.
    device().SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
    device().SetTexture(0, id, kTexDim2D, false);
    // Level 2 of a 16 pixel texture is 4 wide: 16, 8, 4. The image is one flat blue, so averaging
    // it down must still give 255.
    const TextureLevel level = ReadBoundLevel(GL_TEXTURE_2D, 2);
    ASSERT_EQ(level.width, 4);
    EXPECT_EQ(level.rgba[2], 255);
    device().DestroyRenderTexture(handle, bytes);
}

// 24 bits of depth are asked for and 16 are expected. The pixel buffer is in copy mode even though
// this board can bind colour ones.
TEST_F(RenderTextureGLTest, ADepthPixelBufferHoldsA16BitDepthTexture)
{
    const int id = NewTextureID();
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 16, 16, kDepthFormat24, true, false, false, kRTFormatDepth, bytes);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->copyMode);
    // The level queries below answer for the texture bound at the target, so it is bound first.
    device().SetTexture(0, id, kTexDim2D, false);
    GLint internal = 0, depthBits = 0;
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    gGL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE_ARB, &depthBits);
    EXPECT_EQ(internal, GL_DEPTH_COMPONENT16_ARB);
    EXPECT_EQ(depthBits, 16);
    device().DestroyRenderTexture(handle, bytes);
}

TEST_F(RenderTextureGLTest, ActivatingTheSameHandleTwiceSwitchesContextsOnce)
{
    const int id = NewTextureID();
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 16, 16, kDepthFormatNone, true, false, false, kRTFormatARGB32, bytes);
    ASSERT_NE(handle, nullptr);
    // Made after creation, so context switches needed to set up the pixel buffer are not counted.
    GLCallCounter counter;
    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    EXPECT_EQ(counter.Calls(kGLEntry_eglMakeCurrent), 1);
    // The count stays at 1: activating the handle that is already active must not switch contexts
    // again.
    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    EXPECT_EQ(counter.Calls(kGLEntry_eglMakeCurrent), 1);
    device().DestroyRenderTexture(handle, bytes);
}

TEST_F(RenderTextureGLTest, DestroyingTheActiveOneWarnsAndLeavesTheWindow)
{
    // Runs once for pixel buffers and once for framebuffer objects; the warning and the return to
    // the window must be the same for both.
    for (bool framebufferObjects : {false, true})
    {
        ScopedCaps caps;
        gGraphicsCaps.hasFramebufferObject = framebufferObjects;
        int bytes = 0;
        RenderTextureHandle handle = device().CreateRenderTexture(NewTextureID(), 16, 16, kDepthFormatNone, true,
                                                                  false, false, kRTFormatARGB32, bytes);
        ASSERT_NE(handle, nullptr);
        device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
        // Starts after the activation, so the text searched comes from the destruction.
        CapturedOutput output;
        device().DestroyRenderTexture(handle, bytes);
        EXPECT_NE(output.Text().find("RenderTexture warning: Destroying active render texture. Switching to main "
                                     "context."),
                  std::string::npos);
        // The device's own record and GL's current context are checked separately, since one could
        // be reset without the other.
        EXPECT_EQ(device().GetActiveRenderTexture(), nullptr);
        EXPECT_EQ(device().GetActiveRenderTextureFace(), kCubeFaceUnknown);
        EXPECT_TRUE(IsGLContextCurrent(*GLTestDevice::WindowContext()));
    }
}

// The same fixture with framebuffer objects switched on in the record. The saved record is a
// member, so it is taken before SetUp changes anything and outlives TearDown, which still leaves
// the render texture under the settings it was created with.
class FramebufferObjects : public RenderTextureGLTest
{
protected:
    void SetUp() override
    {
        // The base part comes first, so the return to the window happens before the record
        // changes.
        RenderTextureGLTest::SetUp();
        gGraphicsCaps.hasFramebufferObject = true;
    }

private:
    ScopedCaps m_Caps;
};

TEST_F(FramebufferObjects, AColourTextureWithDepthIsSampledOnScreen)
{
    const int id = NewTextureID();
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 32, 32, kDepthFormat24, true, false, false, kRTFormatARGB32, bytes);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->framebuffer, 0u);
    EXPECT_FALSE(handle->copyMode);
    // 4096 bytes of colour and 4096 of depth, 8192 in all.
    EXPECT_EQ(bytes, 32 * 32 * 4 + 32 * 32 * 4);
    // Creation leaves the window the target.
    EXPECT_EQ(device().GetActiveRenderTexture(), nullptr);
    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    View(32, 32);
    device().Clear(true, true, ColorRGBAf{1.0f, 0.0f, 1.0f, 1.0f}, 1.0f);
    EXPECT_EQ(SampleOnScreen(id, kTexDim2D, 0.5f, 0.5f), (RGB{255, 0, 255}));
    device().DestroyRenderTexture(handle, bytes);
}

TEST_F(FramebufferObjects, DepthTexturesFindTheirAttachments)
{
    // Creation reports what was really allocated, here 256 bytes. EstimateRenderTextureSize counts
    // 6 bytes a pixel for these formats, which would make 768.
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(NewTextureID(), 16, 8, kDepthFormat24, false, false, false, kRTFormatDepth, bytes);
    ASSERT_NE(handle, nullptr);
    // The first complete pair: no colour with a 16-bit depth texture on Mesa.
    EXPECT_EQ(bytes, 16 * 8 * 2);
    device().DestroyRenderTexture(handle, bytes);
}

TEST_F(FramebufferObjects, CubeFacesAreDrawnOneByOne)
{
    // Set explicitly, so the test does not depend on what the board's record says about cube maps.
    gGraphicsCaps.hasRenderToCubemap = true;
    DrawCubeFacesOneByOne();
}

// Pixel buffers bound as cube maps draw into the face the window system is told.
TEST_F(RenderTextureGLTest, PixelBufferCubeFacesAreDrawnOneByOne)
{
    ASSERT_TRUE(gGraphicsCaps.hasRenderToCubemap);
    DrawCubeFacesOneByOne();
}

TEST_F(FramebufferObjects, MipMapsAreGeneratedWhenTheTargetMovesOn)
{
    const int id = NewTextureID();
    int bytes = 0;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 16, 16, kDepthFormatNone, true, false, true, kRTFormatARGB32, bytes);
    ASSERT_NE(handle, nullptr);
    // The smaller levels add a third of the base, rounded down: 1024 + 341 = 1365 bytes.
    EXPECT_EQ(bytes, 16 * 16 * 4 + 16 * 16 * 4 / 3);
    device().SetActiveRenderTexture(handle, kCubeFaceUnknown);
    View(16, 16);
    device().Clear(true, false, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f);
    // As the test's name says, generation is tied to leaving the target, so level 2 is read after
    // this switch.
    device().SetActiveRenderTexture(nullptr, kCubeFaceUnknown);
    device().SetTexture(0, id, kTexDim2D, false);
    const TextureLevel level = ReadBoundLevel(GL_TEXTURE_2D, 2);
    ASSERT_EQ(level.width, 4);
    EXPECT_EQ(level.rgba[2], 255);
    device().DestroyRenderTexture(handle, bytes);
}

TEST_F(FramebufferObjects, AnIncompleteFramebufferIsLoggedAndItsTextureDeleted)
{
    const PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check = gGL.glCheckFramebufferStatusEXT;
    // Reports every framebuffer as incomplete, so creation fails on a driver that would accept it.
    // The saved entry point goes back directly after the call, ahead of the expectations.
    gGL.glCheckFramebufferStatusEXT = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT; };
    const int id = NewTextureID();
    int bytes = -1;
    CapturedOutput output;
    RenderTextureHandle handle =
        device().CreateRenderTexture(id, 16, 16, kDepthFormatNone, true, false, false, kRTFormatARGB32, bytes);
    gGL.glCheckFramebufferStatusEXT = check;
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(bytes, 0);
    EXPECT_NE(output.Text().find("Failed creating FBO [INCOMPLETE_FORMATS]!"), std::string::npos) << output.Text();
    // The failed creation must also forget its texture id, or the id would count as taken although
    // no handle exists to destroy it with.
    EXPECT_FALSE(device().IsTexture(id));
}
} // namespace
