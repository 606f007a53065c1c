#pragma once
// The named entity of a scene: a layer, a tag, an active flag and the ordered list of
// its components. Messages are sent to game objects and reach the components whose
// class handles them.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/AllocatorString.h"
#include "Runtime/Utilities/List.h"

#include <cstddef>
#include <cstdint>

// One entry of a component list, stored as the pair "first" (the class ID) and
// "second" (the component).
struct ComponentPair
{
    static const char* GetTypeString() { return "pair"; }

    std::int32_t classID = 0;
    LazyObjectPtr<Component> component;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(classID, "first", "SInt32");
        transfer.Transfer(component, "second");
    }
};

struct ActiveGameObjectLists
{
    List<GameObject>* tagged;
    List<GameObject>* untagged;
};

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension, 1)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef AllocatorVector<ComponentPair> Container;

    static constexpr int kLayerCount = 32;
    static constexpr int kAllMessagesSupported = -1;

    GameObject(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void ClearOwnershipAfterCopy() override;
    void SetHideFlags(int value) override;

    // The first component whose stored class derives from classID, resolved; null when
    // there is none or that first match cannot be resolved.
    Component* GetComponentByClassID(int classID);
    template <class T>
    T* QueryComponent()
    {
        return static_cast<T*>(GetComponentByClassID(T::GetClassIDStatic()));
    }
    int CountComponentsDerivedFrom(int classID) const;
    // -1 when the component is not in the list.
    int GetComponentIndex(Component* component);
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[static_cast<std::size_t>(index)].classID; }
    // Resolves the entry (loading when needed); null when it names nothing.
    Component* GetComponentAtIndex(int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_Component.size())
            return nullptr;
        const LazyObjectPtr<Component>& slot = m_Component[static_cast<std::size_t>(index)].component;
        return slot.IsResolved() ? slot.GetResolved() : ResolveComponentAt(static_cast<std::size_t>(index));
    }
    // The entry's component when the entry holds its pointer already, without loading;
    // null otherwise. The class ID stored with such an entry is the component's own.
    Component* GetResolvedComponentAt(int index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_Component.size())
            return nullptr;
        const LazyObjectPtr<Component>& slot = m_Component[static_cast<std::size_t>(index)].component;
        return slot.IsResolved() ? slot.GetResolved() : nullptr;
    }
    // The first component when the list stores it as a transform and its entry holds its
    // pointer already; null otherwise. Scripts ask for their transform every frame: the
    // answer is kept beside the game object's per-frame fields, so that asking again does
    // not read the list. Any change of the list forgets it.
    Component* GetLeadingTransform()
    {
        if (m_LeadingTransform == nullptr)
            m_LeadingTransform = FindLeadingTransform();
        return m_LeadingTransform;
    }
    std::int32_t GetComponentInstanceIDAtIndex(int index) const
    {
        return m_Component[static_cast<std::size_t>(index)].component.GetInstanceID();
    }
    // Whether an entry names the component (by pointer or by ID), without loading.
    bool ListsComponent(const Component* component) const;

    void AddComponentInternal(Component* component);
    void RemoveComponentFromList(Component* component);

    void Activate(int mode);
    void Deactivate(int mode);
    bool IsActive() const { return m_IsActive; }
    // Set while the game object is being destroyed, its components going one by one.
    bool IsDestroying() const { return m_IsDestroying; }
    // Inactive and out of the active lists, without telling the components.
    void SetInactiveQuietly();

    void SetLayer(int layer);
    int GetLayer() const { return static_cast<int>(m_Layer); }
    void SetTag(int tag);
    int GetTag() const { return m_Tag; }

    int GetSupportedMessages();
    void UpdateSupportedMessages();
    // The cached union; all ones (-1) while it must be recomputed.
    int GetCachedSupportedMessages() const { return m_SupportedMessages; }

    void SendMessageToComponents(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    static ActiveGameObjectLists GetActiveGameObjectLists();
    ListNode<GameObject>& GetActiveListNode() { return m_ActiveGONode; }

private:
    friend class Component;
    friend class GameObjectDeliveryGuard;

    // A loop over the components that calls out to them. A callee may destroy this game
    // object; the destructor marks every open frame so that the loop stops at once.
    struct DeliveryFrame
    {
        DeliveryFrame* previous;
        bool destroyed;
    };

    // False when a handler destroyed this game object: the caller must return at once.
    bool DeliverToComponents(const MessageIdentifier& message, MessageData& data);
    Component* ResolveComponentAt(std::size_t index);
    Component* FindLeadingTransform() const;
    // Called after every change of the component list or of an entry's pointer.
    void ForgetLeadingTransform() { m_LeadingTransform = nullptr; }
    // Removes the entry at the index and forgets the kept transform.
    void EraseComponentEntry(std::size_t index);
    // Returns cached pointers to the component in this list to the ID form.
    void ForgetComponentPointer(const Component* component);
    // Before the list is replaced or emptied: components that name this game object by
    // pointer return to the ID form.
    void ForgetComponentSlots();
    void ReplaceComponentListFromData(Container& read);
    bool ComponentListDiffers(const Container& read) const;
    void SetLayerFromData(std::uint32_t layer);
    void LinkIntoActiveList();

    Container m_Component;
    std::uint32_t m_Layer;
    std::uint16_t m_Tag;
    bool m_IsActive;
    bool m_IsDestroying;
    int m_SupportedMessages;
    // Set once a component's slot cached this game object's pointer.
    bool m_PointerHandedOut = false;
    // What GetLeadingTransform found: the pointer held by the first entry, which is
    // stored as a transform; null when not looked for since the list last changed.
    Component* m_LeadingTransform = nullptr;
    AllocatorString m_Name;
    ListNode<GameObject> m_ActiveGONode;
    DeliveryFrame* m_OpenDeliveries;
};

