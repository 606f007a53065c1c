#pragma once
// The OpenGL context operations of the window system, for the context registry of the
// OpenGL device: make current, swap, delete. Failures leave the reason in
// GetGLContextErrorText. A context without a window is a pixel buffer's: its device
// context is the pbuffer surface.

struct GraphicsContextHandle;

// Null makes no context current.
bool MakeGLContextCurrent(const GraphicsContextHandle* context);
// 0 on success, else a non-zero error code (EGL's error, or -1 when SDL gives none).
int SwapGLContextBuffers(const GraphicsContextHandle& context);
// Deletes the render context; the device context (the SDL window) stays.
void DeleteGLRenderContext(GraphicsContextHandle& context);
// The text of the last failure: SDL's error, which carries EGL's.
const char* GetGLContextErrorText();
// Whether the context's render context is the one current on this thread.
bool IsGLContextCurrent(const GraphicsContextHandle& context);
