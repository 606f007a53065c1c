#include "PlatformDependent/Win/DisplaySystem.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(StandInDirect3D, CreationNeedsTheSdkVersionOfDirect3D90c)
{
    // 31 is one below the 9.0c header's 32. A mismatch gives null, as the real entry point does,
    // so a caller has to test the pointer before using it.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    // Release returns the references left; 0 shows that creation hands out exactly one.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(StandInDirect3D, TheReferenceAdapterOffersOnlyTheReferenceDevice)
{
    // Direct3DCreate9 takes only a version, so the adapter comes from the shared profile. Without
    // the reset, a profile left by another test would decide the values below.
    ResetStandInProfile();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The arguments are adapter, device type, display format, back buffer format and windowed
    // flag. A full-screen back buffer may add alpha to the X8R8G8B8 display, but R5G6B5 does not
    // match it, and adapter 1 is past the only one, 0.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1), D3DERR_NOTAVAILABLE);

    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_EQ(identifier.VendorId, 0u);
    EXPECT_STREQ(identifier.Description, "Quarn Direct3D 9 stand-in");

    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 1024u);
    EXPECT_EQ(desktop.Height, 768u);
    EXPECT_EQ(desktop.RefreshRate, 60u);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    D3DDISPLAYMODE mode;
    // Mode indexes start at 0: index 1 is the second of the three modes, and 3 is the first index
    // past the end.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);

    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.MaxAnisotropy, 16u);
    d3d->Release();
}

TEST(StandInDirect3D, FormatsByResourceTypeAndUsage)
{
    IDirect3D9* d3d = new StandInDirect3D(GetStandInProfile());
    // Format, usage and resource type decide together: L8 is refused as a render target and DXT5
    // as a volume texture, while R8G8B8 is refused even as a plain texture.
    const struct
    {
        D3DFORMAT format;
        DWORD usage;
        D3DRESOURCETYPE type;
        HRESULT expected;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3D_OK},
        {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
        {D3DFMT_R32F, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
        {D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3D_OK},
        {D3DFMT_DXT1, 0, D3DRTYPE_TEXTURE, D3D_OK},
        {D3DFMT_DXT5, 0, D3DRTYPE_VOLUMETEXTURE, D3DERR_NOTAVAILABLE},
        {D3DFMT_L8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
        {D3DFMT_R8G8B8, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
        {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3D_OK},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, entry.usage, entry.type, entry.format),
                  entry.expected)
            << entry.format << " " << entry.usage << " " << entry.type;
    d3d->Release();
}

namespace
{
// A display answering from fixed values; only the two queries the adapter asks are used.
class TableDisplay : public DisplaySystem
{
public:
    std::vector<SystemDisplayMode> modes;
    SystemDisplayMode desktop;
    std::vector<SystemDisplayMode> ListModes() override { return modes; }
    SystemDisplayMode GetDesktopMode() override { return desktop; }
    ScreenRect GetPrimaryScreen() override { return {}; }
    ScreenRect GetVirtualScreen() override { return {}; }
    bool SetFullscreen(void*, int, int, int, int) override { return false; }
    void LeaveFullscreen(void*) override {}
    WindowBorders GetBorders(void*) override { return {}; }
    void PlaceWindow(void*, bool, int, int, int, int) override {}
    bool GetClientSize(void*, int&, int&) override { return false; }
    bool IsMouseOver(void*) override { return false; }
    void ShowCursor(bool) override {}
    void ConfineCursor(void*, bool) override {}
};
} // namespace

TEST(StandInDirect3D, ThePlayersAdapterShowsTheDisplaysModes)
{
    TableDisplay display;
    // The fields are width, height, refresh rate and bits per pixel. The desktop's refresh of 0
    // becomes 60, and the depth picks the format: 32 gives X8R8G8B8, 16 gives R5G6B5.
    display.desktop = {1920, 1080, 0, 32};
    display.modes = {{1920, 1080, 75, 32}, {800, 600, 60, 16}};
    const StandInAdapterProfile adapter = MakeStandInPlayerAdapter(&display);
    EXPECT_EQ(adapter.desktop.Width, 1920u);
    EXPECT_EQ(adapter.desktop.RefreshRate, 60u);
    EXPECT_EQ(adapter.desktop.Format, D3DFMT_X8R8G8B8);
    ASSERT_EQ(adapter.modes.size(), 2u);
    EXPECT_EQ(adapter.modes[0].RefreshRate, 75u);
    EXPECT_EQ(adapter.modes[1].Format, D3DFMT_R5G6B5);
    EXPECT_EQ(adapter.caps.DeviceType, D3DDEVTYPE_REF);

    // Without a display: a 1024 x 768 X8R8G8B8 desktop at 60 Hz.
    for (DisplaySystem* none : {static_cast<DisplaySystem*>(nullptr), static_cast<DisplaySystem*>(new TableDisplay())})
    {
        // Runs once with a null pointer and once with a display that was never filled in; both
        // must take the same fallback.
        const StandInAdapterProfile fallback = MakeStandInPlayerAdapter(none);
        EXPECT_EQ(fallback.desktop.Width, 1024u);
        EXPECT_EQ(fallback.desktop.Height, 768u);
        EXPECT_EQ(fallback.desktop.RefreshRate, 60u);
        EXPECT_EQ(fallback.desktop.Format, D3DFMT_X8R8G8B8);
        // Deleting null does nothing, so one line serves both cases.
        delete none;
    }
}
