#pragma once
// The play-back state of one clip on one Animation component: time, speed, weight, wrap
// mode, layer, a fade of the weight towards a target, the cursor into the clip's events
// and the curves of its clip that feed the component's bindings. Owned by its component;
// not an engine object. Scripts reach it through a weakly held twin.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <map>
#include <string>

class Animation;
class Transform;

enum AnimationBlendMode
{
    kAnimationBlendModeBlend = 0,
    kAnimationBlendModeAdditive = 1,
};

// The clip-local time of an unwrapped time under a wrap mode; modes without a wrapping
// rule leave the time alone.
float WrapAnimationTime(float time, const AnimationClip::Range& range, int wrapMode);

// How the script runtime lets go of a state's twin when the state dies: the twin stops
// pointing at the state (scripts then see a dead state) and the weak handle is freed.
// Installed by the script bindings; without it there are no twins.
typedef void (*AnimationStateTwinRelease)(std::uint32_t weakHandle);
void SetAnimationStateTwinRelease(AnimationStateTwinRelease release);

// Makes every clip tell its states when it changes or dies. Run once at start-up.
void InstallAnimationClipCallback();
void OnAnimationClipChanged(AnimationClip* clip, AnimationClip::UsersList& users);

class AnimationState
{
public:
    enum Flags : std::uint32_t
    {
        kFading = 1,
        kEnabled = 2,
        kStopWhenFaded = 4,
        kDeleteWhenStopped = 8,
        kOwnsBoundCurves = 0x10,
        kAutomaticFadeOutStarted = 0x20,
        kDeletePending = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
    };
    enum OwnerRequest : std::uint32_t
    {
        kRequestRebind = 1,
        kRequestResort = 2,
    };
    // Curve of this state's clip per binding index of the owner; the concrete curve
    // type follows from the binding's type.
    typedef void* BoundCurveSlot;
    typedef std::map<std::int32_t, bool> MixingTransforms;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    // The per-frame step; true only when a finished fade stopped the state in this step.
    // Events it fires may destroy the owner: `ownerAlive` then turns false and neither
    // the owner nor this state is touched again.
    bool Advance(double globalTime, Animation& owner, bool* ownerAlive = nullptr);

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return HasFlag(kEnabled); }
    void SetTime(float time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void Stop();
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetupFade(float target, float length, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    // Speed without the event-cursor reset (scripts' normalized speed, layer sync).
    void SetSpeedDirect(float speed) { m_Speed = m_EffectiveSpeed = speed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    float GetLength() const { return m_Range.second; }
    const AnimationClip::Range& GetRange() const { return m_Range; }
    float GetTimeAtStop() const { return m_TimeAtStop; }

    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }

    bool HasFlag(std::uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(std::uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsClone() const { return HasFlag(kIsClone); }
    bool IsFading() const { return HasFlag(kFading); }
    void MarkQueuedClone() { SetFlag(kDeleteWhenStopped, true); }
    bool IsDeletePending() const { return HasFlag(kDeletePending); }
    void SetDeletePending() { SetFlag(kDeletePending, true); }

    int GetNextEventIndex() const { return m_NextEventIndex; }
    void SetNextEventIndex(int index) { m_NextEventIndex = index; }

    std::uint32_t GetOwnerDirtyMask() const { return m_OwnerDirtyMask; }
    void SetOwnerDirtyMask(std::uint32_t mask) { m_OwnerDirtyMask = mask; }
    void AddOwnerRequest(std::uint32_t request) { m_OwnerDirtyMask |= request; }
    // Hands the requests to the owner and forgets them.
    std::uint32_t TakeOwnerDirtyMask()
    {
        const std::uint32_t mask = m_OwnerDirtyMask;
        m_OwnerDirtyMask = 0;
        return mask;
    }

    void AddMixingTransform(Transform* transform, bool recursive);
    bool ShouldMixTransform(Transform& transform) const;
    const MixingTransforms& GetMixingTransforms() const { return m_MixingTransforms; }

    void AllocateBoundCurves(int count);
    void ShareBoundCurves(AnimationState& other);
    void FreeBoundCurves();
    BoundCurveSlot* GetBoundCurves() const { return m_BoundCurves; }

    // Fires the events between the cursor and the target time. False when an event
    // destroyed the owner (then nothing more is read).
    bool FireEvents(float targetTime, bool forward, Animation& owner);

    // The weak handle of the script twin; 0 when none.
    std::uint32_t GetScriptHandle() const { return m_ScriptHandle; }
    // The cell that the script twin refers to the state by.
    std::uint32_t* GetScriptHandleCell() { return &m_ScriptHandle; }
    void SetScriptHandle(std::uint32_t handle) { m_ScriptHandle = handle; }
    // The state whose weak-handle cell this is (a script twin keeps the cell's address).
    static AnimationState* FromScriptHandleCell(std::uint32_t* cell);

    // For the final-pose sample of a state its fade stopped.
    void SwapWrappedTimeWithTimeAtStop() { std::swap(m_WrappedTime, m_TimeAtStop); }
    float& SavedWeight() { return m_SavedWeight; }

    ListNode<AnimationState>& GetClipUserNode() { return m_ClipUserNode; }

private:
    friend void OnAnimationClipChanged(AnimationClip* clip, AnimationClip::UsersList& users);
    void RefreshFromClip();

    std::uint32_t m_ScriptHandle = 0;
    BoundCurveSlot* m_BoundCurves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EffectiveSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    std::uint32_t m_Flags = 0;
    int m_NextEventIndex = -1;
    std::uint32_t m_OwnerDirtyMask = 0;
    int m_WrapMode = 0;
    int m_BlendMode = kAnimationBlendModeBlend;
    float m_FadeSpeed = 0.0f;
    float m_TimeAtStop = 0.0f;
    float m_SavedWeight = 0.0f;
    AnimationClip::Range m_Range{0.0f, 0.0f};
    AnimationClip::Range m_ClampedRange{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    ListNode<AnimationState> m_ClipUserNode;
    std::string m_Name;
    std::string m_ParentName;
    MixingTransforms m_MixingTransforms;
};
