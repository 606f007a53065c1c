#pragma once
// The player's start with a game window on a data folder, as the player's own start does
// it, on the OpenGL device or on the Direct3D 9 device over the stand-in's reference
// rasteriser, for the benchmarks that time or record real frames of the demo.

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "PlatformDependent/WinPlayer/Player/PlayerDirect3D9Display.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMain.h"
#include "PlatformDependent/WinPlayer/Player/PlayerScreenGraphics.h"
#include "PlatformDependent/WinPlayer/Player/PlayerWindowProc.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "PlatformDependent/WinPlayer/WindowClass.h"
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/PlayerLoop/PlayerInitEngine.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Mono/LoadMono.h"
#include "Runtime/Network/enet/ENetNetworkPeer.h"

#include <string>

struct DemoPlayerStart
{
    bool direct3D9 = false;
    std::string dataFolder;
    int width = 320;
    int height = 240;
    int qualityLevel = 0;
    // Device creators registered over the player's own ones; null keeps the player's.
    GfxDeviceCreator openGLCreator = nullptr;
    GfxDeviceCreator direct3D9ReferenceCreator = nullptr;
};

// False when any step fails.
inline bool StartDemoPlayer(const DemoPlayerStart& start, int argc, char** argv)
{
    PlayerShellState& state = GetPlayerShellState();
    SetMessageBoxesAllowed(false);
    const std::string runtime = start.dataFolder + "/" + kMonoRuntimeFolderName + "/" + kMonoRuntimeLibraryName;
    if (!LoadMono(start.dataFolder, start.dataFolder, runtime, nullptr, argc, argv, PrintMessage))
        return false;
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    RegisterENetNetworkPeer();
    if (!PlayerInitEngineNoGraphics(start.dataFolder) || GetQualitySettings() == nullptr)
        return false;
    GetQualitySettings()->SetQualityLevel(start.qualityLevel, false);

    SetMasterContextClassName("QuarnMasterCtxClass");
    RegisterSdlGLWindowSystem();
    // The player's registrations (program factories, the stand-in's library, the display),
    // then the caller's devices in place of the plain ones.
    RegisterGfxDeviceGLCreator();
    RegisterPlayerDirect3D9(start.direct3D9);
    if (start.openGLCreator != nullptr)
        RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, start.openGLCreator);
    if (start.direct3D9ReferenceCreator != nullptr)
        RegisterGfxDeviceCreator(kGfxDeviceKindD3D9Reference, start.direct3D9ReferenceCreator);
    if (start.direct3D9)
        state.deviceChoice.forceD3D9Reference = true;
    else
        state.deviceChoice.rendererSetting = kGfxRendererSettingOpenGL;
    if (!CreateGfxDevice(state.deviceChoice, PrintMessage))
        return false;
    AttachPlayerDirect3D9Display();

    RegisterWindowClass(kPlayerWindowClassName, PlayerWindowProc,
                        kClassStyleHorizontalRedraw | kClassStyleVerticalRedraw | kClassStyleDoubleClicks |
                            kClassStyleOwnDeviceContext);
    // Under Direct3D 9 the window shows frames through its own surface, without OpenGL.
    if (!start.direct3D9)
        SetGLWindowAttributes(true, 0, 0);
    void* window = CreateMessageWindow("", start.width, start.height, PlayerWindowProc, !start.direct3D9);
    if (window == nullptr)
        return false;
    state.mainWindow = window;
    ScreenManagerWin& screen = GetScreenManagerWin();
    screen.SetGraphicsHooks(MakePlayerScreenGraphicsHooks());
    if (!screen.SetGameWindow(window))
        return false;
    if (!IsDirectInputInitialized())
        InitializeDirectInput(window);
    if (!screen.RequestScreenMode(start.width, start.height, false, 0))
        return false;
    if (!PlayerInitEngineGraphics())
        return false;
    // Again, in case the managers' load put the stored level back.
    GetQualitySettings()->SetQualityLevel(start.qualityLevel, false);
    PlayerLoadFirstLevel();
    screen.SetWindowFocused(true);
    state.isPlayerStarted = true;
    ShowMessageWindow(window);
    return GetTimeManager() != nullptr;
}
