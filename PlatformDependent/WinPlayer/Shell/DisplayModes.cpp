/*
 * Keeps the sorted list of usable screen sizes and carries out mode switches for the attached
 * window. Enumerate fills the list from the system or, when a Direct3D 9 display is set, from its
 * adapter; the searches and switches then work with indices into that list. SwitchGL changes the
 * desktop mode through the display system and then places the window, while SwitchD3D9 lets the
 * device set the mode and places the window afterwards. Both start from the closest size and step
 * towards index 0 when a full-screen attempt fails. m_FullScreen and m_ModeChanged record whether
 * there is a system mode to undo.
 */
#include "PlatformDependent/WinPlayer/Shell/DisplayModes.h"

#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
// Narrower or lower modes are too small for a game window.
constexpr int kMinimumModeWidth = 512;
constexpr int kMinimumModeHeight = 384;
// Drops the 8-bit palette modes but keeps 15-bit and 16-bit ones.
constexpr int kMinimumModeBits = 15;
// A windowed size that does not fit the desktop costs this much more than one that does.
constexpr long long kWindowedMisfitCost = 1048576;
constexpr int kPortraitCostFactor = 16;
// The single-precision 0.95 the shrink uses, widened.
constexpr double kShrinkFactor = static_cast<double>(0.95f);

// The system's default refresh is reported as 0 or 1.
int KnownRefreshRate(int rate)
{
    // With 1 folded into 0, ChooseRefreshRate has a single value to skip as unknown.
    return rate == 1 ? 0 : rate;
}
} // namespace

// Portrait sizes go after all others, then width and height ascend: 1280x720, 1920x1080, 720x1280.
// The fallback in the switches relies on this order, as a lower index is its next, usually
// smaller, size.
bool ResolutionSortsBefore(const DisplayResolution& a, const DisplayResolution& b)
{
    const bool aPortrait = a.height > a.width;
    const bool bPortrait = b.height > b.width;
    if (aPortrait != bPortrait)
        return !aPortrait;
    if (a.width != b.width)
        return a.width < b.width;
    return a.height < b.height;
}

DisplayModes::DisplayModes(DisplaySystem& system, AspectFilter aspectFilter)
    : m_System(system), m_AspectFilter(std::move(aspectFilter))
{
    ReadDesktop();
}

DisplayModes::~DisplayModes()
{
    // Gives the desktop its mode back, so the display system must outlive this object.
    RestoreDisplayMode();
}

void DisplayModes::ReadDesktop()
{
    const SystemDisplayMode desktop = m_System.GetDesktopMode();
    m_DesktopWidth = desktop.width;
    m_DesktopHeight = desktop.height;
    m_DesktopRefreshRate = KnownRefreshRate(desktop.refreshRate);
    m_VirtualScreen = m_System.GetVirtualScreen();
}

int DisplayModes::FindOrAddResolution(int width, int height)
{
    // One entry per size: further modes of a known size only add refresh rates to it, and the
    // filter is asked about new sizes only. The index returned holds until the list is sorted.
    for (size_t i = 0; i < m_Resolutions.size(); ++i)
    {
        if (m_Resolutions[i].width == width && m_Resolutions[i].height == height)
            return static_cast<int>(i);
    }
    if (m_AspectFilter && !m_AspectFilter(width, height))
        return -1;
    m_Resolutions.push_back(DisplayResolution{width, height, {}});
    return static_cast<int>(m_Resolutions.size()) - 1;
}

