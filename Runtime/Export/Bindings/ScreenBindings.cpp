// QuarnEngine.Screen over the screen manager: size and flags now, resolution and
// full-screen requests at the end of the frame.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/ScreenManager.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <vector>

namespace script_bindings
{
// One 12-byte element per resolution, in the screen's order.
MonoArray* Screen_get_resolutions()
{
    // The array is filled from the raw elements, so the native struct must be as large as the
    // managed one: three integers of 4 bytes make 12, and five resolutions take 60 bytes.
    static_assert(sizeof(ScreenResolution) == 12, "a script Resolution is three 32-bit integers");
    // Kept in a local so that the pointer from data() stays valid while the array is built.
    const std::vector<ScreenResolution> resolutions = GetScreenManager().GetResolutions();
    // An empty list passes null with a count of 0.
    return NewScriptArrayFromData(resolutions.empty() ? nullptr : resolutions.data(), resolutions.size(),
                                  CachedManagedClass(&ManagedClassCache::resolution));
}

ScreenResolution Screen_get_currentResolution()
{
    return GetScreenManager().GetCurrentResolution();
}

void Screen_SetResolution(std::int32_t width, std::int32_t height, ScriptBool fullscreen,
                          std::int32_t preferredRefreshRate)
{
    // Width, height and refresh rate are forwarded unchecked.
    GetScreenManager().RequestResolution(width, height, fullscreen != 0, preferredRefreshRate);
}

ScriptBool Screen_get_showCursor()
{
    // Reports the visibility that was requested, which need not be what is on the screen at this
    // moment.
    return ToScriptBool(GetScreenManager().IsCursorRequestedVisible());
}

void Screen_set_showCursor(ScriptBool value)
{
    GetScreenManager().ShowCursor(value != 0);
}

ScriptBool Screen_get_lockCursor()
{
    return ToScriptBool(GetScreenManager().IsCursorLocked());
}

void Screen_set_lockCursor(ScriptBool value)
{
    GetScreenManager().LockCursor(value != 0);
}

std::int32_t Screen_get_width()
{
    return GetScreenManager().GetWidth();
}

std::int32_t Screen_get_height()
{
    return GetScreenManager().GetHeight();
}

ScriptBool Screen_get_fullScreen()
{
    return ToScriptBool(GetScreenManager().IsFullScreen());
}

void Screen_set_fullScreen(ScriptBool value)
{
    // Only files a request, so a script that reads fullScreen straight afterwards can still get
    // the old state.
    GetScreenManager().RequestFullscreenToggle(value != 0);
}
} // namespace script_bindings
