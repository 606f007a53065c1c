#pragma once
// The display modes of the player's screen: the resolutions the first display offers
// (filtered and sorted once per run), the desktop's mode, the box around all displays, the
// window's client size and full-screen state; choosing the listed resolution closest to a
// wanted size and a refresh rate for it, switching to full screen and back, and shaping
// and placing the game window for a mode. The system side is a DisplaySystem.

#include "PlatformDependent/Win/DisplaySystem.h"
#include "PlatformDependent/WinPlayer/Shell/Direct3D9Display.h"

#include <functional>
#include <vector>

struct DisplayRefresh
{
    int refreshRate = 0;
    int bitsPerPixel = 0;
};

struct DisplayResolution
{
    int width = 0;
    int height = 0;
    std::vector<DisplayRefresh> refreshRates;
};

class DisplayModes
{
public:
    // Whether the resolution list may offer a size (the player settings' aspect ratios);
    // without one every size may.
    typedef std::function<bool(int width, int height)> AspectFilter;

    // Reads the desktop and the virtual screen now. The system outlives the record.
    DisplayModes(DisplaySystem& system, AspectFilter aspectFilter);
    // Restores the desktop's mode when the player changed it.
    ~DisplayModes();

    // With a Direct3D 9 display the resolution list and the desktop's mode come from its
    // adapter (set before the first enumeration; the display outlives the record).
    void SetDirect3D9(Direct3D9Display* display) { m_D3D9 = display; }

    // Builds the resolution list, once per run; every listing or switch calls it first.
    void Enumerate();
    // The index of the entry of that size, appending one when the aspect filter allows;
    // -1 when it does not.
    int FindOrAddResolution(int width, int height);

    // -1 when the list is empty.
    int FindClosestResolution(int width, int height, bool fullScreen) const;
    // 0 for the system's default.
    int ChooseRefreshRate(int index, int wanted) const;
    bool SetFullscreenMode(int index, int bitsPerPixel, int wantedRefresh);
    void RestoreDisplayMode();
    void SetWindowForMode(bool fullScreen, int width, int height, bool shrink);
    void AttachWindow(void* window);

    // The OpenGL mode switch: full screen walks down the list from the closest resolution
    // while switches fail, then once more for a windowed set-up; on success width and
    // height hold the size that was set. False when every switch failed.
    bool SwitchGL(int& width, int& height, bool fullScreen, int refreshRate);
    // The Direct3D 9 mode switch: the device is made for each try, full screen walking
    // down the list from the closest resolution and then once in a window at the wanted
    // size (shrunk to fit the virtual screen). On success width and height hold the
    // client size and the surface the device reports. False when the device could not be
    // made even in a window.
    bool SwitchD3D9(int& width, int& height, bool fullScreen, int refreshRate, bool verticalSync, int antiAliasing,
                    ScreenSurfaceValues& surface);

    void* GetWindow() const { return m_Window; }
    const std::vector<DisplayResolution>& GetResolutions() const { return m_Resolutions; }
    int GetDesktopWidth() const { return m_DesktopWidth; }
    int GetDesktopHeight() const { return m_DesktopHeight; }
    int GetDesktopRefreshRate() const { return m_DesktopRefreshRate; }
    const ScreenRect& GetVirtualScreen() const { return m_VirtualScreen; }
    int GetClientWidth() const { return m_ClientWidth; }
    int GetClientHeight() const { return m_ClientHeight; }
    // A size the window manager gave the window, kept as the client size.
    void SetClientSize(int width, int height);
    bool IsFullScreen() const { return m_FullScreen; }
    bool IsModeChanged() const { return m_ModeChanged; }
    DisplaySystem& GetSystem() { return m_System; }

private:
    void ReadDesktop();
    void EnumerateAdapter();
    // Each dimension not below the virtual screen's becomes 0.95 of it.
    void ShrinkToVirtualScreen(int& width, int& height) const;

    DisplaySystem& m_System;
    AspectFilter m_AspectFilter;
    Direct3D9Display* m_D3D9 = nullptr;
    void* m_Window = nullptr;
    std::vector<DisplayResolution> m_Resolutions;
    bool m_Enumerated = false;
    int m_DesktopWidth = 0;
    int m_DesktopHeight = 0;
    int m_DesktopRefreshRate = 0;
    ScreenRect m_VirtualScreen;
    int m_ClientWidth = 0;
    int m_ClientHeight = 0;
    bool m_FullScreen = false;
    bool m_ModeChanged = false;
};

// Landscape before portrait, then by width, then by height.
bool ResolutionSortsBefore(const DisplayResolution& a, const DisplayResolution& b);
