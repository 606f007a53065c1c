#pragma once
// Steps every Animation component that is due: the normal list once per frame, the
// fixed-step list (components that animate physics) once per fixed step. Components
// link and unlink themselves; the walk survives components leaving while it runs.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/List.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AnimationManager, GlobalGameManager, 71)
    // It stores nothing of its own, under a root of its own class name.
    DECLARE_OBJECT_SERIALIZE()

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

template <class TransferFunction>
void AnimationManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// The manager of its slot; null when there is none.
AnimationManager* GetAnimationManager();
