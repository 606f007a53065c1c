/*
 * Keeps a behaviour's manager membership in step with its enabled state and its game object's
 * activity. Loading, activation, deactivation and enabling each compare the wanted state with the
 * added flag, and only a difference reaches the virtual AddToManager or RemoveFromManager. The
 * base versions queue the instance ID, so the manager's member set changes at its next tick.
 */
#include "Runtime/Misc/Behaviours/Behaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

Behaviour::Behaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), m_Enabled(true), m_IsAddedToManager(false)
{
}

Behaviour::~Behaviour()
{
    // A behaviour destroyed without being deactivated first leaves the update manager
    // like a disabled one. Subclasses that joined other managers leave them in their own
    // destructors, while their overrides still run.
    if (m_IsAddedToManager)
    {
        m_IsAddedToManager = false;
        Behaviour::RemoveFromManager();
    }
    // Forget leaves the links alone, so the list can be walked while the cached pointers are
    // emptied.
    for (BehaviourManagerEntry& entry : m_ManagerEntries)
        entry.Forget();
    m_ManagerEntries.Clear();
}

void Behaviour::UpdateManagerMembership()
{
    const bool wanted = m_Enabled && IsGameObjectActive();
    if (wanted == m_IsAddedToManager)
        return;
    // The flag changes before the request is queued, because a running tick reads it to skip a
    // behaviour just disabled.
    m_IsAddedToManager = wanted;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateManagerMembership();
}

void Behaviour::Activate(int)
{
    // Equal flags mean either disabled and absent or enabled and already added, so repeated
    // activation queues nothing.
    if (m_Enabled == m_IsAddedToManager)
        return;
    m_IsAddedToManager = m_Enabled;
    if (m_Enabled)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::Deactivate(int)
{
    if (!m_IsAddedToManager)
        return;
    m_IsAddedToManager = false;
    RemoveFromManager();
}

void Behaviour::Update()
{
}

void Behaviour::FixedUpdate()
{
}

void Behaviour::LateUpdate()
{
}

void Behaviour::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // Enabling on an inactive game object queues nothing here; a later Activate sees m_Enabled and
    // joins.
    UpdateManagerMembership();
    SetDirty();
}

void Behaviour::AddToManager()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->QueueAdd(GetInstanceID());
}

void Behaviour::RemoveFromManager()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->QueueRemove(GetInstanceID());
}

void Behaviour::LinkManagerEntry(BehaviourManagerEntry& entry)
{
    m_ManagerEntries.PushBack(entry.link);
}
