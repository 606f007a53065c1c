#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"
#include "PlatformDependent/WinPlayer/DisplayAvailability.h"
#include "PlatformDependent/WinPlayer/LogRedirect.h"
#include "PlatformDependent/WinPlayer/Player/PlayerCrashReporting.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/PlayerCommandLine.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "PlatformDependent/WinPlayer/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Misc/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerCleanup.h"
#include "Runtime/Misc/PlayerInitEngine.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"

#include <strings.h>

namespace
{
// Batch mode never waits for a click, not even for the errors that come before the
// command line is read in full.
bool AsksForBatchMode(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strcasecmp(argv[i], "-batchmode") == 0)
            return true;
    }
    return false;
}

// Window contexts swap with vertical sync when the current quality level asks for it.
bool QualityLevelSyncsToVBL()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr && settings->GetCurrent().syncToVBL;
}

bool GetPlayerPrefsNames(std::string& companyName, std::string& productName)
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    companyName = settings->companyName;
    productName = settings->productName;
    return true;
}

std::string ProductName()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->productName : std::string();
}

// A game window needs a display; the person who started the player hears why it cannot
// open, in the log too when there is one.
void ReportMissingDisplay()
{
    const char* text = "No display is available (DISPLAY and WAYLAND_DISPLAY are unset, or SDL_VIDEODRIVER is "
                       "headless): the game window cannot open. Start the player with \"-batchmode\" to run "
                       "it without a window.\n";
    WriteToTerminal(text);
    if (!GetActiveOutputLogPath().empty())
        PrintConsole("%s", text);
}

BatchModeWindow* OpenBatchWindow(const std::string& logPath)
{
    BatchWindowHooks hooks;
    hooks.playerCleanup = PlayerCleanup;
    hooks.postQuitMessage = [] { PostPlayerQuitMessage(0); };
    hooks.logFilePath = logPath;
    BatchModeWindow* window = CreateBatchWindow(ProductName().c_str(), std::move(hooks));
    if (window == nullptr)
        FatalError("Failed to create batch mode window.");
    if (!GetScreenManagerWin().SetWindow(window))
        FatalError("Failed to set screen manager window.");
    return window;
}
} // namespace

void ReleaseWindowAndDevice(PlayerShellState& state)
{
    if (state.isWindowReleased)
        return;
    GetScreenManagerWin().SetWindow(nullptr);
    DestroyGfxDevice();
    state.isWindowReleased = true;
    state.isPlayerStarted = false;
}

int PlayerMain(int argc, char** argv)
{
    PlayerShellState& state = GetPlayerShellState();
    if (AsksForBatchMode(argc, argv))
        SetMessageBoxesAllowed(false);

    const std::string executablePath = GetModulePath();
    const std::string executableFolder = GetDirectoryPart(executablePath);
    const std::string& dataFolder = GetAppDataPath();
    if (dataFolder.empty())
    {
        PrintMessage("There should be '%s_Data'\r\nfolder next to the executable",
                     ExecutableBaseName(executablePath).c_str());
        FatalError("Data folder not found");
    }
    const std::string runtimeFolder = JoinPaths(dataFolder, kMonoRuntimeFolderName);

    if (!ParseCommandLine(argc, argv, state))
        return 0;

    const std::string logPath = OutputLogPath(dataFolder);
    StartOutputLog(logPath, state.isNoLog);
    if (!state.isBatchMode && !IsDisplayAvailable())
        ReportMissingDisplay();

    if (state.isBatchMode)
        SetMessageBoxesAllowed(false);
    InstallPlayerCrashHandler(executableFolder, logPath, state.isSilentCrashes, state.isNoLog);

    // The preferences' store is named by the player settings, which the engine start
    // reads; until then preference calls take their failure path.
    SetPlayerPrefsNamesFunction(GetPlayerPrefsNames);

    if (!LoadMono(dataFolder, dataFolder, JoinPaths(runtimeFolder, kMonoRuntimeLibraryName),
                  state.isNoLog ? nullptr : logPath.c_str(), argc, argv, PrintMessage))
        FatalError("Failed to load mono");

    if (!PlayerInitEngineNoGraphics(dataFolder))
        FatalError("Failed to initialize player");
    if (const PlayerSettings* settings = GetPlayerSettings())
        PlacePlayerCrashReports(executableFolder, settings->companyName, settings->productName);

    SetMasterContextClassName("QuarnMasterCtxClass");
    SetGLContextVSyncQuery(QualityLevelSyncsToVBL);
    RegisterGfxDeviceGLCreator();
    if (state.isBatchMode)
    {
        state.deviceChoice.rendererSetting = kGfxRendererSettingNull;
        RegisterNullGfxDeviceCreator();
    }
    if (!CreateGfxDevice(state.deviceChoice, PrintMessage))
        FatalError("Failed to initialize graphics");

    // Only batch mode has a window on this platform: the game window needs a graphics
    // device that draws, and none can be made here, so the start ends above without one.
    if (!state.isBatchMode)
        FatalError("Failed to create window");
    state.batchWindow = OpenBatchWindow(logPath);

    if (!PlayerInitEngineGraphics())
        FatalError("Failed to initialize player");

    PlayerLoadFirstLevel();

    state.isPlayerStarted = true;
    if (!SetBatchIconVisible(state.batchWindow, true))
        FatalError("User interface error.");
    RunMessageLoop();
    DestroyBatchWindow(state.batchWindow);
    state.batchWindow = nullptr;

    ReleaseWindowAndDevice(state);
    UnloadMono();
    return 0;
}
