#pragma once
// Starts the engine in this process the way the player starts in batch mode (script
// runtime, engine without graphics, the null graphics device, the headless batch window,
// the engine's graphics side with the global managers and the loading thread, the first
// level), so that a benchmark can run the player's frames itself. One start per process:
// the script runtime starts only once.

#include "PlatformDependent/WinPlayer/BatchModeWindow.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Runtime/Mono/LoadMono.h"

#include <ctime>
#include <string>

// True when the player is running its first level.
inline bool StartBatchPlayer(const std::string& dataFolder, int argc, char** argv)
{
    PlayerShellState& state = GetPlayerShellState();
    state.isBatchMode = true;
    SetMessageBoxesAllowed(false);
    const std::string runtime = dataFolder + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName;
    if (!LoadMono(dataFolder, dataFolder, runtime, nullptr, argc, argv, PrintMessage))
        return false;
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    if (!PlayerInitEngineNoGraphics(dataFolder))
        return false;

    state.deviceChoice.rendererSetting = kGfxRendererSettingNull;
    RegisterNullGfxDeviceCreator();
    if (!CreateGfxDevice(state.deviceChoice, PrintMessage))
        return false;

    BatchWindowHooks hooks;
    hooks.playerCleanup = PlayerCleanup;
    hooks.postQuitMessage = [] { PostPlayerQuitMessage(0); };
    state.batchWindow = CreateBatchWindow("Benchmark", std::move(hooks));
    if (state.batchWindow == nullptr || !GetScreenManagerWin().SetWindow(state.batchWindow))
        return false;

    if (!PlayerInitEngineGraphics())
        return false;
    PlayerLoadFirstLevel();
    state.isPlayerStarted = true;
    return SetBatchIconVisible(state.batchWindow, true);
}

// One turn of the player's message loop with an empty queue and no target frame rate:
// the queue is looked at without blocking, then one frame runs. False when a message was
// taken instead (the benchmark's run is then not the bare loop).
inline bool RunPlayerLoopTurn()
{
    bool quit = false;
    int exitCode = 0;
    if (TakePlayerMessage(false, quit, exitCode))
        return false;
    PlayerFrameStep();
    return true;
}

// The player's clean-up and release of the window, the device and the script runtime.
inline void StopBatchPlayer()
{
    PlayerShellState& state = GetPlayerShellState();
    PlayerCleanup(true, true);
    if (state.batchWindow != nullptr)
    {
        DestroyBatchWindow(state.batchWindow);
        state.batchWindow = nullptr;
    }
    GetScreenManagerWin().SetWindow(nullptr);
    DestroyGfxDevice();
    UnloadMono();
}

// CPU time of the calling thread, in seconds.
inline double ThreadCPUSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall time on the monotonic clock, in seconds.
inline double WallSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