// Opens a delivery frame on a game object for the lifetime of the guard.
class GameObjectDeliveryGuard
{
public:
    explicit GameObjectDeliveryGuard(GameObject& gameObject) : m_GameObject(gameObject)
    {
        m_Frame.previous = gameObject.m_OpenDeliveries;
        m_Frame.destroyed = false;
        gameObject.m_OpenDeliveries = &m_Frame;
    }
    ~GameObjectDeliveryGuard()
    {
        if (!m_Frame.destroyed)
            m_GameObject.m_OpenDeliveries = m_Frame.previous;
    }
    GameObjectDeliveryGuard(const GameObjectDeliveryGuard&) = delete;
    GameObjectDeliveryGuard& operator=(const GameObjectDeliveryGuard&) = delete;

    bool GameObjectDestroyed() const { return m_Frame.destroyed; }

private:
    GameObject& m_GameObject;
    GameObject::DeliveryFrame m_Frame;
};

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);

    // Class IDs and layers come from data: read beside the fields and checked. A list
    // that reading or remapping changes first clears the old components' cached pointers.
    if (transfer.IsReading() || transfer.IsRemappingPPtrs())
    {
        Container read(m_Component);
        transfer.Transfer(read, "m_Component", 0x10061);
        if (transfer.IsReading() || ComponentListDiffers(read))
            ReplaceComponentListFromData(read);
    }
    else
        transfer.Transfer(m_Component, "m_Component", 0x10061);

    std::uint32_t layer = m_Layer;
    transfer.TransferWithTypeString(layer, "m_Layer", "UInt32");
    if (transfer.IsReading())
        SetLayerFromData(layer);

    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");

    std::uint8_t active = m_IsActive ? 1 : 0;
    transfer.TransferWithTypeString(active, "m_IsActive", "UInt8", 1);
    if (transfer.IsReading())
    {
        m_IsActive = active != 0;
        // An inactive game object is in no active list.
        if (!m_IsActive)
            m_ActiveGONode.RemoveFromList();
    }
}