void DisplayModes::Enumerate()
{
    if (m_Enumerated)
        return;
    // Set before the work, so later calls return at once and indices handed out after the sort
    // stay valid.
    m_Enumerated = true;
    if (m_D3D9 != nullptr)
    {
        EnumerateAdapter();
        return;
    }
    // The system's list has no test switch here: every listed mode counts as accepted.
    for (const SystemDisplayMode& mode : m_System.ListModes())
    {
        if (mode.width < kMinimumModeWidth || mode.height < kMinimumModeHeight || mode.bitsPerPixel < kMinimumModeBits)
            continue;
        const int index = FindOrAddResolution(mode.width, mode.height);
        if (index < 0)
            continue;
        // The same rate can appear more than once in an entry, once for each colour depth offered.
        m_Resolutions[index].refreshRates.push_back(DisplayRefresh{KnownRefreshRate(mode.refreshRate), mode.bitsPerPixel});
    }
    ReadDesktop();
    // The desktop's own size is added without the filter or the minimum size, so the list is never
    // left empty and the closest-size search has something to find.
    if (m_Resolutions.empty())
    {
        const SystemDisplayMode desktop = m_System.GetDesktopMode();
        m_Resolutions.push_back(DisplayResolution{desktop.width, desktop.height, {DisplayRefresh{0, desktop.bitsPerPixel}}});
    }
    std::stable_sort(m_Resolutions.begin(), m_Resolutions.end(), ResolutionSortsBefore);
    PrintConsole("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", m_DesktopWidth, m_DesktopHeight,
                 m_DesktopRefreshRate, m_VirtualScreen.width, m_VirtualScreen.height, m_VirtualScreen.x,
                 m_VirtualScreen.y);
}

void DisplayModes::EnumerateAdapter()
{
    for (const int format : {kD3D9FormatX8R8G8B8, kD3D9FormatX1R5G5B5, kD3D9FormatR5G6B5, kD3D9FormatA2R10G10B10})
    {
        // The depth is taken from the format asked for, because the adapter's modes leave their
        // bits per pixel at 0.
        const int bits = GetD3DFormatBitDepth(static_cast<D3DFORMAT>(format));
        for (const SystemDisplayMode& mode : m_D3D9->ListAdapterModes(format))
        {
            if (mode.width < kMinimumModeWidth || mode.height < kMinimumModeHeight)
                continue;
            const int index = FindOrAddResolution(mode.width, mode.height);
            if (index >= 0)
                m_Resolutions[index].refreshRates.push_back(DisplayRefresh{mode.refreshRate, bits});
        }
    }
    // Here the adapter's current mode, not the system's desktop mode, sets the limits that the
    // later searches use.
    const SystemDisplayMode desktop = m_D3D9->GetAdapterMode();
    m_DesktopWidth = desktop.width;
    m_DesktopHeight = desktop.height;
    m_DesktopRefreshRate = KnownRefreshRate(desktop.refreshRate);
    m_VirtualScreen = m_System.GetVirtualScreen();
    if (m_Resolutions.empty())
        m_Resolutions.push_back(DisplayResolution{desktop.width, desktop.height,
                                                  {DisplayRefresh{desktop.refreshRate, desktop.bitsPerPixel}}});
    std::stable_sort(m_Resolutions.begin(), m_Resolutions.end(), ResolutionSortsBefore);
    PrintConsole("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", m_DesktopWidth, m_DesktopHeight,
                 m_DesktopRefreshRate, m_VirtualScreen.width, m_VirtualScreen.height, m_VirtualScreen.x,
                 m_VirtualScreen.y);
}

