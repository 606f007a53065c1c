/*
 * Runs the playback of one clip: Advance turns elapsed global time into clip time, fires the
 * events it passes, moves the weight along its fade and stops the state when a stopping fade
 * arrives. Time is kept twice, unwrapped in m_Time for the end and cycle tests and wrapped in
 * m_WrappedTime for sampling. In the event cursor m_NextEventIndex, -1 asks FireEvents to search
 * again and -2 means that no event lies ahead. Changes that concern the component wait as bits in
 * m_OwnerDirtyMask until they are taken, and clip changes arrive through OnAnimationClipChanged.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Scalar.h"

#include <cmath>
#include <limits>

namespace
{
AnimationStateTwinRelease gTwinRelease = nullptr;

float WrapRepeatInRange(double time, const AnimationClip::Range& range)
{
    // The offset is taken in double and only then narrowed, which keeps precision for long-running
    // times. For time 4.5 in the range 1 to 3, RepeatTime gets offset 3.5 and length 2, and the
    // result is shifted back by 1.
    return range.first + RepeatTime(static_cast<float>(time - range.first), range.second - range.first);
}

float WrapPingPongInRange(double time, const AnimationClip::Range& range)
{
    return range.first + PingPongTime(static_cast<float>(time - range.first), range.second - range.first);
}

// Rounded toward minus infinity; values beyond the int range (or NaN) saturate, since
// only the parity and equality of two cycle numbers matter.
int FloorToInt(float value)
{
    const float floored = std::floor(value);
    // The negated comparison also catches NaN. Casting a float outside the int range would be
    // undefined behaviour.
    if (!(floored > -2147483648.0f))
        return std::numeric_limits<int>::min();
    if (!(floored < 2147483648.0f))
        return std::numeric_limits<int>::max();
    return static_cast<int>(floored);
}

int LastEventIndex(const AnimationClip* clip)
{
    // Yields -1 for a clip without events or one that an event method has just destroyed; as a
    // cursor that value means "search again".
    return clip != nullptr ? static_cast<int>(clip->GetEvents().size()) - 1 : -1;
}

bool OwnerAlive(std::int32_t ownerID, const Animation& owner)
{
    // Looks the owner up by its ID because the reference may already dangle; only its address is
    // compared, nothing is read through it.
    return FindLoadedObjectByInstanceID(ownerID) == &owner;
}
} // namespace

float WrapAnimationTime(float time, const AnimationClip::Range& range, int wrapMode)
{
    // The range is half open, so a time exactly at the end counts as past it. With the range 0 to
    // 2, the clamping modes turn 2.5 into 2 and -1 into 0.
    if (time >= range.second || time < range.first)
    {
        const bool atEnd = time >= range.second;
        switch (wrapMode)
        {
        case kWrapModeOnce:
        case kWrapModeClampForever:
            return atEnd ? range.second : range.first;
        case kWrapModeLoop:
            return WrapRepeatInRange(time, range);
        case kWrapModePingPong:
            return WrapPingPongInRange(time, range);
        default:
            return time;
        }
    }
    return time;
}

void SetAnimationStateTwinRelease(AnimationStateTwinRelease release)
{
    gTwinRelease = release;
}

void InstallAnimationClipCallback()
{
    AnimationClip::SetClipChangedCallback(&OnAnimationClipChanged);
}

// A null clip means that the clip is dying: its states drop the pointer but keep their last
// ranges. Every user asks for a rebind, because its bound curves belong to the clip as it was.
void OnAnimationClipChanged(AnimationClip* clip, AnimationClip::UsersList& users)
{
    for (AnimationState& state : users)
    {
        if (clip != nullptr)
        {
            state.RefreshFromClip();
        }
        else
        {
            state.SetFlag(AnimationState::kHasEvents, false);
            state.m_Clip = nullptr;
        }
        state.AddOwnerRequest(AnimationState::kRequestRebind);
    }
    // Emptied only after the loop, which is still walking these nodes.
    if (clip == nullptr)
        users.Clear();
}

AnimationState::AnimationState() : m_ClipUserNode(this)
{
}

// The inverse of GetScriptHandleCell. A member placed ahead of m_ScriptHandle, or a first virtual
// function, would make the cast yield a wrong address.
AnimationState* AnimationState::FromScriptHandleCell(std::uint32_t* cell)
{
    if (cell == nullptr)
        return nullptr;
    // The cell is the state's first member; the class has no virtual functions, so the
    // cell sits at the state's own address.
    return reinterpret_cast<AnimationState*>(cell);
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    FreeBoundCurves();
    m_ClipUserNode.RemoveFromList();
    if (m_ScriptHandle != 0 && gTwinRelease != nullptr)
        gTwinRelease(m_ScriptHandle);
    m_ScriptHandle = 0;
}

// Needs a clip; both callers check for one first.
void AnimationState::RefreshFromClip()
{
    m_Range = m_Clip->GetRange();
    m_ClampedRange = m_Clip->GetRangeWithWrap();
    SetFlag(kHasEvents, !m_Clip->GetEvents().empty());
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Clip = clip;
    SetFlag(kIsClone, isClone);
    SetFlag(kHasEvents, false);
    if (clip != nullptr)
    {
        // Has to run before SetWrapMode and WrapAnimationTime below, which both work from the
        // ranges read here.
        RefreshFromClip();
        clip->GetUsers().PushBack(m_ClipUserNode);
        m_Name = name;
    }
    SetFlag(kFading | kStopWhenFaded | kDeleteWhenStopped | kAutomaticFadeOutStarted | kDeletePending, false);
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_BlendMode = kAnimationBlendModeBlend;
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(0.0f, m_Range, wrapMode);
    m_LastGlobalTime = globalTime;
    SetFlag(kEnabled, false);
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    m_Layer = 0;
    m_NextEventIndex = -1;
    // A new state has no bound curves and no place in the sort order yet, so it asks for both.
    m_OwnerDirtyMask = kRequestRebind | kRequestResort;
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !GetEnabled())
    {
        // Time spent disabled must not count. A state enabled at 15 and advanced at 15.02 moves by
        // 0.02, however long it was off. Enabling a running state leaves the clock alone, or the
        // time since its last step would be lost.
        if (TimeManager* time = GetTimeManager())
            m_LastGlobalTime = time->GetCurTime();
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapAnimationTime(time, m_Range, m_WrapMode);
    m_NextEventIndex = -1;
}

void AnimationState::Stop()
{
    // Tested before the enabled flag is cleared, so that only a state that was really running is
    // marked for deletion.
    if (GetEnabled() && HasFlag(kDeleteWhenStopped))
        SetFlag(kDeletePending, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(0.0f, m_Range, m_WrapMode);
    SetFlag(kFading | kStopWhenFaded, false);
    m_NextEventIndex = -1;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kFading | kAutomaticFadeOutStarted, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::SetupFade(float target, float length, bool stopWhenFaded)
{
    // Speed is in weight per second: from 0.2 to 1 in 0.4 seconds gives 2. Lengths up to 0.001
    // count as 0.001, which avoids a division by zero.
    const float newSpeed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 1000.0f;
    // Repeating a request must not slow a fade down. Halfway through a 0.5 second fade from 0 to 1
    // (speed 2), the same request would give 0.5 / 0.5 = 1, so 2 is kept.
    const bool keepFaster = IsFading() && std::fabs(m_TargetWeight - target) < 0.0001f &&
                            std::fabs(newSpeed) < std::fabs(m_FadeSpeed);
    if (!keepFaster)
        m_FadeSpeed = newSpeed;
    // A weight already at its target would give speed 0 and never pass it. The large speed
    // overshoots in the next step, and Advance then sets the exact target and ends the fade.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 1000.0f;
    m_TargetWeight = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kAutomaticFadeOutStarted, false);
}

void AnimationState::SetSpeed(float speed)
{
    // The cursor names the next event in the direction of play, so it is useless after a turn.
    if ((speed > 0.0f) != (m_Speed > 0.0f))
        m_NextEventIndex = -1;
    m_Speed = speed;
    m_EffectiveSpeed = speed;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // The stop time is where Advance starts the automatic fade-out. Infinity keeps the other modes
    // from ever reaching it.
    if (mode == kWrapModeOnce)
        m_StopTime = m_Range.second;
    else if (mode == kWrapModeDefault)
        m_StopTime = m_ClampedRange.second;
    else
        m_StopTime = kInfinity;
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    const std::int32_t id = transform != nullptr ? transform->GetInstanceID() : 0;
    m_MixingTransforms.emplace(id, recursive);
    m_OwnerDirtyMask = kRequestRebind;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    // Transforms are stored by ID and looked up on each call, so a recursive root that no longer
    // exists matches no children.
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (id == transform.GetInstanceID())
            return true;
        if (!recursive)
            continue;
        Transform* mixRoot = dynamic_instanceID_cast<Transform>(id);
        if (mixRoot != nullptr && transform.IsChildOf(mixRoot))
            return true;
    }
    return false;
}

void AnimationState::AllocateBoundCurves(int count)
{
    FreeBoundCurves();
    // The extra slot keeps the array from being empty, and the trailing parentheses set every slot
    // to null, which readers take as "no curve for this binding".
    m_BoundCurves = new BoundCurveSlot[static_cast<std::size_t>(count > 0 ? count : 0) + 1]();
    SetFlag(kOwnsBoundCurves, true);
}

void AnimationState::ShareBoundCurves(AnimationState& other)
{
    FreeBoundCurves();
    // The array still belongs to the other state, so this pointer is good only until that state
    // frees or reallocates it.
    m_BoundCurves = other.m_BoundCurves;
    SetFlag(kOwnsBoundCurves, false);
}

void AnimationState::FreeBoundCurves()
{
    if (HasFlag(kOwnsBoundCurves))
        delete[] m_BoundCurves;
    m_BoundCurves = nullptr;
    SetFlag(kOwnsBoundCurves, false);
}

bool AnimationState::FireEvents(float targetTime, bool forward, Animation& owner)
{
    if (m_Clip == nullptr)
        return true;
    const std::int32_t ownerID = owner.GetInstanceID();
    // The search starts from the target time, so events before it are skipped. With events at 0.2
    // and 0.5 and a forward target of 0.3, the cursor becomes 1 and nothing fires; a later target
    // of 0.6 fires the event at 0.5.
    if (m_NextEventIndex == -1)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = static_cast<int>(events.size());
        m_NextEventIndex = -2;
        if (forward)
        {
            for (int i = 0; i < count; ++i)
                if (events[static_cast<std::size_t>(i)].time >= targetTime)
                {
                    m_NextEventIndex = i;
                    break;
                }
        }
        else
        {
            for (int i = count - 1; i >= 0; --i)
                if (events[static_cast<std::size_t>(i)].time <= targetTime)
                {
                    m_NextEventIndex = i;
                    break;
                }
        }
    }
    // The events are read again after every call: a method may add events to the clip,
    // destroy it, or destroy this state's owner.
    while (m_Clip != nullptr && m_NextEventIndex >= 0 &&
           m_NextEventIndex < static_cast<int>(m_Clip->GetEvents().size()))
    {
        const AnimationEvent& due = m_Clip->GetEvents()[static_cast<std::size_t>(m_NextEventIndex)];
        // An event exactly at the target time still fires.
        if (forward ? due.time > targetTime : due.time < targetTime)
            break;
        // Delivered from a copy, so that the lent event stays valid whatever the method
        // does to the clip's event list.
        AnimationEvent event = due;
        FireAnimationEvent(event, *this, owner);
        if (!OwnerAlive(ownerID, owner))
            return false;
        // The method may have called SetTime or Stop, which set the cursor to -1; stepping it then
        // would turn the request for a search into index 0.
        if (m_NextEventIndex >= 0)
            m_NextEventIndex += forward ? 1 : -1;
    }
    return true;
}

bool AnimationState::Advance(double globalTime, Animation& owner, bool* ownerAlive)
{
    if (ownerAlive != nullptr)
        *ownerAlive = true;
    const float delta = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float step = m_EffectiveSpeed * delta;
    const double oldTime = m_Time;
    m_Time += step;
    const double time = m_Time;
    const float candidate = m_WrappedTime + step;
    const bool forward = m_EffectiveSpeed >= 0.0f;
    const float start = m_Range.first;
    const float stop = m_Range.second;
    const bool events = HasFlag(kHasEvents);
    bool alive = true;
    float wrapped = candidate;

    switch (m_WrapMode)
    {
    case kWrapModeLoop:
        // Passing the end takes two rounds: the events up to the end, then, with the cursor back
        // at 0, those from the start up to the wrapped time. Backward play mirrors this from the
        // last event.
        if (candidate >= stop)
        {
            wrapped = WrapRepeatInRange(time, m_Range);
            if (events && (alive = FireEvents(stop, forward, owner)))
            {
                m_NextEventIndex = 0;
                alive = FireEvents(wrapped, forward, owner);
            }
        }
        else if (candidate < start)
        {
            wrapped = WrapRepeatInRange(time, m_Range);
            if (events && (alive = FireEvents(start, forward, owner)))
            {
                m_NextEventIndex = LastEventIndex(m_Clip);
                alive = FireEvents(wrapped, forward, owner);
            }
        }
        else if (events)
        {
            alive = FireEvents(candidate, forward, owner);
        }
        break;
    case kWrapModeOnce:
    case kWrapModeClampForever:
        // Only the sampled time is clamped; m_Time runs on, so the stop test below can see that
        // the end was passed.
        wrapped = static_cast<float>(time < start ? start : (time > stop ? stop : time));
        if (events)
            alive = FireEvents(wrapped, forward, owner);
        break;
    case kWrapModeDefault:
        if (events)
            alive = FireEvents(candidate, forward, owner);
        break;
    default:
    {
        wrapped = WrapPingPongInRange(time, m_Range);
        if (!events)
            break;
        const float length = stop - start;
        const int oldCycle = FloorToInt(static_cast<float>(oldTime) / length);
        const int newCycle = FloorToInt(static_cast<float>(time) / length);
        // Odd cycles run mirrored, so this is the direction within the clip after the step. In a
        // range 0 to 2, going from 1.9 to 2.3 moves from cycle 0 to 1: events fire forward up to
        // 2, then backward from the last one.
        const bool direction = (newCycle & 1) != 0 ? !forward : forward;
        if (oldCycle == newCycle)
        {
            alive = FireEvents(wrapped, direction, owner);
        }
        else if (direction)
        {
            if ((alive = FireEvents(start, false, owner)))
            {
                m_NextEventIndex = 0;
                alive = FireEvents(wrapped, true, owner);
            }
        }
        else if ((alive = FireEvents(stop, true, owner)))
        {
            m_NextEventIndex = LastEventIndex(m_Clip);
            alive = FireEvents(wrapped, false, owner);
        }
        break;
    }
    }
    if (!alive)
    {
        if (ownerAlive != nullptr)
            *ownerAlive = false;
        return false;
    }
    // Written only after the events, because a destroyed owner takes this state with it.
    m_WrappedTime = wrapped;

    // With stop time 2 and fade-out length 0.3, the fade starts once m_Time passes 1.7. The flag
    // keeps later steps from starting it again, and is set after SetupFade because SetupFade
    // clears it.
    if (m_StopTime - m_FadeOutLength < m_Time && !HasFlag(kAutomaticFadeOutStarted))
    {
        SetupFade(0.0f, m_FadeOutLength, true);
        SetFlag(kAutomaticFadeOutStarted, true);
    }

    if (IsFading())
    {
        m_Weight += delta * m_FadeSpeed;
        // Arrival is judged by the sign of the speed, and the weight then snaps to the target, so
        // overshoot never remains.
        const bool arrived = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
        if (arrived)
        {
            m_Weight = m_TargetWeight;
            SetFlag(kFading | kAutomaticFadeOutStarted, false);
            if (HasFlag(kStopWhenFaded))
            {
                // Has to be saved before Stop, which rewinds the wrapped time; UpdateAnimation
                // samples the final pose from it.
                m_TimeAtStop = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    return false;
}
