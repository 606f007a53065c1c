/*
 * Drives DisplayModes against a display system answered from tables, so the choice of sizes and
 * rates, the placement of windows and the order of mode switches can be checked without a real
 * screen. A test fills the tables, builds a DisplayModes over them, then reads back its answers,
 * the recorded switches and placement, or the captured log. Because the mode list is built once
 * per DisplayModes, a test that changes the listed modes or the desktop builds a new one.
 */
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"

#include "Tests/PlatformDependent/WinPlayer/TableDisplaySystem.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

namespace
{
SystemDisplayMode Mode(int width, int height, int refresh = 60, int bits = 32)
{
    return SystemDisplayMode{width, height, refresh, bits};
}

std::vector<std::pair<int, int>> Sizes(const DisplayModes& modes)
{
    std::vector<std::pair<int, int>> sizes;
    for (const DisplayResolution& resolution : modes.GetResolutions())
        sizes.emplace_back(resolution.width, resolution.height);
    return sizes;
}

class DisplayModesTest : public testing::Test
{
protected:
    // New for each test, as gtest builds a fresh fixture, so counters such as leaveCount start
    // over. It outlives the DisplayModes declared in the test bodies, whose destructor can still
    // call it.
    TableDisplaySystem system;
    // Any non-null handle: the table system never looks at it.
    int windowToken = 0;
    void* window = &windowToken;
};

TEST_F(DisplayModesTest, EnumerationFiltersGroupsAndSortsLandscapeFirst)
{
    // Nine modes give four sizes. 511x400 is too narrow, 800x383 too low and 800x600 has only 8
    // bits; the pairs of 1024x768 and 640x480 entries merge. 768x1024 comes last for being
    // portrait, although it is narrower than 1024x768.
    system.modes = {Mode(1024, 768, 75), Mode(640, 480, 60, 16), Mode(511, 400), Mode(800, 383),
                    Mode(800, 600, 60, 8), Mode(768, 1024), Mode(1024, 768, 60), Mode(640, 480, 1, 32),
                    Mode(1280, 1024, 0)};
    system.desktop = Mode(1280, 1024, 1);
    system.virtualScreen = ScreenRect{-1280, 0, 2560, 1024};
    DisplayModes modes(system, nullptr);
    CapturedOutput output;
    modes.Enumerate();
    modes.Enumerate();

    EXPECT_EQ(Sizes(modes), (std::vector<std::pair<int, int>>{{640, 480}, {1024, 768}, {1280, 1024}, {768, 1024}}));
    const std::vector<DisplayRefresh>& at640 = modes.GetResolutions()[0].refreshRates;
    ASSERT_EQ(at640.size(), 2u);
    EXPECT_EQ(at640[0].refreshRate, 60);
    EXPECT_EQ(at640[0].bitsPerPixel, 16);
    // The system's 1 means its default.
    EXPECT_EQ(at640[1].refreshRate, 0);
    EXPECT_EQ(modes.GetResolutions()[1].refreshRates.size(), 2u);
    EXPECT_EQ(modes.GetDesktopRefreshRate(), 0);
    // Listed once: the list is built once per run.
    EXPECT_EQ(output.Text(), "desktop: 1280x1024 0Hz; virtual: 2560x1024 at -1280,0\n");
}

TEST_F(DisplayModesTest, TheAspectFilterAndAnEmptyListFallBackToTheDesktop)
{
    system.modes = {Mode(800, 600), Mode(1280, 720)};
    system.desktop = Mode(1920, 1080, 60, 24);
    {
        // Only 16:9 allowed.
        DisplayModes modes(system, [](int width, int height) { return width * 9 == height * 16; });
        CapturedOutput output;
        modes.Enumerate();
        EXPECT_EQ(Sizes(modes), (std::vector<std::pair<int, int>>{{1280, 720}}));
        EXPECT_EQ(modes.FindOrAddResolution(1280, 720), 0);
        // 1024 * 9 = 9216 and 768 * 16 = 12288, so the filter refuses the size and -1 comes back
        // instead of a new entry.
        EXPECT_EQ(modes.FindOrAddResolution(1024, 768), -1);
    }
    // 320x200 is too small, so the desktop becomes the only entry. It keeps its 24 bits but gets
    // rate 0, the default, although the desktop runs at 60.
    system.modes = {Mode(320, 200)};
    DisplayModes modes(system, nullptr);
    CapturedOutput output;
    modes.Enumerate();
    ASSERT_EQ(Sizes(modes), (std::vector<std::pair<int, int>>{{1920, 1080}}));
    EXPECT_EQ(modes.GetResolutions()[0].refreshRates[0].refreshRate, 0);
    EXPECT_EQ(modes.GetResolutions()[0].refreshRates[0].bitsPerPixel, 24);
}

TEST_F(DisplayModesTest, ClosestResolutionCosts)
{
    system.desktop = Mode(1280, 1024, 60);
    system.modes = {Mode(640, 480), Mode(800, 600), Mode(1024, 768), Mode(1280, 1024), Mode(1600, 1200),
                    Mode(768, 1024)};
    DisplayModes modes(system, nullptr);
    CapturedOutput output;
    modes.Enumerate();
    // 640x480, 800x600, 1024x768, 1280x1024, 1600x1200, 768x1024
    const struct
    {
        int width, height;
        bool fullScreen;
        // An index into the list above. The distance is the larger of the two side differences:
        // for 1500x1150 in full screen, 1600x1200 costs 100 * 8 = 800 and 1280x1024 costs 220, so
        // 3 wins; for 1590x1190 it is 10 * 8 = 80 against 310, so 4 wins.
        int expected;
    } cases[] = {
        // A windowed size of the desktop's: the closest smaller listed size wins.
        {1280, 1024, false, 2},
        {1280, 1024, true, 3},
        // Both 132 away; the portrait entry costs sixteen times as much.
        {900, 900, true, 2},
        // Full screen beyond the desktop costs eight times the distance.
        {1500, 1150, true, 3},
        {1590, 1190, true, 4},
        {640, 480, false, 0},
        // Equal cost: the earlier entry.
        {720, 540, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modes.FindClosestResolution(c.width, c.height, c.fullScreen), c.expected)
            << c.width << "x" << c.height << " fs " << c.fullScreen;

    DisplayModes empty(system, [](int, int) { return false; });
    EXPECT_EQ(empty.FindClosestResolution(640, 480, false), -1);
}

TEST_F(DisplayModesTest, RefreshRateChoice)
{
    system.desktop = Mode(1280, 1024, 75);
    system.modes = {Mode(640, 480, 60), Mode(640, 480, 75), Mode(640, 480, 85), Mode(640, 480, 100),
                    Mode(800, 600, 0), Mode(1600, 1200, 60)};
    DisplayModes modes(system, nullptr);
    CapturedOutput output;
    modes.Enumerate();
    const struct
    {
        // Index 0 is 640x480, 1 is 800x600 and 2 is 1600x1200. -1 and 3 lie outside the list and
        // give 0, the default rate.
        int index, wanted, expected;
    } cases[] = {
        {0, 100, 100},  // offered exactly: even above the desktop's rate
        {0, 90, 75},    // not offered: the largest not above the desktop's
        {0, 0, 75},
        {1, 0, 0},      // only the default rate
        {2, 0, 0},      // larger than the desktop
        {2, 60, 60},
        {-1, 60, 0},
        {3, 60, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modes.ChooseRefreshRate(c.index, c.wanted), c.expected) << c.index << " " << c.wanted;

    // With the desktop's rate unknown there is no limit to choose under, so 640x480 gives 0
    // although it offers four rates. The list above is already built, hence the new DisplayModes.
    system.desktop = Mode(1280, 1024, 0);
    DisplayModes unknownDesktop(system, nullptr);
    CapturedOutput listed;
    unknownDesktop.Enumerate();
    EXPECT_EQ(unknownDesktop.ChooseRefreshRate(0, 0), 0);
}

TEST_F(DisplayModesTest, WindowedSizesShrinkToTheVirtualScreenAndCentre)
{
    const struct
    {
        ScreenRect screen;
        WindowBorders borders;
        int width, height;
        // x and y are the corner of the frame, borders included. In the second row 0.95 of
        // 1920x1200 gives a client of 1823x1139 and a frame of 1831x1167, so x = (1920 - 1831) / 2
        // = 44 and y = (1200 - 1167) / 2 = 16.
        int clientWidth, clientHeight, x, y;
    } cases[] = {
        // 1280 x 0.949999988 = 1215.99998, truncated.
        {{0, 0, 1280, 1024}, {}, 1600, 1200, 1215, 972, 32, 26},
        {{0, 0, 1920, 1200}, {4, 24, 4, 4}, 2000, 2000, 1823, 1139, 44, 16},
        {{0, 0, 1280, 1024}, {4, 24, 4, 4}, 800, 600, 800, 600, 236, 198},
        // A frame that does not fit the desktop centres on the virtual screen.
        {{0, 0, 1280, 1024}, {4, 24, 4, 4}, 1275, 900, 1275, 900, -21, 48},
    };
    for (const auto& c : cases)
    {
        system.desktop = Mode(c.screen.width, c.screen.height);
        system.primary = c.screen;
        system.virtualScreen = c.screen;
        // Moves the virtual screen away from the primary so that the last row can tell which one
        // centres the window: -20 + (1280 - 1283) / 2 = -21, where the primary would give -1. The
        // width of 1275 is above 1215 but fits in 1280, so it is not shrunk.
        system.virtualScreen.x = c.width == 1275 ? -20 : 0;
        system.borders = c.borders;
        DisplayModes modes(system, nullptr);
        modes.AttachWindow(window);
        modes.SetWindowForMode(false, c.width, c.height, true);
        EXPECT_EQ(modes.GetClientWidth(), c.clientWidth) << c.width;
        EXPECT_EQ(modes.GetClientHeight(), c.clientHeight) << c.width;
        EXPECT_EQ(system.placement.width, c.clientWidth);
        EXPECT_EQ(system.placement.x, c.x) << c.width;
        EXPECT_EQ(system.placement.y, c.y) << c.width;
        EXPECT_FALSE(system.placement.fullScreen);
    }
    // Full screen neither shrinks nor frames.
    system.virtualScreen = ScreenRect{0, 0, 1280, 1024};
    system.primary = system.virtualScreen;
    DisplayModes modes(system, nullptr);
    modes.AttachWindow(window);
    modes.SetWindowForMode(true, 1280, 1024, false);
    EXPECT_TRUE(system.placement.fullScreen);
    EXPECT_EQ(system.placement.x, 0);
    EXPECT_EQ(modes.GetClientWidth(), 1280);
}

TEST_F(DisplayModesTest, FullScreenSwitchesWalkDownTheListThenFallBackToAWindow)
{
    system.desktop = Mode(1280, 1024, 60);
    system.modes = {Mode(640, 480), Mode(800, 600), Mode(1024, 768), Mode(1280, 1024)};
    DisplayModes modes(system, nullptr);
    modes.AttachWindow(window);

    system.failingSizes = {{1024, 768}, {800, 600}};
    int width = 1024, height = 768;
    {
        CapturedOutput output;
        ASSERT_TRUE(modes.SwitchGL(width, height, true, 0));
        EXPECT_NE(output.Text().find("Switching to resolution 1024x768 failed, trying lower one"), std::string::npos);
        EXPECT_NE(output.Text().find("Switching to resolution 800x600 failed, trying lower one"), std::string::npos);
    }
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(modes.IsFullScreen());
    EXPECT_TRUE(modes.IsModeChanged());
    ASSERT_EQ(system.switches.size(), 3u);
    EXPECT_EQ(system.switches.back().bits, 32);
    EXPECT_EQ(system.switches.back().refresh, 60);
    EXPECT_TRUE(system.placement.fullScreen);

    // Leaving full screen restores the desktop's mode once.
    width = 800;
    height = 600;
    ASSERT_TRUE(modes.SwitchGL(width, height, false, 0));
    EXPECT_EQ(system.leaveCount, 1);
    EXPECT_FALSE(modes.IsFullScreen());
    EXPECT_FALSE(system.placement.fullScreen);
    EXPECT_EQ(modes.GetClientWidth(), 800);
    // The windowed switch has already restored the mode, so this call must not leave full screen a
    // second time.
    modes.RestoreDisplayMode();
    EXPECT_EQ(system.leaveCount, 1);

    // Every switch fails: two walks, then the failure.
    system.failingSizes = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // Cleared so that the count below covers this request alone: four sizes walked twice make
    // eight.
    system.switches.clear();
    width = 1280;
    height = 1024;
    CapturedOutput output;
    EXPECT_FALSE(modes.SwitchGL(width, height, true, 0));
    EXPECT_EQ(system.switches.size(), 8u);
    EXPECT_NE(output.Text().find("All resolution switches have failed"), std::string::npos);
}

TEST_F(DisplayModesTest, TheRecordRestoresTheDesktopWhenDestroyed)
{
    system.modes = {Mode(800, 600)};
    {
        DisplayModes modes(system, nullptr);
        modes.AttachWindow(window);
        CapturedOutput output;
        modes.Enumerate();
        // Nothing in this block asks for a restore, so the single leave counted below comes from
        // the destructor at its end.
        ASSERT_TRUE(modes.SetFullscreenMode(0, 32, 0));
    }
    EXPECT_EQ(system.leaveCount, 1);
}
} // namespace
