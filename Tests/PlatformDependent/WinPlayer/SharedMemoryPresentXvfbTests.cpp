// Frames of an OpenGL window on an X server of its own (Xvfb, started here), presented
// through shared memory: what the server then shows in the window is the back buffer,
// top row first. The first frame takes the ordinary swap, and so does the first after a
// resize, which the context still drew at the old size.
// Without the xcb libraries or without the server's MIT-SHM extension every frame takes
// the ordinary swap, and the window still shows it.
// SDL's video runs in a child process, so this process's SDL stays untouched.

#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/Win/opengl/SharedMemoryPresent.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Tests/PlatformDependent/WinPlayer/ChildProcess.h"
#include "Tests/PlatformDependent/WinPlayer/ServerPixels.h"
#include "Tests/PlatformDependent/WinPlayer/XvfbServer.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{
struct Rgb
{
    std::uint8_t r, g, b;
};

// The top half in one colour, the bottom half in another.
void DrawHalves(int width, int height, Rgb top, Rgb bottom)
{
    gGL.glViewport(0, 0, width, height);
    gGL.glDisable(GL_SCISSOR_TEST);
    gGL.glClearColor(top.r / 255.0f, top.g / 255.0f, top.b / 255.0f, 1);
    gGL.glClear(GL_COLOR_BUFFER_BIT);
    gGL.glEnable(GL_SCISSOR_TEST);
    gGL.glScissor(0, 0, width, height / 2);
    gGL.glClearColor(bottom.r / 255.0f, bottom.g / 255.0f, bottom.b / 255.0f, 1);
    gGL.glClear(GL_COLOR_BUFFER_BIT);
    gGL.glDisable(GL_SCISSOR_TEST);
}

long Packed(Rgb c)
{
    return static_cast<long>(c.r) << 16 | static_cast<long>(c.g) << 8 | c.b;
}

// The presenter's requests travel on its own connection: the window shows the frame once
// the server has handled them, which is waited for (at most two seconds).
bool WindowShows(xcb_connection_t* connection, xcb_window_t window, int width, int height, Rgb top, Rgb bottom)
{
    long topPixel = -1, bottomPixel = -1;
    for (int round = 0; round < 200; ++round)
    {
        topPixel = ShownPixel(connection, window, width / 2, 0);
        bottomPixel = ShownPixel(connection, window, width / 2, height - 1);
        if (topPixel == Packed(top) && bottomPixel == Packed(bottom))
            return true;
        SDL_Delay(10);
    }
    std::fprintf(stderr, "shown top %06lx bottom %06lx, wanted %06lx %06lx\n", topPixel, bottomPixel, Packed(top),
                 Packed(bottom));
    return false;
}

bool WaitForDrawableSize(SDL_Window* window, int width, int height)
{
    for (int round = 0; round < 200; ++round)
    {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w == width && h == height)
            return true;
        SDL_Delay(10);
    }
    return false;
}

