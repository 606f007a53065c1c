#pragma once
// The window-system functions the OpenGL device asks for by their WGL names, backed by
// EGL: a "pixel format" is the 1-based index of an EGL configuration in the display's
// configuration list, and a device context is the SDL window behind a context. Only the
// names whose EGL form exists are provided; the others stay null, which the capability
// checks read as "not supported".

// Attribute names and values of WGL_ARB_pixel_format and WGL_ARB_multisample.
enum WGLPixelFormatAttribute
{
    WGL_DRAW_TO_WINDOW_ARB = 0x2001,
    WGL_ACCELERATION_ARB = 0x2003,
    WGL_SUPPORT_OPENGL_ARB = 0x2010,
    WGL_DOUBLE_BUFFER_ARB = 0x2011,
    WGL_RED_BITS_ARB = 0x2015,
    WGL_GREEN_BITS_ARB = 0x2017,
    WGL_BLUE_BITS_ARB = 0x2019,
    WGL_ALPHA_BITS_ARB = 0x201B,
    WGL_DEPTH_BITS_ARB = 0x2022,
    WGL_STENCIL_BITS_ARB = 0x2023,
    WGL_FULL_ACCELERATION_ARB = 0x2027,
    WGL_SAMPLE_BUFFERS_ARB = 0x2041,
    WGL_SAMPLES_ARB = 0x2042,
};

typedef int (*WGLChoosePixelFormatARBFunction)(void* deviceContext, const int* intAttributes,
                                               const float* floatAttributes, unsigned int maxFormats, int* formats,
                                               unsigned int* formatCount);
typedef int (*WGLGetPixelFormatAttribivARBFunction)(void* deviceContext, int pixelFormat, int layerPlane,
                                                    unsigned int attributeCount, const int* attributes, int* values);
typedef const char* (*WGLGetExtensionsStringARBFunction)(void* deviceContext);
typedef const char* (*WGLGetExtensionsStringEXTFunction)(void);
typedef int (*WGLSwapIntervalEXTFunction)(int interval);
// The pixel-buffer and render-to-texture names have no EGL form here; their slots keep
// this type and stay null.
typedef void (*WGLUnavailableFunction)(void);

// The EGL-backed implementations; each needs a current context (the display is the
// current one).
int EGLChoosePixelFormatARB(void* deviceContext, const int* intAttributes, const float* floatAttributes,
                            unsigned int maxFormats, int* formats, unsigned int* formatCount);
int EGLGetPixelFormatAttribivARB(void* deviceContext, int pixelFormat, int layerPlane, unsigned int attributeCount,
                                 const int* attributes, int* values);
// The WGL names above that exist, then EGL's own extension string.
const char* EGLGetExtensionsStringARB(void* deviceContext);
int EGLSwapIntervalEXT(int interval);
