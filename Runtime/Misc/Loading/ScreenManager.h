#pragma once
// The screen mode as the engine sees it: the present client size, full-screen state and
// refresh rate, and the resolution change or full-screen toggle requested during the
// frame, which the end of the frame applies. The player shell registers the screen of its
// window at start-up; until then the screen has no window (0 × 0). Main thread only.

#include <vector>

struct ScreenResolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;

    int GetWidth() const;
    int GetHeight() const;
    bool IsFullScreen() const { return m_FullScreen; }
    // The desktop's refresh rate; 0 when unknown.
    int GetRefreshRate() const { return m_RefreshRate; }

    // Stored until the end of the frame; a later request in the same frame replaces it.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    bool HasPendingResolution() const { return m_PendingWidth != -1 && m_PendingHeight != -1; }
    int GetPendingWidth() const { return m_PendingWidth; }
    int GetPendingHeight() const { return m_PendingHeight; }
    bool IsPendingFullScreen() const { return m_PendingFullScreen; }
    int GetPendingRefreshRate() const { return m_PendingRefreshRate; }
    // Forgets the request (once it has been applied).
    void ClearPendingResolution();
    // Full screen (or windowed) asked for during the frame: Alt+Enter and the scripts'
    // full-screen setter. A later request in the same frame replaces it.
    void RequestFullscreenToggle(bool fullScreen) { m_PendingFullscreenToggle = fullScreen ? 1 : 0; }
    // -1 when none is pending, else 0 (windowed) or 1 (full screen).
    int GetPendingFullscreenToggle() const { return m_PendingFullscreenToggle; }
    void ClearPendingFullscreenToggle() { m_PendingFullscreenToggle = -1; }
    // The end-of-frame step: takes the resolution and the full-screen toggle requested
    // during the frame. No window here has a display mode to switch (batch mode has no
    // display, and the game window's mode is set with its graphics context), so each
    // request only ends.
    virtual void ApplyPendingResolution();

    // The display's resolutions, sorted; none without a display.
    virtual std::vector<ScreenResolution> GetResolutions() { return {}; }
    // The present mode; without a display, the client size and the refresh rate known.
    virtual ScreenResolution GetCurrentResolution() { return ScreenResolution{GetWidth(), GetHeight(), m_RefreshRate}; }

    // The window holds the focus that the cursor lock needs: set on activation, cleared
    // on deactivation.
    void SetWindowFocused(bool focused) { m_WindowFocused = focused; }
    bool IsWindowFocused() const { return m_WindowFocused; }

    // The cursor is visible when asked to be, or in a window while the mouse is outside
    // it; the system hears only of changes.
    void ShowCursor(bool show);
    bool IsCursorRequestedVisible() const { return m_CursorRequestedVisible; }
    bool IsCursorShown() const { return m_CursorShown; }
    // Locks the cursor to the window's centre (hidden) only while the window is focused.
    void LockCursor(bool lock);
    bool IsCursorLocked() const { return m_CursorLocked; }
    // The mouse is inside the client area and the window is under it.
    void SetMouseInside(bool inside) { m_MouseInside = inside; }
    bool IsMouseInside() const { return m_MouseInside; }
    // The first step of a frame: the mouse is inside when its position (window pixels)
    // lies within the client area and the window is the one under the cursor; the
    // cursor's visibility is applied again.
    void UpdateMousePositionInWindow(float x, float y);

protected:
    // The window's client area as it is now.
    virtual void GetClientSize(int& width, int& height) const;
    // The system's cursor display and clipping; nothing without a window.
    virtual void SetSystemCursorVisible(bool) {}
    virtual void SetSystemCursorLocked(bool) {}
    // Whether the window is the one under the cursor, where the system can tell.
    virtual bool IsWindowUnderCursor() const { return true; }
    // Forgets the cursor's state (a new window starts with the system's).
    void ResetCursorState();

    int m_Width = 0;
    int m_Height = 0;
    bool m_FullScreen = false;
    int m_RefreshRate = 0;

private:
    int m_PendingWidth = -1;
    int m_PendingHeight = -1;
    bool m_PendingFullScreen = false;
    int m_PendingRefreshRate = -1;
    int m_PendingFullscreenToggle = -1;
    bool m_WindowFocused = false;
    bool m_CursorRequestedVisible = true;
    bool m_MouseInside = false;
    bool m_CursorShown = true;
    bool m_CursorLocked = false;
};

// The registered screen, or a screen without a window while none is.
ScreenManager& GetScreenManager();
// The shell's screen; null returns to the screen without a window.
void SetScreenManager(ScreenManager* screen);
