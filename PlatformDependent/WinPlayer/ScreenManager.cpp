/*
 * Keeps the attached window and the mode requests of the frame. Each of the two window setters
 * clears the other's pointer, so the size comes either from numbers copied at attachment or from a
 * query to the game window. Requests are only stored, and ApplyPendingResolution drops them.
 */
#include "PlatformDependent/WinPlayer/ScreenManager.h"

#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/WinPlayer/BatchModeWindow.h"

bool ScreenManager::SetWindow(const BatchModeWindow* window)
{
    m_GameWindow = nullptr;
    m_Window = window;
    m_Width = window != nullptr ? window->clientWidth : 0;
    m_Height = window != nullptr ? window->clientHeight : 0;
    m_FullScreen = false;
    return true;
}

bool ScreenManager::SetGameWindow(void* window)
{
    m_Window = nullptr;
    m_GameWindow = window;
    m_Width = 0;
    m_Height = 0;
    m_FullScreen = false;
    return true;
}

void ScreenManager::GetClientSize(int& width, int& height) const
{
    width = m_Width;
    height = m_Height;
    if (m_GameWindow != nullptr)
        GetMessageWindowClientSize(m_GameWindow, width, height);
}

int ScreenManager::GetWidth() const
{
    int width = 0, height = 0;
    GetClientSize(width, height);
    return width;
}

int ScreenManager::GetHeight() const
{
    int width = 0, height = 0;
    GetClientSize(width, height);
    return height;
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullScreen = fullScreen;
    m_PendingRefreshRate = refreshRate;
}

void ScreenManager::ClearPendingResolution()
{
    // Either size at -1 already reads as no request: RequestResolution(-1, 600, false, 0) is never
    // pending.
    m_PendingWidth = -1;
    m_PendingHeight = -1;
    m_PendingFullScreen = false;
    m_PendingRefreshRate = -1;
}

void ScreenManager::ApplyPendingResolution()
{
    if (HasPendingResolution())
        ClearPendingResolution();
    // Cleared outside the condition, because a toggle can be pending without a resolution.
    m_PendingFullscreenToggle = -1;
}

ScreenManager& GetScreenManager()
{
    static ScreenManager manager;
    return manager;
}
