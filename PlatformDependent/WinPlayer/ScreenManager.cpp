#include "PlatformDependent/WinPlayer/ScreenManager.h"

#include "PlatformDependent/WinPlayer/BatchModeWindow.h"

bool ScreenManager::SetWindow(const BatchModeWindow* window)
{
    m_Window = window;
    m_Width = window != nullptr ? window->clientWidth : 0;
    m_Height = window != nullptr ? window->clientHeight : 0;
    m_FullScreen = false;
    return true;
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
    m_PendingWidth = -1;
    m_PendingHeight = -1;
    m_PendingFullScreen = false;
    m_PendingRefreshRate = -1;
}

void ScreenManager::ApplyPendingResolution()
{
    if (HasPendingResolution())
        ClearPendingResolution();
}

ScreenManager& GetScreenManager()
{
    static ScreenManager manager;
    return manager;
}
