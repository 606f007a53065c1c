#pragma once
// The start the movie programs share: the engine's classes, the null graphics device, and
// an unregistered time manager that reads the program's own real-time clock.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

inline void StartMovieBenchmarkEngine(TimeManager::RealtimeClock clock)
{
    RegisterAllClasses();
    InitializeAllClasses();
    StartNullGfxDevice();
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    time->SetRealtimeClock(clock);
    SetManagerInContext(ManagerContext::kTimeManager, time);
}
