/*
 * Fills a GraphicsCaps from the current OpenGL context. InitGL reads the identity strings, asks
 * for extensions and limits through small helpers, and lets driver workarounds act twice: once
 * before those queries and once after. What depends on the adjusted fields is settled last, ending
 * with ShaderCapsGL, which reduces them to one shader level. The order matters: a context must be
 * current before the first call, and a field filled in after the second workaround pass would
 * escape it.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "PlatformDependent/Win/VideoAdapterInfo.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"
#include "Runtime/GfxDevice/opengl/GLExtensions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

#include <algorithm>

namespace
{
// Gives an empty string when OpenGL returns null, as it can without a current context, because a
// std::string cannot be built from null.
std::string GLString(GLenum name)
{
    const GLubyte* text = gGL.glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// A name that OpenGL rejects leaves the variable untouched, so the result is then 0; the image
// unit fallback in InitGL relies on that.
int GLInteger(GLenum name)
{
    GLint value = 0;
    gGL.glGetIntegerv(name, &value);
    return value;
}

int ProgramLimit(GLenum target, GLenum name)
{
    GLint value = 0;
    gGL.glGetProgramivARB(target, name, &value);
    return value;
}

// Shader level from the other fields; the first rule that applies.
int ShaderCapsGL(const GraphicsCaps& caps)
{
    // The rules climb from the weakest hardware up, so a single texture unit gives 5 even when
    // fragment programs exist.
    if (!caps.hasMultitexture || caps.maxTexUnits <= 1)
        return 5;
    if (!caps.hasCubeMap || !caps.hasDot3)
        return 6;
    if (!caps.hasVertexPrograms || caps.maxTexUnits < 4 || !caps.has3DTexture || !caps.hasProjectedTextures)
        return 7;
    // The minimums themselves pass: 96 instructions, 32 texture, 64 arithmetic and 16 temporaries
    // give 20, while 95 instructions give 10.
    if (!caps.hasFragmentPrograms || caps.maxFragmentProgramInstructions < 96 ||
        caps.maxFragmentProgramTexInstructions < 32 || caps.maxFragmentProgramAluInstructions < 64 ||
        caps.maxFragmentProgramTemporaries < 16)
        return 10;
    // All four limits have to be met. 1024 instructions, 512 texture, 512 arithmetic and 32
    // temporaries give 30; with 31 temporaries the result is 20.
    if (caps.maxFragmentProgramInstructions > 1023 && caps.maxFragmentProgramTexInstructions > 511 &&
        caps.maxFragmentProgramAluInstructions > 511 && caps.maxFragmentProgramTemporaries > 31)
        return 30;
    return 20;
}
} // namespace

void GraphicsCaps::InitGL()
{
    versionString = GLString(GL_VERSION);
    int major = 0, minor = 0;
    int version = ParseGLVersionNumber(versionString.c_str(), major, minor);
    rendererString = GLString(GL_RENDERER);
    vendorString = GLString(GL_VENDOR);

    // Runs once the three strings are read, but before the version is formatted and the extensions
    // are queried, so whatever it changes is in place for both.
    ApplyGLDriverWorkaroundsEarly(version, major, minor);
    fullVersionString = FormatString("OpenGL %d.%d [%s]", major, minor, versionString.c_str());
    driverString = "n/a";
    PrintConsole("OpenGL:\n");
    PrintConsole("    Version:  %s\n", fullVersionString.c_str());
    PrintConsole("    Renderer: %s\n", rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", vendorString.c_str());

    GLDriverFacts facts;
    facts.driverIdentified = GetVideoDriverInfo(nullptr, &facts.driverName, facts.driverVersion);
    if (facts.driverIdentified)
    {
        // Each 32-bit half packs two 16-bit numbers: a high of 0x0006000E prints as 6.14.
        driverString = FormatString("%s %i.%i.%i.%i", facts.driverName.c_str(), facts.driverVersion.high >> 16,
                              facts.driverVersion.high & 0xFFFF, facts.driverVersion.low >> 16,
                              facts.driverVersion.low & 0xFFFF);
        PrintConsole("    Driver:   %s\n", driverString.c_str());
    }
    int memory = 0;
    GetVideoMemoryMB(memory);
    videoMemoryMB = static_cast<float>(memory);
    facts.extensions = GLString(GL_EXTENSIONS);
    PrintConsole("    VRAM:     %i MB\n", static_cast<int>(videoMemoryMB));
    PrintConsole("    Extensions: %s\n", facts.extensions.c_str());

    usesBGRAVertexColors = false;
    maxLights = std::clamp(GLInteger(GL_MAX_LIGHTS), 0, 8);
    maxTextureSize = GLInteger(GL_MAX_TEXTURE_SIZE);
    maxCubeMapSize = GLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    maxRenderTextureSize = maxTextureSize;
    hasBlendSquare = QueryGLExtension("GL_NV_blend_square");
    hasBlendColor = QueryGLExtension("GL_EXT_blend_color") || QueryGLExtension("GL_ARB_imaging");
    hasVertexPrograms = QueryGLExtension("GL_ARB_vertex_program");
    hasFragmentPrograms = QueryGLExtension("GL_ARB_fragment_program");
    hasGLSL = QueryGLExtension("GL_ARB_shader_objects") && QueryGLExtension("GL_ARB_vertex_shader") &&
              QueryGLExtension("GL_ARB_fragment_shader");
    hasATIFragmentShader = QueryGLExtension("GL_ATI_text_fragment_shader");
    maxVertexProgramInstructions = 0;
    maxVertexAttributes = 0;
    if (hasVertexPrograms)
    {
        // Native limits tell what the hardware can run itself; the plain ones may be larger,
        // because a driver can emulate in software.
        maxVertexProgramInstructions =
            ProgramLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
        maxVertexAttributes = std::min(ProgramLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ATTRIBS_ARB), 16);
    }
    maxFragmentProgramInstructions = 0;
    maxFragmentProgramTemporaries = 0;
    maxFragmentProgramAluInstructions = 0;
    maxFragmentProgramTexInstructions = 0;
    if (hasFragmentPrograms)
    {
        maxFragmentProgramInstructions =
            ProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
        maxFragmentProgramTemporaries =
            ProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB);
        maxFragmentProgramAluInstructions =
            ProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
        maxFragmentProgramTexInstructions =
            ProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
    }
    hasCubeMap = QueryGLExtension("GL_ARB_texture_cube_map");
    hasATICombine3 = QueryGLExtension("GL_ATI_texture_env_combine3");
    hasNVCombine4 = QueryGLExtension("GL_NV_texture_env_combine4");
    hasDot3 = QueryGLExtension("GL_ARB_texture_env_dot3");
    hasProjectedTextures = true;
    hasMultitexture = QueryGLExtension("GL_ARB_multitexture");
    if (hasMultitexture)
    {
        maxTexUnits = GLInteger(GL_MAX_TEXTURE_UNITS_ARB);
        maxTexImageUnits = GLInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB);
        // The image unit limit came with programmable fragment stages; a driver without them
        // rejects the query, which leaves 0, and the fixed-function count stands in.
        if (maxTexImageUnits == 0)
            maxTexImageUnits = maxTexUnits;
        maxTexCoords = hasFragmentPrograms ? GLInteger(GL_MAX_TEXTURE_COORDS_ARB) : maxTexUnits;
    }
    else
    {
        maxTexUnits = 1;
        maxTexImageUnits = 1;
        maxTexCoords = 1;
    }
    maxTexUnits = std::clamp(maxTexUnits, 1, static_cast<int>(kMaxSupportedTextureUnits));
    supportsRenderTextureFormat[kRTFormatDepth] = QueryGLExtension("GL_ARB_depth_texture");
    hasAnisoFilter = QueryGLExtension("GL_EXT_texture_filter_anisotropic");
    maxAnisoLevel = hasAnisoFilter ? GLInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    // The version is compared as two digits, so above 13 means OpenGL 1.4 or later, where the bias
    // is core and needs no extension. The tests against 11 below work the same way for 1.2.
    hasMipLevelBias = version > 13 || QueryGLExtension("GL_EXT_texture_lod_bias");
    hasS3TC = HasS3TCSupport();
    hasVBO = QueryGLExtension("GL_ARB_vertex_buffer_object");
    hasCompiledVertexArrays = QueryGLExtension("GL_EXT_compiled_vertex_array");
    has3DTexture = QueryGLExtension("GL_EXT_texture3D") || version > 11;
    hasTextureRect = QueryGLExtension("GL_ARB_texture_rectangle") || QueryGLExtension("GL_NV_texture_rectangle") ||
                     QueryGLExtension("GL_EXT_texture_rectangle");
    hasBorderColor = true;
    hasEdgeClamp = QueryGLExtension("GL_SGIS_texture_edge_clamp") || version > 11;
    hasRescaleNormal = QueryGLExtension("GL_EXT_rescale_normal") || version > 11;
    hasSeparateSpecular = version > 11;
    hasPackedPixelFormats = version > 11;
    hasMultisample = QueryGLExtension("GL_ARB_multisample") && QueryWGLExtension("WGL_ARB_multisample");
    // A listed extension is not enough: its functions are called through these pointers, so both
    // must have loaded as well.
    hasWGLPixelFormat = QueryWGLExtension("WGL_ARB_pixel_format") && gGL.wglGetPixelFormatAttribivARB != nullptr &&
                        gGL.wglChoosePixelFormatARB != nullptr;
    if (!hasWGLPixelFormat)
    {
        // A multisampled window format is chosen through this extension, so multisampling goes
        // with it.
        hasMultisample = false;
        PrintConsole("GL: disabling multisample because WGL_ARB_pixel_format not fully supported\n");
    }
    hasSwapControl = QueryWGLExtension("WGL_EXT_swap_control");
    hasFragmentProgramsOrThreeUnits = hasFragmentPrograms || hasATIFragmentShader || maxTexUnits > 2;
    hasRenderToTexture = QueryWGLExtension("WGL_ARB_pbuffer") && gGL.wglChoosePixelFormatARB != nullptr &&
                         gGL.wglCreatePbufferARB != nullptr && gGL.wglGetPbufferDCARB != nullptr &&
                         gGL.wglDestroyPbufferARB != nullptr && gGL.wglReleasePbufferDCARB != nullptr &&
                         gGL.wglQueryPbufferARB != nullptr;
    hasBindTexImage = QueryWGLExtension("WGL_ARB_render_texture") && gGL.wglBindTexImageARB != nullptr &&
                      gGL.wglReleaseTexImageARB != nullptr;
    hasNVRenderTextureRect =
        QueryWGLExtension("WGL_NV_render_texture_rectangle") && hasTextureRect && hasRenderToTexture;
    // Either vendor's extension will do. The first flag already includes the rectangle texture and
    // pbuffer conditions, so only the second alternative repeats them.
    hasRenderToRectTexture = hasNVRenderTextureRect ||
                             (QueryWGLExtension("WGL_ATI_render_texture_rectangle") && hasTextureRect &&
                              hasRenderToTexture);
    hasRenderToCubemap = hasRenderToTexture && hasBindTexImage && hasCubeMap;
    supportsRenderTextureFormat[kRTFormatARGB32] = hasRenderToTexture;
    hasFramebufferObject = QueryGLExtension("GL_EXT_framebuffer_object");
    supportsRenderTextureFormat[kRTFormatARGBHalf] = QueryGLExtension("GL_ARB_texture_float") &&
                                                     QueryGLExtension("GL_ARB_half_float_pixel") &&
                                                     hasFramebufferObject;
    hasAutoMipMapGeneration = version > 13 || QueryGLExtension("GL_SGIS_generate_mipmap");

    // Placed after the queries so that it can overrule them, and before the values derived below.
    // A new query added after this call would bypass the workarounds.
    ApplyGLDriverWorkarounds(version, facts);
    // Framebuffer objects attach each cube face as a colour target, with no pixel buffer
    // bound as a texture. The workarounds always switch them off, so this holds only when
    // the workarounds are disabled.
    if (hasFramebufferObject && hasCubeMap && hasRenderToTexture)
        hasRenderToCubemap = true;
    // Comes after the cube map rule above, which could otherwise switch rendering to cube maps
    // back on. Every format is cleared, including depth, which was set from its own extension.
    if (disableFullscreenToggle)
    {
        hasRenderToTexture = false;
        hasRenderToRectTexture = false;
        hasRenderToCubemap = false;
        for (bool& supported : supportsRenderTextureFormat)
            supported = false;
    }
    // The workarounds may clear hasVertexPrograms after the count was read, and the two must
    // agree.
    if (!hasVertexPrograms)
        maxVertexAttributes = 0;
    // Last, because it reads the units, extensions and program limits as the steps above left
    // them.
    shaderCaps = ShaderCapsGL(*this);
}
