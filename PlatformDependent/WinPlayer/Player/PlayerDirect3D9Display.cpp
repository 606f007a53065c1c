/*
 * Links the screen manager to the Direct3D 9 device: mode queries go to the Direct3D object, while
 * making and resetting the device goes to the device layer, which hands back the surfaces' sizes.
 * RegisterPlayerDirect3D9 has to run before the graphics device is created and
 * AttachPlayerDirect3D9Display after it, because the second looks at the device that was made. The
 * flag stored by the first decides whether the adapter then follows the live display.
 */
#include "PlatformDependent/WinPlayer/Player/PlayerDirect3D9Display.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"
#include "PlatformDependent/Win/SdlDisplaySystem.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/Graphics/RenderTexture.h"

void PlayerDirect3D9Display::RefreshAdapter()
{
    if (m_Display == nullptr)
        return;
    StandInDirect3D* standIn = dynamic_cast<StandInDirect3D*>(GetD3D9Object());
    // The cast gives null both for a missing Direct3D object and for one of another kind, and
    // neither has an adapter to overwrite.
    if (standIn == nullptr)
        return;
    const StandInAdapterProfile adapter = MakeStandInPlayerAdapter(m_Display);
    standIn->SetAdapterDisplay(D3DADAPTER_DEFAULT, adapter.modes, adapter.desktop);
}

std::vector<SystemDisplayMode> PlayerDirect3D9Display::ListAdapterModes(int format)
{
    // Refreshed before the count is taken, so that the count and the modes read below describe the
    // same display state.
    RefreshAdapter();
    std::vector<SystemDisplayMode> modes;
    IDirect3D9* direct3D = GetD3D9Object();
    if (direct3D == nullptr)
        return modes;
    const D3DFORMAT asked = static_cast<D3DFORMAT>(format);
    const UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, asked);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode = {};
        // A mode whose query fails is left out: with a count of 3 and a failure at index 1, the
        // list holds modes 0 and 2.
        if (SUCCEEDED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, asked, i, &mode)))
            modes.push_back({static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                             static_cast<int>(mode.RefreshRate), 0});
    }
    return modes;
}

SystemDisplayMode PlayerDirect3D9Display::GetAdapterMode()
{
    RefreshAdapter();
    // Returned as constructed when there is no Direct3D object or its query fails.
    SystemDisplayMode desktop;
    D3DDISPLAYMODE mode = {};
    IDirect3D9* direct3D = GetD3D9Object();
    if (direct3D != nullptr && SUCCEEDED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        desktop = {static_cast<int>(mode.Width), static_cast<int>(mode.Height), static_cast<int>(mode.RefreshRate), 0};
    return desktop;
}

void PlayerDirect3D9Display::ReleaseDeviceResources()
{
    // Direct3D 9 refuses to reset a device while resources in its default pool are alive, and
    // render targets can live only there, so the render textures have to go as well.
    ReleaseD3D9DeviceResources();
    RenderTexture::ReleaseAll();
}

bool PlayerDirect3D9Display::InitializeDevice(void* window, int width, int height, int refreshRate, bool fullScreen,
                                              bool verticalSync, int antiAliasing, ScreenSurfaceValues& surface)
{
    D3D9SurfaceValues values;
    const bool made =
        InitializeD3D9Device(window, width, height, refreshRate, fullScreen, verticalSync, antiAliasing, values);
    // Copied even when no device was made, so only the result tells a caller whether the sizes
    // describe a real surface.
    surface.colorBytes = values.colorBytes;
    surface.frontBytes = values.displayBytes;
    surface.depthBytes = values.depthBytes;
    surface.samples = values.samples;
    if (made)
        RestoreD3D9BackBufferTarget();
    return made;
}

namespace
{
void ReleaseRenderTextures()
{
    RenderTexture::ReleaseAll();
}

// Whether the stand-in is the player's own adapter, following the display, rather than a
// board a test chose.
bool gAdapterFollowsDisplay = false;

// The reference rasteriser reads DXT textures through the devices' image services, looked
// up at each decode since the image library registers them after the device is chosen.
void DecodeReferenceBlocks(std::uint32_t format, int width, int height, const std::uint8_t* source,
                           int destinationPitch, std::uint32_t* destination)
{
    // Until a decoder is registered, the destination keeps what it held.
    if (const DXTDecodeFunction decode = GetDeviceImageServices().decodeDXT)
        decode(format, width, height, source, destinationPitch, destination);
}
} // namespace

void RegisterPlayerDirect3D9(bool forceReference)
{
    // Direct3D 9 runs here only as our reference device, offered on request.
    OfferStandInD3D9Library(forceReference);
    SetReferenceBlockDecoder(forceReference ? &DecodeReferenceBlocks : nullptr);
    // With the reference device forced and a test's profile chosen this is false, so attaching
    // passes a null display and RefreshAdapter leaves that profile alone.
    gAdapterFollowsDisplay = forceReference && !IsStandInProfileChosen();
    RegisterGfxDeviceD3D9Creator();
}

void AttachPlayerDirect3D9Display()
{
    // Both are static because their addresses outlive this call: display keeps a pointer to
    // system, and the screen manager is given one to display.
    static PlayerDirect3D9Display display;
    static SdlDisplaySystem system;
    if (!IsGfxDeviceCreated() || GetGfxDevice().rendererType != kGfxRendererD3D9)
        return;
    display.FollowDisplay(gAdapterFollowsDisplay ? &system : nullptr);
    SetD3D9ReleaseRenderTexturesFunction(ReleaseRenderTextures);
    GetScreenManagerWin().SetDirect3D9Display(&display);
}
