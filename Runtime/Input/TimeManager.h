#pragma once
// The game's clock. Once per frame it advances frame time from the real clock, scaled
// by the time scale and guarded against stalls and zero steps; inside the frame it hands
// out fixed steps until fixed time catches up with frame time. Every other system reads
// the current record: the fixed step's while one runs, the frame's otherwise.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>

// 1/x, or 1 when x is too small (or not a number) to divide by.
inline float SafeReciprocal(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Seconds since start-up in double precision; all engine time derives from it.
    typedef double (*RealtimeClock)();

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultTimeScale = 1.0f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;
    // A frame never advances by more than this (scaled), however long it took.
    static constexpr float kMaximumFrameStep = 1.0f / 3.0f;
    // Nor by less than this (unscaled), so that time always moves forward.
    static constexpr double kMinimumFrameStep = 0.00001;
    // The step (scaled) of the first frame after a restart, a pause or a resume.
    static constexpr float kResumeStep = 0.02f;

    // One clock: fixed, frame or current.
    struct TimeHolder
    {
        double time = 0.0;
        double lastTime = 0.0;
        float deltaTime = 0.0f;
        float smoothDeltaTime = 0.0f;
        float inverseDeltaTime = 0.0f;
    };

    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    // The per-frame advance, first thing in each frame.
    void Update();
    // True when one more fixed step is due, which becomes current; false once this frame's
    // fixed steps are done, and frame time is current again.
    bool AdvanceFixedStep();
    // Full reset, at the first level's load.
    void RestartLevelTime();
    // Time since level load restarts at 0 (each later level load).
    void ResetLevelLoadTime();
    // On pause and on resume: the next frame advances by the resume step, not by the real
    // time that passed while paused.
    void SetPause(bool paused);

    // Refuses 100 and more with an error, keeping the old value.
    void SetTimeScale(float scale);
    // Clamped to [0.0001, 10]; the stored default is not changed.
    void SetFixedDeltaTime(float fixedDeltaTime);
    // Frames advance by a constant 1/rate (scaled); 0 turns it off.
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }

    double GetCurTime() const { return m_ActiveTime.time; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.time + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.inverseDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.time; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetTimeScale() const { return m_ActiveTimeScale; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    // True while a fixed step is current.
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    // Real seconds since the last restart.
    double RealtimeSinceStartup() const;

    // The stored defaults, as read from data.
    float GetStoredFixedTimestep() const { return m_FixedTimestep; }
    float GetStoredTimeScale() const { return m_TimeScale; }

    const TimeHolder& GetFrameTimeHolder() const { return m_FrameTime; }

    // The real clock; GetTimeSinceStartup unless replaced (tests drive time by hand).
    void SetRealtimeClock(RealtimeClock clock);

private:
    // Advances frame time to t and makes it current.
    void SetTime(double time);
    // Moves the frame record to t: last time, delta, inverse and smoothed delta. With the
    // zero-time rule a time of exactly 0 gives the default step as its delta.
    void AdvanceFrameRecord(double time, bool zeroTimeRule);

    // Stored defaults.
    float m_FixedTimestep;
    float m_TimeScale;

    TimeHolder m_FixedTime;
    TimeHolder m_FrameTime;
    TimeHolder m_ActiveTime;

    float m_ActiveTimeScale;
    bool m_FirstFrame;
    bool m_ResumeStep;
    bool m_FirstFixedStep;
    bool m_InFixedStep;
    std::int32_t m_FrameCount;
    std::int32_t m_RenderFrameCount;
    int m_CaptureFramerate;
    // Real time minus frame time at the last advance.
    double m_RealtimeOffset;
    double m_StartupRealtime;
    double m_LevelLoadOffset;
    RealtimeClock m_RealtimeClock;
};

// The time manager in its manager slot, or null.
TimeManager* GetTimeManager();

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTimestep, "Fixed Timestep", 0x800);
    transfer.Transfer(m_TimeScale, "m_TimeScale", 0x800);
}
