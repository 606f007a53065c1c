/*
 * Answers extension queries from two cached texts, one for OpenGL and one for the window system.
 * The first query of each kind reads its text through gGL, so the table must be loaded by then;
 * later queries only search the copy. A failed read is cached as an empty text too, and stays so
 * until ForgetGLExtensions.
 */
#include "Runtime/GfxDevice/opengl/GLExtensions.h"

#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ExtensionText
{
    bool fetched = false;
    std::string text;
};

ExtensionText gGLExtensions;
ExtensionText gWGLExtensions;
} // namespace

bool QueryGLExtension(const char* name)
{
    // A name with a blank could otherwise match two neighbouring names as one.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    if (!gGLExtensions.fetched)
    {
        const GLubyte* text = gGL.glGetString(GL_EXTENSIONS);
        gGLExtensions.text = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        gGLExtensions.fetched = true;
    }
    return HasExtensionName(gGLExtensions.text, name);
}

bool QueryWGLExtension(const char* name)
{
    if (!gWGLExtensions.fetched)
    {
        GraphicsContextHandle* context = GetCurrentGraphicsContext();
        void* deviceContext = context != nullptr ? context->deviceContext : nullptr;
        const char* text = nullptr;
        // The ARB function is preferred and takes the device context, null when no context is
        // current; the EXT one takes no argument.
        if (gGL.wglGetExtensionsStringARB != nullptr)
            text = gGL.wglGetExtensionsStringARB(deviceContext);
        else if (gGL.wglGetExtensionsStringEXT != nullptr)
            text = gGL.wglGetExtensionsStringEXT();
        if (text != nullptr)
            PrintConsole("    WGL extensions: %s\n", text);
        else
            PrintConsole("    WGL extensions: none!\n");
        gWGLExtensions.text = text != nullptr ? text : "";
        gWGLExtensions.fetched = true;
    }
    return HasExtensionName(gWGLExtensions.text, name);
}

void ForgetGLExtensions()
{
    gGLExtensions = ExtensionText();
    gWGLExtensions = ExtensionText();
}

bool HasS3TCSupport()
{
    if (!QueryGLExtension("GL_EXT_texture_compression_s3tc"))
        return false;
    GLint count = 0;
    gGL.glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    // Without a positive count there is nothing to read and no valid vector size.
    if (count <= 0)
        return false;
    std::vector<GLint> formats(static_cast<size_t>(count));
    gGL.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    bool dxt1 = false, dxt3 = false, dxt5 = false;
    for (GLint format : formats)
    {
        // The flags gather over the whole list, in whatever order the driver names the formats;
        // for DXT1 only the RGB variant counts.
        dxt1 |= format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        dxt3 |= format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        dxt5 |= format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
    return dxt1 && dxt3 && dxt5;
}
