/*
 * Turns window messages into changes of the shared PlayerShellState, the pause state and the
 * screen manager. PlayerWindowProc first lets the single-instance object answer, then switches on
 * the message: a case that returns ends it there, while one that breaks goes on to the input
 * forwarding at the end. State passes between messages in flags: isWindowActive limits focus work
 * to real changes, isQuitRequested keeps the quit clean-up from running twice, and isPlayerStarted
 * gates repainting and input.
 */
#include "PlatformDependent/WinPlayer/Player/PlayerWindowProc.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/WindowMessages.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/WindowInputEvents.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"

namespace
{
bool IsOpenGLDevice()
{
    // The order matters: messages can arrive while no device exists, and then GetGfxDevice is not
    // reached.
    return IsGfxDeviceCreated() && GetGfxDevice().rendererType == kGfxRendererOpenGL;
}

void OnActivated(PlayerShellState& state)
{
    // A repeated activation finds the flag set and does nothing, so it cannot lift a pause that
    // was set while the window was active.
    if (!state.isWindowActive)
    {
        AcquireDirectInputDevices();
        SetPlayerPause(false);
        GetScreenManagerWin().SetWindowFocused(true);
    }
    // The window that SDL reports as activated holds the keyboard focus already.
    state.isWindowActive = true;
}

void OnDeactivated(PlayerShellState& state)
{
    // During a quit the devices, screen mode and pause state are left alone, yet the flag below is
    // still cleared.
    if (state.isWindowActive && !state.isQuitRequested)
    {
        MarkDirectInputFocusLost();
        UnacquireDirectInputDevices();
        // The OpenGL context's full-screen mode would keep the desktop's display mode
        // changed behind the other application.
        if (IsOpenGLDevice())
            GetScreenManagerWin().ToggleFullscreen(false);
        GetScreenManagerWin().LoseFocus();
        if (!GetRunInBackground())
            SetPlayerPause(true);
    }
    state.isWindowActive = false;
}

// A paused player runs no frames: the window shows the last state drawn again.
void RepaintPausedFrame()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    // An invalid device state skips only the drawing; EndFrame and PresentFrame still run, so
    // BeginFrame stays paired.
    if (device.IsValidState())
    {
        if (RenderManager* renderManager = GetRenderManager())
        {
            renderManager->RenderOffscreenCameras();
            renderManager->RenderOnscreenCameras();
        }
        if (GUIManager* gui = GetGUIManager())
            gui->Repaint();
    }
    device.EndFrame();
    device.PresentFrame();
}

void OnClose(PlayerShellState& state, void* window)
{
    if (!state.isWindowReleased && !state.isQuitRequested)
    {
        // A script cancelled the quit: the window stays and the game runs on.
        if (!PlayerCleanup(true, false))
            return;
        // Set before the window goes, so a deactivation handled from here on neither pauses the
        // player nor toggles full screen.
        state.isQuitRequested = true;
        state.isPlayerStarted = false;
    }
    if (IsOpenGLDevice())
        ReleaseWindowAndDevice(state);
    DestroyMessageWindow(window);
    UnregisterWindowClass(kPlayerWindowClassName);
    // Closing some other window leaves the main window's handle as it is.
    if (state.mainWindow == window)
        state.mainWindow = nullptr;
}

bool IsSuppressedSystemCommand(std::uintptr_t wParam)
{
    // In Win32 the system uses the low four bits of the command itself; without the mask, a
    // command with one of them set would match no case.
    switch (wParam & kSystemCommandMask)
    {
    case kSystemCommandKeyMenu:
    case kSystemCommandScreenSave:
    case kSystemCommandMonitorPower:
        return true;
    default:
        return false;
    }
}
} // namespace

std::intptr_t PlayerWindowProc(void* window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.singleInstance != nullptr)
    {
        // Zero means "not answered" and lets the message continue to the switch.
        if (const std::intptr_t answer = state.singleInstance->AnswerIdentityMessage(message, wParam, lParam))
            return answer;
    }

    switch (message)
    {
    case kMessageDestroy:
        state.isQuitRequested = true;
        state.isPlayerStarted = false;
        PostPlayerQuitMessage(0);
        break;
    case kMessageActivate:
        // The high word of a Win32 activation message tells whether the window is minimized, so
        // the whole wParam could differ from kWindowInactive on a deactivation.
        if (LowWord(wParam) != kWindowInactive)
            OnActivated(state);
        else
            OnDeactivated(state);
        break;
    case kMessagePaint:
        if (state.isPlayerStarted && IsPlayerPaused())
            RepaintPausedFrame();
        return 0;
    case kMessageClose:
        OnClose(state, window);
        return 0;
    case kMessageEraseBackground:
        // Nothing is erased: the next frame covers the whole client area.
        return 1;
    case kMessageSystemKeyDown:
        // The flag is set on auto-repeats, so holding Alt+Enter toggles once; the repeats pass on
        // to the input below.
        if (wParam == kVirtualKeyReturn && (static_cast<std::uint32_t>(lParam) & kKeyPreviousStateFlag) == 0)
        {
            ScreenManagerWin& screen = GetScreenManagerWin();
            screen.ToggleFullscreen(!screen.IsFullScreen());
            return 0;
        }
        break;
    case kMessageSystemCommand:
        if (IsSuppressedSystemCommand(wParam))
            return 0;
        break;
    default:
        break;
    }

    // Activation messages get here too, but a destroy message does not reach the input, as its
    // case has just cleared this flag.
    if (state.isPlayerStarted)
    {
        FeedKeyboardMessage(message, wParam, lParam);
        PostWindowInputEvent(window, message, wParam, lParam);
    }
    // An SDL window needs nothing more: the window manager has moved, sized or closed it
    // before SDL reported anything.
    return 0;
}
