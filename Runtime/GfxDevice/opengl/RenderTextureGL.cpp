/*
 * Creates, selects and deletes render textures in one of two ways: as framebuffer objects where
 * the capabilities allow it, otherwise as pixel buffers that each have an OpenGL context of their
 * own. A pixel buffer is either bound directly as the image of its texture or, in copy mode,
 * copied into the texture when drawing moves elsewhere. gActiveRenderTexture and gActiveCubeFace
 * record the target for both ways and change at the end of a switch, after the work that still
 * concerns the target being left. FlushActivePbuffer depends on that order, since it finds the
 * buffer to copy through this record.
 */
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// Null while the window is the target. The render texture belongs to whoever holds its handle, so
// it must not be deleted while this still points at it.
RenderTextureGL* gActiveRenderTexture = nullptr;
int gActiveCubeFace = kCubeFaceUnknown;
// The framebuffer drawn into while the window is the target.
GLuint gWindowFramebuffer = 0;

// Fixed values handed to ErrorStringAtLine with the reports below; moving the code does not change
// them.
const int kChoosePixelFormatLine = 214;
const int kCreatePbufferReportLine = 255;
const int kCreatePbufferLine = 256;
const int kGetPbufferDCLine = 266;
const int kCreateContextLine = 275;
const int kRebindTexImageLine = 523;
const int kBindTexImageLine = 998;
const int kDestroyActiveLine = 1047;

GLenum TextureTarget(const RenderTextureGL& rt)
{
    switch (RenderTextureDimension(rt))
    {
    case kTexDimCube: return GL_TEXTURE_CUBE_MAP_ARB;
    case kTexDim2D: return GL_TEXTURE_2D;
    default: return GL_TEXTURE_RECTANGLE_ARB;
    }
}

// The error report after a failed pixel-buffer call: the system error's name, once.
void ReportPbufferError(int line)
{
    const char* name = nullptr;
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    // Without a window system the code is 0, which falls to the default and reports nothing.
    switch (windowSystem != nullptr ? windowSystem->GetLastPbufferError() : 0)
    {
    case 13: name = "ERROR_INVALID_DATA"; break;
    case 1400: name = "ERROR_INVALID_WINDOW_HANDLE"; break;
    case 1450: name = "ERROR_NO_SYSTEM_RESOURCES"; break;
    case 1813: name = "ERROR_RESOURCE_TYPE_NOT_FOUND"; break;
    case 2000: name = "ERROR_INVALID_PIXEL_FORMAT"; break;
    // Other codes stay silent, which is why CreatePbuffer adds a message of its own after each
    // failed step.
    default: return;
    }
    ErrorStringAtLine(std::string("RenderTexture Error:  ") + name, line);
}

const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD8: return "INCOMPLETE_DUPLICATE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "UNSUPPORTED";
    default: return "unknown error";
    }
}

// The framebuffer to bind back after temporary work on another one. A pixel-buffer target has no
// framebuffer name, so it gives the window's.
GLuint ActiveFramebuffer()
{
    return gActiveRenderTexture != nullptr && gActiveRenderTexture->framebuffer != 0
               ? gActiveRenderTexture->framebuffer
               : gWindowFramebuffer;
}

