#pragma once
// The screen's view of the Direct3D 9 device: adapter 0's modes and desktop, releasing the
// device's resources and the render textures' surfaces before a mode switch, and making or
// resetting the device for the game window. The stand-in's player adapter takes its modes
// and desktop from the display each time the screen asks for them: the Direct3D object is
// made with the device, before the video starts.

#include "PlatformDependent/WinPlayer/Shell/Direct3D9Display.h"

class DisplaySystem;

class PlayerDirect3D9Display final : public Direct3D9Display
{
public:
    // The display the stand-in's adapter 0 follows; null leaves the adapter as it was made
    // (a profile a test chose, or another Direct3D 9).
    void FollowDisplay(DisplaySystem* display) { m_Display = display; }

    std::vector<SystemDisplayMode> ListAdapterModes(int format) override;
    SystemDisplayMode GetAdapterMode() override;
    void ReleaseDeviceResources() override;
    bool InitializeDevice(void* window, int width, int height, int refreshRate, bool fullScreen, bool verticalSync,
                          int antiAliasing, ScreenSurfaceValues& surface) override;

private:
    void RefreshAdapter();

    DisplaySystem* m_Display = nullptr;
};

// Offers the stand-in "d3d9.dll" when the command line asks for the reference device, and
// registers the Direct3D 9 device's factories with the device choice.
void RegisterPlayerDirect3D9(bool forceReference);
// When the device made is the Direct3D 9 one: the screen switches modes through it and a
// lost device releases the render textures. Nothing for other devices.
void AttachPlayerDirect3D9Display();
