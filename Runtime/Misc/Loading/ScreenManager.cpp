/*
 * Keeps the client size, the pending mode request and the cursor state, and passes cursor changes
 * on through virtual hooks. Both size getters and the mouse test go through GetClientSize, so a
 * screen that overrides it changes them together. The mouse test feeds back into ShowCursor, and
 * GetScreenManager falls back to a static screen while none is registered.
 */
#include "Runtime/Misc/Loading/ScreenManager.h"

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

void ScreenManager::ShowCursor(bool show)
{
    m_CursorRequestedVisible = show;
    // A request to hide works only in full screen or with the mouse inside: with show false,
    // windowed and the mouse outside, this is false || (true && true), so the cursor stays
    // visible.
    const bool visible = show || (!m_FullScreen && !m_MouseInside);
    if (visible == m_CursorShown)
        return;
    m_CursorShown = visible;
    SetSystemCursorVisible(visible);
}

void ScreenManager::LockCursor(bool lock)
{
    // A lock asked for without focus counts as an unlock and is not remembered; the caller must
    // ask again once the window has focus.
    const bool effective = lock && m_WindowFocused;
    if (effective == m_CursorLocked)
        return;
    m_CursorLocked = effective;
    SetSystemCursorLocked(effective);
}

void ScreenManager::UpdateMousePositionInWindow(float x, float y)
{
    int width = 0, height = 0;
    GetClientSize(width, height);
    const bool inside = x >= 0.0f && x <= static_cast<float>(width) && y >= 0.0f && y <= static_cast<float>(height);
    m_MouseInside = inside && IsWindowUnderCursor();
    // Repeats the last request, not the last result, so a hidden cursor reappears when the mouse
    // leaves the window and hides again on return.
    ShowCursor(m_CursorRequestedVisible);
}

void ScreenManager::ResetCursorState()
{
    // Only the fields change here; the system hooks are not called.
    m_CursorRequestedVisible = true;
    m_MouseInside = false;
    m_CursorShown = true;
    m_CursorLocked = false;
    m_WindowFocused = false;
}

ScreenManager& GetScreenManager()
{
    static ScreenManager windowless;
    return gRegisteredScreen != nullptr ? *gRegisteredScreen : windowless;
}

void SetScreenManager(ScreenManager* screen)
{
    gRegisteredScreen = screen;
}
