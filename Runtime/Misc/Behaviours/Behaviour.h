#pragma once
// The component base of everything that can be enabled and disabled and may receive
// per-frame calls. A behaviour is a member of its behaviour managers exactly while it is
// enabled on an active game object; the added-to-manager flag records that.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Utilities/List.h"

class Behaviour;

// One member entry of a behaviour manager, with the behaviour its ID last resolved to.
// The behaviour links every entry that caches it and empties them when it dies, so a
// cached pointer never outlives its object; the entry unlinks itself when it goes. The
// manager also keeps the pointer in its walk array; the entry knows that copy's place
// and empties it too.
struct BehaviourManagerEntry
{
    BehaviourManagerEntry() : link(this) {}
    BehaviourManagerEntry(const BehaviourManagerEntry&) = delete;
    BehaviourManagerEntry& operator=(const BehaviourManagerEntry&) = delete;

    void Forget()
    {
        cached = nullptr;
        if (walkCopy != nullptr)
            *walkCopy = nullptr;
    }

    Behaviour* cached = nullptr;
    Behaviour** walkCopy = nullptr;
    ListNode<BehaviourManagerEntry> link;
};

class Behaviour : public Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Component, 8)
    DECLARE_OBJECT_SERIALIZE()

public:
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    // Leaves the update manager when still a member, and empties every manager entry
    // that caches it.
    ~Behaviour() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void Activate(int mode) override;
    void Deactivate(int mode) override;

    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void SetEnabled(bool enabled);
    // Joins the update manager; subclasses join the managers whose calls they want.
    virtual void AddToManager();
    // Leaves the update manager; subclasses leave every manager they joined.
    virtual void RemoveFromManager();

    bool GetEnabled() const { return m_Enabled; }
    bool IsAddedToManager() const { return m_IsAddedToManager; }

    // For the behaviour managers: an entry that caches this behaviour's pointer.
    void LinkManagerEntry(BehaviourManagerEntry& entry);

protected:
    bool m_Enabled;

private:
    // Joins or leaves the managers when "enabled on an active game object" changed.
    void UpdateManagerMembership();

    bool m_IsAddedToManager;
    List<BehaviourManagerEntry> m_ManagerEntries;
};

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemappingPPtrs())
        return;
    transfer.Transfer(m_Enabled, "m_Enabled", 0x1);
    transfer.Align();
}
