// The screen's Direct3D 9 branch over a recording display: the resolution list read from
// the adapter by back-buffer format, the switch's walk down the list and into a window,
// and the screen's request under a device that reports the Direct3D 9 renderer.

#include "PlatformDependent/WinPlayer/Shell/Direct3D9Display.h"
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"
#include "PlatformDependent/WinPlayer/Shell/ScreenManagerWin.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Tests/PlatformDependent/WinPlayer/TableDisplaySystem.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// A Direct3D 9 display answered from tables that records every call as a line: the
// formats asked for, releases and device set-ups with their arguments. Set-ups fail for
// the listed {width, height, full screen} triples.
class RecordingDirect3D9Display : public Direct3D9Display
{
public:
    std::map<int, std::vector<SystemDisplayMode>> modesByFormat;
    SystemDisplayMode adapterMode{1280, 1024, 60, 32};
    std::set<std::tuple<int, int, bool>> failing;
    // Handed out by a successful set-up, except for samples, which InitializeDevice replaces with
    // the anti-aliasing it was asked for.
    ScreenSurfaceValues reported{4, 4, 2, 0};
    std::vector<std::string> calls;

    std::vector<SystemDisplayMode> ListAdapterModes(int format) override
    {
        calls.push_back("list " + std::to_string(format));
        return modesByFormat[format];
    }
    SystemDisplayMode GetAdapterMode() override { return adapterMode; }
    void ReleaseDeviceResources() override { calls.push_back("release"); }
    bool InitializeDevice(void* window, int width, int height, int refreshRate, bool fullScreen, bool verticalSync,
                          int antiAliasing, ScreenSurfaceValues& surface) override
    {
        // Recorded before the outcome is decided, so failed attempts appear in the list too. A
        // plain full-screen set-up reads "init 1024x768@60 fs aa0"; " vsync" goes before the " aa"
        // part and " no window" after it.
        calls.push_back(Setup(width, height, refreshRate, fullScreen) + (verticalSync ? " vsync" : "") +
                        " aa" + std::to_string(antiAliasing) + (window != nullptr ? "" : " no window"));
        if (failing.count({width, height, fullScreen}) != 0)
            return false;
        surface = reported;
        surface.samples = antiAliasing;
        return true;
    }

    // Static and public so that the expected tables can build the same text without a display
    // object. It leaves out vertical sync and anti-aliasing, which InitializeDevice appends.
    static std::string Setup(int width, int height, int refreshRate, bool fullScreen)
    {
        return "init " + std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(refreshRate) +
               (fullScreen ? " fs" : " window");
    }
};

// The bit depth is left at 0 because the list must take it from the format asked for: the same
// 640x480 entry comes out with 32 bits under X8R8G8B8 and 16 bits under R5G6B5.
SystemDisplayMode AdapterMode(int width, int height, int refresh = 60)
{
    return SystemDisplayMode{width, height, refresh, 0};
}

class Direct3D9SwitchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The system's own list is not read while a Direct3D 9 display is set.
        system.modes = {AdapterMode(1152, 864)};
        system.desktop = AdapterMode(1280, 1024);
        d3d9.modesByFormat[kD3D9FormatX8R8G8B8] = {AdapterMode(640, 480), AdapterMode(800, 600), AdapterMode(800, 600, 75),
                                                   AdapterMode(1024, 768), AdapterMode(1280, 1024)};
        // Only 640x480 survives here: 320x240 and 800x383 are too small to be listed, so the
        // 16-bit format adds a second entry to 640x480 and no new size.
        d3d9.modesByFormat[kD3D9FormatR5G6B5] = {AdapterMode(640, 480), AdapterMode(320, 240), AdapterMode(800, 383)};
    }

    // Keeps the device set-ups in the order they were made and drops the "list" and "release"
    // lines. rfind with a position of 0 can only match at the front, so it serves as a prefix
    // test.
    std::vector<std::string> SetupCalls() const
    {
        std::vector<std::string> setups;
        for (const std::string& call : d3d9.calls)
            if (call.rfind("init", 0) == 0)
                setups.push_back(call);
        return setups;
    }

    TableDisplaySystem system;
    RecordingDirect3D9Display d3d9;
    int windowToken = 0;
    void* window = &windowToken;
};