// The colour and depth attachments of a Depth texture: the texture is the depth
// attachment, tried at 16, 24 and 32 bits under each colour attachment in turn.
GLenum BuildDepthTextureFramebuffer(GfxDeviceGL& device, RenderTextureGL& rt, std::int64_t& bytes)
{
    struct Attachment
    {
        GLenum format;
        int bytes;
    };
    // Format 0 stands for no colour attachment and is tried first, as it costs no memory. The
    // others are for drivers that refuse a framebuffer with depth alone.
    const Attachment colors[] = {{0, 0}, {GL_RGBA4, 2}, {GL_RGB5, 2}, {GL_RGBA8, 4}};
    const Attachment depths[] = {{GL_DEPTH_COMPONENT16_ARB, 2}, {GL_DEPTH_COMPONENT24_ARB, 4},
                                 {GL_DEPTH_COMPONENT32_ARB, 4}};
    const GLenum target = TextureTarget(rt);
    device.SetTexture(0, rt.textureId, RenderTextureDimension(rt), false);
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED_EXT;
    for (const Attachment& color : colors)
    {
        if (color.format != 0)
        {
            // For a Depth texture the field depthRenderbuffer holds the colour attachment, since
            // the texture itself is the depth. One renderbuffer serves all attempts and gets new
            // storage each time; the clean-up code frees it like any other.
            if (rt.depthRenderbuffer == 0)
                gGL.glGenRenderbuffersEXT(1, &rt.depthRenderbuffer);
            gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rt.depthRenderbuffer);
            gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, color.format, rt.width, rt.height);
            gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                             rt.depthRenderbuffer);
            gGL.glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
            gGL.glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        }
        else
        {
            // With no colour attachment both buffers must be GL_NONE, or the framebuffer would be
            // incomplete for want of a draw or read buffer.
            gGL.glDrawBuffer(GL_NONE);
            gGL.glReadBuffer(GL_NONE);
        }
        for (const Attachment& depth : depths)
        {
            gGL.glTexImage2D(target, 0, static_cast<GLint>(depth.format), rt.width, rt.height, 0, GL_DEPTH_COMPONENT,
                             GL_UNSIGNED_BYTE, nullptr);
            gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, target,
                                          static_cast<GLuint>(rt.textureId), 0);
            status = gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
            if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
            {
                // The sum is widened before it is multiplied, so large sizes do not overflow an
                // int. A 1024 x 1024 texture at 16 bits without colour gives (0 + 2) * 1048576 =
                // 2097152 bytes.
                bytes = static_cast<std::int64_t>(color.bytes + depth.bytes) * rt.width * rt.height;
                return status;
            }
            // Only "unsupported" means that another mix of formats may work. Any other status is
            // returned at once.
            if (status != GL_FRAMEBUFFER_UNSUPPORTED_EXT)
                return status;
        }
    }
    return status;
}

GLenum BuildColorFramebuffer(GfxDeviceGL& device, RenderTextureGL& rt, std::int64_t& bytes)
{
    const bool half = rt.colorFormat == kRTFormatARGBHalf;
    const GLint internalFormat = half ? GL_RGBA16F_ARB : GL_RGBA8;
    const GLenum type = half ? GL_FLOAT : GL_UNSIGNED_BYTE;
    const std::int64_t pixelBytes = half ? 8 : 4;
    // The width is widened first, so the whole product is computed in 64 bits.
    const std::int64_t levelBytes = static_cast<std::int64_t>(rt.width) * rt.height * pixelBytes;
    const GLenum target = TextureTarget(rt);
    device.SetTexture(0, rt.textureId, RenderTextureDimension(rt), false);
    if (rt.isCubemap)
    {
        // All six faces get storage of the same size and format, which a cube map needs to be
        // complete. The positive X face is attached below to begin with, and SetFramebufferTarget
        // attaches the others as they are asked for.
        for (int face = 0; face < 6; ++face)
            gGL.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, internalFormat, rt.width, rt.height, 0,
                             GL_RGBA, type, nullptr);
        bytes += 6 * levelBytes;
    }
    else
    {
        gGL.glTexImage2D(target, 0, internalFormat, rt.width, rt.height, 0, GL_RGBA, type, nullptr);
        bytes += levelBytes;
        if (rt.mipMap)
        {
            // The image has no defined content yet; what counts here is that the call gives the
            // smaller levels their storage.
            gGL.glGenerateMipmapEXT(target);
            // Each level has a quarter of the one before, which adds up to about a third. For 256
            // x 256 at 4 bytes, level 0 takes 262144 bytes and this adds 87381, where the smaller
            // levels really sum to 87380.
            bytes += levelBytes / 3;
        }
    }
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                  rt.isCubemap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB : target,
                                  static_cast<GLuint>(rt.textureId), 0);
    if (rt.depthFormat == kDepthFormatNone)
        return gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // Any depth format other than 16 bits asks for 24. A request for 16 can therefore end up as 24
    // or 32 bits when the driver finds the smaller one unsupported.
    const GLenum asked = rt.depthFormat == kDepthFormat16 ? GL_DEPTH_COMPONENT16_ARB : GL_DEPTH_COMPONENT24_ARB;
    const GLenum depthFormats[] = {asked, GL_DEPTH_COMPONENT24_ARB, GL_DEPTH_COMPONENT32_ARB};
    gGL.glGenRenderbuffersEXT(1, &rt.depthRenderbuffer);
    gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rt.depthRenderbuffer);
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED_EXT;
    for (GLenum format : depthFormats)
    {
        gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, rt.width, rt.height);
        gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                         rt.depthRenderbuffer);
        status = gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        {
            // Counts the format that was accepted, not the one asked for; 24-bit depth is taken as
            // 4 bytes a pixel.
            bytes += static_cast<std::int64_t>(rt.width) * rt.height * (format == GL_DEPTH_COMPONENT16_ARB ? 2 : 4);
            return status;
        }
        if (status != GL_FRAMEBUFFER_UNSUPPORTED_EXT)
            return status;
    }
    return status;
}