// Picks the entry of lowest cost, where distance is the width difference plus the height
// difference. Wanting 1024x768 in a window on a 1280x1024 desktop, 800x600 costs 224 + 168 = 392,
// while 1280x1024 costs 512 + 1048576 because it is not smaller than the desktop. On equal costs
// the earlier entry wins. An empty list gives -1.
int DisplayModes::FindClosestResolution(int width, int height, bool fullScreen) const
{
    int best = -1;
    long long bestCost = std::numeric_limits<long long>::max();
    for (size_t i = 0; i < m_Resolutions.size(); ++i)
    {
        const DisplayResolution& entry = m_Resolutions[i];
        // Widened before subtracting, since a stored size may be any int and the difference could
        // overflow.
        const long long distance = std::llabs(static_cast<long long>(width) - entry.width) +
                                   std::llabs(static_cast<long long>(height) - entry.height);
        long long cost;
        if (fullScreen)
        {
            const bool fits = entry.width <= m_DesktopWidth && entry.height <= m_DesktopHeight;
            // A multiple, unlike the windowed surcharge, so an exact match larger than the desktop
            // still costs 0 and wins.
            cost = fits ? distance : 8 * distance;
        }
        else
        {
            const bool smaller = entry.width < m_DesktopWidth && entry.height < m_DesktopHeight;
            cost = smaller ? distance : distance + kWindowedMisfitCost;
        }
        if (entry.width < entry.height)
            cost *= kPortraitCostFactor;
        if (cost < bestCost)
        {
            bestCost = cost;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// A wanted rate that the size offers is returned even above the desktop's rate. Otherwise the
// highest offered rate not above the desktop's is used: from 60, 75 and 85 Hz on a 75 Hz desktop,
// 75. The result is 0, the system's default, for a bad index, for a size with more pixels than the
// desktop, or when no rate qualifies.
int DisplayModes::ChooseRefreshRate(int index, int wanted) const
{
    if (index < 0 || index >= static_cast<int>(m_Resolutions.size()))
        return 0;
    const DisplayResolution& entry = m_Resolutions[index];
    if (wanted != 0)
    {
        for (const DisplayRefresh& offered : entry.refreshRates)
            if (offered.refreshRate == wanted)
                return wanted;
    }
    const long long area = static_cast<long long>(entry.width) * entry.height;
    const long long desktopArea = static_cast<long long>(m_DesktopWidth) * m_DesktopHeight;
    if (area > desktopArea || entry.refreshRates.empty())
        return 0;
    int best = 0;
    for (const DisplayRefresh& offered : entry.refreshRates)
    {
        if (offered.refreshRate != 0 && offered.refreshRate <= m_DesktopRefreshRate)
            best = std::max(best, offered.refreshRate);
    }
    return best;
}

bool DisplayModes::SetFullscreenMode(int index, int bitsPerPixel, int wantedRefresh)
{
    if (index < 0 || index >= static_cast<int>(m_Resolutions.size()))
        return false;
    const DisplayResolution& entry = m_Resolutions[index];
    if (!m_System.SetFullscreen(m_Window, entry.width, entry.height, bitsPerPixel,
                                ChooseRefreshRate(index, wantedRefresh)))
        return false;
    // The flags change only after success, so a failed attempt leaves an earlier mode still marked
    // for restoring.
    m_FullScreen = true;
    m_ModeChanged = true;
    return true;
}

void DisplayModes::RestoreDisplayMode()
{
    // Repeated calls do nothing. After a Direct3D 9 switch m_ModeChanged is false, so a mode the
    // device made is not undone here.
    if (!m_FullScreen || !m_ModeChanged)
        return;
    m_System.LeaveFullscreen(m_Window);
    m_FullScreen = false;
    m_ModeChanged = false;
}

// Each side is tested alone, so the proportions can change. The single-precision factor is
// slightly below 0.95 and the cast truncates: a width of 1920 on a 1920-wide virtual screen
// becomes 1823, where a double 0.95 would give 1824.
void DisplayModes::ShrinkToVirtualScreen(int& width, int& height) const
{
    if (width >= m_VirtualScreen.width)
        width = static_cast<int>(m_VirtualScreen.width * kShrinkFactor);
    if (height >= m_VirtualScreen.height)
        height = static_cast<int>(m_VirtualScreen.height * kShrinkFactor);
}

// Sizes are client sizes, but centring uses the outer size with borders. With 8 pixels left, right
// and below and 31 above, 1024x768 is 1040x807 outside, and on a 1920x1080 primary screen at 0,0
// it goes to x 440, y 136. The client size is recorded at the end for SwitchD3D9 to read back.
void DisplayModes::SetWindowForMode(bool fullScreen, int width, int height, bool shrink)
{
    if (!fullScreen && shrink)
        ShrinkToVirtualScreen(width, height);
    // A stored or scripted size may be anything: a window is at least one pixel.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const WindowBorders borders = fullScreen ? WindowBorders{} : m_System.GetBorders(m_Window);
    // Summed in long long, because an unusually large requested size plus borders could pass the
    // int range.
    const long long outerWidth = static_cast<long long>(width) + borders.left + borders.right;
    const long long outerHeight = static_cast<long long>(height) + borders.top + borders.bottom;
    const ScreenRect primary = m_System.GetPrimaryScreen();
    const bool misfit = outerWidth > m_DesktopWidth || outerHeight > m_DesktopHeight;
    // A window too large for the desktop is centred over the whole virtual screen instead, which
    // may span several monitors.
    const ScreenRect& area = (!fullScreen && misfit) ? m_VirtualScreen : primary;
    const int x = static_cast<int>(area.x + (area.width - outerWidth) / 2);
    const int y = static_cast<int>(area.y + (area.height - outerHeight) / 2);
    m_System.PlaceWindow(m_Window, fullScreen, width, height, x, y);
    m_ClientWidth = width;
    m_ClientHeight = height;
}

void DisplayModes::AttachWindow(void* window)
{
    m_Window = window;
    // Cleared first, so detaching with a null window leaves a size of 0 by 0.
    m_ClientWidth = 0;
    m_ClientHeight = 0;
    if (window != nullptr)
        m_System.GetClientSize(window, m_ClientWidth, m_ClientHeight);
}

void DisplayModes::SetClientSize(int width, int height)
{
    // Only records the size; the window itself is not moved or resized.
    m_ClientWidth = width;
    m_ClientHeight = height;
}

bool DisplayModes::SwitchGL(int& width, int& height, bool fullScreen, int refreshRate)
{
    Enumerate();
    // The desktop mode comes back before the window is placed, so the window is not laid out while
    // the old full-screen mode is still active.
    if (!fullScreen)
        RestoreDisplayMode();
    const int closest = FindClosestResolution(width, height, fullScreen);

    bool windowed = !fullScreen;
    if (fullScreen)
    {
        bool switched = false;
        // Down the list from the closest resolution; when even the smallest fails, once
        // more from the closest one for a windowed set-up.
        for (int pass = 0; pass < 2 && !switched; ++pass)
        {
            // Wanting 1100x800 from 800x600, 1024x768 and 1280x1024 on a 1280x1024 desktop starts
            // at 1024x768 (distance 108) and then tries 800x600; larger entries are not tried. On
            // success the caller's width and height become those of the mode set.
            for (int index = closest; index >= 0; --index)
            {
                if (SetFullscreenMode(index, 32, refreshRate))
                {
                    width = m_Resolutions[index].width;
                    height = m_Resolutions[index].height;
                    switched = true;
                    break;
                }
                PrintConsole("Switching to resolution %dx%d failed, trying lower one", m_Resolutions[index].width,
                             m_Resolutions[index].height);
            }
            if (!switched && pass == 0)
                windowed = true;
        }
        if (!switched)
        {
            PrintConsole("All resolution switches have failed");
            return false;
        }
    }
    SetWindowForMode(!windowed, width, height, windowed);
    return true;
}

// Needs m_D3D9 to be set. Each turn of the loop makes one attempt and then either lowers the index
// or gives up full screen, so it ends after at most index + 2 attempts. A windowed request gets a
// single attempt.
bool DisplayModes::SwitchD3D9(int& width, int& height, bool fullScreen, int refreshRate, bool verticalSync,
                              int antiAliasing, ScreenSurfaceValues& surface)
{
    Enumerate();
    int index = FindClosestResolution(width, height, fullScreen);
    bool tryFullScreen = fullScreen && index >= 0;
    for (;;)
    {
        int tryWidth = width, tryHeight = height, tryRefresh = 0;
        if (tryFullScreen)
        {
            tryWidth = m_Resolutions[index].width;
            tryHeight = m_Resolutions[index].height;
            tryRefresh = ChooseRefreshRate(index, refreshRate);
        }
        else
        {
            // Works on copies of the wanted size, so the device is made at the size the window
            // will get, and width and height keep the caller's values if everything fails.
            ShrinkToVirtualScreen(tryWidth, tryHeight);
        }
        if (m_D3D9->InitializeDevice(m_Window, tryWidth, tryHeight, tryRefresh, tryFullScreen, verticalSync,
                                     antiAliasing, surface))
        {
            m_FullScreen = tryFullScreen;
            // The device owns this mode, so RestoreDisplayMode must not try to leave it through
            // the display system.
            m_ModeChanged = false;
            // No shrinking here: a windowed size was already shrunk above, and shrinking it after
            // the device was made could leave the two at different sizes.
            SetWindowForMode(tryFullScreen, tryWidth, tryHeight, false);
            // Read back from the placed window, as the size may have been shrunk, raised to one
            // pixel or replaced by a listed mode.
            width = m_ClientWidth;
            height = m_ClientHeight;
            return true;
        }
        PrintConsole("Switching to resolution %dx%d failed, trying lower one", tryWidth, tryHeight);
        if (!tryFullScreen)
        {
            PrintConsole("All resolution switches have failed");
            return false;
        }
        // Down the list; after the smallest, once in a window at the wanted size.
        if (index > 0)
            --index;
        else
            tryFullScreen = false;
    }
}
