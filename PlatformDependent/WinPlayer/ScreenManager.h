#pragma once
// The player window's screen mode as the rest of the engine sees it: the present client
// size, full-screen state and refresh rate, and the resolution change requested during
// the frame, which the end of the frame applies. Main thread only.

struct BatchModeWindow;

class ScreenManager
{
public:
    // Attaches the window whose client area the screen reports; null detaches it. The
    // batch-mode window has no display mode to change. Always true.
    bool SetWindow(const BatchModeWindow* window);
    const BatchModeWindow* GetWindow() const { return m_Window; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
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
    // The end-of-frame step: takes the resolution requested during the frame. Without a
    // display (batch mode) there is no mode to switch to, so the request only ends.
    void ApplyPendingResolution();

private:
    const BatchModeWindow* m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_FullScreen = false;
    int m_RefreshRate = 0;
    int m_PendingWidth = -1;
    int m_PendingHeight = -1;
    bool m_PendingFullScreen = false;
    int m_PendingRefreshRate = -1;
};

// The one screen manager, created on first use.
ScreenManager& GetScreenManager();
