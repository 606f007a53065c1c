// The screen's view of the reference Direct3D 9 device in the player: the stand-in's adapter
// answers the display's modes and desktop, as the display has them when the screen asks.

#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/WinPlayer/Player/PlayerDirect3D9Display.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Tests/PlatformDependent/WinPlayer/TableDisplaySystem.h"

#include <gtest/gtest.h>

namespace
{
struct ReferenceDirect3D
{
    ReferenceDirect3D()
    {
        ResetStandInProfile();
        OfferStandInD3D9Library(true);
    }
    ~ReferenceDirect3D()
    {
        ShutdownD3D9();
        OfferStandInD3D9Library(false);
        ResetStandInProfile();
    }
};

bool Has(const std::vector<SystemDisplayMode>& modes, int width, int height, int refresh)
{
    for (const SystemDisplayMode& mode : modes)
        if (mode.width == width && mode.height == height && mode.refreshRate == refresh)
            return true;
    return false;
}
} // namespace

TEST(PlayerDirect3D9Display, TheReferenceAdapterFollowsTheDisplaysModesAndDesktop)
{
    ReferenceDirect3D direct3D;
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_REF));
    PlayerDirect3D9Display display;

    // Not following a display: the adapter as it was made (a board a test chose, or the
    // reference adapter's own 1024 x 768 desktop).
    SystemDisplayMode desktop = display.GetAdapterMode();
    EXPECT_EQ(desktop.width, 1024);
    EXPECT_EQ(desktop.height, 768);

    // Following one: its desktop (a refresh rate it does not know read as 60 Hz) and its
    // modes, 32-bit ones as X8R8G8B8 and 16-bit ones as R5G6B5.
    TableDisplaySystem table;
    table.desktop = {1600, 900, 0, 32};
    table.modes = {{1600, 900, 60, 32}, {800, 600, 75, 16}};
    display.FollowDisplay(&table);
    desktop = display.GetAdapterMode();
    EXPECT_EQ(desktop.width, 1600);
    EXPECT_EQ(desktop.height, 900);
    EXPECT_EQ(desktop.refreshRate, 60);
    std::vector<SystemDisplayMode> modes = display.ListAdapterModes(D3DFMT_X8R8G8B8);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(Has(modes, 1600, 900, 60));
    modes = display.ListAdapterModes(D3DFMT_R5G6B5);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(Has(modes, 800, 600, 75));

    // The display's modes as they are when the screen asks again (the video started, a
    // monitor changed), with the Direct3D object made before.
    table.modes.push_back({1280, 720, 50, 32});
    table.desktop = {1280, 720, 50, 32};
    modes = display.ListAdapterModes(D3DFMT_X8R8G8B8);
    EXPECT_EQ(modes.size(), 2u);
    EXPECT_TRUE(Has(modes, 1280, 720, 50));
    EXPECT_EQ(display.GetAdapterMode().width, 1280);

    // Without a display's answer (no video yet): the 1024 x 768 desktop at 60 Hz.
    table.desktop = {0, 0, 0, 0};
    desktop = display.GetAdapterMode();
    EXPECT_EQ(desktop.width, 1024);
    EXPECT_EQ(desktop.refreshRate, 60);
}
