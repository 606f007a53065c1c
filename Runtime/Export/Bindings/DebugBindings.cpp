// QuarnEngine.Debug.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Script messages are reported from the binding file; the log hook then names the
// script's own file and line.
constexpr const char* kScriptLogSourceFile = "..\\..\\Runtime\\Export\\Generated\\BaseClass";

int ScriptLogMode(int level)
{
    const int kind = level == 0 ? kLogModeScriptingLog : level == 1 ? kLogModeScriptingWarning : kLogModeScriptingError;
    return kind | kLogModeFromScript;
}
} // namespace

namespace script_bindings
{
// Lines are drawn in the editor's scene view only; the player has none.
void Debug_DrawLine(Vector3f, Vector3f, ColorRGBAf)
{
}

void Debug_Internal_Log(std::int32_t level, MonoString* msg, MonoObject* obj)
{
    Object* context = ScriptWrapperToNativeOrNull(obj);
    LogMessageString(ScriptStringToStdString(msg), 0, kScriptLogSourceFile, 0, ScriptLogMode(level), context);
}

// Before the build settings are loaded the player counts as a release build.
ScriptBool Debug_get_isDebugBuild()
{
    const BuildSettings* settings = GetBuildSettings();
    return ToScriptBool(settings != nullptr && settings->IsDebugBuild());
}
} // namespace script_bindings