struct ServerWindow
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    xcb_window_t xWindow = 0;
    xcb_connection_t* connection = nullptr;

    ~ServerWindow()
    {
        if (connection != nullptr)
            xcb_disconnect(connection);
        if (context != nullptr)
            SDL_GL_DeleteContext(context);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// An OpenGL window of that size and that many alpha bits with its context current, and
// a connection of the test's own to read what the server shows; 0 or the failed step's
// code.
int OpenServerWindow(ServerWindow& w, int width, int height, int alphaBits = 0)
{
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    CHILD_CHECK(SDL_Init(SDL_INIT_VIDEO) == 0, 10);
    SetGLWindowAttributes(true, 0, alphaBits);
    w.window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL);
    CHILD_CHECK(w.window != nullptr, 11);
    w.context = SDL_GL_CreateContext(w.window);
    CHILD_CHECK(w.context != nullptr, 12);
    RegisterSdlGLWindowSystem();
    LoadGLExtensionEntryPoints();
    GLint contextAlphaBits = -1;
    gGL.glGetIntegerv(GL_ALPHA_BITS, &contextAlphaBits);
    CHILD_CHECK(contextAlphaBits == alphaBits, 15);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    CHILD_CHECK(SDL_GetWindowWMInfo(w.window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11, 13);
    w.xWindow = static_cast<xcb_window_t>(info.info.x11.window);
    w.connection = xcb_connect(nullptr, nullptr);
    CHILD_CHECK(xcb_connection_has_error(w.connection) == 0, 14);
    return 0;
}

// Frames presented by a presenter with the xcb functions from that library (none when it
// cannot be loaded): each falls back to the ordinary swap, which the window shows.
int SwapFramesWithoutSharedMemory(const char* xcbLibrary)
{
    ServerWindow w;
    if (const int failed = OpenServerWindow(w, 96, 64))
        return failed;
    XcbFunctions functions;
    const bool loaded = LoadXcbFunctions(xcbLibrary, functions);
    SharedMemoryPresenter presenter(loaded ? &functions : nullptr);
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    const Rgb frames[][2] = {{red, blue}, {green, red}, {blue, green}};
    int code = 20;
    for (const auto& frame : frames)
    {
        DrawHalves(96, 64, frame[0], frame[1]);
        CHILD_CHECK(!presenter.Present(w.window), code + 1);
        SDL_GL_SwapWindow(w.window);
        CHILD_CHECK(WindowShows(w.connection, w.xWindow, 96, 64, frame[0], frame[1]), code + 2);
        code += 10;
    }
    return 0;
}

int PresentFramesOnTheServer(int alphaBits)
{
    ServerWindow w;
    if (const int failed = OpenServerWindow(w, 96, 64, alphaBits))
        return failed;
    SDL_Window* window = w.window;
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, grey{128, 128, 128};
    const struct
    {
        int width, height;
        Rgb top, bottom;
        bool throughSharedMemory;
    } frames[] = {
        // The context's buffers take the window's size at the ordinary swap.
        {96, 64, red, blue, false},
        {96, 64, green, red, true},
        // Both shared images in turn, then the first again.
        {96, 64, blue, grey, true},
        {96, 64, grey, green, true},
        {160, 120, {}, {}, false},
        {160, 120, blue, red, true},
    };
    int code = 20;
    for (const auto& frame : frames)
    {
        SDL_SetWindowSize(window, frame.width, frame.height);
        CHILD_CHECK(WaitForDrawableSize(window, frame.width, frame.height), code);
        DrawHalves(frame.width, frame.height, frame.top, frame.bottom);
        const bool shared = PresentThroughSharedMemory(window);
        CHILD_CHECK(shared == frame.throughSharedMemory, code + 1);
        if (!shared)
            SDL_GL_SwapWindow(window);
        const bool drawnAtItsSize = frame.throughSharedMemory || &frame == &frames[0];
        if (drawnAtItsSize)
            CHILD_CHECK(WindowShows(w.connection, w.xWindow, frame.width, frame.height, frame.top, frame.bottom),
                        code + 2);
        code += 10;
    }
    return 0;
}

// Runs the function in a child process that draws on the server with the software
// renderer; the child's exit code is 0 when every step held.
void ExpectChildSucceedsOn(const XvfbServer& server, std::function<int()> draw)
{
    const std::string display = server.Display();
    const ChildResult result = RunInChild(
        [&display, &draw] {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("LP_NUM_THREADS", "2", 1);
            return draw();
        },
        std::chrono::seconds(60));
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
}

TEST(SharedMemoryPresentOnXvfb, TheWindowShowsEachPresentedFrameTopRowFirst)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(640, 480, std::chrono::seconds(20), error)) << error;
    // Without alpha bits the driver fills in alpha as it reads; with them (the game
    // window's configuration) it copies the rows as they are.
    for (const int alphaBits : {0, 8})
    {
        SCOPED_TRACE(alphaBits);
        ExpectChildSucceedsOn(server, [alphaBits] { return PresentFramesOnTheServer(alphaBits); });
    }
}

TEST(SharedMemoryPresentOnXvfb, WithoutTheLibrariesOrTheExtensionFramesTakeTheOrdinarySwap)
{
    XcbFunctions functions;
    EXPECT_FALSE(LoadXcbFunctions("libxcb-shm-absent.so.0", functions));
    EXPECT_EQ(functions.xcb_connect, nullptr);

    const struct
    {
        const char* name;
        bool serverSharedMemory;
        const char* xcbLibrary;
    } cases[] = {
        {"library missing", true, "libxcb-shm-absent.so.0"},
        {"extension missing", false, "libxcb-shm.so.0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        std::string error;
        ASSERT_TRUE(server.Start(320, 240, std::chrono::seconds(20), error, c.serverSharedMemory)) << error;
        const char* library = c.xcbLibrary;
        ExpectChildSucceedsOn(server, [library] { return SwapFramesWithoutSharedMemory(library); });
    }
}
} // namespace
