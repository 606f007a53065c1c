#include "PlatformDependent/Win/opengl/PbufferOnEGL.h"

#include "PlatformDependent/Win/opengl/WGLOnEGL.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <algorithm>

namespace
{
const int kErrorInvalidData = 13;

// The display of the pbuffers, remembered from the context current when they were made.
EGLDisplay gPbufferDisplay = EGL_NO_DISPLAY;
int gLastPbufferError = 0;

struct Pbuffer
{
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int textureFormat = WGL_NO_TEXTURE_ARB;
    int textureTarget = WGL_NO_TEXTURE_ARB;
    bool mipmapTexture = false;
    int face = WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB;
    int level = 0;
    // The colour buffer: the texture last bound, or one of the pixel buffer's own before.
    GLuint colorTexture = 0;
    bool ownsColorTexture = false;
    // Framebuffer objects belong to one context: the one made for the context that was
    // last made current on the pixel buffer.
    EGLContext framebufferContext = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint depthRenderbuffer = 0;
    // What the framebuffer's colour attachment holds now.
    GLuint attachedTexture = 0;
    int attachedFace = 0;
    int attachedLevel = -1;
    // A 1 x 1 texture one texel of the surface is copied into as the context is left,
    // made at the first leave after a bind.
    GLuint releaseTexture = 0;
};

void RecordPbufferError()
{
    gLastPbufferError = PbufferErrorFromEGL(gGL.eglGetError());
}

int Fail(int error)
{
    gLastPbufferError = error;
    return 0;
}

EGLDisplay PbufferDisplay()
{
    const EGLDisplay current = gGL.eglGetCurrentDisplay();
    if (current != EGL_NO_DISPLAY)
        gPbufferDisplay = current;
    return gPbufferDisplay;
}

bool IsCubemap(const Pbuffer& pbuffer)
{
    return pbuffer.textureTarget == WGL_TEXTURE_CUBE_MAP_ARB;
}

bool IsRectangle(const Pbuffer& pbuffer)
{
    return pbuffer.textureTarget == WGL_TEXTURE_RECTANGLE_NV || pbuffer.textureTarget == WGL_TEXTURE_RECTANGLE_ATI;
}

GLenum TextureTarget(const Pbuffer& pbuffer)
{
    if (IsCubemap(pbuffer))
        return GL_TEXTURE_CUBE_MAP_ARB;
    return IsRectangle(pbuffer) ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
}

GLenum TextureBindingQuery(const Pbuffer& pbuffer)
{
    if (IsCubemap(pbuffer))
        return GL_TEXTURE_BINDING_CUBE_MAP_ARB;
    return IsRectangle(pbuffer) ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D;
}

int FaceCount(const Pbuffer& pbuffer)
{
    return IsCubemap(pbuffer) ? 6 : 1;
}

// The image target of a face (0 for textures that are not cube maps).
GLenum ImageTarget(const Pbuffer& pbuffer, int faceIndex)
{
    return IsCubemap(pbuffer) ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + static_cast<GLenum>(faceIndex)
                              : TextureTarget(pbuffer);
}

// Rectangle textures have no mip maps.
int LevelCount(const Pbuffer& pbuffer)
{
    int levels = 1;
    if (pbuffer.mipmapTexture && !IsRectangle(pbuffer))
        for (int size = std::max(pbuffer.width, pbuffer.height); size > 1; size /= 2)
            ++levels;
    return levels;
}

// Every face and level of the texture bound at the pixel buffer's target.
void AllocateColorStorage(const Pbuffer& pbuffer)
{
    const GLint internalFormat = pbuffer.textureFormat == WGL_TEXTURE_RGB_ARB ? GL_RGB8 : GL_RGBA8;
    const int levels = LevelCount(pbuffer);
    for (int face = 0; face < FaceCount(pbuffer); ++face)
        for (int level = 0; level < levels; ++level)
            gGL.glTexImage2D(ImageTarget(pbuffer, face), level, internalFormat, std::max(pbuffer.width >> level, 1),
                             std::max(pbuffer.height >> level, 1), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// Makes a texture of the pixel buffer's own its colour buffer, leaving the current unit's
// binding as it was.
void CreateOwnColorTexture(Pbuffer& pbuffer)
{
    GLint previous = 0;
    gGL.glGetIntegerv(TextureBindingQuery(pbuffer), &previous);
    gGL.glGenTextures(1, &pbuffer.colorTexture);
    gGL.glBindTexture(TextureTarget(pbuffer), pbuffer.colorTexture);
    gGL.glTexParameteri(TextureTarget(pbuffer), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    AllocateColorStorage(pbuffer);
    gGL.glBindTexture(TextureTarget(pbuffer), static_cast<GLuint>(previous));
    pbuffer.ownsColorTexture = true;
}

GLenum DepthRenderbufferFormat(const Pbuffer& pbuffer)
{
    if (pbuffer.stencilBits > 0)
        return GL_DEPTH24_STENCIL8_EXT;
    if (pbuffer.depthBits > 24)
        return GL_DEPTH_COMPONENT32_ARB;
    return pbuffer.depthBits > 16 ? GL_DEPTH_COMPONENT24_ARB : GL_DEPTH_COMPONENT16_ARB;
}

// With the pixel buffer's framebuffer bound: its colour attachment shows the selected face
// and level of the colour buffer.
void AttachColorBuffer(Pbuffer& pbuffer)
{
    const int face = IsCubemap(pbuffer) ? pbuffer.face - WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB : 0;
    const int level = std::min(pbuffer.level, LevelCount(pbuffer) - 1);
    if (pbuffer.attachedTexture == pbuffer.colorTexture && pbuffer.attachedFace == face &&
        pbuffer.attachedLevel == level)
        return;
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, ImageTarget(pbuffer, face),
                                  pbuffer.colorTexture, level);
    pbuffer.attachedTexture = pbuffer.colorTexture;
    pbuffer.attachedFace = face;
    pbuffer.attachedLevel = level;
}

// With a context just made current on the pixel buffer: it draws into the colour buffer.
void DrawIntoColorBuffer(Pbuffer& pbuffer, EGLContext context)
{
    if (pbuffer.textureFormat == WGL_NO_TEXTURE_ARB)
        return;
    if (pbuffer.colorTexture == 0)
        CreateOwnColorTexture(pbuffer);
    if (pbuffer.framebufferContext != context)
    {
        gGL.glGenFramebuffersEXT(1, &pbuffer.framebuffer);
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, pbuffer.framebuffer);
        pbuffer.framebufferContext = context;
        pbuffer.attachedTexture = 0;
        pbuffer.attachedLevel = -1;
        if (pbuffer.depthBits > 0 || pbuffer.stencilBits > 0)
        {
            if (pbuffer.depthRenderbuffer == 0)
            {
                gGL.glGenRenderbuffersEXT(1, &pbuffer.depthRenderbuffer);
                gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, pbuffer.depthRenderbuffer);
                gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, DepthRenderbufferFormat(pbuffer), pbuffer.width,
                                             pbuffer.height);
                gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
            }
            gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                             pbuffer.depthRenderbuffer);
            if (pbuffer.stencilBits > 0)
                gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                                 pbuffer.depthRenderbuffer);
        }
    }
    else
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, pbuffer.framebuffer);
    AttachColorBuffer(pbuffer);
}

