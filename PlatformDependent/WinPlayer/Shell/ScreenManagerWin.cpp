/*
 * Carries out mode requests for the game window and reports its client size to the engine. The
 * display modes are made on first need and do the actual switching; this class picks the path by
 * renderer, then runs the hooks, reapplies the cursor and stores the result in the preferences.
 * Pending requests are applied in one place, which also picks up sizes the window manager imposed.
 * A batch-mode window and a game window exclude each other: attaching one clears the other.
 */
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"

#include "PlatformDependent/Win/SdlDisplaySystem.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"
#include "PlatformDependent/WinPlayer/PlayerMessages.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Without a device this is the null renderer, so a mode request touches no device.
int CurrentRenderer()
{
    return IsGfxDeviceCreated() ? GetGfxDevice().rendererType : kGfxRendererNull;
}
} // namespace

ScreenManagerWin::ScreenManagerWin() = default;

// Defined here, where DisplayModes is a complete type. Members are destroyed in reverse order, so
// the modes go before the system they refer to and can still restore the desktop through it.
ScreenManagerWin::~ScreenManagerWin() = default;

void ScreenManagerWin::SetDisplaySystem(DisplaySystem* system)
{
    // The modes hold a reference to the old system, so they go before it is replaced; the next use
    // builds new ones.
    m_Modes.reset();
    m_System = system;
}

DisplayModes& ScreenManagerWin::GetDisplayModes()
{
    if (m_Modes == nullptr)
    {
        if (m_System == nullptr)
        {
            m_OwnSystem = std::make_unique<SdlDisplaySystem>();
            m_System = m_OwnSystem.get();
        }
        // The aspect filter is copied here, so hooks registered after this point do not change it
        // until the modes are built again.
        m_Modes = std::make_unique<DisplayModes>(*m_System, m_Hooks.aspectFilter);
        m_Modes->SetDirect3D9(m_D3D9);
        m_RefreshRate = m_Modes->GetDesktopRefreshRate();
    }
    return *m_Modes;
}

void ScreenManagerWin::SetDirect3D9Display(Direct3D9Display* display)
{
    m_D3D9 = display;
    if (m_Modes != nullptr)
        m_Modes->SetDirect3D9(display);
}

void ScreenManagerWin::Reset()
{
    // Destroying the modes restores the desktop's mode if it was changed. The hooks, the system
    // and the Direct3D 9 display are kept for the next use.
    m_Modes.reset();
    m_Window = nullptr;
    m_GameWindow = nullptr;
    m_Width = 0;
    m_Height = 0;
    m_FullScreen = false;
    m_ModeSetOnce = false;
    ResetCursorState();
    ClearPendingResolution();
    ClearPendingFullscreenToggle();
}

bool ScreenManagerWin::SetWindow(const BatchModeWindow* window)
{
    m_GameWindow = nullptr;
    m_Window = window;
    m_Width = window != nullptr ? window->clientWidth : 0;
    m_Height = window != nullptr ? window->clientHeight : 0;
    m_FullScreen = false;
    return true;
}

bool ScreenManagerWin::SetGameWindow(void* window)
{
    // The context is released while the old window is still attached.
    if (m_Hooks.releaseGLContext && CurrentRenderer() == kGfxRendererOpenGL)
        m_Hooks.releaseGLContext();
    m_Window = nullptr;
    if (window != nullptr)
    {
        m_GameWindow = window;
        GetDisplayModes().AttachWindow(window);
    }
    else
    {
        // The member is tested directly, so that detaching does not create display modes just to
        // drop them.
        if (m_Modes != nullptr)
        {
            m_Modes->RestoreDisplayMode();
            m_Modes->AttachWindow(nullptr);
        }
        m_GameWindow = nullptr;
        m_FullScreen = false;
    }
    return true;
}

void ScreenManagerWin::GetClientSize(int& width, int& height) const
{
    width = m_Width;
    height = m_Height;
    if (m_GameWindow != nullptr && m_Modes != nullptr)
    {
        // A window that is gone has no client area.
        int liveWidth = 0, liveHeight = 0;
        // The live size only tells whether the window still exists. The size reported is the
        // recorded one, which follows the window manager once AdoptWindowManagerSize has run.
        const bool live = m_Modes->GetSystem().GetClientSize(m_GameWindow, liveWidth, liveHeight);
        width = live ? m_Modes->GetClientWidth() : 0;
        height = live ? m_Modes->GetClientHeight() : 0;
    }
}

