/*
 * Runs the per-tick calls of behaviours and looks the managers up in their context slots. Each
 * concrete Update hands TickMembers the one call it makes, and the shared walk applies queued
 * changes, resolves members and skips those no longer added. Entry caches and the walk array hold
 * the same behaviour pointers, and linking an entry to its behaviour lets the behaviour's
 * destructor clear both.
 */
#include "Runtime/Misc/Behaviours/BehaviourManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(BaseBehaviourManager)
IMPLEMENT_OBJECT_CLASS(BehaviourManager)
IMPLEMENT_OBJECT_CLASS(FixedBehaviourManager)
IMPLEMENT_OBJECT_CLASS(LateBehaviourManager)
IMPLEMENT_OBJECT_CLASS(UpdateManager)

namespace
{

template <class T>
T* ManagerInSlot(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    // The class check must come before the static_cast: an empty slot or a manager of another
    // class yields null.
    if (manager == nullptr || !manager->IsDerivedFrom(T::kClassID))
        return nullptr;
    return static_cast<T*>(manager);
}
} // namespace

BaseBehaviourManager::BaseBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode), m_IsTicking(false)
{
}

BaseBehaviourManager::~BaseBehaviourManager() = default;

Behaviour* BaseBehaviourManager::ResolveMember(std::int32_t instanceID, BehaviourManagerEntry& entry)
{
    Behaviour* behaviour = dynamic_instanceID_cast<Behaviour>(instanceID);
    // The entry stays empty on failure, so the next tick tries this ID again.
    if (behaviour == nullptr)
        return nullptr;
    entry.cached = behaviour;
    // Both copies are filled, so later ticks read the pointer from the walk array without
    // resolving the ID again.
    if (entry.walkCopy != nullptr)
        *entry.walkCopy = behaviour;
    behaviour->LinkManagerEntry(entry);
    return behaviour;
}

void BaseBehaviourManager::RebuildWalk()
{
    // Runs between applying the queue and starting the walk, when no loop is reading the array.
    // Pointers already cached carry over, so only members without one need resolving.
    m_Walk.clear();
    m_Walk.reserve(m_Behaviours.Size());
    for (auto& [instanceID, entry] : m_Behaviours)
        m_Walk.push_back(WalkMember{instanceID, entry.cached, &entry});
    // Only now are the copies' places final.
    for (WalkMember& member : m_Walk)
        member.entry->walkCopy = &member.behaviour;
}

BehaviourManager::BehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

BehaviourManager::~BehaviourManager() = default;

void BehaviourManager::Update()
{
    TickMembers([](Behaviour& behaviour) { behaviour.Update(); });
}

FixedBehaviourManager::FixedBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

FixedBehaviourManager::~FixedBehaviourManager() = default;

void FixedBehaviourManager::Update()
{
    TickMembers([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

LateBehaviourManager::LateBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

LateBehaviourManager::~LateBehaviourManager() = default;

void LateBehaviourManager::Update()
{
    // The lambda fixes which virtual function is called, and the subclass override runs through
    // it.
    TickMembers([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

UpdateManager::UpdateManager(BaseAllocator* allocator, ObjectCreationMode mode) : BaseBehaviourManager(allocator, mode)
{
}

UpdateManager::~UpdateManager() = default;

void UpdateManager::Update()
{
    TickMembers([](Behaviour& behaviour) { behaviour.Update(); });
}

BehaviourManager* GetBehaviourManager()
{
    return ManagerInSlot<BehaviourManager>(ManagerContext::kBehaviourManager);
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return ManagerInSlot<FixedBehaviourManager>(ManagerContext::kFixedBehaviourManager);
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return ManagerInSlot<LateBehaviourManager>(ManagerContext::kLateBehaviourManager);
}

UpdateManager* GetUpdateManager()
{
    return ManagerInSlot<UpdateManager>(ManagerContext::kUpdateManager);
}
