#pragma once
// Anything attached to a game object: transforms, renderers, colliders, behaviours,
// scripts. A component knows its game object through a lazy slot.
//
// The slot and the game object's component entry are kept in step so that neither
// side ever holds a pointer to a dead object: the slot caches the game object's
// pointer only while the game object lists the component, and the game object caches
// the component's pointer only while the component names it. Whoever goes away
// returns the other side's cached pointers to the instance-ID form.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"

class GameObject;
class MessageIdentifier;
struct MessageData;

class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS(Component, EditorExtension, 2)
    DECLARE_OBJECT_SERIALIZE()

public:
    Component(BaseAllocator* allocator, ObjectCreationMode mode);
    // Posts "OnDestroyedComponent" about itself and lets go of its game object's entry.
    ~Component() override;

    // Which per-object services the component needs; the game object keeps the union.
    virtual int GetSupportedMessages();
    virtual void SupportedMessagesChanged(int mask);
    // The game object became active, or the component joined an active game object.
    virtual void Activate(int mode);
    // The game object became inactive, or the component is leaving an active one.
    virtual void Deactivate(int mode);
    virtual void SetGameObject(GameObject* gameObject);

    // The game object named by the slot, loaded when needed; null when none.
    GameObject* GetGameObject() const
    {
        return m_GameObject.IsResolved() ? m_GameObject.GetResolved() : ResolveGameObject();
    }
    bool IsGameObjectActive() const;
    // The game object when the slot holds its pointer already, without loading; null
    // otherwise.
    GameObject* GetResolvedGameObject() const
    {
        return m_GameObject.IsResolved() ? m_GameObject.GetResolved() : nullptr;
    }
    void SendMessageToGameObject(const MessageIdentifier& message, MessageData& data);

    // The game object's name, or the class name without a game object.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void ClearOwnershipAfterCopy() override;

    // The instance ID the slot names, without resolving it.
    std::int32_t GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }
    // Whether the slot names the game object (by pointer or by ID), without loading.
    bool ReferencesGameObject(const GameObject* gameObject) const;

    // The reference-remapping step of the game object slot, for every transfer.
    template <class TransferFunction>
    void RemapGameObject(TransferFunction& transfer);

protected:
    // The game object the slot names if it is in memory (never loads).
    GameObject* FindLoadedGameObject() const;

private:
    friend class GameObject;

    // Returns the cached pointers of any game object other than keep that lists this
    // component to the ID form; called before the slot names something else.
    void ReleaseGameObjectEntries(const GameObject* keep);

    GameObject* ResolveGameObject() const;

    mutable LazyObjectPtr<GameObject> m_GameObject;
    // Set once a game object's entry cached this component's pointer; until then there is
    // nothing to clear anywhere.
    bool m_PointerHandedOut = false;
};

template <class TransferFunction>
void Component::RemapGameObject(TransferFunction& transfer)
{
    LazyObjectPtr<GameObject> remapped;
    remapped.SetInstanceID(m_GameObject.GetInstanceID());
    transfer.Transfer(remapped, "m_GameObject", 0x10061);
    if (remapped.GetInstanceID() != m_GameObject.GetInstanceID())
    {
        ReleaseGameObjectEntries(nullptr);
        m_GameObject.SetInstanceID(remapped.GetInstanceID());
    }
}

// Transfer option bit 2 builds trees for binding fields by path, where the game object
// reference has no place; reference remapping always visits it.
template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemappingPPtrs())
    {
        RemapGameObject(transfer);
        return;
    }
    if (transfer.GetFlags() & 0x2u)
        return;
    if (!transfer.IsReading())
    {
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10061);
        return;
    }
    // Read beside the slot: a slot that comes to name another game object first lets go
    // of the old one's entries.
    LazyObjectPtr<GameObject> read;
    read.SetInstanceID(m_GameObject.GetInstanceID());
    transfer.Transfer(read, "m_GameObject", 0x10061);
    if (read.GetInstanceID() != m_GameObject.GetInstanceID())
    {
        ReleaseGameObjectEntries(nullptr);
        m_GameObject.SetInstanceID(read.GetInstanceID());
    }
}
