#pragma once
// What the OpenGL device needs of the window system: making the contexts it keeps,
// switching and presenting them, and the names of GL, EGL and window-system functions.
// The platform implements it and registers it at start-up (before the device is made);
// the device keeps every context it is handed in its context registry (GLContext.h) and
// hands them back for each operation, so the window system keeps no list of its own.
// Failures leave their reason in GetErrorText. Main thread only.

struct GLEntryPoints;
struct GraphicsContextHandle;

class GLWindowSystem
{
public:
    virtual ~GLWindowSystem() = default;

    // The hidden master context with its own small window; null, with the reason printed,
    // when none could be made.
    virtual GraphicsContextHandle* CreateMasterContext() = 0;
    // A context drawing into the window, sharing objects with `master` when it is not
    // null, made current. outSamples is the driver's sample count when the window's
    // configuration has samples, else 0. Null, with the reason printed, on failure.
    virtual GraphicsContextHandle* CreateWindowContext(void* window, int width, int height, int antiAliasing,
                                                       const GraphicsContextHandle* master, int& outSamples) = 0;
    // The render context of a pixel buffer made through the WGL slots, sharing objects
    // with the master's render context; null on failure (see GetLastPbufferError).
    virtual void* CreatePbufferRenderContext(void* pbuffer, void* masterRenderContext) = 0;
    // Deletes the render context and nulls it; the drawable (window or pixel buffer) stays.
    virtual void DeleteRenderContext(GraphicsContextHandle& context) = 0;
    // Destroys the master context's hidden window and what was registered for it.
    virtual void DestroyMasterWindow(void* window) = 0;

    // Null makes no context current.
    virtual bool MakeCurrent(const GraphicsContextHandle* context) = 0;
    // Whether the context's render context is the one current on this thread.
    virtual bool IsCurrent(const GraphicsContextHandle& context) = 0;
    // 0 on success, else a non-zero error code of the window system.
    virtual int SwapBuffers(const GraphicsContextHandle& context) = 0;
    // The text of the last failure.
    virtual const char* GetErrorText() = 0;
    // The system error code of the last failed pixel-buffer call (13, 1400, 1450, 1813,
    // 2000, or 0 for another); reading clears it.
    virtual int GetLastPbufferError() = 0;

    // The address of a GL or EGL function by name; null when the driver lacks it.
    virtual void* GetProcAddress(const char* name) = 0;
    // Puts the window system's own functions in the table's WGL slots.
    virtual void FillWindowSystemEntryPoints(GLEntryPoints& table) = 0;
};

// The registered window system, or null: the OpenGL device cannot be made without one.
void RegisterGLWindowSystem(GLWindowSystem* system);
GLWindowSystem* GetGLWindowSystem();
