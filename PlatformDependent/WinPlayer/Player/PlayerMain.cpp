#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"

#include "PlatformDependent/Linux/ScreenSelectorGtk/ScreenSelectorGtk.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/WinPlayer/AppDataPath.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"
#include "PlatformDependent/WinPlayer/DisplayAvailability.h"
#include "PlatformDependent/WinPlayer/LogRedirect.h"
#include "PlatformDependent/WinPlayer/Player/PlayerCrashReporting.h"
#include "PlatformDependent/WinPlayer/Player/PlayerDirect3D9Display.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageQueue.h"
#include "PlatformDependent/WinPlayer/Player/PlayerScreenGraphics.h"
#include "PlatformDependent/WinPlayer/Player/PlayerWindowProc.h"
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorDialog.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerCommandLine.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerLoop/PlayerCleanup.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathUtility.h"
#include "Runtime/Utilities/StartupPhases.h"

#include <malloc.h>
#include <strings.h>

namespace
{
// Free memory at the top of the heap that the player keeps rather than returning it.
constexpr int kKeptFreeHeapBytes = 128 << 20;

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

// A game window needs a display (or SDL's offscreen driver); the person who started the
// player hears why it cannot open, in the log too when there is one.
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

// The title bar takes at most this many characters of the product name.
constexpr size_t kWindowTitleLimit = 1000;
// The window's size until the first mode is set.
constexpr int kPlayerWindowWidth = 320;
constexpr int kPlayerWindowHeight = 240;

void* CreatePlayerWindow()
{
    // The Direct3D 9 device shows its frames through the window's own surface: the window
    // gets no OpenGL surface then.
    const bool openGL = !IsGfxDeviceCreated() || GetGfxDevice().rendererType != kGfxRendererD3D9;
    // The game window's OpenGL surface: double-buffered, without samples until its context
    // chooses them.
    if (openGL)
        SetGLWindowAttributes(true, 0, 0);
    return CreateMessageWindow("", kPlayerWindowWidth, kPlayerWindowHeight, PlayerWindowProc, openGL);
}

void* OpenGameWindow(PlayerShellState& state)
{
    RegisterWindowClass(kPlayerWindowClassName, PlayerWindowProc,
                        kClassStyleHorizontalRedraw | kClassStyleVerticalRedraw | kClassStyleDoubleClicks |
                            kClassStyleOwnDeviceContext);
    // Without a display only SDL's headless drivers, when asked for, make a window.
    const bool canMakeWindow = IsDisplayAvailable() || IsHeadlessVideoDriver();
    void* window = canMakeWindow ? CreatePlayerWindow() : nullptr;
    if (window == nullptr)
        FatalError("Failed to create window");
    state.mainWindow = window;
    ScreenManagerWin& screen = GetScreenManagerWin();
    screen.SetGraphicsHooks(MakePlayerScreenGraphicsHooks());
    if (!screen.SetGameWindow(window))
        FatalError("Failed to initialize OpenGL");
    SetMessageWindowTitle(window, ProductName().substr(0, kWindowTitleLimit).c_str());
    if (!IsDirectInputInitialized())
        InitializeDirectInput(window);
    if (!ApplySavedScreenResolution(screen))
        FatalError("Failed to switch resolution");
    return window;
}

// Cursor clipping released and the cursor shown, whatever the game left.
void ReleaseCursor()
{
    ScreenManagerWin& screen = GetScreenManagerWin();
    screen.LockCursor(false);
    screen.ShowCursor(true);
}
} // namespace

void ReleaseWindowAndDevice(PlayerShellState& state)
{
    if (state.isWindowReleased)
        return;
    ScreenManagerWin& screen = GetScreenManagerWin();
    if (screen.GetGameWindow() != nullptr)
        screen.SetGameWindow(nullptr);
    else
        screen.SetWindow(nullptr);
    DestroyGfxDevice();
    state.isWindowReleased = true;
    state.isPlayerStarted = false;
}

