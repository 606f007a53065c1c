/*
 * Keeps a component's slot for its game object in step with the entry the game object holds for
 * the component. A slot that holds only an instance ID is resolved on use, and the pointer is
 * cached only while the game object lists this component. SetGameObject, the clean-up after a copy
 * and the destructor release the old game object's cached pointer before the slot changes or
 * disappears. Names and messages are forwarded to the game object when there is one.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManagerSeam.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Component)
IMPLEMENT_OBJECT_SERIALIZE(Component)

Component::Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
}

Component::~Component()
{
    // Derived destructors have already run, so a receiver that calls virtual methods here reaches
    // Component's versions. The slot still names the game object at this point.
    PostNotification(kDestroyedComponent, this);
    ReleaseGameObjectEntries(nullptr);
}

int Component::GetSupportedMessages()
{
    return 0;
}

void Component::SupportedMessagesChanged(int)
{
}

void Component::Activate(int)
{
}

void Component::Deactivate(int)
{
}

void Component::SetGameObject(GameObject* gameObject)
{
    // Must come before the slot is rewritten, because the old game object is found through the
    // slot's present value.
    ReleaseGameObjectEntries(gameObject);
    m_GameObject.SetObject(gameObject);
    if (gameObject != nullptr)
        gameObject->m_PointerHandedOut = true;
}

GameObject* Component::ResolveGameObject() const
{
    const std::uintptr_t slot = m_GameObject.GetSlotValue();
    const std::int32_t instanceID = m_GameObject.GetInstanceID();
    GameObject* gameObject = instanceID != 0 ? dynamic_instanceID_cast<GameObject>(instanceID) : nullptr;
    // Loading may have run code that rewrote the slot; then that code's value stands.
    if (m_GameObject.GetSlotValue() != slot)
        return gameObject;
    // An ID that leads to no game object is dropped from the slot. A game object that does not
    // list this component is returned but not cached, since it finds the slots to clear by walking
    // its own list.
    if (gameObject == nullptr)
        m_GameObject.SetObject(nullptr);
    else if (gameObject->ListsComponent(this))
    {
        m_GameObject.SetObject(gameObject);
        gameObject->m_PointerHandedOut = true;
    }
    return gameObject;
}

bool Component::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Component::SendMessageToGameObject(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessageToComponents(message, data);
}

const char* Component::GetName() const
{
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return GetClassName().c_str();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
}

void Component::ClearOwnershipAfterCopy()
{
    SetHideFlags(0);
    ReleaseGameObjectEntries(nullptr);
    // The copied slot named the source's game object; the copy starts attached to none.
    m_GameObject.SetObject(nullptr);
}

bool Component::ReferencesGameObject(const GameObject* gameObject) const
{
    if (gameObject == nullptr)
        return false;
    if (m_GameObject.IsResolved())
        return m_GameObject.GetSlotValue() == reinterpret_cast<std::uintptr_t>(gameObject);
    // ID 0 names nothing, so two zero IDs do not count as a match.
    const std::int32_t instanceID = m_GameObject.GetInstanceID();
    return instanceID != 0 && instanceID == gameObject->GetInstanceID();
}

GameObject* Component::FindLoadedGameObject() const
{
    if (m_GameObject.IsResolved())
        return m_GameObject.Get();
    const std::int32_t instanceID = m_GameObject.GetInstanceID();
    if (instanceID == 0)
        return nullptr;
    // Destructors may run off the main thread, so the lookup takes the object lock.
    Object* object = FindLoadedObjectByInstanceID(instanceID);
    // The ID may belong to an object of another class, so the class is tested before the static
    // cast.
    if (object == nullptr || !object->IsDerivedFrom(GameObject::kClassID))
        return nullptr;
    return static_cast<GameObject*>(object);
}

void Component::ReleaseGameObjectEntries(const GameObject* keep)
{
    if (!m_PointerHandedOut)
        return;
    // Naming the game object that stays needs no lookup.
    if (keep != nullptr && ReferencesGameObject(keep))
        return;
    GameObject* current = FindLoadedGameObject();
    if (current != nullptr && current != keep)
        current->ForgetComponentPointer(this);
}
