/*
 * Owns the process's one Direct3D 9 library, object and device, all held in a single file-level
 * state. InitializeD3D9 loads the library and lists the format combinations the adapter accepts;
 * InitializeD3D9Device then scores that list to fill the present parameters and creates the
 * device, or resets the one that exists. ResetD3D9Device repeats a reset from the stored
 * parameters after a loss. Back buffer and depth references are dropped before every reset and
 * fetched again afterwards. Teardown runs in reverse: ReleaseD3D9Device, then ShutdownD3D9. The
 * small accessors at the end let other code read and adjust the shared state.
 */
#include "Runtime/GfxDevice/d3d/D3D9Context.h"

#include "PlatformDependent/Win/ModuleLoader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
typedef IDirect3D9* (*Direct3DCreate9Function)(UINT sdkVersion);

// The owned pointers depend on each other: the surfaces belong to the device, the device to the
// Direct3D object, and the code of all of them lives in the library. They must be released in that
// order.
struct D3D9ContextState
{
    HMODULE library = nullptr;
    IDirect3D9* d3d = nullptr;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    // The parameters as requested. Reset and CreateDevice get a copy, because Direct3D may write
    // into the structure it is given.
    D3DPRESENT_PARAMETERS parameters = {};
    void* window = nullptr;
    // Last adapter mode read while windowed, so it stays the desktop's mode during full screen.
    D3DDISPLAYMODE desktopMode = {};
    bool windowed = true;
    bool hasDepthSurface = true;
    // Height and depth format of the target in use now. Setters may change them for another
    // target; RestoreD3D9BackBufferTarget copies the stored pair back.
    D3DFORMAT currentDepthFormat = D3DFMT_D16;
    bool inScene = false;
    bool mixedVertexProcessing = false;
    bool lost = false;
    int backBufferHeight = 0;
    // The stored target's height and depth format, restored with the back buffer.
    int storedBackBufferHeight = 0;
    D3DFORMAT storedDepthFormat = D3DFMT_D16;
    D3D9DeviceCombos combos;
};

D3D9ContextState gContext;

// Order matters: the first format here that yields a usable mode becomes the default adapter
// format.
constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
// Order breaks ties: of equally scored combinations, FindBestD3D9DeviceCombo keeps the earlier
// one.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
// In order of preference: the first format that passes the checks is at the front of a
// combination's list, and the front is what gets used.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4,
                                       D3DFMT_D16,   D3DFMT_D15S1, D3DFMT_D32};

// The range test relies on the consecutive values of the D3DFORMAT enumeration from R8G8B8 to
// A4R4G4B4; the formats numbered outside that run are named one by one.
bool IsModeFormat(D3DFORMAT format)
{
    return (format >= D3DFMT_R8G8B8 && format <= D3DFMT_A4R4G4B4) || format == D3DFMT_X4R4G4B4 ||
           format == D3DFMT_A2B10G10R10 || format == D3DFMT_A2R10G10B10;
}

// Maps a display format to the back buffer format with the same colour bits plus alpha. A format
// without such a partner maps to itself, so R5G6B5 on an R5G6B5 adapter still counts as a match in
// the scoring.
D3DFORMAT AlphaFormOf(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_X8R8G8B8:
            return D3DFMT_A8R8G8B8;
        case D3DFMT_X4R4G4B4:
            return D3DFMT_A4R4G4B4;
        case D3DFMT_X1R5G5B5:
            return D3DFMT_A1R5G5B5;
        default:
            return format;
    }
}

bool HasAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_A8R3G3B2 || format == D3DFMT_A2B10G10R10 || format == D3DFMT_A2R10G10B10;
}

// IDirect3DDevice9::Reset fails while references to these surfaces are outstanding, so this comes
// before each reset. Clearing the pointers makes a second call harmless.
void ReleaseSurfaces()
{
    if (gContext.backBuffer != nullptr)
        gContext.backBuffer->Release();
    if (gContext.depthSurface != nullptr)
        gContext.depthSurface->Release();
    gContext.backBuffer = nullptr;
    gContext.depthSurface = nullptr;
}