int PlayerMain(int argc, char** argv)
{
    MarkStartupPhase("main");
    // Drawing in software, the GL driver allocates its binning memory anew for every frame
    // and frees it when the frame is drawn. By default the allocator hands that memory back
    // to the system each time and faults it in again, page by page, the next frame; a
    // player keeps it for the next frame instead.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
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
    if (!state.isBatchMode && !IsDisplayAvailable() && !IsHeadlessVideoDriver())
        ReportMissingDisplay();

    if (state.isBatchMode)
        SetMessageBoxesAllowed(false);
    InstallPlayerCrashHandler(executableFolder, logPath, state.isSilentCrashes, state.isNoLog);

    // The kits the player ships: the engine start makes the physics kit, the global
    // managers the audio kit and the network manager its peer.
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    RegisterENetNetworkPeer();

    // The preferences' store is named by the player settings, which the engine start
    // reads; until then preference calls take their failure path.
    SetPlayerPrefsNamesFunction(GetPlayerPrefsNames);

    if (!LoadMono(dataFolder, dataFolder, JoinPaths(runtimeFolder, kMonoRuntimeLibraryName),
                  state.isNoLog ? nullptr : logPath.c_str(), argc, argv, PrintMessage))
        FatalError("Failed to load mono");
    MarkStartupPhase("script_runtime");

    if (!PlayerInitEngineNoGraphics(dataFolder))
        FatalError("Failed to initialize player");
    MarkStartupPhase("engine");
    if (const PlayerSettings* settings = GetPlayerSettings())
        PlacePlayerCrashReports(executableFolder, settings->companyName, settings->productName);

    SetMasterContextClassName("QuarnMasterCtxClass");
    SetGLContextVSyncQuery(QualityLevelSyncsToVBL);
    RegisterSdlGLWindowSystem();
    RegisterGfxDeviceGLCreator();
    RegisterPlayerDirect3D9(state.deviceChoice.forceD3D9Reference);
    if (state.isBatchMode)
    {
        state.deviceChoice.rendererSetting = kGfxRendererSettingNull;
        RegisterNullGfxDeviceCreator();
    }
    if (!CreateGfxDevice(state.deviceChoice, PrintMessage))
        FatalError("Failed to initialize graphics");
    AttachPlayerDirect3D9Display();

    void* gameWindow = nullptr;
    if (state.isBatchMode)
    {
        state.batchWindow = OpenBatchWindow(logPath);
    }
    else
    {
        RegisterScreenSelectorGtk();
        // No dialog waits where nobody can answer it.
        if (!ShowScreenSelectorDialog(IsDisplayAvailable()))
        {
            ReleaseCursor();
            ReleaseWindowAndDevice(state);
            UnloadMono();
            return 0;
        }
        gameWindow = OpenGameWindow(state);
    }
    MarkStartupPhase("graphics_device");

    if (!PlayerInitEngineGraphics())
        FatalError("Failed to initialize player");
    MarkStartupPhase("global_managers");
    if (!state.isBatchMode)
        SetDirectInputWindow(GetScreenManagerWin().IsFullScreen(), gameWindow);

    PlayerLoadFirstLevel();
    MarkStartupPhase("first_level");

    if (!state.isBatchMode)
        GetScreenManagerWin().SetWindowFocused(true);
    state.isPlayerStarted = true;
    if (state.isBatchMode)
    {
        if (!SetBatchIconVisible(state.batchWindow, true))
            FatalError("User interface error.");
        RunMessageLoop();
        DestroyBatchWindow(state.batchWindow);
        state.batchWindow = nullptr;
    }
    else
    {
        ShowMessageWindow(gameWindow);
        RunMessageLoop();
    }

    ReleaseCursor();
    ReleaseWindowAndDevice(state);
    UnloadMono();
    MarkStartupPhase("shutdown");
    return 0;
}