bool IsFramebufferContextCurrent(const Pbuffer& pbuffer)
{
    return pbuffer.framebufferContext != EGL_NO_CONTEXT && gGL.eglGetCurrentContext() == pbuffer.framebufferContext;
}

// The texture bound at the pixel buffer's target becomes its colour buffer, holding the
// pixels drawn so far.
void UseAsColorBuffer(Pbuffer& pbuffer, GLuint texture)
{
    if (texture == pbuffer.colorTexture)
        return;
    AllocateColorStorage(pbuffer);
    if (pbuffer.colorTexture != 0 && gGL.glCopyImageSubData != nullptr)
    {
        // Images are copied between complete textures only: without mip maps the texture
        // samples its one level for the copy.
        const GLenum target = TextureTarget(pbuffer);
        GLint minFilter = GL_NEAREST;
        gGL.glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &minFilter);
        gGL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        for (int level = 0; level < LevelCount(pbuffer); ++level)
            gGL.glCopyImageSubData(pbuffer.colorTexture, target, level, 0, 0, 0, texture, target, level, 0, 0, 0,
                                   std::max(pbuffer.width >> level, 1), std::max(pbuffer.height >> level, 1),
                                   FaceCount(pbuffer));
        gGL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    }
    if (pbuffer.ownsColorTexture)
        gGL.glDeleteTextures(1, &pbuffer.colorTexture);
    pbuffer.colorTexture = texture;
    pbuffer.ownsColorTexture = false;
    if (IsFramebufferContextCurrent(pbuffer))
        AttachColorBuffer(pbuffer);
}

