#pragma once
// The OpenGL device of a test suite, made through the device choice on Mesa's software
// rasterizer (the suite's environment sets SDL's offscreen driver), with a window
// context of kGLTestWindowSize pixels square made current for drawing.

struct GraphicsContextHandle;
class GfxDeviceGL;

constexpr int kGLTestWindowSize = 64;

class GLTestDevice
{
public:
    // False, with the reason in a test failure, when no device could be made.
    static bool Create();
    static void Destroy();
    static GfxDeviceGL& Device();
    static GraphicsContextHandle* WindowContext();
    static void* Window();
};
