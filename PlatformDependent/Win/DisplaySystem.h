#pragma once
// What the screen manager asks of the system's displays: the modes display 0 offers, the
// desktop's mode, the box around every display, and full-screen switching and placement
// of a window. SdlDisplaySystem.h answers from SDL; tests answer from tables.

#include <vector>

struct SystemDisplayMode
{
    int width = 0;
    int height = 0;
    // As the system reports it (0 or 1 for its default).
    int refreshRate = 0;
    int bitsPerPixel = 0;
};

struct ScreenRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame a window manager draws around a client area, in pixels.
struct WindowBorders
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class DisplaySystem
{
public:
    virtual ~DisplaySystem() = default;

    // Every mode of the first display, in the system's order.
    virtual std::vector<SystemDisplayMode> ListModes() = 0;
    virtual SystemDisplayMode GetDesktopMode() = 0;
    // The first display's rectangle.
    virtual ScreenRect GetPrimaryScreen() = 0;
    // The bounding box of all displays.
    virtual ScreenRect GetVirtualScreen() = 0;

    // The window in full screen at that mode (refresh 0: the system's choice).
    virtual bool SetFullscreen(void* window, int width, int height, int bitsPerPixel, int refreshRate) = 0;
    // The window back out of full screen; the desktop's mode returns with it.
    virtual void LeaveFullscreen(void* window) = 0;
    // The frame a bordered window gets; all 0 when the system draws none.
    virtual WindowBorders GetBorders(void* window) = 0;
    // Resizes the client area, sets the frame (none in full screen) and the top-most
    // state, moves the outer window to x, y, shows and raises it.
    virtual void PlaceWindow(void* window, bool fullScreen, int clientWidth, int clientHeight, int x, int y) = 0;
    // The client area as the system has it now: a window manager may have sized it.
    virtual bool GetClientSize(void* window, int& width, int& height) = 0;

    // Whether the window is the one under the mouse.
    virtual bool IsMouseOver(void* window) = 0;
    virtual void ShowCursor(bool show) = 0;
    // Keeps the cursor at one point of the window (lock) or lets it go; the cursor is
    // hidden while locked.
    virtual void ConfineCursor(void* window, bool lock) = 0;
};