bool ReadTextureAttributes(Pbuffer& pbuffer, const int* attributes)
{
    for (const int* attribute = attributes; attribute != nullptr && attribute[0] != 0; attribute += 2)
        switch (attribute[0])
        {
        case WGL_TEXTURE_FORMAT_ARB:
            if (attribute[1] != WGL_TEXTURE_RGBA_ARB && attribute[1] != WGL_TEXTURE_RGB_ARB &&
                attribute[1] != WGL_NO_TEXTURE_ARB)
                return false;
            pbuffer.textureFormat = attribute[1];
            break;
        case WGL_TEXTURE_TARGET_ARB:
            if (attribute[1] != WGL_TEXTURE_2D_ARB && attribute[1] != WGL_TEXTURE_CUBE_MAP_ARB &&
                attribute[1] != WGL_TEXTURE_RECTANGLE_NV && attribute[1] != WGL_TEXTURE_RECTANGLE_ATI &&
                attribute[1] != WGL_NO_TEXTURE_ARB)
                return false;
            pbuffer.textureTarget = attribute[1];
            break;
        case WGL_MIPMAP_TEXTURE_ARB: pbuffer.mipmapTexture = attribute[1] != 0; break;
        default: break;
        }
    // A texture format needs a target and the other way round; cube faces are square.
    if ((pbuffer.textureFormat == WGL_NO_TEXTURE_ARB) != (pbuffer.textureTarget == WGL_NO_TEXTURE_ARB))
        return false;
    return !IsCubemap(pbuffer) || pbuffer.width == pbuffer.height;
}

Pbuffer* PbufferOf(void* handle)
{
    return static_cast<Pbuffer*>(handle);
}

// The pixel buffer a context was last made current on through MakePbufferContextCurrent.
Pbuffer* gCurrentPbuffer = nullptr;
} // namespace

void LeavePbufferContext()
{
    Pbuffer* pbuffer = gCurrentPbuffer;
    gCurrentPbuffer = nullptr;
    if (pbuffer == nullptr || !IsFramebufferContextCurrent(*pbuffer))
        return;
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (pbuffer->ownsColorTexture)
        return;
    // Mesa's software rasteriser makes a context that samples a texture flush its own
    // drawing at every draw while another context still has that texture as a draw target,
    // which the context that is left keeps in two places. Its framebuffer: the surface
    // replaces the colour buffer there only when the context next draws, so it clears the
    // surface. Its last finished batch of drawing, kept until another batch takes its
    // place: once everything is drawn, one texel of the surface goes into the release
    // texture, whose batch takes the first place, the one the drawing took.
    gGL.glClear(GL_COLOR_BUFFER_BIT);
    gGL.glFinish();
    GLint previous = 0;
    gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (pbuffer->releaseTexture == 0)
    {
        gGL.glGenTextures(1, &pbuffer->releaseTexture);
        gGL.glBindTexture(GL_TEXTURE_2D, pbuffer->releaseTexture);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    else
        gGL.glBindTexture(GL_TEXTURE_2D, pbuffer->releaseTexture);
    gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    gGL.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void* EGLCreatePbufferARB(void*, int pixelFormat, int width, int height, const int* attributes)
{
    const EGLDisplay display = PbufferDisplay();
    const EGLConfig config = static_cast<EGLConfig>(EGLConfigOfPixelFormat(display, pixelFormat));
    if (config == nullptr)
    {
        gLastPbufferError = PbufferErrorFromEGL(EGL_BAD_CONFIG);
        return nullptr;
    }
    Pbuffer* pbuffer = new Pbuffer;
    pbuffer->width = width;
    pbuffer->height = height;
    if (!ReadTextureAttributes(*pbuffer, attributes))
    {
        delete pbuffer;
        Fail(kErrorInvalidData);
        return nullptr;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_LARGEST_PBUFFER, EGL_FALSE,
                                        EGL_NONE};
    pbuffer->surface = gGL.eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (pbuffer->surface == EGL_NO_SURFACE)
    {
        RecordPbufferError();
        delete pbuffer;
        return nullptr;
    }
    gGL.eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &pbuffer->depthBits);
    gGL.eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &pbuffer->stencilBits);
    return pbuffer;
}

