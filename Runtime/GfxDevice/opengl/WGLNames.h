#pragma once
// The window-system functions the OpenGL device asks for by their WGL names: their
// attribute names and values and their types, which the entry point table's WGL slots
// hold. The window system fills those slots with functions of its own (on EGL: a "pixel
// format" is the 1-based index of an EGL configuration, a device context the surface
// behind a context); a slot left null reads as "not supported".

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
    WGL_DRAW_TO_PBUFFER_ARB = 0x202D,
    WGL_PIXEL_TYPE_ARB = 0x2013,
    WGL_TYPE_RGBA_ARB = 0x202B,
    WGL_AUX_BUFFERS_ARB = 0x2024,
    WGL_PBUFFER_LARGEST_ARB = 0x2033,
    WGL_BIND_TO_TEXTURE_RGBA_ARB = 0x2071,
    WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV = 0x20A1,
    WGL_TEXTURE_FORMAT_ARB = 0x2072,
    WGL_TEXTURE_TARGET_ARB = 0x2073,
    WGL_MIPMAP_TEXTURE_ARB = 0x2074,
    WGL_TEXTURE_RGB_ARB = 0x2075,
    WGL_TEXTURE_RGBA_ARB = 0x2076,
    WGL_NO_TEXTURE_ARB = 0x2077,
    WGL_TEXTURE_CUBE_MAP_ARB = 0x2078,
    WGL_TEXTURE_1D_ARB = 0x2079,
    WGL_TEXTURE_2D_ARB = 0x207A,
    WGL_MIPMAP_LEVEL_ARB = 0x207B,
    WGL_CUBE_MAP_FACE_ARB = 0x207C,
    WGL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB = 0x207D,
    WGL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB = 0x207E,
    WGL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB = 0x207F,
    WGL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB = 0x2080,
    WGL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB = 0x2081,
    WGL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB = 0x2082,
    WGL_FRONT_LEFT_ARB = 0x2083,
    WGL_FRONT_RIGHT_ARB = 0x2084,
    WGL_BACK_LEFT_ARB = 0x2085,
    WGL_BACK_RIGHT_ARB = 0x2086,
    WGL_PBUFFER_WIDTH_ARB = 0x2034,
    WGL_PBUFFER_HEIGHT_ARB = 0x2035,
    WGL_TEXTURE_RECTANGLE_NV = 0x20A2,
    WGL_TEXTURE_RECTANGLE_ATI = 0x21A5,
};

typedef int (*WGLChoosePixelFormatARBFunction)(void* deviceContext, const int* intAttributes,
                                               const float* floatAttributes, unsigned int maxFormats, int* formats,
                                               unsigned int* formatCount);
typedef int (*WGLGetPixelFormatAttribivARBFunction)(void* deviceContext, int pixelFormat, int layerPlane,
                                                    unsigned int attributeCount, const int* attributes, int* values);
typedef const char* (*WGLGetExtensionsStringARBFunction)(void* deviceContext);
typedef const char* (*WGLGetExtensionsStringEXTFunction)(void);
typedef int (*WGLSwapIntervalEXTFunction)(int interval);
// A pixel buffer's handle and its "device context" are the same value, owned by the window
// system.
typedef void* (*WGLCreatePbufferARBFunction)(void* deviceContext, int pixelFormat, int width, int height,
                                             const int* attributes);
typedef void* (*WGLGetPbufferDCARBFunction)(void* pbuffer);
typedef int (*WGLReleasePbufferDCARBFunction)(void* pbuffer, void* deviceContext);
typedef int (*WGLDestroyPbufferARBFunction)(void* pbuffer);
typedef int (*WGLQueryPbufferARBFunction)(void* pbuffer, int attribute, int* value);
// WGL_ARB_render_texture: the pixel buffer's colour buffer (WGL_FRONT_LEFT_ARB) becomes
// the image of the texture bound to the current unit at the pixel buffer's texture target,
// and is given back for drawing; the attributes select the cube face and mip level drawn.
typedef int (*WGLBindTexImageARBFunction)(void* pbuffer, int buffer);
typedef int (*WGLReleaseTexImageARBFunction)(void* pbuffer, int buffer);
typedef int (*WGLSetPbufferAttribARBFunction)(void* pbuffer, const int* attributes);
