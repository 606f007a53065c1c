#pragma once
// The level managers that call behaviours once per tick: "Update", "FixedUpdate" on each
// fixed step, "LateUpdate", and the update manager's "Update". Joins and leaves are
// queued and take effect at the manager's next tick, so behaviours may be enabled,
// disabled, created and destroyed while a tick walks its members.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Misc/Behaviours/DeferredSet.h"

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

    // A member's call reads its behaviour, the behaviour's game object and the game
    // object's transform. A level's loader creates each game object's objects one after
    // another (the transform, the component list, the game object, its behaviours), so
    // they lie side by side, a few hundred bytes in all, and the walk's order is the
    // order of creation. A walk whose members' memory outgrows the processor's nearest
    // caches (a member and its objects take 512 bytes or more; a core's second-level cache
    // is a few megabytes) asks for the memory around the behaviour a few members ahead, so
    // that its waits for memory overlap instead of following one another. Smaller walks
    // do not: there the requests only cost time.
    static constexpr std::size_t kPrefetchMinimumMembers = 4096;
    static constexpr std::size_t kPrefetchDistance = 6;
    static constexpr std::intptr_t kPrefetchBefore = 384;
    static constexpr std::intptr_t kPrefetchAfter = 320;
    static void PrefetchAroundMember(const Behaviour* behaviour)
    {
        if (behaviour == nullptr)
            return;
        // In integers: the lines asked for lie outside the behaviour, and a request for
        // memory never faults.
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(behaviour);
        for (std::intptr_t offset = -kPrefetchBefore; offset < kPrefetchAfter; offset += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(address + static_cast<std::uintptr_t>(offset)));
    }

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
    // where it is, and a behaviour that dies empties its entry and its copy here.
    const std::size_t count = m_Walk.size();
    const bool prefetch = count >= kPrefetchMinimumMembers;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (prefetch && i + kPrefetchDistance < count)
            PrefetchAroundMember(m_Walk[i + kPrefetchDistance].behaviour);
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
