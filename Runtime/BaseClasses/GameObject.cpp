/*
 * Keeps the ordered list of a game object's components and drives them through adding, removal,
 * activation, messages and destruction. An entry holds an instance ID or a cached pointer;
 * ResolveComponentAt turns the first into the second, and pointers go back to IDs when one side
 * lets go of the other. Component code may change the list or destroy the game object, so walks go
 * by index, read the length again and ask a GameObjectDeliveryGuard before touching members.
 * Active objects are linked into one of two global lists, chosen by whether the tag is zero.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(GameObject)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

namespace
{
List<GameObject>& TaggedActiveList()
{
    // Allocated once and not deleted, so the list still exists for game objects destroyed while
    // the program's statics are torn down.
    static List<GameObject>* list = new List<GameObject>();
    return *list;
}

List<GameObject>& UntaggedActiveList()
{
    static List<GameObject>* list = new List<GameObject>();
    return *list;
}

List<GameObject>& ActiveListForTag(int tag)
{
    return tag != 0 ? TaggedActiveList() : UntaggedActiveList();
}

// Whether the object handed out earlier still lives: code run in between (a handler, a
// load) may have destroyed it. Objects without an ID cannot be looked up and are trusted.
bool IsStillAlive(const Object* object, std::int32_t instanceID)
{
    // Only addresses are compared, so a dead pointer is not dereferenced, and a different object
    // now living under the same ID does not count.
    return instanceID == 0 || FindLoadedObjectByInstanceIDUnlocked(instanceID) == object;
}

MessageData ComponentArgument(Component* component)
{
    // The argument is labelled with Component's type name whatever the concrete class, so handlers
    // receive it as a plain Component.
    return MessageData::Of(component, Component::GetTypeNameStatic());
}

const char* const kLayerRangeError =
    "A game object can only be in one layer. The layer needs to be in the range [0...32]";
} // namespace

GameObject::GameObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Component(BoundAllocator<ComponentPair>(*allocator)), m_Layer(0), m_Tag(0),
      m_IsActive(false), m_IsDestroying(false), m_SupportedMessages(0), m_Name(BoundAllocator<char>(*allocator)),
      m_ActiveGONode(this), m_OpenDeliveries(nullptr)
{
    // Objects being read start inactive and unlinked; their data decides.
    if (mode != ObjectCreationMode::Unregistered)
    {
        // The tag is still 0, which makes the untagged list the right one.
        m_IsActive = true;
        UntaggedActiveList().PushBack(m_ActiveGONode);
    }
}

GameObject::~GameObject()
{
    // Each frame belongs to a walk over this object that is still running further up the call
    // stack. The flag tells it to stop without touching the object again.
    for (DeliveryFrame* frame = m_OpenDeliveries; frame != nullptr; frame = frame->previous)
        frame->destroyed = true;
    m_OpenDeliveries = nullptr;
    m_ActiveGONode.RemoveFromList();

    if (IsPersistent())
    {
        // The components belong to the file and go on their own; they only forget the
        // pointer to this game object.
        ForgetComponentSlots();
        return;
    }

    // The flags change before any component is called: component code then sees an inactive game
    // object, LinkIntoActiveList does not link it again, and UpdateSupportedMessages returns
    // early.
    const bool wasActive = m_IsActive;
    m_IsActive = false;
    m_IsDestroying = true;
    ForgetLeadingTransform();
    // Last added first.
    while (!m_Component.empty())
    {
        const std::size_t last = m_Component.size() - 1;
        Component* component = ResolveComponentAt(last);
        if (component == nullptr)
        {
            // Resolving may have shortened the list, so its size is read again. Dropping an entry
            // that leads to no component keeps the loop moving towards its end.
            if (!m_Component.empty())
                EraseComponentEntry(m_Component.size() - 1);
            continue;
        }
        // Taken while the component surely lives; after Deactivate the pointer may be dead and
        // only the ID can tell.
        const std::int32_t componentID = component->GetInstanceID();
        if (wasActive)
            component->Deactivate(0);
        const bool alive = IsStillAlive(component, componentID);
        if (alive)
            component->SetGameObject(nullptr);
        // Deactivate may have changed the list: drop the entry that still names it.
        for (std::size_t i = m_Component.size(); i-- > 0;)
        {
            // SetGameObject may have returned the entry to its ID form, so it is matched by
            // pointer or by ID.
            if (m_Component[i].component.Names(component, componentID))
            {
                EraseComponentEntry(i);
                break;
            }
        }
        // Destroyed last, when neither side names the other any more, so the component's
        // destructor finds no game object entry to release.
        if (alive)
            DestroySingleObjectUnlocked(component);
    }
}

void GameObject::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateSupportedMessages();
    // An object made for reading was not linked by its constructor; it joins its list here, once
    // its tag and active flag are known.
    if (m_IsActive)
        LinkIntoActiveList();
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // The first pass drops entries whose object is not available at all. Erasing moves the next
    // entry into place i, so i advances only past entries that stay.
    for (std::size_t i = 0; i < m_Component.size();)
    {
        if (IsObjectAvailable(m_Component[i].component.GetInstanceID()))
        {
            ++i;
            continue;
        }
        QUARN_REPORT(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                  ClassIDToString(m_Component[i].classID).c_str()),
                     kLogModeError, 417, this);
        EraseComponentEntry(i);
    }

    // The second pass resolves the remaining entries, so that loading is done before the links are
    // judged below.
    for (std::size_t i = 0; i < m_Component.size(); ++i)
        ResolveComponentAt(i);

    for (std::size_t i = 0; i < m_Component.size();)
    {
        // The third pass demands that the link holds both ways: a component that loaded but names
        // another game object, or none, is dropped from the list.
        Component* component = ResolveComponentAt(i);
        if (component != nullptr && component->ReferencesGameObject(this))
        {
            ++i;
            continue;
        }
        if (component != nullptr)
        {
            QUARN_REPORT("Failed to load component (" + component->GetClassName() + ")! Removing it!", kLogModeError,
                         447, this);
            component->SetHideFlags(13);
        }
        else
        {
            QUARN_REPORT("Failed to load component (" + ClassIDToString(m_Component[i].classID) + ")! Removing it!",
                         kLogModeError, 452, this);
        }
        // Resolving may have shortened the list, so the index is checked again before erasing.
        if (i < m_Component.size())
            EraseComponentEntry(i);
    }

    UpdateSupportedMessages();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    // The tag is 0 again, so an active object that was tagged belongs in the untagged list now.
    if (m_IsActive)
        LinkIntoActiveList();
}

void GameObject::SetName(const char* name)
{
    m_Name = name;
    SetDirty();
}

void GameObject::ClearOwnershipAfterCopy()
{
    // Only this object's own flags: the copied list names the source's components.
    Object::SetHideFlags(0);
    // Needs the list to find the components whose slots cache this pointer, so it runs before the
    // list is cleared.
    ForgetComponentSlots();
    m_Component.clear();
    ForgetLeadingTransform();
}

void GameObject::SetHideFlags(int value)
{
    Super::SetHideFlags(value);
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = ResolveComponentAt(i))
            component->SetHideFlags(value);
    }
}

Component* GameObject::GetComponentByClassID(int classID)
{
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        // The stored class ID rules entries out without loading them. The first match ends the
        // search, even when it resolves to null.
        if (!Object::IsDerivedFromClassID(m_Component[i].classID, classID))
            continue;
        Component* component = ResolveComponentAt(i);
        // The stored class may have been wrong; the object's own class decides.
        if (component != nullptr && !component->IsDerivedFrom(classID))
            return nullptr;
        return component;
    }
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    for (const ComponentPair& entry : m_Component)
    {
        // Judged by the stored class IDs alone, so nothing is loaded and an entry whose component
        // cannot be loaded still counts.
        if (Object::IsDerivedFromClassID(entry.classID, classID))
            ++count;
    }
    return count;
}

int GameObject::GetComponentIndex(Component* component)
{
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        // Resolves, and so may load, the entries up to the match. A null argument finds the first
        // entry that resolves to nothing.
        if (ResolveComponentAt(i) == component)
            return static_cast<int>(i);
    }
    return -1;
}

bool GameObject::ListsComponent(const Component* component) const
{
    const std::int32_t componentID = component->GetInstanceID();
    for (const ComponentPair& entry : m_Component)
    {
        // Matches by pointer or by ID without loading, which lets Component::ResolveGameObject ask
        // while it decides whether to cache.
        if (entry.component.Names(component, componentID))
            return true;
    }
    return false;
}

void GameObject::AddComponentInternal(Component* component)
{
    // The entry is added before the component's slot is set, because a component's slot may hold
    // this pointer only while the list names the component.
    ComponentPair entry;
    entry.classID = component->GetClassID();
    entry.component.SetObject(component);
    m_Component.push_back(entry);
    component->m_PointerHandedOut = true;

    component->SetHideFlags(GetHideFlags());
    component->SetGameObject(this);

    // Kept for the check below, since the component's own code may destroy it.
    const std::int32_t componentID = component->GetInstanceID();
    {
        // Activate and AwakeAfterLoad run component code that may destroy this game object; after
        // that no member may be touched.
        GameObjectDeliveryGuard guard(*this);
        if (m_IsActive)
            component->Activate(0);
        else
            component->AwakeAfterLoad(AwakeMode::None);
        if (guard.GameObjectDestroyed())
            return;
    }
    if (IsStillAlive(component, componentID))
        component->SetDirty();
    SetDirty();

    MessageData data = ComponentArgument(component);
    // The new component is already listed and receives the message too. False means that a handler
    // destroyed this game object.
    if (!DeliverToComponents(kDidAddComponent, data))
        return;
    // Comes after delivery, so the mask also covers components that handlers added or removed.
    UpdateSupportedMessages();
}

void GameObject::RemoveComponentFromList(Component* component)
{
    bool found = false;
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        if (ResolveComponentAt(i) == component)
        {
            found = true;
            break;
        }
    }

    // Sent also when the component is not in the list; the component itself is still
    // listed and receives it too.
    MessageData data = ComponentArgument(component);
    // Sent while the component is still attached and active, so handlers can still reach its game
    // object. A component that was not listed ends here, with nothing to detach.
    if (!DeliverToComponents(kDidRemoveComponent, data) || !found)
        return;

    const std::int32_t componentID = component->GetInstanceID();
    if (m_IsActive)
    {
        GameObjectDeliveryGuard guard(*this);
        component->Deactivate(0);
        if (guard.GameObjectDestroyed())
            return;
    }
    // Deactivate may have destroyed the component. Its entry is removed below in either case, but
    // the object is touched only if it lives.
    const bool alive = IsStillAlive(component, componentID);

    // Handlers may have changed the list since the entry was found.
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component.Names(component, componentID))
        {
            EraseComponentEntry(i);
            break;
        }
    }
    if (alive)
    {
        component->SetGameObject(nullptr);
        component->SetDirty();
    }
    SetDirty();
    UpdateSupportedMessages();
}

void GameObject::Activate(int mode)
{
    if (m_IsActive)
        return;
    // Set before the components are called, so they find their game object active and a nested
    // Activate returns at once.
    m_IsActive = true;
    {
        GameObjectDeliveryGuard guard(*this);
        for (std::size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = ResolveComponentAt(i);
            if (component == nullptr)
                continue;
            // Renews the component's slot with this pointer, so its code reaches the game object
            // without a lookup.
            component->SetGameObject(this);
            component->Activate(mode);
            if (guard.GameObjectDestroyed())
                return;
        }
    }
    // Linked only after the components are active. If one of them deactivated the object
    // meanwhile, LinkIntoActiveList sees the cleared flag and does nothing.
    LinkIntoActiveList();
    SetDirty();
}

void GameObject::Deactivate(int mode)
{
    if (!m_IsActive)
        return;
    // Cleared first, so components find their game object inactive while they shut down, and a
    // nested Deactivate returns at once.
    m_IsActive = false;
    {
        GameObjectDeliveryGuard guard(*this);
        for (std::size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = ResolveComponentAt(i);
            if (component == nullptr)
                continue;
            // Read before the call, since Deactivate may destroy the component; its slot is
            // renewed only if it survived.
            const std::int32_t componentID = component->GetInstanceID();
            component->Deactivate(mode);
            if (guard.GameObjectDestroyed())
                return;
            if (IsStillAlive(component, componentID))
                component->SetGameObject(this);
        }
    }
    m_ActiveGONode.RemoveFromList();
    SetDirty();
}

void GameObject::SetInactiveQuietly()
{
    // The components are not told and the object is not marked dirty, unlike in Deactivate.
    m_IsActive = false;
    m_ActiveGONode.RemoveFromList();
}

void GameObject::SetLayer(int layer)
{
    // The unsigned comparison rejects both ends at once: -1 becomes 4294967295, far above the
    // layer count.
    if (static_cast<unsigned>(layer) >= static_cast<unsigned>(kLayerCount))
    {
        ErrorStringAtLine(kLayerRangeError, 470);
        return;
    }
    // Stored before the message goes out, so handlers read the new layer.
    m_Layer = static_cast<std::uint32_t>(layer);
    MessageData none;
    if (!DeliverToComponents(kLayersChanged, none))
        return;
    SetDirty();
}

void GameObject::SetLayerFromData(std::uint32_t layer)
{
    // A value out of range leaves the present layer as it is. Unlike SetLayer, this neither
    // notifies components nor marks the object dirty.
    if (layer >= static_cast<std::uint32_t>(kLayerCount))
    {
        ErrorStringAtLine(kLayerRangeError, 470);
        return;
    }
    m_Layer = layer;
}

void GameObject::SetTag(int tag)
{
    // Only the low 16 bits are kept: 65537 is stored as 1.
    m_Tag = static_cast<std::uint16_t>(tag);
    // The tag selects the active list, so a change from 0 to 5 takes an active object from the
    // untagged to the tagged one.
    if (m_IsActive)
        LinkIntoActiveList();
    // Components hear of a new tag through the same message as a new layer.
    MessageData none;
    if (!DeliverToComponents(kLayersChanged, none))
        return;
    SetDirty();
}

int GameObject::GetSupportedMessages()
{
    // The masks are joined bit by bit: components asking for 1 and 4 give 5. Entries that resolve
    // to nothing add no bits.
    int mask = 0;
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = ResolveComponentAt(i))
            mask |= component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
    return mask;
}

void GameObject::UpdateSupportedMessages()
{
    // The old mask is saved because the field is widened to all messages at once. An inactive or
    // dying object keeps that wide value and tells nobody; an active one narrows it again below.
    const int oldMask = m_SupportedMessages;
    m_SupportedMessages = kAllMessagesSupported;
    if (m_IsDestroying || !m_IsActive)
        return;

    GameObjectDeliveryGuard guard(*this);
    const int mask = GetSupportedMessages();
    // Components are told only of a real change: going from 1 to 5 notifies them, staying at 5
    // does not.
    if (guard.GameObjectDestroyed() || mask == oldMask)
        return;
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = ResolveComponentAt(i))
            component->SupportedMessagesChanged(mask);
        if (guard.GameObjectDestroyed())
            return;
    }
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message, MessageData& data)
{
    DeliverToComponents(message, data);
}

// Returns false only when a handler destroyed this game object, and the caller must then leave
// without touching members. An empty list counts as delivered.
bool GameObject::DeliverToComponents(const MessageIdentifier& message, MessageData& data)
{
    if (m_Component.empty())
        return true;
    const int messageID = message.messageID;
    // The tables are fixed once built: one row serves the whole walk.
    const MessageDispatchRow row = GetMessageHandler().GetDispatchRow(messageID);
    GameObjectDeliveryGuard guard(*this);
    // The length is read again after every delivery: handlers may add or remove components.
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        // This reference is not used after ResolveComponentAt or the callback, as either may
        // change the list and move its entries.
        const ComponentPair& entry = m_Component[i];
        // Looking up the callback by the stored class first means that a component whose class
        // ignores the message is not loaded for it.
        MessageCallback callback = row.Get(entry.classID);
        if (callback == nullptr)
            continue;
        Component* component;
        // A cached pointer's entry carries the object's own class: it was written when the
        // pointer was. Resolving corrects a class ID that came from data.
        if (entry.component.IsResolved())
            component = entry.component.Get();
        else
        {
            component = ResolveComponentAt(i);
            if (component != nullptr)
                callback = row.Get(component->GetClassID());
        }
        // The callback can turn out null here when the loaded object's own class differs from the
        // stored one.
        if (component == nullptr || callback == nullptr)
            continue;
        callback(component, messageID, data);
        if (guard.GameObjectDestroyed())
            return false;
    }
    return true;
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        // The table lookup by stored class avoids loading components that cannot match; the
        // resolved object then gives the final answer under its own class.
        if (!handler.HasMessageCallback(m_Component[i].classID, message.messageID))
            continue;
        Component* component = ResolveComponentAt(i);
        if (component != nullptr && handler.CanHandle(component, component->GetClassID(), message.messageID))
            return true;
    }
    return false;
}

ActiveGameObjectLists GameObject::GetActiveGameObjectLists()
{
    return ActiveGameObjectLists{&TaggedActiveList(), &UntaggedActiveList()};
}

Component* GameObject::ResolveComponentAt(std::size_t index)
{
    LazyObjectPtr<Component>& slot = m_Component[index].component;
    if (slot.IsResolved())
        return slot.Get();
    // The raw slot value is remembered so that a rewrite of this entry during loading can be
    // noticed afterwards.
    const std::uintptr_t value = slot.GetSlotValue();
    const std::int32_t instanceID = slot.GetInstanceID();
    Component* component = instanceID != 0 ? dynamic_instanceID_cast<Component>(instanceID) : nullptr;
    // Loading runs code that may change this list; then the entry is left as it is.
    if (index >= m_Component.size() || m_Component[index].component.GetSlotValue() != value)
        return component;
    // The entry is fetched again by index, because loading may have moved the list's storage and
    // left the earlier reference dangling.
    ComponentPair& entry = m_Component[index];
    if (component == nullptr)
    {
        // The entry stays in the list but names nothing, so later walks skip it without trying to
        // load the ID again.
        entry.component.SetObject(nullptr);
        ForgetLeadingTransform();
        return nullptr;
    }
    // Class IDs read from data may be wrong; the loaded object supplies the right one.
    entry.classID = component->GetClassID();
    // Cached only while the component names this game object, so that its destruction
    // finds this entry.
    if (component->ReferencesGameObject(this))
    {
        entry.component.SetObject(component);
        component->m_PointerHandedOut = true;
    }
    return component;
}

void GameObject::ForgetComponentPointer(const Component* component)
{
    const std::uintptr_t pointer = reinterpret_cast<std::uintptr_t>(component);
    for (ComponentPair& entry : m_Component)
    {
        // Only entries caching this address change. They keep naming the component by ID and can
        // be resolved again later.
        if (entry.component.GetSlotValue() == pointer)
            entry.component.SetInstanceID(component->GetInstanceID());
    }
    ForgetLeadingTransform();
}

void GameObject::ForgetComponentSlots()
{
    // No component slot has ever cached this pointer, so there is nothing to return.
    if (!m_PointerHandedOut)
        return;
    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(this);
    for (ComponentPair& entry : m_Component)
    {
        Component* component = nullptr;
        if (entry.component.IsResolved())
            component = entry.component.Get();
        else if (const std::int32_t instanceID = entry.component.GetInstanceID())
        {
            // Looks only among loaded objects: a component that is not in memory cannot hold a
            // pointer.
            Object* object = FindLoadedObjectByInstanceID(instanceID);
            if (object != nullptr && object->IsDerivedFrom(Component::kClassID))
                component = static_cast<Component*>(object);
        }
        // A slot that already names another game object, or holds an ID, is left alone.
        if (component != nullptr && component->m_GameObject.GetSlotValue() == self)
            component->m_GameObject.SetInstanceID(GetInstanceID());
    }
}

void GameObject::ReplaceComponentListFromData(Container& read)
{
    // An entry whose class is not a registered component class can only be damage.
    std::erase_if(read, [](const ComponentPair& entry) {
        return !Object::IsDerivedFromClassID(entry.classID, Component::kClassID);
    });
    // Walks the old list, so it must run before the new one replaces it.
    ForgetComponentSlots();
    m_Component = std::move(read);
    ForgetLeadingTransform();
}

void GameObject::EraseComponentEntry(std::size_t index)
{
    m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(index));
    // The front entry may have changed, so whatever was remembered about the leading transform no
    // longer holds.
    ForgetLeadingTransform();
}

Component* GameObject::FindLeadingTransform() const
{
    // Accepts only a first entry whose stored class is exactly Transform and whose pointer is
    // cached. Null therefore does not prove that there is no transform, as the entry may still be
    // in ID form.
    if (m_Component.empty() || m_Component.front().classID != Transform::kClassID)
        return nullptr;
    const LazyObjectPtr<Component>& slot = m_Component.front().component;
    return slot.IsResolved() ? slot.GetResolved() : nullptr;
}

bool GameObject::ComponentListDiffers(const Container& read) const
{
    if (read.size() != m_Component.size())
        return true;
    for (std::size_t i = 0; i < read.size(); ++i)
    {
        // IDs are compared place by place, so 7, 9 differs from 9, 7, while a cached pointer
        // equals the ID form of the same component.
        if (read[i].component.GetInstanceID() != m_Component[i].component.GetInstanceID())
            return true;
    }
    return false;
}

void GameObject::LinkIntoActiveList()
{
    // Testing the flag here lets callers ask for linking without knowing whether the object is
    // still active.
    if (m_IsActive)
        ActiveListForTag(m_Tag).PushBack(m_ActiveGONode);
}