void UnloadLibrary()
{
    if (gContext.library != nullptr)
        FreeLibrary(gContext.library);
    gContext.library = nullptr;
}

std::string FormatResetFailure(HRESULT hr)
{
    char text[128];
    std::snprintf(text, sizeof(text), "D3D device reset failed [%s]", GetD3D9ErrorString(hr));
    return text;
}
} // namespace

// Works in two passes: first the distinct display formats of adapter 0, then each of them against
// every back buffer format, full screen and windowed. False means that the caps could not be read
// or no combination passed; the list is then empty, though the default format may already be set.
bool EnumerateD3D9DeviceCombos(IDirect3D9& d3d, D3DDEVTYPE deviceType, D3D9DeviceCombos& outCombos)
{
    outCombos = D3D9DeviceCombos();
    std::vector<D3DFORMAT> adapterFormats;
    bool defaultChosen = false;
    for (D3DFORMAT candidate : kAdapterFormats)
    {
        const UINT modeCount = d3d.GetAdapterModeCount(0, candidate);
        bool yielded = false;
        for (UINT i = 0; i < modeCount; ++i)
        {
            D3DDISPLAYMODE mode = {};
            if (FAILED(d3d.EnumAdapterModes(0, candidate, i, &mode)))
                continue;
            // Small modes do not count: a format offered only below 512x384 adds no adapter format
            // and cannot become the default.
            if (mode.Width < 512 || mode.Height < 384 || !IsModeFormat(mode.Format))
                continue;
            yielded = true;
            bool listed = false;
            // The same format comes back for many resolutions and refresh rates, so it is listed
            // once to avoid duplicate combinations.
            for (D3DFORMAT format : adapterFormats)
                listed = listed || format == mode.Format;
            if (!listed)
                adapterFormats.push_back(mode.Format);
        }
        if (yielded && !defaultChosen)
        {
            outCombos.defaultAdapterFormat = candidate;
            defaultChosen = true;
        }
    }

    D3DCAPS9 caps = {};
    if (FAILED(d3d.GetDeviceCaps(0, deviceType, &caps)))
        return false;
    for (D3DFORMAT adapterFormat : adapterFormats)
    {
        for (D3DFORMAT backBufferFormat : kBackBufferFormats)
        {
            for (BOOL windowed : {0, 1})
            {
                if (FAILED(d3d.CheckDeviceType(0, deviceType, adapterFormat, backBufferFormat, windowed)))
                    continue;
                D3D9DeviceCombo combo;
                combo.adapterFormat = adapterFormat;
                combo.backBufferFormat = backBufferFormat;
                combo.windowed = windowed != 0;
                for (D3DFORMAT depth : kDepthFormats)
                {
                    // A depth format needs both answers: that it can be a depth surface under this
                    // adapter format, and that it may be paired with this back buffer format.
                    if (SUCCEEDED(d3d.CheckDeviceFormat(0, deviceType, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                        D3DRTYPE_SURFACE, depth)) &&
                        SUCCEEDED(d3d.CheckDepthStencilMatch(0, deviceType, adapterFormat, backBufferFormat, depth)))
                        combo.depthFormats.push_back(depth);
                }
                // Dropping combinations without a depth format, and below those without a
                // multisample type, is what lets FindBestD3D9DeviceCombo call front() on both
                // lists unchecked.
                if (combo.depthFormats.empty())
                    continue;
                for (D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type)
                {
                    DWORD qualities = 0;
                    if (SUCCEEDED(
                            d3d.CheckDeviceMultiSampleType(0, deviceType, backBufferFormat, windowed, type, &qualities)))
                    {
                        // The two lists run in parallel, one quality count for each type, and the
                        // types are in ascending order, which the choice of sample count relies
                        // on.
                        combo.multiSampleTypes.push_back(type);
                        combo.multiSampleQualities.push_back(qualities);
                    }
                }
                if (combo.multiSampleTypes.empty())
                    continue;
                combo.intervalImmediate = (caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE) != 0;
                combo.intervalOne = (caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) != 0;
                outCombos.combos.push_back(std::move(combo));
            }
        }
    }
    return !outCombos.combos.empty();
}

