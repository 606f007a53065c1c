#pragma once
// The Direct3D 9 objects of the process: the library, the Direct3D object, the working
// combinations of display, back-buffer, depth and multisample formats, the device made
// for the game window with its back-buffer and depth surfaces, and the lost state. One
// context per process, main thread only.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <vector>

// One combination of formats that works together.
struct D3D9DeviceCombo
{
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    // In order of preference.
    std::vector<D3DFORMAT> depthFormats;
    // Ascending, with the quality-level count of each.
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
    std::vector<DWORD> multiSampleQualities;
    bool intervalImmediate = false;
    bool intervalOne = false;
};

struct D3D9DeviceCombos
{
    std::vector<D3D9DeviceCombo> combos;
    D3DFORMAT defaultAdapterFormat = D3DFMT_X8R8G8B8;
};

// What the screen surface takes per pixel and its multisample count, for the device
// statistics; preset to 4, 4, 4 and 0 and filled even when a creation fails later.
struct D3D9SurfaceValues
{
    int colorBytes = 4;
    int displayBytes = 4;
    int depthBytes = 4;
    int samples = 0;
};

// Loads "d3d9.dll", makes the Direct3D object and enumerates the combinations. The device
// type is D3DDEVTYPE_REF for the reference rasterizer, else D3DDEVTYPE_HAL.
bool InitializeD3D9(D3DDEVTYPE deviceType);
// Frees the combinations, releases the Direct3D object and unloads the library.
void ShutdownD3D9();

// Makes the device for the window, or resets it to the new mode.
bool InitializeD3D9Device(void* window, int width, int height, int refreshRate, bool fullScreen, bool verticalSync,
                          int antiAliasing, D3D9SurfaceValues& outSurface);
// Resets with the last parameters; true when the device works again.
bool ResetD3D9Device();
// Releases the surfaces and the device.
void ReleaseD3D9Device();
void AcquireD3D9BackBufferSurfaces();
// Binds the back buffer and its depth surface as the render target.
void RestoreD3D9BackBufferTarget();

IDirect3D9* GetD3D9Object();
IDirect3DDevice9* GetD3DDevice();
D3DFORMAT GetD3D9DefaultAdapterFormat();
D3DDEVTYPE GetD3D9DeviceType();
bool IsD3D9DeviceLost();
void SetD3D9DeviceLost(bool lost);
bool IsD3D9InScene();
void SetD3D9InScene(bool inScene);
bool IsD3D9MixedVertexProcessing();
bool IsD3D9Windowed();
// Height of the current render target; the cameras flip viewports with it.
int GetD3D9BackBufferHeight();
void SetD3D9BackBufferHeight(int height);
D3DFORMAT GetD3D9CurrentDepthFormat();
void SetD3D9CurrentDepthFormat(D3DFORMAT format);
bool GetD3D9HasDepthSurface();
void SetD3D9HasDepthSurface(bool has);
const D3D9DeviceCombos& GetD3D9DeviceCombos();
const D3DPRESENT_PARAMETERS& GetD3D9PresentParameters();

// The working combinations of adapter 0 for the device type; false when there are none
// or the adapter's capabilities cannot be read.
bool EnumerateD3D9DeviceCombos(IDirect3D9& d3d, D3DDEVTYPE deviceType, D3D9DeviceCombos& outCombos);
// Fills the back-buffer, depth, interval and multisample fields of the parameters from
// the best combination for the request; the multisample request is first fitted into
// the video memory.
void FindBestD3D9DeviceCombo(const D3D9DeviceCombos& combos, int width, int height, D3DFORMAT desktopFormat,
                             bool windowed, bool verticalSync, int antiAliasing, D3DPRESENT_PARAMETERS& parameters);
