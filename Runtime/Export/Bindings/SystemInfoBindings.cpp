// QuarnEngine.SystemInfo: the machine's side; the graphics device's answers come with it.

#include "PlatformDependent/Win/SystemInfo.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
MonoString* SystemInfo_get_operatingSystem()
{
    return StdStringToScriptString(GetOperatingSystemName());
}

MonoString* SystemInfo_get_processorType()
{
    return StdStringToScriptString(GetProcessorName());
}

std::int32_t SystemInfo_get_processorCount()
{
    return GetProcessorCount();
}

std::int32_t SystemInfo_get_systemMemorySize()
{
    return static_cast<std::int32_t>(GetPhysicalMemoryMB());
}
} // namespace script_bindings
