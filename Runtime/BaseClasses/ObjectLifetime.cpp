/*
 * Creates objects through their class record's factory and destroys them, giving the memory back
 * to the allocator it came from. The destroy functions all end in DestroyAndFree and differ in
 * what comes before it: detaching from the file, taking locks, both or neither.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PersistentManagerSeam.h"

namespace
{
bool gImmediateDestroyDisallowed = false;

void DestroyAndFree(Object* object)
{
    // Read before the destructor runs, because the object cannot be asked afterwards.
    BaseAllocator* allocator = object->GetAllocator();
    object->~Object();
    if (allocator == &GetDefaultAllocator())
        FreeObjectRecord(object);
    else
        allocator->Deallocate(object);
}

void DetachFromFileWhenPersistent(Object* object)
{
    PersistentManager* manager = GetPersistentManager();
    if (object->IsPersistent() && manager != nullptr)
        manager->DetachObjectFromFile(object->GetInstanceID(), PersistentManager::kDetachDestroy);
}
} // namespace

Object* CreateObjectOfClass(int classID, std::int32_t instanceID, BaseAllocator* allocator, ObjectCreationMode mode)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    if (allocator == nullptr)
        allocator = &GetDefaultAllocator();

    // ID 0 means the caller has no ID to impose, so the factory receives the requested mode
    // unchanged.
    if (instanceID == 0)
        return record->factory(allocator, mode);

    // Built unregistered so that the given ID is set before the object enters the ID map; in
    // Unregistered mode it is returned without entering the map or being marked dirty.
    Object* object = record->factory(allocator, ObjectCreationMode::Unregistered);
    if (object == nullptr)
        return nullptr;
    object->SetInstanceID(instanceID);
    if (mode == ObjectCreationMode::Registered)
    {
        InsertObjectIntoIDMapLocked(object);
        object->SetDirty();
    }
    else if (mode == ObjectCreationMode::RegisteredUnlocked)
    {
        InsertObjectIntoIDMap(object);
        object->SetDirty();
    }
    return object;
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // Destroying an object of a file may detach and load others of its files (a game
    // object's components) while the object lock is held; the loading thread holds the
    // stream lock while it takes the object lock. Take them in the loading thread's order.
    PersistentManager* manager = object->IsPersistent() ? GetPersistentManager() : nullptr;
    if (manager != nullptr)
        manager->Lock();
    DetachFromFileWhenPersistent(object);
    EnterObjectLock();
    DestroyAndFree(object);
    LeaveObjectLock();
    // Tests the saved pointer, since the object is gone and can no longer tell whether it was
    // persistent.
    if (manager != nullptr)
        manager->Unlock();
}

void DestroySingleObjectUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    DetachFromFileWhenPersistent(object);
    DestroyAndFree(object);
}

// Neither detaches from the file nor takes the object lock; both are left to the caller.
void DeleteObjectWithAllocator(Object* object)
{
    if (object == nullptr)
        return;
    DestroyAndFree(object);
}

void UnloadObject(std::int32_t instanceID)
{
    if (PersistentManager* manager = GetPersistentManager())
        manager->DetachObjectFromFile(instanceID, PersistentManager::kDetachUnload);
    EnterObjectLock();
    // Lookup and destruction share one hold of the object lock; an ID with no loaded object
    // destroys nothing.
    if (Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID))
        DestroyAndFree(object);
    LeaveObjectLock();
}

void SetImmediateDestroyDisallowed(bool disallowed)
{
    gImmediateDestroyDisallowed = disallowed;
}

bool IsImmediateDestroyDisallowed()
{
    return gImmediateDestroyDisallowed;
}
