/*
 * Looks up resources by lower-cased name in a sorted multimap, adds entries to it, and finds the
 * manager through its slot in the manager context.
 */
#include "Runtime/Misc/Loading/ResourceManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/StringUtility.h"

IMPLEMENT_OBJECT_CLASS(ResourceManager)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager::ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

ResourceManager::~ResourceManager() = default;

ResourceManager::Range ResourceManager::FindResources(const std::string& name) const
{
    // A name without entries gives two equal iterators, so a caller's loop simply does not run.
    return m_Container.equal_range(ToLower(name));
}

void ResourceManager::AddResource(const std::string& name, PPtr<Object> object)
{
    m_Container.emplace(name, object);
    SetDirty();
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kResourceManager);
    // The slot yields a plain Object, so its class is checked before the downcast.
    if (manager == nullptr || !manager->IsDerivedFrom(ResourceManager::kClassID))
        return nullptr;
    return static_cast<ResourceManager*>(manager);
}
