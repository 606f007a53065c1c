// QuarnEngine.Application: what the player answers of itself without the level, settings
// and frame-loop services, which come with their subsystems.

#include "PlatformDependent/Win/SystemInfo.h"
#include "PlatformDependent/WinPlayer/OpenURL.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The script API's number for the stand-alone Windows player.
constexpr std::int32_t kWindowsPlayerPlatform = 2;
// Asks for a fatal error report, to exercise the crash reporting.
constexpr std::int32_t kSuicideByFatalError = 1;
} // namespace

namespace script_bindings
{
ScriptBool Application_get_isPlaying()
{
    return ToScriptBool(IsWorldPlaying());
}

ScriptBool Application_get_isEditor()
{
    return ToScriptBool(false);
}

std::int32_t Application_get_platform()
{
    return kWindowsPlayerPlatform;
}

void Application_Internal_ExternalCall(MonoString* script)
{
    LogString("External Call: " + ScriptStringToStdString(script));
}

void Application_OpenURL(MonoString* url)
{
    OpenURL(ScriptStringToStdString(url));
}

void Application_CommitSuicide(std::int32_t mode)
{
    if (mode == kSuicideByFatalError)
        FatalErrorReport("Intentionally caused fatal error");
}

std::int32_t Application_get_systemLanguage()
{
    return GetSystemLanguage();
}
} // namespace script_bindings
