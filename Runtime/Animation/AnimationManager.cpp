/*
 * Keeps Animation components in two intrusive lists and steps one of them per Update, picked by
 * the kind of step in progress. Each component is linked through its own node, so it sits in one
 * list at most. Walk and Remove share m_WalkNext, the cursor that lets a component leave while the
 * list is being stepped.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(AnimationManager)
IMPLEMENT_OBJECT_SERIALIZE(AnimationManager)

AnimationManager::AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

AnimationManager::~AnimationManager()
{
    // Components outlive the manager only detached.
    m_Animations.Clear();
    m_FixedAnimations.Clear();
}

AnimationManager* GetAnimationManager()
{
    return static_cast<AnimationManager*>(GetManagerFromContext(ManagerContext::kAnimationManager));
}

void AnimationManager::Add(Animation& animation, bool fixedStep)
{
    // Unlinking first lets a component change lists, or be added twice, without being linked
    // twice.
    Remove(animation);
    (fixedStep ? m_FixedAnimations : m_Animations).PushBack(animation.GetManagerNode());
}

void AnimationManager::Remove(Animation& animation)
{
    ListNode<Animation>& node = animation.GetManagerNode();
    // Without this the walk would go on from a node that has just left the list.
    if (m_WalkNext == &node)
        m_WalkNext = node.GetNext();
    node.RemoveFromList();
}

bool AnimationManager::IsInFixedList(const Animation& animation) const
{
    for (const ListNode<Animation>* node = m_FixedAnimations.GetSentinelConst().GetNext();
         node != &m_FixedAnimations.GetSentinelConst(); node = node->GetNext())
        if (node->GetOwner() == &animation)
            return true;
    return false;
}

void AnimationManager::Walk(List<Animation>& list, double time)
{
    ListNode<Animation>* const savedNext = m_WalkNext;
    m_WalkNext = list.GetSentinel().GetNext();
    while (m_WalkNext != nullptr && m_WalkNext != &list.GetSentinel())
    {
        ListNode<Animation>* current = m_WalkNext;
        // The cursor moves on before the call, since UpdateAnimation may unlink or destroy the
        // current component.
        m_WalkNext = current->GetNext();
        current->GetOwner()->UpdateAnimation(time);
    }
    m_WalkNext = savedNext;
}

void AnimationManager::Update()
{
    TimeManager* timeManager = GetTimeManager();
    if (timeManager == nullptr)
        return;
    const double time = timeManager->GetCurTime();
    Walk(timeManager->IsUsingFixedTimeStep() ? m_FixedAnimations : m_Animations, time);
}
