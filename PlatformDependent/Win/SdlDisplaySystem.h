#pragma once
// The displays as SDL's video sees them: modes of display 0, the desktop mode, the union
// of the displays' bounds, full screen in a display mode, borders and placement of the
// windows of the SDL message source. Needs SDL's video (a window of the message source
// keeps it running).

#include "PlatformDependent/Win/DisplaySystem.h"

class SdlDisplaySystem : public DisplaySystem
{
public:
    std::vector<SystemDisplayMode> ListModes() override;
    SystemDisplayMode GetDesktopMode() override;
    ScreenRect GetPrimaryScreen() override;
    ScreenRect GetVirtualScreen() override;
    bool SetFullscreen(void* window, int width, int height, int bitsPerPixel, int refreshRate) override;
    void LeaveFullscreen(void* window) override;
    WindowBorders GetBorders(void* window) override;
    void PlaceWindow(void* window, bool fullScreen, int clientWidth, int clientHeight, int x, int y) override;
    bool GetClientSize(void* window, int& width, int& height) override;
    bool IsMouseOver(void* window) override;
    void ShowCursor(bool show) override;
    void ConfineCursor(void* window, bool lock) override;
};
