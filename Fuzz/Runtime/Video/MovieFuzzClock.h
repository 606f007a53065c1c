#pragma once
// The clock the movie fuzz targets play on: a time manager whose real-time clock reads
// seconds the target steps itself, so a movie's frames advance without waiting.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

inline double& MovieFuzzSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

inline void InstallMovieFuzzClock()
{
    auto* time = static_cast<TimeManager*>(
        CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    time->SetRealtimeClock([] { return MovieFuzzSeconds(); });
    SetManagerInContext(ManagerContext::kTimeManager, time);
}
