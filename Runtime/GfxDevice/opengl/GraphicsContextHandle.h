#pragma once
// One OpenGL context as the window system made it (GLWindowSystem.h); the device keeps
// it. On SDL the "device context" is the SDL window whose EGL surface the context draws
// into, the "render context" the SDL GL context, and the window the message-window handle
// the context belongs to (the hidden window for the master context). A pixel buffer's
// context has no window: its device context is the pbuffer surface.
struct GraphicsContextHandle
{
    void* deviceContext = nullptr;
    void* renderContext = nullptr;
    void* window = nullptr;
};
