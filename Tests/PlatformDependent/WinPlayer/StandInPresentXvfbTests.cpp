// The Direct3D 9 stand-in presents its back buffer into its device window on an X server
// of its own (Xvfb, started here): the window, which has no OpenGL surface, shows the
// frame, top row first, stretched to the client area when the back buffer is smaller.
// SDL's video runs in a child process, so this process's SDL stays untouched.

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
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
#include <string>

namespace
{
constexpr int kWindowWidth = 96;
constexpr int kWindowHeight = 64;

std::intptr_t IgnoringProcedure(void*, unsigned int, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// The window's top and bottom rows show the colours (0xRRGGBB) once the server has drawn
// them, which is waited for (at most two seconds).
bool WindowShows(xcb_connection_t* connection, xcb_window_t window, long top, long bottom)
{
    long topPixel = -1, bottomPixel = -1;
    for (int round = 0; round < 200; ++round)
    {
        topPixel = ShownPixel(connection, window, kWindowWidth / 2, 0);
        bottomPixel = ShownPixel(connection, window, kWindowWidth / 2, kWindowHeight - 1);
        if (topPixel == top && bottomPixel == bottom)
            return true;
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    std::fprintf(stderr, "shown top %06lx bottom %06lx, wanted %06lx %06lx\n", topPixel, bottomPixel, top, bottom);
    return false;
}

D3DPRESENT_PARAMETERS WindowedParameters(void* window, UINT width, UINT height, D3DFORMAT format)
{
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = 1;
    return parameters;
}

// Clears the back buffer's top half to one colour and its bottom half to another, and
// presents it.
HRESULT PresentHalves(IDirect3DDevice9* device, UINT width, UINT height, D3DCOLOR top, D3DCOLOR bottom)
{
    const RECT upper = {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height / 2)};
    const RECT lower = {0, static_cast<std::int32_t>(height / 2), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    device->Clear(1, &upper, D3DCLEAR_TARGET, top, 1.0f, 0);
    device->Clear(1, &lower, D3DCLEAR_TARGET, bottom, 1.0f, 0);
    return device->Present(nullptr, nullptr, nullptr, nullptr);
}

int PresentFramesOnTheServer()
{
    CHILD_CHECK(SDL_Init(SDL_INIT_VIDEO) == 0, 10);
    void* window = CreateMessageWindow("", kWindowWidth, kWindowHeight, IgnoringProcedure);
    CHILD_CHECK(window != nullptr, 11);
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(GetSdlWindow(window));
    CHILD_CHECK((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL) == 0, 12);
    ShowMessageWindow(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    CHILD_CHECK(SDL_GetWindowWMInfo(sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11, 13);
    const xcb_window_t xWindow = static_cast<xcb_window_t>(info.info.x11.window);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    CHILD_CHECK(xcb_connection_has_error(connection) == 0, 14);

    OfferStandInD3D9Library(true);
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    CHILD_CHECK(direct3D != nullptr, 15);
    // The device window is left to the focus window, as Direct3D does without one.
    D3DPRESENT_PARAMETERS parameters =
        WindowedParameters(nullptr, kWindowWidth, kWindowHeight, D3DFMT_X8R8G8B8);
    IDirect3DDevice9* device = nullptr;
    CHILD_CHECK(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device) == D3D_OK,
                16);

    const struct
    {
        UINT width, height;
        D3DCOLOR top, bottom;
    } frames[] = {
        {kWindowWidth, kWindowHeight, 0xFFFF0000, 0xFF0000FF},
        {kWindowWidth, kWindowHeight, 0xFF00FF00, 0xFF808080},
        // A quarter-size back buffer fills the whole client area.
        {kWindowWidth / 4, kWindowHeight / 4, 0xFF102030, 0xFFF0E0D0},
    };
    int code = 20;
    for (const auto& frame : frames)
    {
        if (frame.width != parameters.BackBufferWidth)
        {
            parameters = WindowedParameters(window, frame.width, frame.height, D3DFMT_X8R8G8B8);
            CHILD_CHECK(device->Reset(&parameters) == D3D_OK, code);
        }
        CHILD_CHECK(PresentHalves(device, frame.width, frame.height, frame.top, frame.bottom) == D3D_OK, code + 1);
        CHILD_CHECK(WindowShows(connection, xWindow, static_cast<long>(frame.top & 0xFFFFFFu),
                                static_cast<long>(frame.bottom & 0xFFFFFFu)),
                    code + 2);
        code += 10;
    }
    device->Release();
    direct3D->Release();
    OfferStandInD3D9Library(false);
    xcb_disconnect(connection);
    DestroyMessageWindow(window);
    SDL_Quit();
    return 0;
}

TEST(StandInPresentOnXvfb, TheDeviceWindowShowsEachPresentedBackBuffer)
{
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(640, 480, std::chrono::seconds(20), error)) << error;
    const std::string display = server.Display();
    const ChildResult result = RunInChild(
        [&display] {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            return PresentFramesOnTheServer();
        },
        std::chrono::seconds(60));
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << result.error;
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
}
} // namespace
