/*
 * Keeps one record for frame time and one for fixed time, plus a copy of the current one, which
 * most getters read. Update moves the frame record on; the caller then repeats AdvanceFixedStep
 * until it returns false, which makes frame time current again. The real-time offset ties frame
 * time to the real clock. SetTime renews it after each adjusted step, so real time that was capped
 * or scaled away is not caught up later.
 */
#include "Runtime/Input/TimeManager.h"

#include "PlatformDependent/Win/TimeSinceStartup.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{

const char* const kTimeScaleOutOfRange = "Time.timeScale is out of range. Needs to be between 0.01 and 100.";
// Reports of a refused time scale name this line of the time manager.
constexpr int kTimeScaleReportLine = 284;

// Values below 0.01, zero and negative scales are accepted; what is not a finite
// number below 100 would stall or break every later frame.
bool IsAcceptedTimeScale(float scale)
{
    // NaN and plus infinity already fail the comparison; the finite test is what refuses minus
    // infinity.
    return std::isfinite(scale) && scale < 100.0f;
}

float ClampFixedTimestep(float timestep)
{
    // The lower bound keeps a zero or negative step away from the divisions by the timestep and
    // from stopping fixed time.
    return std::clamp(timestep, TimeManager::kMinimumFixedTimestep, TimeManager::kMaximumFixedTimestep);
}
} // namespace

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_FixedTimestep(kDefaultFixedTimestep), m_TimeScale(kDefaultTimeScale),
      m_ActiveTimeScale(kDefaultTimeScale), m_FirstFrame(true), m_ResumeStep(true), m_FirstFixedStep(true),
      m_InFixedStep(false), m_FrameCount(0), m_RenderFrameCount(0), m_CaptureFramerate(0), m_RealtimeOffset(0.0),
      m_StartupRealtime(0.0), m_LevelLoadOffset(0.0), m_RealtimeClock(&GetTimeSinceStartup)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    // RestartLevelTime does not touch the smoothed delta of the fixed record, so it gets its value
    // here. The call relies on the stored defaults and the clock pointer set in the initializer
    // list.
    m_FixedTime.smoothDeltaTime = kDefaultFixedTimestep;
    m_FixedTime.inverseDeltaTime = 1.0f / kDefaultFixedTimestep;
    RestartLevelTime();
}

TimeManager::~TimeManager() = default;

void TimeManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Data is held to the rules of SetTimeScale: a value the setter would refuse falls
    // back to the default rather than freezing or racing the game from its first frame.
    if (!IsAcceptedTimeScale(m_TimeScale))
    {
        ErrorStringAtLine(kTimeScaleOutOfRange, kTimeScaleReportLine);
        m_TimeScale = kDefaultTimeScale;
    }
    m_ActiveTimeScale = m_TimeScale;

    // The clamp cannot order a value that is not a number.
    if (!std::isfinite(m_FixedTimestep))
        m_FixedTimestep = kDefaultFixedTimestep;
    m_FixedTimestep = ClampFixedTimestep(m_FixedTimestep);
    m_FixedTime.deltaTime = m_FixedTimestep;
    m_FixedTime.smoothDeltaTime = m_FixedTimestep;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTimestep;
}

void TimeManager::AdvanceFrameRecord(double time, bool zeroTimeRule)
{
    m_FrameTime.lastTime = m_FrameTime.time;
    m_FrameTime.time = time;
    // The subtraction is done in double and only the small result is narrowed, so the delta stays
    // precise when the time is large.
    m_FrameTime.deltaTime = static_cast<float>(time - m_FrameTime.lastTime);
    // A clock standing at 0 still gives callers a usable step.
    if (zeroTimeRule && time == 0.0)
        m_FrameTime.deltaTime = kDefaultFixedTimestep;
    m_FrameTime.inverseDeltaTime = SafeReciprocal(m_FrameTime.deltaTime);
    // Zero means no history yet, so the first delta is taken whole. After that each frame weighs
    // one fifth: 0.02 smoothed and a new delta of 0.07 give 0.014 + 0.016 = 0.03.
    if (m_FrameTime.smoothDeltaTime == 0.0f)
        m_FrameTime.smoothDeltaTime = m_FrameTime.deltaTime;
    else
        m_FrameTime.smoothDeltaTime = 0.2f * m_FrameTime.deltaTime + 0.8f * m_FrameTime.smoothDeltaTime;
}