void* EGLGetPbufferDCARB(void* pbuffer)
{
    return pbuffer;
}

int EGLReleasePbufferDCARB(void*, void*)
{
    return 1;
}

int EGLDestroyPbufferARB(void* handle)
{
    Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer == nullptr)
        return Fail(PbufferErrorFromEGL(EGL_BAD_SURFACE));
    if (gCurrentPbuffer == pbuffer)
        gCurrentPbuffer = nullptr;
    // Renderbuffers and textures live on in the shared objects; the framebuffer object
    // goes with its context.
    if (gGL.eglGetCurrentContext() != EGL_NO_CONTEXT)
    {
        if (IsFramebufferContextCurrent(*pbuffer))
        {
            gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            gGL.glDeleteFramebuffersEXT(1, &pbuffer->framebuffer);
        }
        if (pbuffer->depthRenderbuffer != 0)
            gGL.glDeleteRenderbuffersEXT(1, &pbuffer->depthRenderbuffer);
        if (pbuffer->ownsColorTexture)
            gGL.glDeleteTextures(1, &pbuffer->colorTexture);
        if (pbuffer->releaseTexture != 0)
            gGL.glDeleteTextures(1, &pbuffer->releaseTexture);
    }
    const bool destroyed = gGL.eglDestroySurface(gPbufferDisplay, pbuffer->surface) == EGL_TRUE;
    if (!destroyed)
        RecordPbufferError();
    delete pbuffer;
    return destroyed ? 1 : 0;
}

int EGLQueryPbufferARB(void* handle, int attribute, int* value)
{
    const Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer == nullptr)
        return Fail(PbufferErrorFromEGL(EGL_BAD_SURFACE));
    switch (attribute)
    {
    case WGL_PBUFFER_WIDTH_ARB: *value = pbuffer->width; return 1;
    case WGL_PBUFFER_HEIGHT_ARB: *value = pbuffer->height; return 1;
    case WGL_TEXTURE_FORMAT_ARB: *value = pbuffer->textureFormat; return 1;
    case WGL_TEXTURE_TARGET_ARB: *value = pbuffer->textureTarget; return 1;
    case WGL_MIPMAP_TEXTURE_ARB: *value = pbuffer->mipmapTexture ? 1 : 0; return 1;
    case WGL_MIPMAP_LEVEL_ARB: *value = pbuffer->level; return 1;
    case WGL_CUBE_MAP_FACE_ARB: *value = pbuffer->face; return 1;
    default: return Fail(kErrorInvalidData);
    }
}

int EGLBindTexImageARB(void* handle, int buffer)
{
    Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer == nullptr)
        return Fail(PbufferErrorFromEGL(EGL_BAD_SURFACE));
    if (pbuffer->textureFormat == WGL_NO_TEXTURE_ARB || buffer != WGL_FRONT_LEFT_ARB)
        return Fail(kErrorInvalidData);
    GLint texture = 0;
    gGL.glGetIntegerv(TextureBindingQuery(*pbuffer), &texture);
    if (texture == 0)
        return Fail(kErrorInvalidData);
    UseAsColorBuffer(*pbuffer, static_cast<GLuint>(texture));
    if (LevelCount(*pbuffer) > 1)
    {
        GLint generate = GL_FALSE;
        gGL.glGetTexParameteriv(TextureTarget(*pbuffer), GL_GENERATE_MIPMAP_SGIS, &generate);
        if (generate != GL_FALSE && gGL.glGenerateMipmapEXT != nullptr)
            gGL.glGenerateMipmapEXT(TextureTarget(*pbuffer));
    }
    return 1;
}

