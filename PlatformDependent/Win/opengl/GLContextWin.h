#pragma once
// The window-system side of the OpenGL device on SDL and EGL: the hidden master context, a
// context per game window with its multisampling chosen from the EGL configurations,
// pixel-buffer contexts and the entry points, as the device's window-system interface
// (Runtime/GfxDevice/opengl/GLWindowSystem.h) asks for them. All contexts live on one
// EGL display (SDL's), so every context can share objects with the master. Main thread
// only.

// Registers this window system with the OpenGL device; the program that makes an OpenGL
// device calls it first.
void RegisterSdlGLWindowSystem();

// The class of the hidden master window; the player names it before the device exists.
void SetMasterContextClassName(const char* className);
const char* GetMasterContextClassName();

// The hidden window's procedure: 1 for the erase-background message, the default
// answer (0) for the others.
long HiddenWindowProc(void* window, unsigned int message, unsigned long wParam, long lParam);

// Chooses the EGL configuration for the window once (later calls return true at once
// with outSamples 0): with the plain choice, or without WGL_ARB_pixel_format, the first
// configuration of 32 colour and 24 depth bits, without alpha; otherwise the one with 8
// alpha bits whose samples come nearest to the anti-aliasing level that fits video
// memory. The window is then made
// over with that configuration behind the same handle.
bool SetupPixelFormat(int width, int height, void* window, void* deviceContext, bool doubleBuffered,
                      bool plainChoice, int antiAliasing, int& outSamples);

// The configuration the next OpenGL window is made with: 8 bits per colour channel,
// that many alpha bits, 24 depth bits, a compatibility-profile context, double-buffered
// or not, with that many samples. The player sets it before it makes its game window.
void SetGLWindowAttributes(bool doubleBuffered, int samples, int alphaBits);

// Whether the current quality level asks for vertical sync; registered by the settings
// code at start-up. Without one, swaps do not wait.
typedef bool (*VSyncQueryFunction)();
void SetGLContextVSyncQuery(VSyncQueryFunction query);
