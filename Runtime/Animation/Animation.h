#pragma once
// The component that plays animation clips on its game object and that object's
// hierarchy. It keeps the clips, builds one AnimationState per clip on first need and
// offers play, cross-fade, blend, queued play, stop, rewind, sample and clip changes.
// The AnimationManager steps it each frame (or each fixed step when it animates physics):
// the states advance, the queue runs, and the playing states' curves are blended by
// weight and layer into the bound transforms and fields.

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/RendererVisibilityListener.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class AnimationClip;
class Transform;

class Animation : public Behaviour, public RendererVisibilityListener
{
    DECLARE_OBJECT_CLASS(Animation, Behaviour, 111)
    DECLARE_OBJECT_SERIALIZE()

public:
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueuedRequest = 1,
        kStopAll = 4,
    };
    enum QueueMode
    {
        kCompleteOthers = 0,
        kPlayNow = 1,
    };
    enum DirtyBits : std::uint32_t
    {
        kRebindDirty = 1,
        kResortDirty = 2,
    };
    // No frame range given to AddClip.
    static constexpr int kNoFirstFrame = -2147483647 - 1;
    static constexpr int kNoLastFrame = 2147483647;
    static constexpr int kMaxActiveStates = 32;

    typedef std::vector<AnimationState*> States;
    typedef std::vector<PPtr<AnimationClip>> Clips;
    struct QueuedAnimation
    {
        int playMode;
        float fadeLength;
        AnimationState* state;
    };

    Animation(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // States.
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    const States& GetStates()
    {
        BuildAnimationStates();
        return m_States;
    }
    int GetStateCount() { return static_cast<int>(GetStates().size()); }

    // Play-back.
    bool Play(const std::string& name, int playMode);
    void CrossFade(const std::string& name, float fadeLength, int playMode);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode);
    void CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool dropQueued);
    void BlendState(AnimationState& target, float targetWeight, float fadeLength);
    AnimationState* QueueState(AnimationState& state, float fadeLength, int queueMode, int playMode);
    AnimationState* CloneStateForQueue(AnimationState& state);
    bool PlayDefaultAnimation(int playMode);
    void Stop();
    void StopByName(const std::string& name);
    void RewindAll();
    void Rewind(const std::string& name);
    bool IsPlaying();
    bool IsPlayingState(const std::string& name);
    void SyncLayer(int layer) { m_SyncedLayers.insert(layer); }
    const std::set<int>& GetSyncedLayers() const { return m_SyncedLayers; }

    // Clips.
    void AddClip(AnimationClip& clip, const std::string& newName, int firstFrame, int lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClipByName(const std::string& name);
    int GetClipCount() const { return static_cast<int>(m_Animations.size()); }
    const Clips& GetClips() const { return m_Animations; }
    void SetClips(const Clips& clips) { m_Animations = clips; }
    AnimationClip* GetClip() const { return m_Animation.Resolve(); }
    void SetClip(AnimationClip* clip);
    // The default clip by reference, without loading it.
    PPtr<AnimationClip> GetClipReference() const { return m_Animation; }
    void SetClipReference(PPtr<AnimationClip> clip);

    // Settings.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    bool GetAnimateOnlyIfVisible() const { return m_AnimateOnlyIfVisible; }
    void SetAnimateOnlyIfVisible(bool onlyIfVisible);

    // Visibility culling: the animation listens to the renderers of its hierarchy, found
    // through the renderer access, and plays while one of them is seen.
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    void RecomputeVisibility();
    void RemoveCullingRenderer(Object& renderer);
    void SetupVisibilityCulling();
    // RendererVisibilityListener: SetVisible(true), RecomputeVisibility and
    // RemoveCullingRenderer.
    void OnRendererBecameVisible() override;
    void OnRendererBecameInvisible() override;
    void OnRendererDestroyed(Object& renderer) override;

    // The frame step and the sampling.
    void UpdateAnimation(double time);
    void Sample();
    void SampleInternal();
    void SyncLayerTimes(int layer);

    // Bindings.
    void RebuildBindings();
    void ClearBindings();
    static void OnBoundComponentDestroyed(Object* sender, Object* receiver);
    const AnimationBindings& GetBindings() const { return m_Bindings; }
    std::uint32_t GetDirty() const { return m_Dirty; }

    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }
    ListNode<Animation>& GetManagerNode() { return m_ManagerNode; }

private:
    // Deletes the state now, or after the running update's walk when one runs (an event
    // may remove a clip while its own state fires).
    void DeleteState(AnimationState* state);
    void DeleteRetiredStates();
    AnimationState* FindStateNoBuild(const std::string& name) const;
    bool IsOwnState(const AnimationState* state) const;
    double CurrentTime() const;
    int WrapModeForClip(const AnimationClip& clip) const;
    void LogNotFound(const std::string& name);
    void LogNotAttached(const AnimationState& state);
    void RegisterBoundComponents(bool hadBindings);
    void UnregisterBoundComponents();

    bool CollectActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void SampleAdditive();
    void NotifyAnimatedTransforms();

    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    int m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_AnimateOnlyIfVisible = false;

    bool m_Visible = false;
    std::vector<Object*> m_CullingRenderers;
    States m_States;
    States m_RetiredStates;
    int m_UpdateDepth = 0;
    std::vector<QueuedAnimation> m_Queue;
    std::set<int> m_SyncedLayers;
    std::uint32_t m_Dirty = 0;
    ListNode<Animation> m_ManagerNode;

    AnimationBindings m_Bindings;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
};

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    // The bools follow each other without alignment.
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Transfer(m_AnimateOnlyIfVisible, "m_AnimateOnlyIfVisible");
}

// Samples one clip onto a hierarchy without a component: nothing is blended, no events
// fire. The time is wrapped by the mode first.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
