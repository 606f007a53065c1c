#pragma once
// The window-system functions the OpenGL device asks for by their WGL names, backed by
// EGL: a "pixel format" is the 1-based index of an EGL configuration in the display's
// configuration list, and a device context is the SDL window behind a context. Only the
// names whose EGL form exists are provided; the others stay null, which the capability
// checks read as "not supported".

#include "Runtime/GfxDevice/opengl/WGLNames.h"

// The EGL-backed implementations; each needs a current context (the display is the
// current one).
int EGLChoosePixelFormatARB(void* deviceContext, const int* intAttributes, const float* floatAttributes,
                            unsigned int maxFormats, int* formats, unsigned int* formatCount);
int EGLGetPixelFormatAttribivARB(void* deviceContext, int pixelFormat, int layerPlane, unsigned int attributeCount,
                                 const int* attributes, int* values);
// The WGL names above that exist, then EGL's own extension string.
const char* EGLGetExtensionsStringARB(void* deviceContext);
int EGLSwapIntervalEXT(int interval);
// The EGL configuration of a pixel format on the display; null for a format out of range.
void* EGLConfigOfPixelFormat(void* display, int pixelFormat);