// Fills only the formats, multisampling and presentation interval; size, window and swap effect
// remain the caller's. An antiAliasing request is a ceiling that is first cut down to what video
// memory allows.
void FindBestD3D9DeviceCombo(const D3D9DeviceCombos& combos, int width, int height, D3DFORMAT desktopFormat,
                             bool windowed, bool verticalSync, int antiAliasing, D3DPRESENT_PARAMETERS& parameters)
{
    const D3D9DeviceCombo* best = nullptr;
    int bestScore = -1;
    for (const D3D9DeviceCombo& combo : combos.combos)
    {
        // A window shares the desktop's display mode, so its adapter format has to be the
        // desktop's. Full screen may switch format and merely prefers the desktop's through the
        // score.
        if (windowed && (!combo.windowed || combo.adapterFormat != desktopFormat))
            continue;
        if (!windowed && combo.windowed)
            continue;
        // One point each for matching the adapter's alpha form, for the desktop format and for
        // having alpha. On an X8R8G8B8 desktop and adapter, A8R8G8B8 scores 3, A2R10G10B10 scores
        // 2 and X8R8G8B8 scores 1.
        int score = 0;
        score += combo.backBufferFormat == AlphaFormOf(combo.adapterFormat) ? 1 : 0;
        score += combo.adapterFormat == desktopFormat ? 1 : 0;
        score += HasAlpha(combo.backBufferFormat) ? 1 : 0;
        // Strictly greater, so the first of equal scores stays; starting from -1 lets even a score
        // of 0 be chosen.
        if (score > bestScore)
        {
            best = &combo;
            bestScore = score;
        }
    }
    // With no candidate, for example a windowed request on a desktop format that was not
    // enumerated, plain defaults are used and device creation decides whether they work.
    if (best == nullptr)
    {
        parameters.BackBufferFormat = desktopFormat;
        parameters.AutoDepthStencilFormat = D3DFMT_D16;
        parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
        parameters.MultiSampleQuality = 0;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        return;
    }
    parameters.BackBufferFormat = best->backBufferFormat;
    parameters.AutoDepthStencilFormat = best->depthFormats.front();
    if (verticalSync && best->intervalOne)
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    else if (!verticalSync && best->intervalImmediate)
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    const int samples = FitMultisampleToVideoMemory(
        width, height, GetD3DFormatBitDepth(best->backBufferFormat) / 8, GetD3DFormatBitDepth(desktopFormat) / 8,
        GetD3DFormatBitDepth(best->depthFormats.front()) / 8, antiAliasing);
    D3DMULTISAMPLE_TYPE type = best->multiSampleTypes.front();
    if (samples > 1)
    {
        // The types ascend, so the last one that fits is the largest. With 0, 2 and 4 supported, a
        // limit of 3 ends at 2 and a limit of 4 ends at 4.
        for (D3DMULTISAMPLE_TYPE supported : best->multiSampleTypes)
        {
            if (static_cast<int>(supported) <= samples)
                type = supported;
        }
    }
    parameters.MultiSampleType = type;
    parameters.MultiSampleQuality = 0;
}

