#pragma once
// The screen of the player's window: the batch-mode window, whose size is fixed, or the
// game window, whose mode this screen switches: windowed or full screen at a listed
// resolution, falling back to lower ones, restoring the desktop's mode when leaving full
// screen and at exit, keeping the cursor's visibility and lock, and storing the last mode
// in the player preferences. The graphics device's part of a switch comes through hooks
// the shell registers.

#include "PlatformDependent/WinPlayer/Shell/Direct3D9Display.h"
#include "Runtime/Misc/Loading/ScreenManager.h"

#include <functional>
#include <memory>
#include <vector>

struct BatchModeWindow;

// The preferences that hold the last screen mode.
inline constexpr const char* kScreenWidthPreference = "Screenmanager Resolution Width";
inline constexpr const char* kScreenHeightPreference = "Screenmanager Resolution Height";
inline constexpr const char* kScreenFullscreenPreference = "Screenmanager Is Fullscreen mode";
class DisplayModes;
class DisplaySystem;

// What a mode switch asks of the graphics device and input; each may be empty.
struct ScreenGraphicsHooks
{
    // The OpenGL device only: frees render textures, releases the current context,
    // activates the master and makes the window's context for the client size with the
    // quality level's anti-aliasing, then reloads textures and shaders. False when no
    // context could be made.
    std::function<bool(void* window, int width, int height)> setupGLContext;
    // Releases the OpenGL device's current context (before a window is attached or
    // detached).
    std::function<void()> releaseGLContext;
    // After every switch: the device forgets its cached state, the render manager's
    // window rectangle and the device statistics' screen take the client size, the
    // latter with the surface values the switch reported.
    std::function<void(int width, int height, const ScreenSurfaceValues& surface)> afterModeChange;
    // The full-screen state changed: the input devices take the window anew.
    std::function<void(bool fullScreen, void* window)> setInputWindow;
    // Whether the player settings let the resolution list offer that size.
    std::function<bool(int width, int height)> aspectFilter;
};

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin();
    ~ScreenManagerWin() override;

    // Attaches the window whose client area the screen reports; null detaches it. The
    // batch-mode window has no display mode to change. Always true.
    bool SetWindow(const BatchModeWindow* window);
    const BatchModeWindow* GetWindow() const { return m_Window; }
    // Attaches the game window (a window of the SDL message source) in place of any other,
    // its client size read from it; the graphics context comes with the next mode
    // request. Null detaches it and restores the desktop's mode. Always true.
    bool SetGameWindow(void* window);
    void* GetGameWindow() const { return m_GameWindow; }

    // Switches now. False only when the device refuses a second switch; every other
    // failure ends the player.
    bool RequestScreenMode(int width, int height, bool fullScreen, int refreshRate);
    // The current client size in that state, when it differs from the present one.
    void ToggleFullscreen(bool fullScreen);
    void ApplyPendingResolution() override;

    // The listed resolutions, each with the refresh rate chosen for it.
    std::vector<ScreenResolution> GetResolutions(int wantedRefresh);
    // The listed resolutions with the refresh rates chosen by default (scripts' list).
    std::vector<ScreenResolution> GetResolutions() override { return GetResolutions(0); }
    // In full screen the client size, in a window the desktop's; the desktop's refresh.
    ScreenResolution GetCurrentResolution() override;
    // The index of the listed resolution closest to that size (-1 for none).
    int FindClosestResolution(int width, int height, bool fullScreen);

    // Clears the focused mark and releases the cursor.
    void LoseFocus();

    void SetGraphicsHooks(ScreenGraphicsHooks hooks) { m_Hooks = std::move(hooks); }
    // The Direct3D 9 device's display, when that device exists (before the first use; the
    // screen does not own it). Mode switches under the Direct3D 9 device go through it.
    void SetDirect3D9Display(Direct3D9Display* display);
    // The system the display modes come from: SDL's unless a test gives another (before
    // the first use; the screen does not own it).
    void SetDisplaySystem(DisplaySystem* system);
    DisplayModes& GetDisplayModes();
    // Forgets the display modes (restoring the desktop's mode) and the attached windows.
    void Reset();

protected:
    void GetClientSize(int& width, int& height) const override;
    void SetSystemCursorVisible(bool visible) override;
    void SetSystemCursorLocked(bool locked) override;
    bool IsWindowUnderCursor() const override;

private:
    // The device's part of a switch and the steps every switch ends with.
    void FinishModeChange(bool wasFullScreen, const ScreenSurfaceValues& surface);
    void AfterModeChange(const ScreenSurfaceValues& surface = ScreenSurfaceValues());
    // A size a window manager imposed on the fixed-size window becomes the client size.
    void AdoptWindowManagerSize();

    const BatchModeWindow* m_Window = nullptr;
    void* m_GameWindow = nullptr;
    ScreenGraphicsHooks m_Hooks;
    DisplaySystem* m_System = nullptr;
    std::unique_ptr<DisplaySystem> m_OwnSystem;
    Direct3D9Display* m_D3D9 = nullptr;
    std::unique_ptr<DisplayModes> m_Modes;
    bool m_ModeSetOnce = false;
};

// The shell's one screen, created and registered as the engine's screen on first use.
ScreenManagerWin& GetScreenManagerWin();

// The last mode as the preferences hold it: full screen (default 1), height (480) and
// width (640).
struct SavedScreenMode
{
    int width = 640;
    int height = 480;
    bool fullScreen = true;
};
SavedScreenMode ReadSavedScreenMode();
// The stored quality level applied again, then the stored mode requested with the
// system's refresh rate and the cursor shown; the request's result.
bool ApplySavedScreenResolution(ScreenManagerWin& screen);
