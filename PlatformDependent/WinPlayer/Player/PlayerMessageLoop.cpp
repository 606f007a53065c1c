#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"

#include "PlatformDependent/Win/TimeSinceStartup.h"
#include "PlatformDependent/WinPlayer/FramePacing.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoop/PlayerPause.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr double kLostDeviceSleepSeconds = 0.1;

PlayerFrameSleepFunction gFrameSleep = &ThreadSleep;

// Active: never wait for messages. Inactive: wait while quitting, and otherwise unless
// the game runs in the background.
bool ShouldBlockForMessages(const PlayerShellState& state)
{
    if (state.isWindowActive)
        return false;
    if (state.isQuitRequested)
        return true;
    return !GetRunInBackground();
}
} // namespace

int RunMessageLoop()
{
    PlayerShellState& state = GetPlayerShellState();
    for (;;)
    {
        bool quit = false;
        int exitCode = 0;
        if (TakePlayerMessage(ShouldBlockForMessages(state), quit, exitCode))
        {
            if (quit)
                return exitCode;
            continue;
        }

        // A second start with "-single-instance" asks this one whether it runs; in batch
        // mode as well, where no window answers for it.
        if (state.singleInstance != nullptr)
        {
            SingleInstanceGuard& guard = *state.singleInstance;
            guard.ServeRequests([&guard](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
                return guard.AnswerIdentityMessage(message, wParam, lParam);
            });
        }

        const int targetFrameRate = GetTargetFrameRate();
        const double frameStart = targetFrameRate >= 1 ? GetTimeSinceStartup() : 0.0;
        PlayerFrameStep();
        if (targetFrameRate >= 1)
            WaitForPlayerInput(FrameWaitMilliseconds(targetFrameRate, frameStart, GetTimeSinceStartup()));
    }
}

void SetPlayerFrameSleep(PlayerFrameSleepFunction sleep)
{
    gFrameSleep = sleep != nullptr ? sleep : &ThreadSleep;
}

void PlayerFrameStep()
{
    PlayerShellState& state = GetPlayerShellState();
    if (state.isQuitRequested)
        return;

    // A lost Direct3D 9 device draws nothing until the frame's begin step resets it: the
    // frame still runs, but a tenth of a second later, so the loop does not spin meanwhile.
    if (IsGfxDeviceCreated() && GetGfxDevice().rendererType == kGfxRendererD3D9 && !GetGfxDevice().IsValidState())
        gFrameSleep(kLostDeviceSleepSeconds);

    const InputManager* input = GetInputManager();
    if (input != nullptr && input->m_QuitRequested)
    {
        if (state.isWindowReleased || state.isQuitRequested)
            return;
        if (PlayerCleanup(true, false))
        {
            state.isQuitRequested = true;
            state.isPlayerStarted = false;
            PostPlayerQuitMessage(0);
            return;
        }
    }

    if (!IsPlayerPaused())
    {
        UpdateDirectInput();
        PlayerLoop();
    }
}
