/*
 * Tracks the OpenGL contexts in a set, with one pointer to the master context and one to the
 * current one, and leaves the platform work to the registered window system. Switching goes
 * through ActivateGraphicsContext, which releases device state, makes the context current and then
 * invalidates the device's cached state. It does not update gCurrentContext; its callers do that
 * where it is wanted, so activating the master for a while can be undone by
 * ReactivateCurrentGraphicsContext. The master has its own teardown, as DestroyGraphicsContext
 * refuses it.
 */
#include "Runtime/GfxDevice/opengl/GLContext.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLBufferState.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLWindowSystem.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextHandle.h"
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>

namespace
{
// Owns the records: the destroy functions take a context out of the set before they delete it, so
// no dangling pointer stays behind.
std::set<GraphicsContextHandle*> gGraphicsContexts;
GraphicsContextHandle* gMasterContext = nullptr;
GraphicsContextHandle* gCurrentContext = nullptr;

bool DeviceExists()
{
    return IsGfxDeviceCreated() && GetGfxDevice().rendererType == kGfxRendererOpenGL;
}

// Contexts exist only while a window system is registered: it made them.
GLWindowSystem& WindowSystem()
{
    return *GetGLWindowSystem();
}

void DestroyContextRecord(GraphicsContextHandle* context)
{
    gGraphicsContexts.erase(context);
    WindowSystem().DeleteRenderContext(*context);
    delete context;
}

bool MakeCurrent(const GraphicsContextHandle* context)
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    return windowSystem != nullptr && windowSystem->MakeCurrent(context);
}

const char* WindowSystemErrorText()
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    return windowSystem != nullptr ? windowSystem->GetErrorText() : "no window system";
}
} // namespace

bool CreateMasterGraphicsContext()
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    GraphicsContextHandle* master = windowSystem != nullptr ? windowSystem->CreateMasterContext() : nullptr;
    if (master == nullptr)
        return false;
    gMasterContext = master;
    gGraphicsContexts.insert(master);
    return true;
}

GraphicsContextHandle* GLContext(void* window, int width, int height, int antiAliasing, int& outSamples)
{
    outSamples = 0;
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    if (windowSystem == nullptr)
        return nullptr;
    // A null share context means that the new context is created without sharing objects with the
    // master.
    const GraphicsContextHandle* share = gGraphicsCaps.disableFullscreenToggle ? nullptr : gMasterContext;
    GraphicsContextHandle* handle =
        windowSystem->CreateWindowContext(window, width, height, antiAliasing, share, outSamples);
    if (handle == nullptr)
        return nullptr;
    // The context must be current before the multisample calls below, because they act on the
    // current context.
    ActivateGraphicsContext(handle, 0);
    gCurrentContext = handle;
    if (outSamples != 0)
    {
        gGL.glEnable(GL_MULTISAMPLE_ARB);
        GLint samples = 0;
        gGL.glGetIntegerv(GL_SAMPLES_ARB, &samples);
        // Replaces the count from context creation with the one OpenGL reports: if creation gave 4
        // and the query gives 2, the caller receives 2.
        outSamples = samples;
    }
    // A duplicate is only logged; inserting it again leaves the set unchanged.
    if (gGraphicsContexts.count(handle) != 0)
        ErrorString("GetGLContexts().count(*ctx)");
    gGraphicsContexts.insert(handle);
    return handle;
}

bool IsGLContextCurrent(const GraphicsContextHandle& context)
{
    GLWindowSystem* windowSystem = GetGLWindowSystem();
    return windowSystem != nullptr && windowSystem->IsCurrent(context);
}

std::set<GraphicsContextHandle*>& GetGraphicsContexts()
{
    return gGraphicsContexts;
}

GraphicsContextHandle* GetCurrentGraphicsContext()
{
    return gCurrentContext;
}

void SetCurrentGraphicsContext(GraphicsContextHandle* context)
{
    gCurrentContext = context;
}

GraphicsContextHandle* MasterGraphicsContext()
{
    return gMasterContext;
}

void SetMasterGraphicsContext(GraphicsContextHandle* context)
{
    gMasterContext = context;
}

