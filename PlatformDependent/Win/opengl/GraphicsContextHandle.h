#pragma once
// One OpenGL context as the platform made it. On SDL the "device context" is the SDL
// window whose EGL surface the context draws into, the "render context" the SDL GL
// context, and the window the message-window handle the context belongs to (the
// hidden window for the master context).
struct GraphicsContextHandle
{
    void* deviceContext = nullptr;
    void* renderContext = nullptr;
    void* window = nullptr;
};