// Builds the framebuffer and measures its memory. On failure it also deletes the texture named by
// rt.textureId, leaves both object names at 0 and sets bytes to 0.
bool CreateFramebuffer(GfxDeviceGL& device, RenderTextureGL& rt, std::int64_t& bytes)
{
    gGL.glGenFramebuffersEXT(1, &rt.framebuffer);
    // The two build functions attach to whichever framebuffer is bound, so this one must be bound
    // before they run.
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rt.framebuffer);
    const GLenum status = rt.colorFormat == kRTFormatDepth ? BuildDepthTextureFramebuffer(device, rt, bytes)
                                                           : BuildColorFramebuffer(device, rt, bytes);
    // The target that was active stays so.
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ActiveFramebuffer());
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    PrintConsole("Failed creating FBO [%s]!\n", FramebufferStatusName(status));
    device.DeleteTexture(rt.textureId);
    gGL.glDeleteFramebuffersEXT(1, &rt.framebuffer);
    if (rt.depthRenderbuffer != 0)
        gGL.glDeleteRenderbuffersEXT(1, &rt.depthRenderbuffer);
    // The zeroed names tell CreateRenderTextureGL that nothing is left to delete.
    rt.framebuffer = rt.depthRenderbuffer = 0;
    bytes = 0;
    return false;
}

