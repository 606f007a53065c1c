#pragma once
// The player window's screen mode as the rest of the engine sees it: the present client
// size, full-screen state and refresh rate, and the resolution change or full-screen
// toggle requested during the frame, which the end of the frame applies. Main thread only.

struct BatchModeWindow;

class ScreenManager
{
public:
    // Attaches the window whose client area the screen reports; null detaches it. The
    // batch-mode window has no display mode to change. Always true.
    bool SetWindow(const BatchModeWindow* window);
    const BatchModeWindow* GetWindow() const { return m_Window; }
    // Attaches the game window (a window of the SDL message source) in place of any other;
    // until a graphics context reports the client size, the screen is that window's client
    // area as it is now. Null detaches it. Always true.
    bool SetGameWindow(void* window);
    void* GetGameWindow() const { return m_GameWindow; }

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
    // The end-of-frame step: takes the resolution and the full-screen toggle requested
    // during the frame. Neither window has a display mode to switch here (batch mode has
    // no display, and the game window's mode is set with its graphics context), so each
    // request only ends.
    void ApplyPendingResolution();

    // The window holds the focus that the cursor lock needs: set on activation, cleared
    // on deactivation.
    void SetWindowFocused(bool focused) { m_WindowFocused = focused; }
    bool IsWindowFocused() const { return m_WindowFocused; }

private:
    void GetClientSize(int& width, int& height) const;

    const BatchModeWindow* m_Window = nullptr;
    void* m_GameWindow = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_FullScreen = false;
    int m_RefreshRate = 0;
    int m_PendingWidth = -1;
    int m_PendingHeight = -1;
    bool m_PendingFullScreen = false;
    int m_PendingRefreshRate = -1;
    int m_PendingFullscreenToggle = -1;
    bool m_WindowFocused = false;
};

// The one screen manager, created on first use.
ScreenManager& GetScreenManager();
