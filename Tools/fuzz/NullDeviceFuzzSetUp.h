#pragma once
// The start every fuzz target shares that makes engine objects on the null graphics
// device: the classes registered and initialised, the null device current, and script
// logs dropped (a fuzz run writes millions of refusals nobody reads).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <string>

inline void DiscardFuzzScriptLog(const std::string&, const std::string&, int)
{
}

inline void StartNullDeviceFuzzing()
{
    RegisterAllClasses();
    InitializeAllClasses();
    SetScriptLogCallback(&DiscardFuzzScriptLog);
    StartNullGfxDevice();
}
