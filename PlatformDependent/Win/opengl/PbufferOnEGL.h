#pragma once
// Pixel buffers by their WGL names (WGL_ARB_pbuffer and WGL_ARB_render_texture), backed by
// EGL and OpenGL. A pixel buffer is an EGL pbuffer surface, which its contexts are made
// current on, and, when it was made with a texture format, a colour buffer that is a
// texture: its contexts draw through a framebuffer object into the selected face and mip
// level of that texture, with a depth renderbuffer of the pixel format's depth bits.
// Binding the pixel buffer to a texture makes that texture the colour buffer: the pixels
// drawn so far move into it once, and from then on drawing and sampling share the one
// storage, so a bind costs no copy. Until its first bind the colour buffer is a texture of
// the pixel buffer's own. Without a texture format the contexts draw into the surface.
// The handle and its "device context" are the same value. Main thread only; every call
// needs a current context on the pixel buffers' display.

// A pixel buffer of the pixel format's configuration; null on failure, with the error left
// for GetLastPbufferError. Reads WGL_TEXTURE_FORMAT_ARB (RGBA, RGB or none),
// WGL_TEXTURE_TARGET_ARB (2D, cube map, either rectangle form; a cube map must be square)
// and WGL_MIPMAP_TEXTURE_ARB.
void* EGLCreatePbufferARB(void* deviceContext, int pixelFormat, int width, int height, const int* attributes);
void* EGLGetPbufferDCARB(void* pbuffer);
int EGLReleasePbufferDCARB(void* pbuffer, void* deviceContext);
// Destroys the surface and the storage the pixel buffer owns.
int EGLDestroyPbufferARB(void* pbuffer);
// Width, height, texture format, target and mip-map flag, cube face and mip level.
int EGLQueryPbufferARB(void* pbuffer, int attribute, int* value);

// The colour buffer (WGL_FRONT_LEFT_ARB: the pixel buffers are single-buffered) becomes the
// image of the texture bound to the current context's active unit at the pixel buffer's
// target. With mip maps (WGL_MIPMAP_TEXTURE_ARB) and the texture's automatic generation on,
// its levels are generated from level 0. Fails (ERROR_INVALID_DATA) without a texture
// format, for another buffer, or with no texture bound there.
int EGLBindTexImageARB(void* pbuffer, int buffer);
// Gives the colour buffer back for drawing; the texture keeps showing the last pixels.
int EGLReleaseTexImageARB(void* pbuffer, int buffer);
// WGL_CUBE_MAP_FACE_ARB (a WGL cube face) and WGL_MIPMAP_LEVEL_ARB: where the pixel
// buffer's contexts draw from now on, at once when one of them is current.
int EGLSetPbufferAttribARB(void* pbuffer, const int* attributes);

// A context drawing into a pbuffer, sharing objects with the master: created against the
// pbuffer's configuration with the master current (the EGL form of creating a context on
// the pbuffer's device context and sharing lists with the master). Null on failure.
void* CreatePbufferGLContext(void* pbuffer, void* masterContext);
// Its framebuffer object goes with it.
void DeletePbufferGLContext(void* pbuffer, void* context);
// Makes the context current on the pixel buffer, drawing into its colour buffer; false,
// with EGL's error, on failure.
bool MakePbufferContextCurrent(void* pbuffer, void* context);
// Before another context is made current: the pixel buffer's context, when it is the
// current one, stops drawing into the colour buffer (it draws into it again when it is
// made current on the pixel buffer again).
void LeavePbufferContext();

// System error codes of the pixel-buffer error report, from the last failed call:
// EGL_BAD_ATTRIBUTE and EGL_BAD_PARAMETER 13 (ERROR_INVALID_DATA), EGL_BAD_SURFACE 1400
// (ERROR_INVALID_WINDOW_HANDLE), EGL_BAD_ALLOC 1450 (ERROR_NO_SYSTEM_RESOURCES),
// EGL_BAD_MATCH 1813 (ERROR_RESOURCE_TYPE_NOT_FOUND), EGL_BAD_CONFIG 2000
// (ERROR_INVALID_PIXEL_FORMAT); 0 for others. Reading clears it.
int GetLastPbufferError();
int PbufferErrorFromEGL(int eglError);
