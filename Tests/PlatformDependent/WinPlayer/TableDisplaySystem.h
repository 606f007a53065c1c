#pragma once
// A display system answered from tables, recording what the screen asks of it: modes,
// desktop and screens as a test sets them; full-screen switches that fail for the sizes
// a test names; the last placement of the window.

#include "PlatformDependent/Win/DisplaySystem.h"

#include <set>
#include <utility>
#include <vector>

class TableDisplaySystem : public DisplaySystem
{
public:
    std::vector<SystemDisplayMode> modes;
    SystemDisplayMode desktop{1280, 1024, 60, 32};
    ScreenRect primary{0, 0, 1280, 1024};
    ScreenRect virtualScreen{0, 0, 1280, 1024};
    WindowBorders borders;
    // Full-screen switches to these sizes fail.
    std::set<std::pair<int, int>> failingSizes;

    struct Switch
    {
        int width, height, bits, refresh;
    };
    std::vector<Switch> switches;
    int leaveCount = 0;
    struct Placement
    {
        bool fullScreen = false;
        int width = 0, height = 0, x = 0, y = 0;
    };
    Placement placement;
    int placementCount = 0;
    // A size the window manager imposes; 0 keeps the placed one.
    int imposedWidth = 0, imposedHeight = 0;
    bool mouseOver = true;
    int cursorShows = 0, cursorHides = 0;
    int locks = 0, unlocks = 0;

    std::vector<SystemDisplayMode> ListModes() override { return modes; }
    SystemDisplayMode GetDesktopMode() override { return desktop; }
    ScreenRect GetPrimaryScreen() override { return primary; }
    ScreenRect GetVirtualScreen() override { return virtualScreen; }
    bool SetFullscreen(void*, int width, int height, int bits, int refresh) override
    {
        switches.push_back(Switch{width, height, bits, refresh});
        return failingSizes.count({width, height}) == 0;
    }
    void LeaveFullscreen(void*) override { ++leaveCount; }
    WindowBorders GetBorders(void*) override { return borders; }
    void PlaceWindow(void*, bool fullScreen, int width, int height, int x, int y) override
    {
        placement = Placement{fullScreen, width, height, x, y};
        ++placementCount;
    }
    bool GetClientSize(void* window, int& width, int& height) override
    {
        width = imposedWidth != 0 ? imposedWidth : placement.width;
        height = imposedHeight != 0 ? imposedHeight : placement.height;
        return window != nullptr;
    }
    bool IsMouseOver(void*) override { return mouseOver; }
    void ShowCursor(bool show) override { ++(show ? cursorShows : cursorHides); }
    void ConfineCursor(void*, bool lock) override { ++(lock ? locks : unlocks); }
};