bool ScreenManagerWin::RequestScreenMode(int width, int height, bool fullScreen, int refreshRate)
{
    const int renderer = CurrentRenderer();
    // The first switch under OpenGL is let through even when toggling is disabled, since it sets
    // up the window and its context.
    if (renderer == kGfxRendererOpenGL && gGraphicsCaps.disableFullscreenToggle && m_ModeSetOnce)
        return false;
    if (gGraphicsCaps.disableFullscreen)
        fullScreen = false;
    // Kept before the switch, so that FinishModeChange can tell whether the state really changed.
    const bool wasFullScreen = m_FullScreen;
    DisplayModes& modes = GetDisplayModes();
    ScreenSurfaceValues surface;

    if (renderer == kGfxRendererD3D9 && m_D3D9 != nullptr)
    {
        // Resources are released first because the switch makes the device anew for each try.
        m_D3D9->ReleaseDeviceResources();
        const QualitySettings* quality = GetQualitySettings();
        const bool verticalSync = quality != nullptr && quality->GetCurrent().syncToVBL;
        const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
        // Width and height are passed by reference: after a fallback they hold the size reached,
        // not the one asked for.
        if (!modes.SwitchD3D9(width, height, fullScreen, refreshRate, verticalSync, antiAliasing, surface))
        {
            PrintConsole("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullScreen ? 1 : 0,
                         refreshRate);
            FatalError("Couldn't switch to requested monitor resolution");
        }
        m_ModeSetOnce = true;
    }
    else if (renderer == kGfxRendererOpenGL)
    {
        if (!modes.SwitchGL(width, height, fullScreen, refreshRate))
        {
            PrintConsole("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullScreen ? 1 : 0,
                         refreshRate);
            FatalError("Couldn't switch to requested monitor resolution");
        }
        m_ModeSetOnce = true;
        // The context is made after the switch, when the client size it needs is known.
        if (m_Hooks.setupGLContext &&
            !m_Hooks.setupGLContext(m_GameWindow, modes.GetClientWidth(), modes.GetClientHeight()))
        {
            PrintConsole("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width, height,
                         fullScreen ? 1 : 0, refreshRate, m_GameWindow != nullptr ? 1 : 0);
            FatalError("Couldn't setup OpenGL for the requested monitor resolution");
        }
    }
    else if (renderer != kGfxRendererNull)
    {
        ErrorString("Unknown graphics device?");
    }
    // Taken from the modes, not from the request: when each full-screen try fails and the windowed
    // one succeeds, this becomes false.
    m_FullScreen = modes.IsFullScreen();
    FinishModeChange(wasFullScreen, surface);

    // The size and state reached are stored, so the next start asks for a mode that worked.
    PlayerPrefsRegistry::SetInt(kScreenWidthPreference, modes.GetClientWidth());
    PlayerPrefsRegistry::SetInt(kScreenHeightPreference, modes.GetClientHeight());
    PlayerPrefsRegistry::SetInt(kScreenFullscreenPreference, m_FullScreen ? 1 : 0);
    return true;
}

void ScreenManagerWin::FinishModeChange(bool wasFullScreen, const ScreenSurfaceValues& surface)
{
    // Input is attached anew only when the state flips; a change of size alone leaves it as it is.
    if (m_FullScreen != wasFullScreen && m_Hooks.setInputWindow)
        m_Hooks.setInputWindow(m_FullScreen, m_GameWindow);
    AfterModeChange(surface);
}

void ScreenManagerWin::AfterModeChange(const ScreenSurfaceValues& surface)
{
    if (m_Hooks.afterModeChange)
        m_Hooks.afterModeChange(GetWidth(), GetHeight(), surface);
    // The cursor's wanted visibility is applied again after the switch.
    ShowCursor(IsCursorRequestedVisible());
}

void ScreenManagerWin::ToggleFullscreen(bool fullScreen)
{
    if (gGraphicsCaps.disableFullscreen)
        fullScreen = false;
    // Asking for the present state does nothing. The refresh rate 0 leaves the choice to the
    // system.
    if (fullScreen != m_FullScreen)
        RequestScreenMode(GetWidth(), GetHeight(), fullScreen, 0);
}

void ScreenManagerWin::ApplyPendingResolution()
{
    if (HasPendingResolution())
    {
        const int width = GetPendingWidth();
        const int height = GetPendingHeight();
        const bool fullScreen = IsPendingFullScreen();
        const int refreshRate = GetPendingRefreshRate();
        // Copied out and cleared before the switch, so that a request queued while it runs is not
        // wiped afterwards. Without a game window the request is dropped, not kept for later.
        ClearPendingResolution();
        if (m_GameWindow != nullptr)
            RequestScreenMode(width, height, fullScreen, refreshRate);
    }
    // -1 means no toggle is pending, 1 asks for full screen and other values for a window. It runs
    // after the resolution request, so it works from the size just set.
    const int toggle = GetPendingFullscreenToggle();
    ClearPendingFullscreenToggle();
    if (toggle != -1 && m_GameWindow != nullptr)
        ToggleFullscreen(toggle == 1);
    AdoptWindowManagerSize();
}

