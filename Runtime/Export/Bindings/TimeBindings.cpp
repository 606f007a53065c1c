// QuarnEngine.Time: the time manager's clocks. The current record is the fixed step's
// while a fixed step runs, so FixedUpdate reads fixed time through the same properties.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// Reads of a clock that does not exist (no time manager loaded) answer the default.
template <class Result, class Read>
Result ReadTime(Read read, Result fallback = Result())
{
    // The manager is looked up again on every read and handed on as const, so a getter cannot
    // change the clock. Callers name Result themselves because it cannot be deduced from the
    // lambda; without a manager, value-initialisation makes that 0.0f for the float getters and 0
    // for the counters.
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? read(*time) : fallback;
}
} // namespace

namespace script_bindings
{
float Time_get_time()
{
    // The cast rounds to float's 24 significant bits, so precision drops as the clock grows: near
    // 131072 seconds adjacent floats are 1/64 second apart. Short intervals are better taken from
    // deltaTime than from the difference of two reads.
    return ReadTime<float>([](const TimeManager& time) { return static_cast<float>(time.GetCurTime()); });
}

float Time_get_timeSinceLevelLoad()
{
    return ReadTime<float>([](const TimeManager& time) { return static_cast<float>(time.GetTimeSinceLevelLoad()); });
}

float Time_get_deltaTime()
{
    return ReadTime<float>([](const TimeManager& time) { return time.GetDeltaTime(); });
}

float Time_get_fixedTime()
{
    return ReadTime<float>([](const TimeManager& time) { return static_cast<float>(time.GetFixedTime()); });
}

float Time_get_fixedDeltaTime()
{
    return ReadTime<float>([](const TimeManager& time) { return time.GetFixedDeltaTime(); });
}

void Time_set_fixedDeltaTime(float value)
{
    // Setters cannot go through ReadTime, which only hands out a const manager. Without a manager
    // the value is dropped silently and not kept for later; otherwise it goes on unchanged.
    if (TimeManager* time = GetTimeManager())
        time->SetFixedDeltaTime(value);
}

float Time_get_smoothDeltaTime()
{
    return ReadTime<float>([](const TimeManager& time) { return time.GetSmoothDeltaTime(); });
}

float Time_get_timeScale()
{
    return ReadTime<float>([](const TimeManager& time) { return time.GetTimeScale(); });
}

void Time_set_timeScale(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}

std::int32_t Time_get_frameCount()
{
    return ReadTime<std::int32_t>([](const TimeManager& time) { return time.GetFrameCount(); });
}

std::int32_t Time_get_renderedFrameCount()
{
    return ReadTime<std::int32_t>([](const TimeManager& time) { return time.GetRenderFrameCount(); });
}

float Time_get_realtimeSinceStartup()
{
    // Narrowed to float like the other clocks, so long sessions lose the fine digits here too.
    return ReadTime<float>([](const TimeManager& time) { return static_cast<float>(time.RealtimeSinceStartup()); });
}

std::int32_t Time_get_captureFramerate()
{
    return ReadTime<std::int32_t>([](const TimeManager& time) { return time.GetCaptureFramerate(); });
}

void Time_set_captureFramerate(std::int32_t value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetCaptureFramerate(value);
}
} // namespace script_bindings
