#pragma once
// The level managers that call behaviours once per tick: "Update", "FixedUpdate" on each
// fixed step, "LateUpdate", and the update manager's "Update". Joins and leaves are
// queued and take effect at the manager's next tick, so behaviours may be enabled,
// disabled, created and destroyed while a tick walks its members.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/Player/Behaviour.h"
#include "Runtime/Misc/Player/DeferredSet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BaseBehaviourManager : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(BaseBehaviourManager, LevelGameManager, 34)

public:
    BaseBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BaseBehaviourManager() override;

    // Queue a join or a leave; neither touches the members, whether or not a tick runs.
    void QueueAdd(std::int32_t instanceID) { m_Behaviours.QueueAdd(instanceID); }
    void QueueRemove(std::int32_t instanceID) { m_Behaviours.QueueRemove(instanceID); }

    // The tick: applies the queued joins and leaves, then calls the manager's operation
    // on every member, in ascending instance ID, that resolves and is still added.
    virtual void Update() = 0;

    bool IsTicking() const { return m_IsTicking; }
    bool IsMember(std::int32_t instanceID) const { return m_Behaviours.Contains(instanceID); }
    std::size_t GetMemberCount() const { return m_Behaviours.Size(); }

protected:
    template <class Operation>
    void TickMembers(Operation operation);

private:
    // The member's behaviour as a persistent pointer resolves it (loading it when it is in
    // a file), cached in its entry; null when it does not resolve to a behaviour.
    Behaviour* ResolveMember(std::int32_t instanceID, BehaviourManagerEntry& entry);

    // The members in the set's order, side by side, so that a tick reads them in one sweep
    // instead of following the set's nodes.
    struct WalkMember
    {
        std::int32_t instanceID;
        // The entry's cached behaviour; the entry empties this copy when the behaviour dies.
        Behaviour* behaviour;
        BehaviourManagerEntry* entry;
    };

    // Lays the walk array out again after the members changed.
    void RebuildWalk();

    DeferredSet<BehaviourManagerEntry> m_Behaviours;
    std::vector<WalkMember> m_Walk;
    bool m_IsTicking;
};

template <class Operation>
void BaseBehaviourManager::TickMembers(Operation operation)
{
    if (m_Behaviours.ApplyPending())
        RebuildWalk();
    m_IsTicking = true;
    // Members never change during the walk: calls only queue commands, so the array stays
    // where it is, and a behaviour that dies empties its entry and its copy here. Nothing
    // is asked for ahead of the calls: what they read lies in walk order, which the
    // processor's own prefetching follows, and asking ahead only adds waits.
    const std::size_t count = m_Walk.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        WalkMember& member = m_Walk[i];
        Behaviour* behaviour = member.behaviour;
        if (behaviour == nullptr)
        {
            behaviour = ResolveMember(member.instanceID, *member.entry);
            if (behaviour == nullptr)
                continue;
        }
        // Cleared at once by a disable during this walk, so the rest of it skips the member.
        if (!behaviour->IsAddedToManager())
            continue;
        operation(*behaviour);
    }
    m_IsTicking = false;
}

class BehaviourManager : public BaseBehaviourManager
{
    DECLARE_OBJECT_CLASS(BehaviourManager, BaseBehaviourManager, 7)

public:
    BehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BehaviourManager() override;
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
    DECLARE_OBJECT_CLASS(FixedBehaviourManager, BaseBehaviourManager, 46)

public:
    FixedBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~FixedBehaviourManager() override;
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
    DECLARE_OBJECT_CLASS(LateBehaviourManager, BaseBehaviourManager, 35)

public:
    LateBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LateBehaviourManager() override;
    void Update() override;
};

// Calls "Update" on the behaviours that join it; no behaviour of the engine itself does.
class UpdateManager : public BaseBehaviourManager
{
    DECLARE_OBJECT_CLASS(UpdateManager, BaseBehaviourManager, 63)

public:
    UpdateManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~UpdateManager() override;
    void Update() override;
};

// The managers in their slots of the manager table, or null when the level has none.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();
UpdateManager* GetUpdateManager();
