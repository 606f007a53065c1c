/*
 * Translates WGL-style requests for pixel formats, extension names and the swap interval into EGL
 * calls. A format number is a position in the list from AllConfigs plus one: choosing hands such
 * numbers out, and the attribute query and EGLConfigOfPixelFormat turn them back by fetching the
 * list again. The list isn't kept between calls, so a number has meaning only on the display it
 * was chosen on and while EGL returns the configurations in the same order. The device context
 * arguments are ignored.
 */
#include "PlatformDependent/Win/opengl/WGLOnEGL.h"

#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"

#include <string>
#include <vector>

namespace
{
// The WGL names whose EGL form this layer provides (pixel buffers in PbufferOnEGL.cpp).
// Their colour buffers are textures of any target, so the NVIDIA rectangle form stands.
const char kWGLExtensionsOnEGL[] = "WGL_ARB_pixel_format WGL_ARB_multisample WGL_EXT_swap_control WGL_ARB_pbuffer "
                                   "WGL_ARB_render_texture WGL_NV_render_texture_rectangle";

// Asks EGL twice, first for the count with a null array, then for the configurations. A failed
// count or a display without configurations gives an empty list, which callers treat as "no such
// format".
std::vector<EGLConfig> AllConfigs(EGLDisplay display)
{
    EGLint count = 0;
    if (gGL.eglGetConfigs(display, nullptr, 0, &count) == EGL_FALSE || count <= 0)
        return {};
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    gGL.eglGetConfigs(display, configs.data(), count, &count);
    // The second call writes back how many entries it filled, so an unfilled tail is dropped.
    configs.resize(static_cast<size_t>(count));
    return configs;
}

// EGL_NONE means "no counterpart": choosing skips such an attribute, while the attribute query
// fails on it. It must not be passed on as a name, since it also ends an EGL attribute list.
EGLint EGLAttributeOf(int wglAttribute)
{
    switch (wglAttribute)
    {
    case WGL_RED_BITS_ARB: return EGL_RED_SIZE;
    case WGL_GREEN_BITS_ARB: return EGL_GREEN_SIZE;
    case WGL_BLUE_BITS_ARB: return EGL_BLUE_SIZE;
    case WGL_ALPHA_BITS_ARB: return EGL_ALPHA_SIZE;
    case WGL_DEPTH_BITS_ARB: return EGL_DEPTH_SIZE;
    case WGL_STENCIL_BITS_ARB: return EGL_STENCIL_SIZE;
    case WGL_SAMPLES_ARB: return EGL_SAMPLES;
    case WGL_SAMPLE_BUFFERS_ARB: return EGL_SAMPLE_BUFFERS;
    default: return EGL_NONE;
    }
}
} // namespace

int EGLChoosePixelFormatARB(void*, const int* intAttributes, const float*, unsigned int maxFormats, int* formats,
                            unsigned int* formatCount)
{
    *formatCount = 0;
    const EGLDisplay display = gGL.eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY)
        return 0;
    // Window, acceleration and buffering have no EGL counterpart among a display's
    // configurations: SDL makes the surface, whichever kind the driver's configurations
    // offer (pixel buffers only on the offscreen driver). Colour, depth and stencil are
    // minimums.
    std::vector<EGLint> attributes = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE};
    // Names and values alternate until a zero name: {WGL_DEPTH_BITS_ARB, 24, 0} appends
    // EGL_DEPTH_SIZE, 24. A null list adds no demands.
    for (const int* attribute = intAttributes; attribute != nullptr && attribute[0] != 0; attribute += 2)
    {
        // Index 3 is the value of EGL_SURFACE_TYPE in the starting list, so the order of that list
        // matters here.
        if (attribute[0] == WGL_DRAW_TO_PBUFFER_ARB && attribute[1] != 0)
            attributes[3] = EGL_PBUFFER_BIT;
        const EGLint name = EGLAttributeOf(attribute[0]);
        if (name != EGL_NONE)
        {
            attributes.push_back(name);
            attributes.push_back(attribute[1]);
        }
    }
    attributes.push_back(EGL_NONE);

    const std::vector<EGLConfig> all = AllConfigs(display);
    std::vector<EGLConfig> chosen(all.size());
    EGLint count = 0;
    if (chosen.empty() ||
        gGL.eglChooseConfig(display, attributes.data(), chosen.data(), static_cast<EGLint>(chosen.size()), &count) ==
            EGL_FALSE)
        return 0;
    // Keeps EGL's order of preference but reports positions in the full list: a choice found at
    // index 4 becomes format 5. No match still returns 1, with a count of zero.
    for (EGLint i = 0; i < count && *formatCount < maxFormats; ++i)
        for (size_t index = 0; index < all.size(); ++index)
            if (all[index] == chosen[static_cast<size_t>(i)])
            {
                formats[(*formatCount)++] = static_cast<int>(index) + 1;
                break;
            }
    return 1;
}

int EGLGetPixelFormatAttribivARB(void*, int pixelFormat, int, unsigned int attributeCount, const int* attributes,
                                 int* values)
{
    const EGLDisplay display = gGL.eglGetCurrentDisplay();
    const std::vector<EGLConfig> all = AllConfigs(display);
    if (pixelFormat < 1 || static_cast<size_t>(pixelFormat) > all.size())
        return 0;
    for (unsigned int i = 0; i < attributeCount; ++i)
    {
        const EGLint name = EGLAttributeOf(attributes[i]);
        EGLint value = 0;
        // One attribute without a counterpart fails the whole query; values before it have already
        // been written.
        if (name == EGL_NONE ||
            gGL.eglGetConfigAttrib(display, all[static_cast<size_t>(pixelFormat) - 1], name, &value) == EGL_FALSE)
            return 0;
        values[i] = value;
    }
    return 1;
}

const char* EGLGetExtensionsStringARB(void*)
{
    // Static because the caller gets a pointer into it; the next call rebuilds the text, so
    // earlier pointers shouldn't be kept.
    static std::string text;
    text = kWGLExtensionsOnEGL;
    const EGLDisplay display = gGL.eglGetCurrentDisplay();
    const char* eglExtensions = display != EGL_NO_DISPLAY ? gGL.eglQueryString(display, EGL_EXTENSIONS) : nullptr;
    if (eglExtensions != nullptr)
    {
        text += ' ';
        text += eglExtensions;
    }
    return text.c_str();
}

int EGLSwapIntervalEXT(int interval)
{
    const EGLDisplay display = gGL.eglGetCurrentDisplay();
    return display != EGL_NO_DISPLAY && gGL.eglSwapInterval(display, interval) == EGL_TRUE ? 1 : 0;
}

// Looks the number up on the display given, not the current one.
void* EGLConfigOfPixelFormat(void* display, int pixelFormat)
{
    const std::vector<EGLConfig> all = AllConfigs(static_cast<EGLDisplay>(display));
    if (pixelFormat < 1 || static_cast<size_t>(pixelFormat) > all.size())
        return nullptr;
    return all[static_cast<size_t>(pixelFormat) - 1];
}
