#pragma once
// The screen of the player's window: the batch-mode window, whose size is fixed, or the
// game window of the SDL message source, whose client area is read when asked.

#include "Runtime/Misc/ScreenManager.h"

struct BatchModeWindow;

class ScreenManagerWin : public ScreenManager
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

protected:
    void GetClientSize(int& width, int& height) const override;

private:
    const BatchModeWindow* m_Window = nullptr;
    void* m_GameWindow = nullptr;
};

// The shell's one screen, created and registered as the engine's screen on first use.
ScreenManagerWin& GetScreenManagerWin();