TEST_F(Direct3D9SwitchTest, TheListComesFromTheAdapterFormatByFormat)
{
    d3d9.adapterMode = AdapterMode(1280, 1024, 1);
    DisplayModes modes(system, nullptr);
    modes.SetDirect3D9(&d3d9);
    CapturedOutput output;
    modes.Enumerate();
    // The second call must add nothing: the formats are asked for once and the desktop line is
    // logged once.
    modes.Enumerate();

    // These are X8R8G8B8, X1R5G5B5, R5G6B5 and A2R10G10B10. The order shows in the result: 640x480
    // has its 32-bit entry from 22 ahead of its 16-bit entry from 23.
    EXPECT_EQ(d3d9.calls, (std::vector<std::string>{"list 22", "list 24", "list 23", "list 35"}));
    ASSERT_EQ(modes.GetResolutions().size(), 4u);
    const DisplayResolution& at640 = modes.GetResolutions()[0];
    EXPECT_EQ(at640.width, 640);
    ASSERT_EQ(at640.refreshRates.size(), 2u);
    EXPECT_EQ(at640.refreshRates[0].bitsPerPixel, 32);
    EXPECT_EQ(at640.refreshRates[1].bitsPerPixel, 16);
    EXPECT_EQ(modes.GetResolutions()[1].refreshRates.size(), 2u);
    EXPECT_EQ(modes.GetResolutions()[3].width, 1280);
    // The adapter's 1 means its default.
    EXPECT_EQ(modes.GetDesktopRefreshRate(), 0);
    EXPECT_EQ(output.Text(), "desktop: 1280x1024 0Hz; virtual: 1280x1024 at 0,0\n");
}

TEST_F(Direct3D9SwitchTest, AnAdapterWithoutUsableModesListsTheDesktop)
{
    d3d9.modesByFormat.clear();
    // A width of 511 is rejected, which leaves the list empty, so the adapter's own mode becomes
    // the only entry. 1600x900 differs from the system's 1280x1024 desktop, which shows that the
    // fallback asks the adapter.
    d3d9.modesByFormat[kD3D9FormatX1R5G5B5] = {AdapterMode(511, 400)};
    d3d9.adapterMode = SystemDisplayMode{1600, 900, 75, 32};
    DisplayModes modes(system, nullptr);
    modes.SetDirect3D9(&d3d9);
    CapturedOutput output;
    modes.Enumerate();
    ASSERT_EQ(modes.GetResolutions().size(), 1u);
    EXPECT_EQ(modes.GetResolutions()[0].width, 1600);
    EXPECT_EQ(modes.GetResolutions()[0].height, 900);
    ASSERT_EQ(modes.GetResolutions()[0].refreshRates.size(), 1u);
    EXPECT_EQ(modes.GetResolutions()[0].refreshRates[0].refreshRate, 75);
}

