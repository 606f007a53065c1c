/*
 * Holds a requested resolution until it is applied or cleared, and gives access to the one screen
 * in use. Applying a request here drops it and leaves the client size as it was.
 */
#include "Runtime/Misc/ScreenManager.h"

namespace
{
ScreenManager* gRegisteredScreen = nullptr;
}

void ScreenManager::GetClientSize(int& width, int& height) const
{
    width = m_Width;
    height = m_Height;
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
    m_PendingWidth = -1;
    m_PendingHeight = -1;
    m_PendingFullScreen = false;
    m_PendingRefreshRate = -1;
}

void ScreenManager::ApplyPendingResolution()
{
    if (HasPendingResolution())
        ClearPendingResolution();
    m_PendingFullscreenToggle = -1;
}

ScreenManager& GetScreenManager()
{
    // Built on the first call, so callers get a valid reference even while no screen is
    // registered.
    static ScreenManager windowless;
    return gRegisteredScreen != nullptr ? *gRegisteredScreen : windowless;
}

void SetScreenManager(ScreenManager* screen)
{
    // Stored without ownership: pass null before the registered screen is destroyed, and the
    // fallback takes over.
    gRegisteredScreen = screen;
}