// The texture a copy-mode pixel buffer's pixels are copied into, made once.
void AllocateCopyModeStorage(RenderTextureGL& rt)
{
    // The calls below act on the texture bound to this target, so the caller must bind rt's
    // texture first.
    const GLenum target = TextureTarget(rt);
    if (rt.colorFormat == kRTFormatDepth)
    {
        gGL.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
        // GL_INTENSITY puts the depth result into all four components of a sample.
        gGL.glTexParameteri(target, GL_DEPTH_TEXTURE_MODE_ARB, GL_INTENSITY);
        gGL.glTexImage2D(target, 0, GL_DEPTH_COMPONENT16_ARB, rt.width, rt.height, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_BYTE, nullptr);
        return;
    }
    if (!rt.mipMap)
    {
        gGL.glTexImage2D(target, 0, GL_RGBA, rt.width, rt.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        return;
    }
    // With this set, OpenGL rebuilds the smaller levels whenever level 0 changes, so CopyPbuffer
    // needs to write level 0 only.
    gGL.glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    // Each side halves, rounding down, and stops at 1: 8 x 2 gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    // The end is tested after the level is made, so the 1 x 1 level is included.
    for (int level = 0, width = rt.width, height = rt.height;; ++level)
    {
        gGL.glTexImage2D(target, level, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        if (width == 1 && height == 1)
            break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

// Binds NAME to the active unit's 2D target for BODY, then binds back the texture that was
// there, so the device's record of the unit stays true.
template <typename Body>
void WithTexture2D(GLuint name, Body body)
{
    GLint previous = 0;
    gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gGL.glBindTexture(GL_TEXTURE_2D, name);
    body();
    gGL.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Makes the 1 x 1 texture for CopyPbuffer. A nonzero releaseTexture is also what switches on the
// two waits and the extra copy there.
void CreateReleaseTexture(RenderTextureGL& rt)
{
    gGL.glGenTextures(1, &rt.releaseTexture);
    WithTexture2D(rt.releaseTexture, [] {
        // The default minifying filter expects mipmaps, and with level 0 alone the texture would
        // be incomplete.
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    });
}

// Makes the pixel buffer, its device context and its render context, in that order, as each needs
// the one before. A step that fails undoes the earlier ones and leaves rt without a pixel buffer.
// The format is chosen on the master context's device context, and the new context shares objects
// with the master, which lets the texture be used from both.
bool CreatePbuffer(RenderTextureGL& rt)
{
    const GraphicsContextHandle* master = MasterGraphicsContext();
    if (master == nullptr)
        return false;
    const int depthBits = rt.depthFormat == kDepthFormat16 ? 16 : rt.depthFormat == kDepthFormat24 ? 24 : 0;
    // At most 12 name and value pairs and the closing 0 are written, 25 ints in all. Check the
    // size when adding attributes.
    int attributes[32];
    int count = 0;
    auto add = [&](int name, int value) {
        attributes[count++] = name;
        attributes[count++] = value;
    };
    add(WGL_SUPPORT_OPENGL_ARB, 1);
    add(WGL_DRAW_TO_PBUFFER_ARB, 1);
    add(WGL_DOUBLE_BUFFER_ARB, 0);
    add(WGL_AUX_BUFFERS_ARB, 0);
    add(WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB);
    add(WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB);
    // In copy mode the pixels are copied and the buffer is never bound as a texture, so the format
    // need not support binding.
    if (!rt.copyMode)
        add(gGraphicsCaps.hasNVRenderTextureRect && !rt.isPowerOfTwo ? WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV
                                                                     : WGL_BIND_TO_TEXTURE_RGBA_ARB,
            1);
    add(WGL_RED_BITS_ARB, 8);
    add(WGL_GREEN_BITS_ARB, 8);
    add(WGL_BLUE_BITS_ARB, 8);
    add(WGL_ALPHA_BITS_ARB, 8);
    add(WGL_DEPTH_BITS_ARB, depthBits);
    attributes[count] = 0;

    int format = 0;
    unsigned int formats = 0;
    // The call can succeed and still find no matching format, so the count is tested as well.
    if (gGL.wglChoosePixelFormatARB(master->deviceContext, attributes, nullptr, 1, &format, &formats) == 0 ||
        formats == 0)
    {
        ErrorStringAtLine("RenderTexture creation error: wglChoosePixelFormatARB failed", kChoosePixelFormatLine);
        return false;
    }
    // The cube map is tested first because it takes precedence over the power-of-two flag, as in
    // RenderTextureDimension.
    const int target = rt.isCubemap ? WGL_TEXTURE_CUBE_MAP_ARB
                       : rt.isPowerOfTwo ? WGL_TEXTURE_2D_ARB
                       : gGraphicsCaps.hasNVRenderTextureRect ? WGL_TEXTURE_RECTANGLE_NV
                                                              : WGL_TEXTURE_RECTANGLE_ATI;
    // With "largest" at 0 the creation fails rather than giving a smaller buffer, so rt.width and
    // rt.height stay true. Mipmaps are asked for only when the buffer is bound as a texture; in
    // copy mode they belong to the texture.
    const int pbufferAttributes[] = {WGL_PBUFFER_LARGEST_ARB, 0, WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB,
                                     WGL_TEXTURE_TARGET_ARB, target, WGL_MIPMAP_TEXTURE_ARB,
                                     rt.mipMap && !rt.copyMode ? 1 : 0, 0};
    rt.pbuffer = gGL.wglCreatePbufferARB(master->deviceContext, format, rt.width, rt.height, pbufferAttributes);
    if (rt.pbuffer == nullptr)
    {
        ReportPbufferError(kCreatePbufferReportLine);
        ErrorStringAtLine("RenderTexture creation error: wglCreatePbufferARB failed", kCreatePbufferLine);
        return false;
    }
    rt.context.deviceContext = gGL.wglGetPbufferDCARB(rt.pbuffer);
    if (rt.context.deviceContext == nullptr)
    {
        ErrorStringAtLine("RenderTexture creation error: wglGetPbufferDCARB failed", kGetPbufferDCLine);
        gGL.wglDestroyPbufferARB(rt.pbuffer);
        rt.pbuffer = nullptr;
        return false;
    }
    // EGL shares objects as it makes the context, so creating and sharing are one step.
    rt.context.renderContext = GetGLWindowSystem()->CreatePbufferRenderContext(rt.pbuffer, master->renderContext);
    if (rt.context.renderContext == nullptr)
    {
        ReportPbufferError(kCreateContextLine);
        ErrorStringAtLine("RenderTexture creation error: eglCreateContext failed", kCreateContextLine);
        // The device context is released before its pixel buffer is destroyed, the reverse of the
        // order in which they were made.
        gGL.wglReleasePbufferDCARB(rt.pbuffer, rt.context.deviceContext);
        gGL.wglDestroyPbufferARB(rt.pbuffer);
        rt.pbuffer = nullptr;
        rt.context.deviceContext = nullptr;
        return false;
    }
    rt.context.window = nullptr;
    return true;
}

void DestroyPbuffer(RenderTextureGL& rt)
{
    if (rt.releaseTexture != 0)
    {
        gGL.glDeleteTextures(1, &rt.releaseTexture);
        rt.releaseTexture = 0;
    }
    // The render context goes first because it draws into the pixel buffer's surface, then the
    // device context, then the buffer itself.
    GetGLWindowSystem()->DeleteRenderContext(rt.context);
    gGL.wglReleasePbufferDCARB(rt.pbuffer, rt.context.deviceContext);
    gGL.wglDestroyPbufferARB(rt.pbuffer);
    rt.pbuffer = nullptr;
    rt.context = GraphicsContextHandle();
}

// A copy-mode pixel buffer's whole image into level 0 of its texture.
// Mesa's software rasteriser copies by drawing into the texture, and the pixel buffer's
// context keeps that finished batch of drawing, texture and all, until it starts another
// batch in the same slot. While it keeps it, every other context that binds the texture
// for sampling first flushes its own rendering: once for each draw that binds it again,
// a thousand times a frame for a shadow map that a thousand receivers read. So the copy
// starts when the pixel buffer's drawing is done (the copy then takes the first slot, the
// one a new batch reuses first), and once the copy is done, one texel goes into the
// pixel buffer's 1 x 1 release texture, whose batch takes the copy's slot. Waiting for the
// copy also makes the whole image ready before other contexts sample it.
// The two waits add no time of their own: the rasteriser works through the pixel buffer's
// drawing and the copy either way before anything can sample the texture, and the next
// pass has nothing to do meanwhile (a frame without them runs no faster). Skipping the
// release copy instead lets a thousand-receiver frame run more than ten times slower.
void CopyPbuffer(RenderTextureGL& rt)
{
    // Returning here leaves needsCopy set, so the copy is still due.
    if (!IsGfxDeviceCreated())
        return;
    if (rt.releaseTexture != 0)
        gGL.glFinish();
    GetGfxDevice().SetTexture(0, rt.textureId, RenderTextureDimension(rt), false);
    // Reads from the framebuffer of the current context, so the pixel buffer's own context must be
    // current; FlushActivePbuffer checks this.
    gGL.glCopyTexSubImage2D(TextureTarget(rt), 0, 0, 0, 0, 0, rt.width, rt.height);
    if (rt.releaseTexture != 0)
    {
        gGL.glFinish();
        WithTexture2D(rt.releaseTexture, [] { gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1); });
    }
    rt.needsCopy = false;
}

void SetFramebufferTarget(GfxDeviceGL& device, RenderTextureGL* rt, int face)
{
    GraphicsContextHandle* master = MasterGraphicsContext();
    // The framebuffer binding belongs to each context, so when the master is current in place of
    // the recorded context, the recorded one is activated before anything is bound. This comes
    // before the early return and so also runs when the target stays the same.
    if (master != nullptr && IsGLContextCurrent(*master) && GetCurrentGraphicsContext() != master)
        ActivateGraphicsContext(GetCurrentGraphicsContext(), 0);
    if (rt == gActiveRenderTexture && face == gActiveCubeFace)
        return;
    if (rt != nullptr)
    {
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rt->framebuffer);
        // The face is added straight to the positive X constant, so the face numbers must count
        // from 0 in OpenGL's order. A face outside the range leaves the one attached last.
        if (rt->isCubemap && face >= kCubeFacePX && face <= kCubeFaceNZ)
            gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                          GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face,
                                          static_cast<GLuint>(rt->textureId), 0);
    }
    else
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gWindowFramebuffer);
    // The target being left gets its smaller levels rebuilt from what was drawn, after the new
    // framebuffer is bound. Going from one face of a cube map to another passes through here too.
    // Rectangle textures have no mipmaps, hence the power-of-two test.
    RenderTextureGL* previous = gActiveRenderTexture;
    if (previous != nullptr && previous->isPowerOfTwo && previous->mipMap)
    {
        device.SetTexture(0, previous->textureId, RenderTextureDimension(*previous), false);
        gGL.glGenerateMipmapEXT(TextureTarget(*previous));
    }
    gActiveRenderTexture = rt;
    gActiveCubeFace = face;
}

// The pixel buffer becomes the image of its texture, bound on unit 0; false when the
// window system refuses.
bool BindPbufferAsTexture(GfxDeviceGL& device, RenderTextureGL& rt)
{
    // wglBindTexImageARB gives the image to the texture currently bound to the buffer's target, so
    // rt's texture must be bound first.
    device.SetTexture(0, rt.textureId, RenderTextureDimension(rt), false);
    return gGL.wglBindTexImageARB(rt.pbuffer, WGL_FRONT_LEFT_ARB) != 0;
}

void SetPbufferTarget(GfxDeviceGL& device, RenderTextureGL* rt, int face)
{
    // Each pixel buffer has its own context, so choosing a target means choosing a context; for
    // the window it is the current graphics context.
    GraphicsContextHandle* target = rt != nullptr ? &rt->context : GetCurrentGraphicsContext();
    if (target == nullptr)
        return;
    // When the wanted context is already current with the same face, only the record is updated:
    // nothing is released, copied or bound again.
    if (IsGLContextCurrent(*target) && face == gActiveCubeFace)
    {
        gActiveRenderTexture = rt;
        gActiveCubeFace = face;
        return;
    }
    // gActiveRenderTexture keeps naming the old target until the switch is over, because
    // FlushActivePbuffer takes the buffer to copy from it.
    RenderTextureGL* previous = gActiveRenderTexture;
    if (rt != nullptr)
    {
        // The pixel buffer is given back for drawing and its texture is sampled no more.
        if (!rt->copyMode)
            gGL.wglReleaseTexImageARB(rt->pbuffer, WGL_FRONT_LEFT_ARB);
        gGL.glBindTexture(TextureTarget(*rt), 0);
        if (rt->isCubemap && face >= kCubeFacePX && face <= kCubeFaceNZ)
        {
            // Directs the drawing that follows to one face of the pixel buffer.
            const int attributes[] = {WGL_CUBE_MAP_FACE_ARB, WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0};
            gGL.wglSetPbufferAttribARB(rt->pbuffer, attributes);
        }
    }
    // Activation copies the previous copy-mode pixel buffer first.
    ActivateGraphicsContext(target, 0);
    // Marked after activation because a copy made there clears the flag. When only the face of the
    // same pixel buffer changes, a mark set earlier would be lost.
    if (rt != nullptr && rt->copyMode)
        rt->needsCopy = true;
    // The buffer was released from its texture when it became the target, so it is bound again now
    // that drawing has moved on. A copy-mode buffer needs nothing here.
    if (previous != nullptr && !previous->copyMode && previous->pbuffer != nullptr)
    {
        if (!BindPbufferAsTexture(device, *previous))
            ReportPbufferError(kRebindTexImageLine);
    }
    else if (previous == nullptr)
        gGL.glFlush();
    gActiveRenderTexture = rt;
    gActiveCubeFace = face;
}
} // namespace