int EGLReleaseTexImageARB(void* handle, int buffer)
{
    Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer == nullptr)
        return Fail(PbufferErrorFromEGL(EGL_BAD_SURFACE));
    if (pbuffer->textureFormat == WGL_NO_TEXTURE_ARB || buffer != WGL_FRONT_LEFT_ARB)
        return Fail(kErrorInvalidData);
    // The colour buffer stays the texture's storage: drawing goes on into it.
    return 1;
}

int EGLSetPbufferAttribARB(void* handle, const int* attributes)
{
    Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer == nullptr)
        return Fail(PbufferErrorFromEGL(EGL_BAD_SURFACE));
    for (const int* attribute = attributes; attribute != nullptr && attribute[0] != 0; attribute += 2)
        switch (attribute[0])
        {
        case WGL_CUBE_MAP_FACE_ARB:
            if (attribute[1] < WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB ||
                attribute[1] > WGL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB)
                return Fail(kErrorInvalidData);
            pbuffer->face = attribute[1];
            break;
        case WGL_MIPMAP_LEVEL_ARB:
            if (attribute[1] < 0)
                return Fail(kErrorInvalidData);
            pbuffer->level = attribute[1];
            break;
        default: return Fail(kErrorInvalidData);
        }
    if (IsFramebufferContextCurrent(*pbuffer))
    {
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, pbuffer->framebuffer);
        AttachColorBuffer(*pbuffer);
    }
    return 1;
}

void* CreatePbufferGLContext(void* handle, void* masterContext)
{
    const Pbuffer* pbuffer = PbufferOf(handle);
    const EGLDisplay display = PbufferDisplay();
    EGLint configID = 0;
    if (pbuffer == nullptr ||
        gGL.eglQuerySurface(display, pbuffer->surface, EGL_CONFIG_ID, &configID) == EGL_FALSE)
    {
        RecordPbufferError();
        return nullptr;
    }
    const EGLint wanted[] = {EGL_CONFIG_ID, configID, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (gGL.eglChooseConfig(display, wanted, &config, 1, &count) == EGL_FALSE || count != 1)
    {
        RecordPbufferError();
        return nullptr;
    }
    gGL.eglBindAPI(EGL_OPENGL_API);
    const EGLContext context = gGL.eglCreateContext(display, config, static_cast<EGLContext>(masterContext), nullptr);
    if (context == EGL_NO_CONTEXT)
    {
        RecordPbufferError();
        return nullptr;
    }
    return context;
}

void DeletePbufferGLContext(void* handle, void* context)
{
    if (context == nullptr)
        return;
    Pbuffer* pbuffer = PbufferOf(handle);
    if (pbuffer != nullptr && pbuffer->framebufferContext == static_cast<EGLContext>(context))
    {
        pbuffer->framebufferContext = EGL_NO_CONTEXT;
        pbuffer->framebuffer = 0;
    }
    gGL.eglDestroyContext(gPbufferDisplay, static_cast<EGLContext>(context));
}

bool MakePbufferContextCurrent(void* handle, void* context)
{
    Pbuffer* pbuffer = PbufferOf(handle);
    const EGLContext eglContext = static_cast<EGLContext>(context);
    // Drawing on into the same pixel buffer (another cube face, say) leaves nothing.
    if (gCurrentPbuffer != pbuffer || gGL.eglGetCurrentContext() != eglContext)
        LeavePbufferContext();
    if (gGL.eglMakeCurrent(PbufferDisplay(), pbuffer->surface, pbuffer->surface, eglContext) == EGL_FALSE)
        return false;
    DrawIntoColorBuffer(*pbuffer, eglContext);
    if (!pbuffer->ownsColorTexture && pbuffer->releaseTexture != 0)
        gGL.glFinish();
    gCurrentPbuffer = pbuffer;
    return true;
}

int GetLastPbufferError()
{
    const int error = gLastPbufferError;
    gLastPbufferError = 0;
    return error;
}

int PbufferErrorFromEGL(int eglError)
{
    switch (eglError)
    {
    case EGL_BAD_ATTRIBUTE:
    case EGL_BAD_PARAMETER: return 13;
    case EGL_BAD_SURFACE: return 1400;
    case EGL_BAD_ALLOC: return 1450;
    case EGL_BAD_MATCH: return 1813;
    case EGL_BAD_CONFIG: return 2000;
    default: return 0;
    }
}
