#pragma once
// What a Direct3D 9 device offers the screen: the modes of adapter 0 by back-buffer
// format, the adapter's current mode, releasing the device's resources before a mode
// switch, and making (or resetting) the device for the window in a mode. The player
// registers its display with the screen when the Direct3D 9 device was made, and the
// screen's Direct3D 9 switch runs only then.

#include "PlatformDependent/Win/DisplaySystem.h"

#include <vector>

// Direct3D's back-buffer format codes the resolution list asks the adapter for.
enum D3D9BackBufferFormat
{
    kD3D9FormatR5G6B5 = 23,
    kD3D9FormatX8R8G8B8 = 22,
    kD3D9FormatX1R5G5B5 = 24,
    kD3D9FormatA2R10G10B10 = 35,
};

// What the screen surface takes per pixel (colour, front buffer, depth, in bytes) and its
// anti-aliasing samples, as a mode switch reports them to the device statistics.
struct ScreenSurfaceValues
{
    int colorBytes = 4;
    int frontBytes = 4;
    int depthBytes = 4;
    int samples = 0;
};

class Direct3D9Display
{
public:
    virtual ~Direct3D9Display() = default;

    // The adapter's modes in that back-buffer format (bits per pixel left 0).
    virtual std::vector<SystemDisplayMode> ListAdapterModes(int format) = 0;
    // The adapter's current mode: the desktop's.
    virtual SystemDisplayMode GetAdapterMode() = 0;
    // Frees the device's resources and every render texture's surfaces.
    virtual void ReleaseDeviceResources() = 0;
    // Makes or resets the device for the window; fills the surface values on success.
    virtual bool InitializeDevice(void* window, int width, int height, int refreshRate, bool fullScreen,
                                  bool verticalSync, int antiAliasing, ScreenSurfaceValues& surface) = 0;
};