// Needed before InitializeD3D9Device, which refuses to run without the Direct3D object. The
// library is loaded at run time, so a machine without it gets a console message and false.
bool InitializeD3D9(D3DDEVTYPE deviceType)
{
    gContext.deviceType = deviceType;
    gContext.library = LoadLibraryA("d3d9.dll");
    if (gContext.library == nullptr)
    {
        PrintConsole("d3d: no D3D9 installed\n");
        return false;
    }
    Direct3DCreate9Function create =
        reinterpret_cast<Direct3DCreate9Function>(GetProcAddress(gContext.library, "Direct3DCreate9"));
    if (create == nullptr)
    {
        PrintConsole("d3d: Direct3DCreate9 not found\n");
        UnloadLibrary();
        return false;
    }
    gContext.d3d = create(D3D_SDK_VERSION);
    if (gContext.d3d == nullptr)
    {
        PrintConsole("d3d: no 9.0c available\n");
        UnloadLibrary();
        return false;
    }
    // Probes whether the device type can draw in a window at the current display format, before
    // the longer enumeration.
    D3DDISPLAYMODE mode = {};
    const char* failure = nullptr;
    if (FAILED(gContext.d3d->GetAdapterDisplayMode(0, &mode)))
        failure = "d3d: failed to get adapter mode\n";
    else if (FAILED(gContext.d3d->CheckDeviceType(0, deviceType, mode.Format, mode.Format, 1)))
        failure = "d3d: no support for this device type (accelerated/ref)\n";
    if (failure != nullptr)
    {
        PrintConsole("%s", failure);
        // The object goes before the library, since its Release runs code inside that library.
        gContext.d3d->Release();
        gContext.d3d = nullptr;
        UnloadLibrary();
        return false;
    }
    if (!EnumerateD3D9DeviceCombos(*gContext.d3d, deviceType, gContext.combos))
    {
        PrintConsole("d3d: no video modes available\n");
        return false;
    }
    return true;
}

// Does not touch the device, so ReleaseD3D9Device has to come first: unloading the library would
// take away the code behind a live device.
void ShutdownD3D9()
{
    gContext.combos = D3D9DeviceCombos();
    if (gContext.d3d != nullptr)
        gContext.d3d->Release();
    gContext.d3d = nullptr;
    UnloadLibrary();
}