TEST_F(Direct3D9SwitchTest, SwitchesWalkDownTheListThenTryAWindowOnce)
{
    using Failing = std::set<std::tuple<int, int, bool>>;
    const auto init = RecordingDirect3D9Display::Setup;
    const struct
    {
        const char* name;
        int width, height;
        bool fullScreen;
        Failing failing;
        // The attempts expected, failed ones included, in order. After a failed walk the window
        // gets the size first asked for, not the last one tried: 800x600 and 640x480 fail in full
        // screen, then 800x600 is set up as a window with rate 0.
        std::vector<std::string> setups;
        bool switched;
        // Checked only when the switch succeeds. A 1600x1200 window on the 1280x1024 screen
        // becomes 1215x972, which is 0.95 of each side, truncated.
        int clientWidth, clientHeight;
        bool endsFullScreen;
    } cases[] = {
        {"full screen at once", 800, 600, true, {}, {init(800, 600, 60, true)}, true, 800, 600, true},
        {"down the list",
         1024,
         768,
         true,
         {{1024, 768, true}, {800, 600, true}},
         {init(1024, 768, 60, true), init(800, 600, 60, true), init(640, 480, 60, true)},
         true,
         640,
         480,
         true},
        {"into a window after the smallest",
         800,
         600,
         true,
         {{800, 600, true}, {640, 480, true}},
         {init(800, 600, 60, true), init(640, 480, 60, true), init(800, 600, 0, false)},
         true,
         800,
         600,
         false},
        {"a window larger than the screen shrinks", 1600, 1200, false, {}, {init(1215, 972, 0, false)}, true, 1215,
         972, false},
        {"a failed window ends the walk",
         640,
         480,
         true,
         {{640, 480, true}, {640, 480, false}},
         {init(640, 480, 60, true), init(640, 480, 0, false)},
         false,
         0,
         0,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        d3d9.calls.clear();
        d3d9.failing = c.failing;
        DisplayModes modes(system, nullptr);
        modes.SetDirect3D9(&d3d9);
        modes.AttachWindow(window);
        // Passed by reference: after a success they hold the size reached, such as 640x480 after a
        // request for 1024x768.
        int width = c.width, height = c.height;
        ScreenSurfaceValues surface;
        CapturedOutput output;
        EXPECT_EQ(modes.SwitchD3D9(width, height, c.fullScreen, 0, false, 0, surface), c.switched);
        // Cuts the anti-aliasing suffix so that the lines match Setup's text. A line without it is
        // kept whole, because find gives npos and substr then takes everything.
        for (std::string& setup : d3d9.calls)
            setup = setup.substr(0, setup.find(" aa"));
        EXPECT_EQ(SetupCalls(), c.setups);
        // One message per failed set-up. Three set-ups ending in a success make two failures; two
        // set-ups without a success also make two, so a failed window is reported as well.
        const std::size_t failures = c.setups.size() - (c.switched ? 1 : 0);
        std::size_t reported = 0;
        for (std::size_t at = output.Text().find("failed, trying lower one"); at != std::string::npos;
             at = output.Text().find("failed, trying lower one", at + 1))
            ++reported;
        EXPECT_EQ(reported, failures);
        EXPECT_EQ(output.Text().find("All resolution switches have failed") != std::string::npos, !c.switched);
        if (!c.switched)
            continue;
        EXPECT_EQ(width, c.clientWidth);
        EXPECT_EQ(height, c.clientHeight);
        EXPECT_EQ(modes.GetClientWidth(), c.clientWidth);
        EXPECT_EQ(modes.IsFullScreen(), c.endsFullScreen);
        EXPECT_EQ(system.placement.fullScreen, c.endsFullScreen);
        // The device changes the display mode itself: nothing to restore.
        EXPECT_FALSE(modes.IsModeChanged());
        EXPECT_TRUE(system.switches.empty());
    }
}

// The process's device for one test: a null device that reports the Direct3D 9 renderer.
class ScopedDirect3D9Device
{
public:
    ScopedDirect3D9Device() : m_Previous(gGfxDevice)
    {
        m_Device.rendererType = kGfxRendererD3D9;
        gGfxDevice = &m_Device;
    }
    ~ScopedDirect3D9Device() { gGfxDevice = m_Previous; }
    // The global points into this object while it lives; a copy's destructor would put the old
    // device back while this one is still in use.
    ScopedDirect3D9Device(const ScopedDirect3D9Device&) = delete;
    ScopedDirect3D9Device& operator=(const ScopedDirect3D9Device&) = delete;

private:
    GfxDevice* m_Previous;
    NullGfxDevice m_Device;
};

TEST_F(Direct3D9SwitchTest, TheScreenReleasesTheDeviceThenSwitchesAndReportsTheSurface)
{
    // Declared before the screen so that it is destroyed after it; the screen finds the Direct3D 9
    // renderer for its whole life.
    ScopedDirect3D9Device device;
    ScreenManagerWin screen;
    std::vector<std::string> events;
    std::vector<ScreenSurfaceValues> surfaces;
    ScreenGraphicsHooks hooks;
    // Must not run: "gl context" is absent from the events expected below, which shows that the
    // Direct3D 9 branch sets up no OpenGL context.
    hooks.setupGLContext = [&events](void*, int, int) {
        events.push_back("gl context");
        return true;
    };
    hooks.afterModeChange = [&](int width, int height, const ScreenSurfaceValues& surface) {
        events.push_back("after " + std::to_string(width) + "x" + std::to_string(height));
        surfaces.push_back(surface);
    };
    hooks.setInputWindow = [&events](bool fullScreen, void*) {
        events.push_back(fullScreen ? "input full screen" : "input window");
    };
    screen.SetGraphicsHooks(hooks);
    screen.SetDisplaySystem(&system);
    screen.SetDirect3D9Display(&d3d9);
    screen.SetGameWindow(window);
    d3d9.reported = ScreenSurfaceValues{4, 2, 3, 0};

    CapturedOutput output;
    ASSERT_TRUE(screen.RequestScreenMode(1024, 768, true, 0));
    EXPECT_TRUE(screen.IsFullScreen());
    EXPECT_EQ(screen.GetWidth(), 1024);
    ASSERT_TRUE(screen.RequestScreenMode(800, 600, false, 0));
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_EQ(screen.GetWidth(), 800);

    // The device's resources are released before each switch, ahead even of the first reading of
    // the list. The second request lists nothing, as the modes are already known.
    EXPECT_EQ(d3d9.calls, (std::vector<std::string>{"release", "list 22", "list 24", "list 23", "list 35",
                                                     "init 1024x768@60 fs aa0", "release",
                                                     "init 800x600@0 window aa0"}));
    EXPECT_EQ(events, (std::vector<std::string>{"input full screen", "after 1024x768", "input window",
                                                "after 800x600"}));
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].frontBytes, 2);
    EXPECT_EQ(surfaces[0].depthBytes, 3);
    // The desktop's mode is the device's to keep: the system was never switched.
    EXPECT_TRUE(system.switches.empty());
    EXPECT_EQ(system.leaveCount, 0);
    // The hooks refer to events and surfaces, which are destroyed before the screen, so the screen
    // is reset while both still exist.
    screen.Reset();
}
} // namespace
