#pragma once
// Steps every Animation component that is due: the normal list once per frame, the
// fixed-step list (components that animate physics) once per fixed step. Components
// link and unlink themselves; the walk survives components leaving while it runs.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/List.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    // It stores nothing of its own, so it is stored as a bare global manager.
    DECLARE_OBJECT_CLASS(AnimationManager, GlobalGameManager, 71)

public:
    AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationManager() override;

    // Steps the fixed-step list inside a fixed step, else the normal list.
    void Update();

    void Add(Animation& animation, bool fixedStep);
    // Also moves a running walk past the component.
    void Remove(Animation& animation);
    bool IsInFixedList(const Animation& animation) const;

private:
    void Walk(List<Animation>& list, double time);

    List<Animation> m_Animations;
    List<Animation> m_FixedAnimations;
    // The next node of a running walk; null when none runs.
    ListNode<Animation>* m_WalkNext = nullptr;
};

// The manager of its slot; null when there is none.
AnimationManager* GetAnimationManager();