// Serves both first creation and later mode changes; an existing device is reset, not replaced.
// True can also mean that the device was lost during the reset: the new parameters are then
// stored, no surfaces are held, and ResetD3D9Device finishes the change.
bool InitializeD3D9Device(void* window, int width, int height, int refreshRate, bool fullScreen, bool verticalSync,
                          int antiAliasing, D3D9SurfaceValues& outSurface)
{
    outSurface = D3D9SurfaceValues();
    if (gContext.d3d == nullptr)
        return false;
    // Tests the state before this call. In full screen the adapter reports the mode the device
    // set, so the earlier desktop mode is kept.
    if (gContext.windowed)
    {
        HRESULT hr = gContext.d3d->GetAdapterDisplayMode(0, &gContext.desktopMode);
        if (FAILED(hr))
        {
            PrintConsole("d3d initialize: failed to get adapter display mode [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
    }

    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = fullScreen ? 0 : 1;
    parameters.EnableAutoDepthStencil = 1;
    // Direct3D requires a refresh rate of 0 for windowed devices.
    parameters.FullScreen_RefreshRateInHz = fullScreen ? static_cast<UINT>(refreshRate) : 0;
    gContext.hasDepthSurface = true;
    if (fullScreen && gGraphicsCaps.noFullscreenAntialiasing)
        antiAliasing = 1;
    FindBestD3D9DeviceCombo(gContext.combos, width, height, gContext.desktopMode.Format, !fullScreen, verticalSync,
                            antiAliasing, parameters);
    outSurface.colorBytes = GetD3DFormatBitDepth(parameters.BackBufferFormat) / 8;
    outSurface.displayBytes = GetD3DFormatBitDepth(gContext.desktopMode.Format) / 8;
    outSurface.depthBytes = GetD3DFormatBitDepth(parameters.AutoDepthStencilFormat) / 8;
    // For a maskable type the enumeration value is the sample count itself, so 4 samples reads as
    // 4 and no multisampling as 0.
    outSurface.samples = parameters.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE
                             ? static_cast<int>(parameters.MultiSampleQuality)
                             : static_cast<int>(parameters.MultiSampleType);
    gContext.storedBackBufferHeight = height;
    gContext.backBufferHeight = height;
    gContext.storedDepthFormat = parameters.AutoDepthStencilFormat;
    gContext.currentDepthFormat = parameters.AutoDepthStencilFormat;

    if (gContext.device != nullptr)
    {
        // A reset may not happen between BeginScene and EndScene, so an open scene is closed here
        // and reopened after the reset unless the device is lost.
        const bool wasInScene = gContext.inScene;
        if (wasInScene)
        {
            gContext.device->EndScene();
            gContext.inScene = false;
        }
        ReleaseSurfaces();
        D3DPRESENT_PARAMETERS copy = parameters;
        HRESULT hr = gContext.device->Reset(&copy);
        if (hr == D3DERR_DEVICELOST)
        {
            // The later reset of the lost-device cycle brings the new mode.
            gContext.lost = true;
            gContext.parameters = parameters;
        }
        else if (FAILED(hr))
        {
            // The old parameters stay; the surfaces stay released.
            ErrorStringAtLine(FormatResetFailure(hr), 286);
            return false;
        }
        else
        {
            gContext.parameters = parameters;
        }
        gContext.windowed = parameters.Windowed != 0;
        if (wasInScene && !gContext.lost)
        {
            gContext.device->BeginScene();
            gContext.inScene = true;
        }
    }
    else
    {
        UINT adapter = 0;
        D3DDEVTYPE type = gContext.deviceType;
        // Adapter 0 is the normal choice; the last adapter is taken, with the reference type, only
        // when its description contains the text searched for. The count is tested before last is
        // used, as the unsigned subtraction wraps when there are no adapters.
        const UINT last = gContext.d3d->GetAdapterCount() - 1;
        D3DADAPTER_IDENTIFIER9 identifier = {};
        if (gContext.d3d->GetAdapterCount() > 0 && SUCCEEDED(gContext.d3d->GetAdapterIdentifier(last, 0, &identifier)) &&
            std::strstr(identifier.Description, "PerfHUD") != nullptr)
        {
            adapter = last;
            type = D3DDEVTYPE_REF;
        }
        DWORD behavior;
        gContext.mixedVertexProcessing = false;
        // Reads gD3D9Caps, which therefore must be filled before the first creation. Hardware
        // transform without vertex shader 1.1 gets mixed processing, so that vertex shaders can
        // still run in software.
        if ((gD3D9Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0)
        {
            if (gD3D9Caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
            {
                behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            }
            else
            {
                behavior = D3DCREATE_MIXED_VERTEXPROCESSING;
                gContext.mixedVertexProcessing = true;
            }
        }
        else
        {
            behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        }
        gContext.inScene = false;
        gContext.parameters = parameters;
        D3DPRESENT_PARAMETERS copy = parameters;
        // D3DCREATE_FPU_PRESERVE stops Direct3D from switching the calling thread's floating-point
        // unit to single precision, which would change double arithmetic elsewhere in the program.
        HRESULT hr = gContext.d3d->CreateDevice(adapter, type, window, behavior | D3DCREATE_FPU_PRESERVE, &copy,
                                                &gContext.device);
        if (FAILED(hr))
        {
            gContext.device = nullptr;
            PrintConsole("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i dsformat=%i "
                         "pflags=%x\n",
                         behavior, static_cast<int>(parameters.SwapEffect), parameters.PresentationInterval,
                         static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight),
                         static_cast<int>(parameters.BackBufferFormat), static_cast<int>(parameters.BackBufferCount),
                         static_cast<int>(parameters.AutoDepthStencilFormat), parameters.Flags);
            PrintConsole("d3d: failed to create device [%s]\n", GetD3D9ErrorString(hr));
            return false;
        }
        gContext.windowed = parameters.Windowed != 0;
    }
    gContext.window = window;
    if (!gContext.lost)
        AcquireD3D9BackBufferSurfaces();
    return true;
}

// Success leaves the lost flag as it was; SetD3D9DeviceLost or ReleaseD3D9Device clears it. An
// open scene is not ended here, unlike in InitializeD3D9Device. After any failure no surfaces are
// held.
bool ResetD3D9Device()
{
    if (gContext.device == nullptr)
        return false;
    ReleaseSurfaces();
    D3DPRESENT_PARAMETERS copy = gContext.parameters;
    HRESULT hr = gContext.device->Reset(&copy);
    gContext.windowed = gContext.parameters.Windowed != 0;
    if (hr == D3DERR_DEVICELOST)
    {
        gContext.lost = true;
        return false;
    }
    if (FAILED(hr))
    {
        ErrorStringAtLine(FormatResetFailure(hr), 430);
        return false;
    }
    AcquireD3D9BackBufferSurfaces();
    return true;
}

// Keeps the Direct3D object and the combinations, so a new device can follow without
// InitializeD3D9. Setting windowed back to true makes that next creation read the desktop mode
// afresh.
void ReleaseD3D9Device()
{
    ReleaseSurfaces();
    if (gContext.device != nullptr)
    {
        if (gContext.inScene)
            gContext.device->EndScene();
        gContext.device->Release();
    }
    gContext.device = nullptr;
    gContext.inScene = false;
    gContext.lost = false;
    gContext.window = nullptr;
    gContext.windowed = true;
}

// Both getters add a reference that this state then owns, so the old ones are released first. A
// failed getter leaves its pointer null, and RestoreD3D9BackBufferTarget checks or passes on that
// null.
void AcquireD3D9BackBufferSurfaces()
{
    ReleaseSurfaces();
    if (gContext.device == nullptr)
        return;
    if (FAILED(gContext.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &gContext.backBuffer)))
        gContext.backBuffer = nullptr;
    if (FAILED(gContext.device->GetDepthStencilSurface(&gContext.depthSurface)))
        gContext.depthSurface = nullptr;
}

// The heights and formats are restored even without a device. A null depth surface is passed on
// deliberately: it unbinds depth, and the flag below then reports none.
void RestoreD3D9BackBufferTarget()
{
    gContext.backBufferHeight = gContext.storedBackBufferHeight;
    gContext.currentDepthFormat = gContext.storedDepthFormat;
    if (gContext.device != nullptr && gContext.backBuffer != nullptr)
    {
        gContext.device->SetRenderTarget(0, gContext.backBuffer);
        gContext.device->SetDepthStencilSurface(gContext.depthSurface);
    }
    gContext.hasDepthSurface = gContext.depthSurface != nullptr;
}

// This and the device getter hand out borrowed pointers: no reference is added, so callers must
// not release them, and they go stale after shutdown or release.
IDirect3D9* GetD3D9Object() { return gContext.d3d; }
IDirect3DDevice9* GetD3DDevice() { return gContext.device; }
D3DFORMAT GetD3D9DefaultAdapterFormat() { return gContext.combos.defaultAdapterFormat; }
D3DDEVTYPE GetD3D9DeviceType() { return gContext.deviceType; }
bool IsD3D9DeviceLost() { return gContext.lost; }
void SetD3D9DeviceLost(bool lost) { gContext.lost = lost; }
bool IsD3D9InScene() { return gContext.inScene; }
// Only records the state. Whoever calls BeginScene or EndScene must keep it true to the device,
// since reset and release use it to decide whether to end a scene.
void SetD3D9InScene(bool inScene) { gContext.inScene = inScene; }
bool IsD3D9MixedVertexProcessing() { return gContext.mixedVertexProcessing; }
bool IsD3D9Windowed() { return gContext.windowed; }
int GetD3D9BackBufferHeight() { return gContext.backBufferHeight; }
// Changes the current target's height only; the stored back buffer height is untouched and comes
// back with RestoreD3D9BackBufferTarget.
void SetD3D9BackBufferHeight(int height) { gContext.backBufferHeight = height; }
D3DFORMAT GetD3D9CurrentDepthFormat() { return gContext.currentDepthFormat; }
void SetD3D9CurrentDepthFormat(D3DFORMAT format) { gContext.currentDepthFormat = format; }
bool GetD3D9HasDepthSurface() { return gContext.hasDepthSurface; }
void SetD3D9HasDepthSurface(bool has) { gContext.hasDepthSurface = has; }
const D3D9DeviceCombos& GetD3D9DeviceCombos() { return gContext.combos; }
const D3DPRESENT_PARAMETERS& GetD3D9PresentParameters() { return gContext.parameters; }