void ScreenManagerWin::AdoptWindowManagerSize()
{
    if (m_GameWindow == nullptr || m_Modes == nullptr || m_FullScreen)
        return;
    int width = 0, height = 0;
    if (!m_Modes->GetSystem().GetClientSize(m_GameWindow, width, height))
        return;
    // An empty size is ignored, and an unchanged one returns here, so the hooks do not run on each
    // call.
    if (width <= 0 || height <= 0 || (width == m_Modes->GetClientWidth() && height == m_Modes->GetClientHeight()))
        return;
    // Recorded before the hooks run, so that they see the new size. The stored preferences are not
    // touched.
    m_Modes->SetClientSize(width, height);
    AfterModeChange();
}

std::vector<ScreenResolution> ScreenManagerWin::GetResolutions(int wantedRefresh)
{
    DisplayModes& modes = GetDisplayModes();
    modes.Enumerate();
    std::vector<ScreenResolution> result;
    const std::vector<DisplayResolution>& list = modes.GetResolutions();
    // The index ties each entry to its refresh rate, so the list's order must be kept.
    for (size_t i = 0; i < list.size(); ++i)
        result.push_back(ScreenResolution{list[i].width, list[i].height,
                                          modes.ChooseRefreshRate(static_cast<int>(i), wantedRefresh)});
    return result;
}

ScreenResolution ScreenManagerWin::GetCurrentResolution()
{
    DisplayModes& modes = GetDisplayModes();
    if (m_FullScreen)
        return ScreenResolution{GetWidth(), GetHeight(), modes.GetDesktopRefreshRate()};
    return ScreenResolution{modes.GetDesktopWidth(), modes.GetDesktopHeight(), modes.GetDesktopRefreshRate()};
}

int ScreenManagerWin::FindClosestResolution(int width, int height, bool fullScreen)
{
    DisplayModes& modes = GetDisplayModes();
    modes.Enumerate();
    // A full-screen query counts as a windowed one where full screen is disabled, matching what a
    // request would do.
    return modes.FindClosestResolution(width, height, fullScreen && !gGraphicsCaps.disableFullscreen);
}

void ScreenManagerWin::SetSystemCursorVisible(bool visible)
{
    // Without a game window nothing is done, and no display system is created for it.
    if (m_GameWindow != nullptr)
        GetDisplayModes().GetSystem().ShowCursor(visible);
}

void ScreenManagerWin::SetSystemCursorLocked(bool locked)
{
    if (m_GameWindow != nullptr)
        GetDisplayModes().GetSystem().ConfineCursor(m_GameWindow, locked);
}

bool ScreenManagerWin::IsWindowUnderCursor() const
{
    // The system is null until the display modes are first used, unless one was given.
    return m_GameWindow != nullptr && m_System != nullptr && m_System->IsMouseOver(m_GameWindow);
}

void ScreenManagerWin::LoseFocus()
{
    SetWindowFocused(false);
    LockCursor(false);
}

ScreenManagerWin& GetScreenManagerWin()
{
    static ScreenManagerWin screen;
    // A static initializer runs once, so later calls do not register the screen again.
    static const bool registered = (SetScreenManager(&screen), true);
    (void)registered;
    return screen;
}

SavedScreenMode ReadSavedScreenMode()
{
    SavedScreenMode mode;
    // With nothing stored the result is 640x480 in full screen.
    mode.fullScreen = PlayerPrefsRegistry::GetInt(kScreenFullscreenPreference, 1) != 0;
    mode.height = PlayerPrefsRegistry::GetInt(kScreenHeightPreference, 480);
    mode.width = PlayerPrefsRegistry::GetInt(kScreenWidthPreference, 640);
    return mode;
}

bool ApplySavedScreenResolution(ScreenManagerWin& screen)
{
    // The quality level comes first because a Direct3D 9 switch reads its vertical sync and
    // anti-aliasing.
    if (QualitySettings* quality = GetQualitySettings())
        quality->LoadQualityLevelFromPrefs();
    const SavedScreenMode mode = ReadSavedScreenMode();
    const bool switched = screen.RequestScreenMode(mode.width, mode.height, mode.fullScreen, 0);
    screen.ShowCursor(true);
    return switched;
}
