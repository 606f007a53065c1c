/*
 * Gives the base screen class its client size through the GetClientSize override, from whichever
 * window was attached last.
 */
#include "PlatformDependent/WinPlayer/ScreenManagerWin.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"

bool ScreenManagerWin::SetWindow(const BatchModeWindow* window)
{
    m_GameWindow = nullptr;
    m_Window = window;
    m_Width = window != nullptr ? window->clientWidth : 0;
    m_Height = window != nullptr ? window->clientHeight : 0;
    m_FullScreen = false;
    return true;
}

bool ScreenManagerWin::SetGameWindow(void* window)
{
    m_Window = nullptr;
    m_GameWindow = window;
    m_Width = 0;
    m_Height = 0;
    m_FullScreen = false;
    return true;
}

void ScreenManagerWin::GetClientSize(int& width, int& height) const
{
    // The stored size goes in first and remains the answer when no game window is attached.
    width = m_Width;
    height = m_Height;
    if (m_GameWindow != nullptr)
        GetMessageWindowClientSize(m_GameWindow, width, height);
}

ScreenManagerWin& GetScreenManagerWin()
{
    static ScreenManagerWin screen;
    // The static's initializer makes the registration run once, on the first call; the comma
    // expression only supplies a value to store.
    static const bool registered = (SetScreenManager(&screen), true);
    (void)registered;
    return screen;
}
