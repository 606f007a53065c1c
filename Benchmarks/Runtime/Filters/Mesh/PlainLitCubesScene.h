#pragma once
// The lit cubes scene of Tools/bench/lit-cubes-vs-godot.sh in plain OpenGL, shared by the
// plain yardstick programs: an 800 x 600 SDL window, vsync off, 1 000 cubes of 24 vertices
// (position, normal, texture coordinate) in a 10 x 10 x 10 grid 1.5 apart, each in its own
// vertex and index buffer and drawn with one call; the fixed-function state the player's
// vertex-lit pass sets: lighting on, a white material lit by half the ambient, one
// directional and two point lights with quadratic attenuation 25 / range², a white
// texture modulating the lit colour, depth test, back faces culled.

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <vector>

constexpr int kPlainWidth = 800;
constexpr int kPlainHeight = 600;

// The buffer entry points, resolved through SDL so that the programs need no GL import
// library for them.
extern PFNGLGENBUFFERSPROC p_glGenBuffers;
extern PFNGLBINDBUFFERPROC p_glBindBuffer;
extern PFNGLBUFFERDATAPROC p_glBufferData;
extern PFNGLDELETEBUFFERSPROC p_glDeleteBuffers;

// Resolves an entry point of the current context through SDL; false when it has none.
template <typename Function>
bool PlainLoad(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
    return function != nullptr;
}

// The window and its context. Without an OpenGL window it prints why and holds no window.
struct PlainWindow
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // A double-buffered window with 24 depth bits and swaps that do not wait; with egl, on
    // SDL's EGL display, where pixel buffers sharing the window's objects can be made.
    explicit PlainWindow(bool egl = false);
    ~PlainWindow();
    bool IsOpen() const { return context != nullptr; }
};

// The cubes' buffers and texture, made in the current context; their objects are shared
// by every context that shares with it.
class PlainLitCubes
{
public:
    PlainLitCubes();
    ~PlainLitCubes();
    PlainLitCubes(const PlainLitCubes&) = delete;
    PlainLitCubes& operator=(const PlainLitCubes&) = delete;

    // The scene's state in the current context: matrices, lights, material, texture,
    // depth test, culling and vertex arrays. Once per context that draws the scene.
    void SetUpState() const;
    // Turns on again what a full-screen pass of the same context turned off.
    void RestoreState() const;
    // Clears the colour and depth buffers and draws the 1 000 cubes.
    void Draw() const;

private:
    std::vector<GLuint> m_Buffers;
    GLuint m_Texture = 0;
    GLsizei m_IndexCount = 0;
};

// Counts frames after a 1 s warm-up and, 5 s into the count, prints
// "frames_per_second <value>".
class PlainFrameCounter
{
public:
    // After each frame; false once the figure is printed.
    bool FrameDone();

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_Started = Clock::now();
    Clock::time_point m_MeasureStart;
    bool m_Measuring = false;
    int m_Frames = 0;
};

// The frames a second with a change switched on and with it off, within one run, as the
// player's bench behaviours count them: after a 1 s warm-up the change is switched every
// half second in the order on, off, off, on, on, off, ... (a steady drift of the machine's
// pace weighs on both alike) for 8 s, the 2 frames after each switch left out; then it
// prints "frames_per_second_with <value>" and "frames_per_second_without <value>".
class PlainPairedFrameCounter
{
public:
    // Whether the next frame is drawn with the change.
    bool On() const { return m_On; }
    // After each frame; false once the figures are printed.
    bool FrameDone();

private:
    using Clock = std::chrono::steady_clock;
    void StartBlock(Clock::time_point now);

    Clock::time_point m_Started = Clock::now();
    Clock::time_point m_BlockStart;
    bool m_Measuring = false;
    bool m_On = true;
    int m_Block = 0;
    int m_Settling = 0;
    int m_BlockFrames = 0;
    // Index 1 counts the frames with the change, 0 those without.
    int m_Frames[2] = {};
    double m_Seconds[2] = {};
};

// Whether the window was asked to close since the last call.
bool PlainQuitRequested();
