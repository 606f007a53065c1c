/*
 * Defines the tag manager's class plumbing and fetches the instance from its manager slot.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(TagManager)
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

TagManager::TagManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

TagManager::~TagManager() = default;

TagManager* GetTagManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTagManager);
    // The slot yields a plain Object, and static_cast checks nothing itself, so the type is
    // confirmed first.
    if (manager == nullptr || !manager->IsDerivedFrom(TagManager::kClassID))
        return nullptr;
    return static_cast<TagManager*>(manager);
}
