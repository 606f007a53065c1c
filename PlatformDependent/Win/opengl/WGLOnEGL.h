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
// A pbuffer surface of the pixel format's configuration; null on failure, with EGL's
// error left for GetLastPbufferError.
void* EGLCreatePbufferARB(void* deviceContext, int pixelFormat, int width, int height, const int* attributes);
void* EGLGetPbufferDCARB(void* pbuffer);
int EGLReleasePbufferDCARB(void* pbuffer, void* deviceContext);
int EGLDestroyPbufferARB(void* pbuffer);
int EGLQueryPbufferARB(void* pbuffer, int attribute, int* value);

// A context drawing into a pbuffer, sharing objects with the master: created against the
// pbuffer's configuration with the master current (the EGL form of creating a context on
// the pbuffer's device context and sharing lists with the master). Null on failure.
void* CreatePbufferGLContext(void* pbuffer, void* masterContext);
void DeletePbufferGLContext(void* context);
// The display every pbuffer lives on.
void* PbufferEGLDisplay();

// System error codes of the pixel-buffer error report, from the last failed EGL call:
// EGL_BAD_ATTRIBUTE and EGL_BAD_PARAMETER 13 (ERROR_INVALID_DATA), EGL_BAD_SURFACE 1400
// (ERROR_INVALID_WINDOW_HANDLE), EGL_BAD_ALLOC 1450 (ERROR_NO_SYSTEM_RESOURCES),
// EGL_BAD_MATCH 1813 (ERROR_RESOURCE_TYPE_NOT_FOUND), EGL_BAD_CONFIG 2000
// (ERROR_INVALID_PIXEL_FORMAT); 0 for others. Reading clears it.
int GetLastPbufferError();
int PbufferErrorFromEGL(int eglError);