void ActivateGraphicsContext(GraphicsContextHandle* context, int flags)
{
    // A copy-mode pixel buffer's pixels go into its texture while its context is current.
    FlushActivePbuffer();
    // Evaluated once, so that the release before the switch and the invalidation after it either
    // both happen or both do not. Without an OpenGL device there is no device state to reset.
    const bool resetState = (flags & kGLContextActivateKeepState) == 0 && DeviceExists();
    if (resetState)
    {
        // Releases the old context's objects before the switch.
        GfxDevice& device = GetGfxDevice();
        for (int unit = 0; unit < gGraphicsCaps.maxTexUnits; ++unit)
            device.DisableTextureUnit(unit);
        device.SetGpuPrograms(kGpuProgramNone, 0, kGpuProgramNone, 0);
        UnbindVertexBuffersGL();
        // Bindings belong to a context, so the zeros just cached say nothing about the next one;
        // forgetting them makes its first bind reach OpenGL.
        ForgetBufferBindingsGL();
    }
    // A failed switch is logged and the function carries on, so callers get no sign of it.
    if (!MakeCurrent(context))
        PrintConsole("GLContext: failed to activate %lx: %s\n",
                     static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(
                         context != nullptr ? context->renderContext : nullptr)),
                     WindowSystemErrorText());
    // Has to follow the switch, so that anything the device sends again goes to the new context.
    if (resetState)
        GetGfxDevice().InvalidateState();
}

void ActivateGraphicsContextResetState(GraphicsContextHandle* context)
{
    ActivateGraphicsContext(context, 0);
}

void ActivateMasterGraphicsContext()
{
    if (gMasterContext == nullptr)
    {
        ErrorStringAtLine("!ctx.IsValid()", 270);
        return;
    }
    ActivateGraphicsContext(gMasterContext, 0);
}

void ReactivateCurrentGraphicsContext()
{
    if (gCurrentContext != nullptr)
        ActivateGraphicsContext(gCurrentContext, 0);
}

void ReleaseCurrentGraphicsContext()
{
    if (gCurrentContext != nullptr && gCurrentContext != gMasterContext)
    {
        // Waits for the old context's commands to complete while it is still current. The pointer
        // is null if the entry point was not loaded.
        if (gGL.glFinish != nullptr)
            gGL.glFinish();
        ActivateMasterGraphicsContext();
        // A local copy is needed because DestroyGraphicsContext sets its argument to null, and
        // gCurrentContext must end up as the master.
        GraphicsContextHandle* old = gCurrentContext;
        gCurrentContext = gMasterContext;
        DestroyGraphicsContext(old);
    }
    gCurrentContext = gMasterContext;
}

void DestroyGraphicsContext(GraphicsContextHandle*& context)
{
    if (context != nullptr && context == gMasterContext)
    {
        ErrorStringAtLine("MasterGraphicsContext () == contextHandle", 104);
        return;
    }
    if (context == nullptr)
        return;
    // Moves the pointer off the record before it is deleted. This changes only the bookkeeping and
    // does not make the master current.
    if (context == gCurrentContext)
        gCurrentContext = gMasterContext;
    DestroyContextRecord(context);
    context = nullptr;
}

void DestroyMasterGraphicsContext()
{
    if (gMasterContext == nullptr)
        return;
    GraphicsContextHandle* master = gMasterContext;
    gGraphicsContexts.erase(master);
    // Calls MakeCurrent directly, so the teardown skips the device reset that
    // ActivateGraphicsContext would do.
    MakeCurrent(nullptr);
    // Read before the render context is deleted, so the value does not depend on what that call
    // leaves in the record; the window itself goes after its context.
    void* window = master->window;
    WindowSystem().DeleteRenderContext(*master);
    WindowSystem().DestroyMasterWindow(window);
    delete master;
    gMasterContext = nullptr;
    if (gCurrentContext == master)
        gCurrentContext = nullptr;
}

int PresentContextGL(GraphicsContextHandle* context)
{
    // A null context gives 0 without asking for the window system, so this case works even when
    // none is registered.
    if (context == nullptr)
        return 0;
    return WindowSystem().SwapBuffers(*context);
}
