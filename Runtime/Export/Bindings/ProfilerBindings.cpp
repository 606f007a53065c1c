// QuarnEngine.Profiler: this player has no profiler; turning it on is reported and has no
// effect.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void ReportProfilerMissing()
{
    ErrorString("Profiler is not supported in this build");
}
} // namespace

namespace script_bindings
{
MonoString* Profiler_get_logFile()
{
    return nullptr;
}

void Profiler_set_logFile(MonoString*)
{
    ReportProfilerMissing();
}

ScriptBool Profiler_get_enabled()
{
    return ToScriptBool(false);
}

void Profiler_set_enabled(ScriptBool)
{
    ReportProfilerMissing();
}

void Profiler_BeginSample(MonoString*)
{
}
} // namespace script_bindings
