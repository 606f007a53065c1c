#pragma once
// The registry of OpenGL contexts: the set of live contexts, the hidden master that owns
// every shared object, and the current context the device draws into when no render
// texture is active. Switching contexts releases the device's bindings in the old one
// and forgets its cached state, as every context has its own. The registered window
// system (GLWindowSystem.h) makes and switches the contexts; only this registry keeps
// them. Main thread only.

#include <set>

struct GraphicsContextHandle;

// Keeps the device's cached state across the switch: no unbinding before, no
// invalidation after.
enum GraphicsContextActivateFlags
{
    kGLContextActivateKeepState = 1,
};

std::set<GraphicsContextHandle*>& GetGraphicsContexts();
GraphicsContextHandle* GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle* context);
GraphicsContextHandle* MasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle* context);

// Makes the master through the window system and registers it, current in the registry;
// false when there is no window system or it could make none.
bool CreateMasterGraphicsContext();
// A context for a game window, sharing objects with the master unless
// GraphicsCaps::disableFullscreenToggle; registered, activated and made current.
// outSamples is the driver's sample count when the window's configuration has samples,
// else 0. Null, with the reason printed, on failure.
GraphicsContextHandle* GLContext(void* window, int width, int height, int antiAliasing, int& outSamples);
// Whether the context's render context is the one current on this thread.
bool IsGLContextCurrent(const GraphicsContextHandle& context);

// A failed switch is logged and the previous context stays current.
void ActivateGraphicsContext(GraphicsContextHandle* context, int flags);
void ActivateGraphicsContextResetState(GraphicsContextHandle* context);
void ActivateMasterGraphicsContext();
void ReactivateCurrentGraphicsContext();
// Finishes the work of a current window context, destroys it and makes the master
// current; only the latter when the master is current already.
void ReleaseCurrentGraphicsContext();
// Destroys a context other than the master and nulls the handle.
void DestroyGraphicsContext(GraphicsContextHandle*& context);
// Destroys the master, its hidden window and the window's class.
void DestroyMasterGraphicsContext();
// Swaps the context's buffers: 0 on success (and for null), else the error code.
int PresentContextGL(GraphicsContextHandle* context);