void TimeManager::SetTime(double time)
{
    AdvanceFrameRecord(time, true);
    m_ActiveTime = m_FrameTime;
    // From here the next frame measures only the real time that passes after this reading.
    m_RealtimeOffset = m_RealtimeClock() - m_FrameTime.time;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    // A capture rate ignores the real clock: rate 25 at scale 1 adds 0.04 each frame. It comes
    // before the first-frame and resume flags, which stay set meanwhile.
    if (m_CaptureFramerate > 0)
    {
        SetTime(m_FrameTime.time + m_ActiveTimeScale * (1.0f / static_cast<float>(m_CaptureFramerate)));
        return;
    }
    // The first frame after a restart stands still; its fixed step runs at time 0.
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }
    if (m_ResumeStep)
    {
        m_ResumeStep = false;
        SetTime(m_FrameTime.time + m_ActiveTimeScale * kResumeStep);
        return;
    }

    // The real clock expressed in frame time. With an offset of 5, a clock of 10.05 and a frame
    // time of 5, now is 5.05 and the real delta 0.05; at scale 0.5 the frame then moves to 5.025.
    const double now = m_RealtimeClock() - m_RealtimeOffset;
    const double realDelta = now - m_FrameTime.time;
    if (realDelta > static_cast<double>(kMaximumFrameStep))
        SetTime(m_FrameTime.time + m_ActiveTimeScale * kMaximumFrameStep);
    else if (realDelta < kMinimumFrameStep)
        SetTime(m_FrameTime.time + kMinimumFrameStep);
    else if (std::fabs(m_ActiveTimeScale - 1.0f) < 0.000001f)
    {
        // Unscaled: frame time follows the real clock exactly, and the offset between
        // them stays as it is.
        AdvanceFrameRecord(now, false);
        m_ActiveTime = m_FrameTime;
    }
    else
        SetTime(m_FrameTime.time + static_cast<float>(realDelta) * m_ActiveTimeScale);
}

bool TimeManager::AdvanceFixedStep()
{
    const double next = m_FixedTime.time + m_FixedTime.deltaTime;
    // The test includes equality, so a step ending exactly at frame time still runs. The very
    // first step runs without moving fixed time, which gives one step at time 0.
    if (next <= m_FrameTime.time || m_FirstFixedStep)
    {
        m_FixedTime.lastTime = m_FixedTime.time;
        if (!m_FirstFixedStep)
            m_FixedTime.time = next;
        m_ActiveTime = m_FixedTime;
        m_InFixedStep = true;
        m_FirstFixedStep = false;
        return true;
    }
    m_ActiveTime = m_FrameTime;
    m_InFixedStep = false;
    return false;
}

void TimeManager::RestartLevelTime()
{
    // Drops a scale set at run time and goes back to the stored one; the fixed step is restored
    // the same way.
    m_ActiveTimeScale = m_TimeScale;
    const float fixedDelta = m_FixedTimestep;

    m_FrameTime.time = 0.0;
    m_FrameTime.lastTime = 0.0;
    if (IsWorldPlaying())
    {
        // The first Update leaves this record alone, so these values are what the first frame
        // reads at time 0.
        m_FrameTime.deltaTime = 0.02f;
        m_FrameTime.inverseDeltaTime = 50.0f;
    }
    else
    {
        m_FrameTime.deltaTime = 0.0f;
        m_FrameTime.inverseDeltaTime = 0.0f;
    }
    m_FrameTime.smoothDeltaTime = 0.0f;

    m_FixedTime.time = 0.0;
    m_FixedTime.lastTime = 0.0;
    m_FixedTime.deltaTime = fixedDelta;
    m_FixedTime.inverseDeltaTime = 1.0f / fixedDelta;
    m_ActiveTime = m_FrameTime;

    m_FirstFrame = true;
    m_ResumeStep = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_CaptureFramerate = 0;

    // Frame time is 0 here, so the offset is simply the present clock reading.
    m_RealtimeOffset = m_RealtimeClock();
    m_StartupRealtime = m_RealtimeOffset;
    m_LevelLoadOffset = 0.0;
}

void TimeManager::ResetLevelLoadTime()
{
    // With frame time at 12.5 the offset becomes -12.5, so time since level load reads 0 while
    // frame time itself runs on.
    m_LevelLoadOffset = -m_FrameTime.time;
}

void TimeManager::SetPause(bool)
{
    // Without this the next Update would measure the whole pause and jump by up to the maximum
    // frame step.
    m_ResumeStep = true;
}

void TimeManager::SetTimeScale(float scale)
{
    if (!IsAcceptedTimeScale(scale))
    {
        ErrorStringAtLine(kTimeScaleOutOfRange, kTimeScaleReportLine);
        return;
    }
    // Only the running scale changes; m_TimeScale keeps the stored value that RestartLevelTime
    // returns to.
    m_ActiveTimeScale = scale;
    SetDirty();
}

void TimeManager::SetFixedDeltaTime(float fixedDeltaTime)
{
    const float clamped = ClampFixedTimestep(fixedDeltaTime);
    // The next AdvanceFixedStep uses the new step. A fixed step already running keeps its old
    // delta, because the current record is a copy.
    m_FixedTime.deltaTime = clamped;
    m_FixedTime.smoothDeltaTime = clamped;
    m_FixedTime.inverseDeltaTime = 1.0f / clamped;
}

double TimeManager::RealtimeSinceStartup() const
{
    return m_RealtimeClock() - m_StartupRealtime;
}

// Null brings back the default clock. The offset and start-up readings keep the old clock's
// values, so a clock with a different origin needs RestartLevelTime afterwards.
void TimeManager::SetRealtimeClock(RealtimeClock clock)
{
    m_RealtimeClock = clock != nullptr ? clock : &GetTimeSinceStartup;
}

TimeManager* GetTimeManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTimeManager);
    if (manager == nullptr || !manager->IsDerivedFrom(TimeManager::kClassID))
        return nullptr;
    return static_cast<TimeManager*>(manager);
}