int RenderTextureDimension(const RenderTextureGL& renderTexture)
{
    if (renderTexture.isCubemap)
        return kTexDimCube;
    return renderTexture.isPowerOfTwo ? kTexDim2D : kTexDimRect;
}

// Returns null with bytes at 0 when the capabilities, size or format rule the texture out, or when
// creation fails. On success the caller owns the result and gives it back through
// DeleteRenderTextureGL. The texture name comes from the caller, and its storage is set up here.
RenderTextureHandle CreateRenderTextureGL(GfxDeviceGL& device, int textureId, int width, int height, int depthFormat,
                                          bool isPowerOfTwo, bool isCubemap, bool mipMap, int colorFormat,
                                          int& bytes)
{
    bytes = 0;
    const GraphicsCaps& caps = gGraphicsCaps;
    if (!caps.hasRenderToTexture || width < 1 || height < 1)
        return nullptr;
    if (!isPowerOfTwo && (!caps.hasTextureRect || !caps.hasRenderToRectTexture))
        return nullptr;
    if (isCubemap && (!caps.hasRenderToCubemap || !caps.hasCubeMap || colorFormat == kRTFormatDepth))
        return nullptr;
    if (!caps.SupportsRenderTextureFormat(colorFormat))
        return nullptr;
    // The size must be countable in the interface's 32-bit bytes.
    const int estimate = EstimateRenderTextureMemory(width, height, depthFormat, isCubemap, mipMap, colorFormat);
    // The estimate stops at the largest int, so that value means too big. At 16384 x 16384 and 8
    // bytes a pixel the size is 2147483648, one more than an int holds, and the texture is
    // refused.
    if (estimate == std::numeric_limits<int>::max())
        return nullptr;

    RenderTextureGL* rt = new RenderTextureGL;
    rt->width = width;
    rt->height = height;
    rt->depthFormat = depthFormat;
    rt->textureId = textureId;
    rt->colorFormat = colorFormat;
    rt->isCubemap = isCubemap;
    rt->isPowerOfTwo = isPowerOfTwo;
    // The stored flag can be false although mipmaps were asked for; later code goes by the stored
    // one.
    rt->mipMap = mipMap && caps.hasAutoMipMapGeneration;
    // Copy mode concerns pixel buffers only: those that cannot be bound as a texture, and all
    // Depth textures, since CreatePbuffer asks for bindable RGBA formats.
    rt->copyMode = !caps.hasFramebufferObject && (!caps.hasBindTexImage || colorFormat == kRTFormatDepth);

    if (caps.hasFramebufferObject)
    {
        std::int64_t total = 0;
        // The measured total can exceed the estimate. A Depth texture is estimated at 6 bytes a
        // pixel but takes 8 when it ends up with GL_RGBA8 and 24-bit depth, so the limit is tested
        // again.
        if (!CreateFramebuffer(device, *rt, total) || total > std::numeric_limits<int>::max())
        {
            // The name is nonzero only when the framebuffer was complete but too large; a failed
            // CreateFramebuffer has cleaned up already.
            if (rt->framebuffer != 0)
            {
                gGL.glDeleteFramebuffersEXT(1, &rt->framebuffer);
                if (rt->depthRenderbuffer != 0)
                    gGL.glDeleteRenderbuffersEXT(1, &rt->depthRenderbuffer);
            }
            delete rt;
            return nullptr;
        }
        bytes = static_cast<int>(total);
        return rt;
    }

    // Finds the context to go back to. The recorded one is the fallback, a listed context that is
    // really current replaces it, and the active pixel buffer's own context goes before both.
    GraphicsContextHandle* remembered = GetCurrentGraphicsContext();
    for (GraphicsContextHandle* context : GetGraphicsContexts())
        if (IsGLContextCurrent(*context))
            remembered = context;
    if (gActiveRenderTexture != nullptr && IsGLContextCurrent(gActiveRenderTexture->context))
        remembered = &gActiveRenderTexture->context;
    // The new pixel buffer is made from the master's device context and shares the master's
    // objects, so the master is made current first.
    ActivateMasterGraphicsContext();
    if (!CreatePbuffer(*rt))
    {
        if (remembered != nullptr)
            ActivateGraphicsContext(remembered, 0);
        delete rt;
        return nullptr;
    }
    device.SetTexture(0, textureId, RenderTextureDimension(*rt), false);
    if (!rt->copyMode)
    {
        if (rt->mipMap)
            gGL.glTexParameteri(TextureTarget(*rt), GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        // A refused binding is only reported; the render texture is still returned.
        if (!BindPbufferAsTexture(device, *rt))
            ReportPbufferError(kBindTexImageLine);
    }
    else
    {
        AllocateCopyModeStorage(*rt);
        CreateReleaseTexture(*rt);
    }
    if (remembered != nullptr)
        ActivateGraphicsContext(remembered, 0);
    // Nothing is measured for pixel buffers, so the estimate is what the caller gets.
    bytes = estimate;
    return rt;
}

void DeleteRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle& handle)
{
    if (handle == nullptr)
        return;
    device.DeleteTexture(handle->textureId);
    if (handle->framebuffer == 0)
        gGL.glFlush();
    // The switch must come before the object is freed, because gActiveRenderTexture still points
    // at it and later calls would read through it.
    if (handle == gActiveRenderTexture)
    {
        ErrorStringAtLine("RenderTexture warning: Destroying active render texture. Switching to main context.",
                          kDestroyActiveLine);
        SetRenderTextureGL(device, nullptr, kCubeFaceUnknown);
    }
    if (handle->framebuffer != 0)
    {
        gGL.glDeleteFramebuffersEXT(1, &handle->framebuffer);
        if (handle->depthRenderbuffer != 0)
            gGL.glDeleteRenderbuffersEXT(1, &handle->depthRenderbuffer);
    }
    else if (handle->pbuffer != nullptr)
        DestroyPbuffer(*handle);
    delete handle;
    // The caller's handle is cleared, so deleting it a second time does nothing.
    handle = nullptr;
}

void SetRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle handle, int cubeFace)
{
    // CreateRenderTextureGL goes by the same capability, so it must not change while render
    // textures exist: a texture made one way lacks the objects the other needs.
    if (gGraphicsCaps.hasFramebufferObject)
        SetFramebufferTarget(device, handle, cubeFace);
    else
        SetPbufferTarget(device, handle, cubeFace);
}

RenderTextureHandle GetActiveRenderTextureGL()
{
    return gActiveRenderTexture;
}

int GetActiveRenderTextureFaceGL()
{
    return gActiveCubeFace;
}

int EstimateRenderTextureMemory(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                int colorFormat)
{
    if (width < 1 || height < 1)
        return 0;
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    std::int64_t bytes = 0;
    // A Depth texture counts a flat 6 bytes a pixel, whatever its depthFormat. An unknown format
    // gives 0.
    switch (colorFormat)
    {
    case kRTFormatARGB32: bytes = pixels * 4; break;
    case kRTFormatARGBHalf: bytes = pixels * 8; break;
    case kRTFormatDepth: bytes = pixels * 6; break;
    default: return 0;
    }
    if (colorFormat != kRTFormatDepth)
    {
        // The faces are multiplied before depth is added, because all six share one depth buffer.
        // A 256 x 256 ARGB32 cube map with 24-bit depth gives 1572864 + 262144 = 1835008 bytes,
        // and mipmaps raise that by a third to 2446677.
        if (isCubemap)
            bytes *= 6;
        if (depthFormat == kDepthFormat16)
            bytes += pixels * 2;
        else if (depthFormat == kDepthFormat24)
            bytes += pixels * 4;
    }
    if (gGraphicsCaps.hasAutoMipMapGeneration && mipMap)
        bytes += bytes / 3;
    // Stops at the largest int instead of wrapping; CreateRenderTextureGL refuses that value.
    return static_cast<int>(std::min<std::int64_t>(bytes, std::numeric_limits<int>::max()));
}

// Brings the texture of the active copy-mode pixel buffer up to date. It has to run before another
// context is made current, as the copy reads the current context's pixels. If the buffer's context
// is not current, nothing happens and needsCopy stays set.
void FlushActivePbuffer()
{
    RenderTextureGL* rt = gActiveRenderTexture;
    if (rt == nullptr || rt->pbuffer == nullptr || !rt->copyMode || !rt->needsCopy)
        return;
    if (IsGLContextCurrent(rt->context))
        CopyPbuffer(*rt);
}
