#pragma once
// The player shell's process-wide state: what the command line chose and where the
// shell stands between start-up, the message loop and shutdown. Main thread only.

#include "PlatformDependent/WinPlayer/SingleInstanceGuard.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <memory>

struct BatchModeWindow;

struct PlayerShellState
{
    // "-batchmode": no game window, the null graphics device, the batch-mode window.
    bool isBatchMode = false;
    // "-silent-crashes": the crash handler shows nothing.
    bool isSilentCrashes = false;
    // "-nolog": output is not redirected to the log file, nor the log added to crash reports.
    bool isNoLog = false;
    bool isWindowActive = true;
    // The shell is leaving the message loop.
    bool isQuitRequested = false;
    // The window was detached and the graphics device destroyed.
    bool isWindowReleased = false;
    // Set just before the message loop and cleared on quit: frames and input may run.
    bool isPlayerStarted = false;

    // The graphics device the command line asks for ("-force-opengl", "-force-d3d9-ref";
    // batch mode forces the null device).
    GfxDeviceChoice deviceChoice;

    // Only with "-single-instance"; lives until the process ends.
    std::unique_ptr<SingleInstanceGuard> singleInstance;
    // Batch mode only, from start-up to the end of the message loop.
    BatchModeWindow* batchWindow = nullptr;
    // The game window: null until it is created, and again once it is destroyed.
    void* mainWindow = nullptr;
};

PlayerShellState& GetPlayerShellState();
